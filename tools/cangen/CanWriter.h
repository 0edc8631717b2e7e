// Writes CAN animation files for tests, fuzz seeds and sample titles: pictures become XRL8 or
// XRL6 cels, animations place them in layers frame by frame with link points and triggers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace cangen {

using CanPalette = std::array<std::uint32_t, 256>; // 0xFFRRGGBB entries

// One cel picture: palette indices (XRL8) or 16-bit pixels (XRL6), which the engine draws
// unconverted and so must be in the format of the target they are drawn on (the display's is
// 5-5-5); pixels equal to the file's key are transparent.
struct CanPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool sixteenBit = false;
    std::vector<std::uint16_t> pixels; // width × height, row by row
};

struct CanPlacement {
    std::uint32_t cel = 0; // index into the file's cels
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct CanFrame {
    std::vector<CanPlacement> layers; // one per layer of the animation
    std::vector<std::array<std::int32_t, 2>> links; // one per link point
    std::vector<std::uint32_t> triggers;
};

struct CanAnimationSpec {
    std::uint32_t id = 1;
    bool absent = false; // written with offset 0 in the animation table
    std::int32_t originX = 0, originY = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint32_t defaultPalette = 0;
    std::vector<std::uint32_t> layerIds;
    std::vector<std::uint32_t> layerPalettes; // 0xFFFFFFFF: the default palette
    std::vector<std::uint32_t> linkIds;
    std::vector<CanFrame> frames;
};

struct CanFileSpec {
    std::uint32_t version = 5;
    std::uint32_t key = 0;
    std::uint32_t classCodeOffset = 0; // the version-6 header word
    std::vector<CanPalette> palettes; // at least one
    std::vector<CanPicture> cels;
    std::vector<std::vector<std::uint8_t>> rawCels; // stored as they are, after the encoded cels
    std::vector<CanAnimationSpec> animations;
};

// One cel in its stored form (header, row table, rows).
std::vector<std::uint8_t> encodeCel(const CanPicture& picture, std::uint32_t key);

// The whole file. Palettes, animation records and cels follow the header in that order.
std::vector<std::uint8_t> writeCan(const CanFileSpec& spec);

}
