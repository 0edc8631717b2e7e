// Rows of 16-bit pixels (5-5-5 or 5-6-5) widened to the screen store's 32-bit pixels (red in bits
// 16-23, green 8-15, blue 0-7), giving exactly the values of SDL's own blit between the two
// formats: the colour of each channel value is read from SDL once, when the converter is
// prepared, and the rows are then widened through those tables, sixteen pixels at a time on
// processors with AVX2 and thirty-two with AVX-512 byte permutes (foundation/VectorPaths.h).
//
// A widened row can also be written a second time, to the window's own pixels, in the same pass:
// the screen keeps its store and shows it without reading the store back.
#pragma once

#include <cstdint>

#include "foundation/VectorPaths.h"

// Where a widened row goes a second time: each pixel with only the keep bits, then the fixed bits
// set.
struct WidenedCopy {
    uint32_t* pixels;
    uint32_t keep;
    uint32_t fixed;
};

class WideningRows {
public:
    // Reads SDL's conversion from sourceFormat (an SDL 16-bit RGB format) to targetFormat (an SDL
    // 32-bit format with red, green and blue in bytes 2, 1 and 0). False when SDL cannot convert
    // between them, or when its results do not come apart channel by channel (then only SDL's own
    // blit gives its values).
    bool prepare(uint32_t sourceFormat, uint32_t targetFormat);
    bool prepared() const { return m_sourceFormat != 0; }
    uint32_t sourceFormat() const { return m_sourceFormat; }

    // Widens width pixels of src to dst and, when copy is given, to copy->pixels as well.
    void widen(uint32_t* dst, const uint16_t* src, uint32_t width, const WidenedCopy* copy = nullptr) const;
    // The same on the given path, which the processor must run; Plain is the reference.
    void widenOn(VectorPath path, uint32_t* dst, const uint16_t* src, uint32_t width,
        const WidenedCopy* copy = nullptr) const;

private:
    uint32_t m_sourceFormat = 0;
    uint32_t m_fixed = 0; // the bits no channel sets (SDL's value for pixel 0 outside the three bytes)
    uint8_t m_shift[3] = {};  // red, green, blue: the channel's lowest bit in the source pixel
    uint16_t m_mask[3] = {};  // the channel's bits after the shift
    alignas(16) uint8_t m_table[3][64] = {}; // the target byte of each channel value
};
