// Reads binary PGM and PPM pictures.
#include "cangen/PnmReader.h"

#include <fstream>
#include <iterator>

namespace cangen {

namespace {

// Skips whitespace and any number of whole '#' comment lines before each header number. It returns
// false when no integer can be parsed.
bool readNumber(std::istream& in, int& value)
{
    in >> std::ws;
    while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
        in >> std::ws;
    }
    return static_cast<bool>(in >> value);
}

}

bool readPnm(const std::string& path, PnmPicture& picture, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::string magic;
    in >> magic;
    int maxValue = 0;
    if ((magic != "P5" && magic != "P6") || !readNumber(in, picture.width) || !readNumber(in, picture.height)
        || !readNumber(in, maxValue) || maxValue != 255 || picture.width < 1 || picture.height < 1
        || picture.width > 16384 || picture.height > 16384) {
        error = path + ": not a binary PGM or PPM picture with 8-bit samples";
        return false;
    }
    // Consumes the single whitespace byte after the maximum value, so that the sample data starts
    // at the next byte.
    in.get();
    picture.channels = magic == "P5" ? 1 : 3;
    // The 16384 limits cap this buffer at 16384 × 16384 × 3 bytes.
    picture.samples.resize(std::size_t(picture.width) * picture.height * picture.channels);
    // Fails when the file ends early. Any bytes after the samples are ignored.
    if (!in.read(reinterpret_cast<char*>(picture.samples.data()), std::streamsize(picture.samples.size()))) {
        error = path + ": picture data cut short";
        return false;
    }
    return true;
}

}
