// Netpbm reading and writing for the picture-format tests.
#include "support/PictureFiles.h"

#include <fstream>
#include <sstream>

void writePpm(const std::string& path, const RgbPicture& picture)
{
    // The header is followed by the raw bytes; rgb must hold width * height * 3 of them.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
}

RgbPicture readPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    RgbPicture picture;
    int maxValue = 0;
    // Only P6 or P5 with a maximum value of 255 is read; any other header gives an empty picture.
    if (!(in >> magic >> picture.width >> picture.height >> maxValue) || maxValue != 255
        || (magic != "P6" && magic != "P5"))
        return {};
    // Skips the single whitespace byte after the maximum value, where the pixel bytes begin.
    in.get();
    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    const size_t channels = magic == "P6" ? 3 : 1;
    std::vector<uint8_t> raw(pixels * channels);
    if (!in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size())))
        return {};
    picture.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c)
            picture.rgb[i * 3 + c] = raw[i * channels + (channels == 3 ? c : 0)];
    return picture;
}
