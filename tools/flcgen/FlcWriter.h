// Writes FLC animations (8-bit frames with 256-colour palettes) for tests, fuzz seeds and sample
// titles. Each frame is a list of chunks; the chunk builders make COLOR_256, DELTA_FLC, BLACK,
// BYTE_RUN and COPY chunks from whole pictures.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace flcgen {

using FlcPalette = std::array<std::uint32_t, 256>; // 0x00RRGGBB
using FlcChunk = std::vector<std::uint8_t>; // one chunk with its 6-byte header

FlcChunk colorChunk(const FlcPalette& palette); // type 4, all 256 colours in one packet
FlcChunk blackChunk(); // type 13
FlcChunk byteRunChunk(const std::uint8_t* pixels, int width, int height); // type 15
FlcChunk copyChunk(const std::uint8_t* pixels, int width, int height); // type 16
// Type 7: the lines of current that differ from previous, as word packets.
FlcChunk deltaChunk(const std::uint8_t* previous, const std::uint8_t* current, int width, int height);
// Any chunk with raw contents (for unusual or broken chunks in tests).
FlcChunk rawChunk(std::uint16_t type, const std::vector<std::uint8_t>& contents);

class FlcWriter {
public:
    FlcWriter(int width, int height, std::uint16_t fileType = 0xAF12);

    void addFrame(const std::vector<FlcChunk>& chunks);
    // A frame from a picture: the palette chunk when it changed, BLACK for an all-zero picture,
    // BYTE_RUN for the first frame and DELTA_FLC for the others.
    void addPicture(const std::vector<std::uint8_t>& pixels, const FlcPalette& palette);

    std::vector<std::uint8_t> finish() const; // the 128-byte header and the frames

private:
    int m_width;
    int m_height;
    std::uint16_t m_fileType;
    int m_frameCount = 0;
    std::vector<std::uint8_t> m_frames;
    std::vector<std::uint8_t> m_previous;
    FlcPalette m_palette {};
    bool m_havePalette = false;
};

}
