// RLE cel decoders: draw one XRL8 or XRL6 cel of a CAN animation into a pixel buffer, inside a
// clip rectangle, plain or mirrored, and for XRL8 cels on 5-5-5 and 5-6-5 targets also blended.
//
// A cel as the decoders see it (little-endian):
//
//   rowTable ─► +0        u32 offset of row 0's stream, counted from rowTable
//               +4        u32 offset of row 1's stream
//               ...       (height entries)
//               +off(r)   row r: operations whose counts add up to the width
//
//   XRL8 operation                 XRL6 operation (every field u16)
//   +----+---+                     +--------+--------+
//   | 0  | n |        skip n        | 0      | n      |
//   +----+---+---+                  +--------+--------+--------+
//   | 1  | n | i |    run of n × i  | 1      | n      | pixel  |
//   +----+---+---+----   ----+      +--------+--------+--------+--   --+
//   | 2  | n | i0 | ... | in-1 |   | 2      | n      | n pixels         |  literal
//   | 4  | n | i0 | ... | in-1 |   | 4      | n      | n pixels         |  keyed literal
//
// Skips leave the target as it is; the keyed literal leaves it under values equal to the key; a
// run or a plain literal draws the key like any other value.
//
// The decoders trust their input: the row table and the row streams are checked once where the
// cel's container is known (canCelIsValid in assets/formats/CanFormat.h), and clip lies inside the
// target. The cel's top-left corner lands at (x, y); mirroring happens inside the cel's own box.
#pragma once

#include <cstdint>

#include "render/PixelBuffer.h"
#include "render/Rect.h"
#include "render/blit/BlendOperators.h"

// XRL8 onto an 8-bit target: indices are copied.
void drawXrl8To8(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex);
void drawXrl8To8FlipX(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex);
void drawXrl8To8FlipY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex);
void drawXrl8To8FlipXY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex);

// XRL8 onto a 16-bit target: each index becomes the low 16 bits of palette[index].
void drawXrl8To16(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette);
void drawXrl8To16FlipX(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette);
void drawXrl8To16FlipY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette);
void drawXrl8To16FlipXY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette);

// XRL6 onto a 16-bit target: pixel values are written unchanged.
void drawXrl6To16(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint16_t keyColour);
void drawXrl6To16FlipX(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint16_t keyColour);
void drawXrl6To16FlipY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint16_t keyColour);
void drawXrl6To16FlipXY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint16_t keyColour);

// XRL8 blended onto a 5-5-5 or 5-6-5 target: each drawn colour (the low 16 bits of
// palette[index]) is combined with the target pixel by the mode and alpha. Other target formats
// receive nothing.
void drawXrl8To16Blend(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette, float alpha, BlendMode mode);
void drawXrl8To16BlendFlipX(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable,
    uint32_t width, uint32_t height, uint8_t keyIndex, const uint32_t* palette, float alpha, BlendMode mode);
void drawXrl8To16BlendFlipY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable,
    uint32_t width, uint32_t height, uint8_t keyIndex, const uint32_t* palette, float alpha, BlendMode mode);
void drawXrl8To16BlendFlipXY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable,
    uint32_t width, uint32_t height, uint8_t keyIndex, const uint32_t* palette, float alpha, BlendMode mode);
