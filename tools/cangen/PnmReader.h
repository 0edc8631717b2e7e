// Reads binary PGM (P5) and PPM (P6) pictures with a maximum value of 255, for the generators'
// command lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cangen {

struct PnmPicture {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 for PGM, 3 for PPM
    std::vector<std::uint8_t> samples; // width × height × channels
};

// False with a message in error when the file cannot be read or is not such a picture.
bool readPnm(const std::string& path, PnmPicture& picture, std::string& error);

}
