// Rows of 16-bit pixels (5-5-5 or 5-6-5) widened to the screen store's 32-bit pixels (red in bits
// 16-23, green 8-15, blue 0-7), giving exactly the values of SDL's own blit between the two
// formats: the colour of each channel value is read from SDL once, when the converter is
// prepared, and the rows are then widened through those tables, sixteen pixels at a time on
// processors with AVX2 (foundation/VectorPaths.h).
#pragma once

#include <cstdint>

#include "foundation/VectorPaths.h"

class WideningRows {
public:
    // Reads SDL's conversion from sourceFormat (an SDL 16-bit RGB format) to targetFormat (an SDL
    // 32-bit format with red, green and blue in bytes 2, 1 and 0). False when SDL cannot convert
    // between them, or when its results do not come apart channel by channel (then only SDL's own
    // blit gives its values).
    bool prepare(uint32_t sourceFormat, uint32_t targetFormat);
    bool prepared() const { return m_sourceFormat != 0; }
    uint32_t sourceFormat() const { return m_sourceFormat; }

    void widen(uint32_t* dst, const uint16_t* src, uint32_t width) const;
    // The same on the given path, which the processor must run; Plain is the reference.
    void widenOn(VectorPath path, uint32_t* dst, const uint16_t* src, uint32_t width) const;

private:
    uint32_t m_sourceFormat = 0;
    uint32_t m_fixed = 0; // the bits no channel sets (SDL's value for pixel 0 outside the three bytes)
    uint8_t m_shift[3] = {};  // red, green, blue: the channel's lowest bit in the source pixel
    uint16_t m_mask[3] = {};  // the channel's bits after the shift
    alignas(16) uint8_t m_table[3][64] = {}; // the target byte of each channel value
};
