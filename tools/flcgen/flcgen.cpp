// flcgen: writes an FLC animation from PGM pictures of palette indices, one frame per picture,
// with a grey palette.
//   flcgen out.flc picture...
#include <cstdio>
#include <fstream>
#include <string>

#include "cangen/PnmReader.h"
#include "flcgen/FlcWriter.h"

namespace {

const char kUsage[] = "usage: flcgen out.flc picture...\n"
                      "       flcgen --help\n";

}

int main(int argc, char** argv)
{
    // The help text goes to standard output with status 0 only when "--help" is the sole argument;
    // any other call with fewer than two arguments gets it on standard error with status 2.
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    flcgen::FlcPalette grey;
    // Entry i holds i in red, green and blue, so index 128 becomes 0x808080 and each sample shows
    // as its own grey level.
    for (std::uint32_t i = 0; i < 256; ++i)
        grey[i] = (i << 16) | (i << 8) | i;
    int width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 2; i < argc; ++i) {
        cangen::PnmPicture pnm;
        std::string error;
        // A failed read with no message, or a picture with more than one channel, is reported as
        // "pictures must be PGM".
        if (!cangen::readPnm(argv[i], pnm, error) || pnm.channels != 1) {
            std::fprintf(stderr, "flcgen: %s\n", error.empty() ? "pictures must be PGM" : error.c_str());
            return 1;
        }
        // The first picture (i == 2) sets the size, and every later one must match it because the
        // writer takes a single width and height.
        if (i > 2 && (pnm.width != width || pnm.height != height)) {
            std::fprintf(stderr, "flcgen: %s: every picture must have the first one's size\n", argv[i]);
            return 1;
        }
        width = pnm.width;
        height = pnm.height;
        frames.push_back(std::move(pnm.samples));
    }
    flcgen::FlcWriter writer(width, height);
    for (const auto& frame : frames)
        writer.addPicture(frame, grey);
    const std::vector<std::uint8_t> bytes = writer.finish();
    // The output file is opened only after every picture has been read and encoded, so a rejected
    // picture leaves no file behind.
    std::ofstream out(argv[1], std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
        std::fprintf(stderr, "flcgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
