// The JPEG decoder's conversion of decoded RGB rows (three samples a pixel) to 16-bit pixels:
// directly, or with Floyd–Steinberg error diffusion over the whole picture. The diffusion has a
// portable form and, where the target has SSE2, a vector form; both give the same pixels.
#pragma once

#include <cstdint>

// A pixel's three channels side by side in one word, 16 bits a channel: red in bits 0-15, green
// in 16-31, blue in 32-47, bits 48-63 always 0. Sums over a word add every channel at once as long
// as no channel reaches bit 16; the ditherer's values stay below 2^9 (see Ditherer).
using ChannelLanes = uint64_t;

// Bytes a source row must hold readable (of any value) past its width × 3 samples: the vector
// form reads a pixel's samples four bytes at a time.
constexpr uint32_t DitherSourcePadding = 1;

// Floyd–Steinberg in serpentine order: even rows left to right reading errors from one row and
// writing the other, odd rows right to left with the roles swapped. Both error rows hold width + 2
// words, all 0 before row 0; position p holds pixel p - 1, positions 0 and width + 1 are margins.
//
// The channels travel together as lanes. A pixel's error is its value's dropped bits, 0 to 7; a
// pixel receives at most 7e from the pixel before it and 3e + 5e + e from the row above, so
// 112, and its value (sample plus received / 16) stays below 2^9: no lane carries into the next,
// and the received sum, never negative, truncates toward zero by a shift.
struct Ditherer {
    ChannelLanes* rowA;
    ChannelLanes* rowB;
    uint32_t width;

    // Converts row `row` of the picture from source (width × 3 samples and DitherSourcePadding
    // more bytes) into width pixels at out, 5-5-5 when Rgb555 else 5-6-5; rows go in order from 0.
    // The fastest form the target has.
    template <bool Rgb555>
    void convertRow(const uint8_t* source, uint16_t* out, uint32_t row) const
    {
#ifdef __SSE2__
        convertRowSse2<Rgb555>(source, out, row);
#else
        convertRowPortable<Rgb555>(source, out, row);
#endif
    }

    // The same conversion in plain integer arithmetic; the source needs no padding.
    template <bool Rgb555>
    void convertRowPortable(const uint8_t* source, uint16_t* out, uint32_t row) const;
#ifdef __SSE2__
    // The same conversion in SSE2 registers.
    template <bool Rgb555>
    void convertRowSse2(const uint8_t* source, uint16_t* out, uint32_t row) const;
#endif
};

// Converts width pixels from source (width × 3 samples) by dropping each channel's low bits.
template <bool Rgb555>
void convertRowDirect(const uint8_t* source, uint16_t* out, uint32_t width);
