// Netpbm pictures for the picture-format tests: writing the PPM that the standard tools
// (ImageMagick, netpbm, cjpeg) turn into fixtures, and reading the PPM or PGM they decode to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width × height × 3, top row first
    const uint8_t* at(int x, int y) const { return &rgb[size_t(y * width + x) * 3]; }
};

void writePpm(const std::string& path, const RgbPicture& picture);
// Reads a binary PPM (P6) or PGM (P5, grey copied to all three channels); an empty picture when
// the file is not one.
RgbPicture readPnm(const std::string& path);
