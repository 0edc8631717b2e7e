// RLE cel decoders: draw one XRL8 or XRL6 cel of a CAN animation into a pixel buffer, inside a
// clip rectangle, plain or mirrored, and for XRL8 cels on 5-5-5 and 5-6-5 targets also blended.
// Each decoder is a function of one CelBlitInfo, found in a table keyed by cel kind, target, draw
// kind and mirroring.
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

#include "pixels/PixelBuffer.h"
#include "pixels/Rect.h"
#include "pixels/blit/BlendOperators.h"
#include "pixels/blit/BlitTable.h"

enum class CelKind : uint8_t {
    Xrl8, // 8-bit palette indices; onto a 16-bit target each index becomes the low 16 bits of palette[index]
    Xrl6, // 16-bit pixels in the target's format, written unchanged
};

// Everything a decoder reads.
struct CelBlitInfo {
    PixelBuffer* target = nullptr;
    RECT clip;     // inside the target
    int32_t x = 0; // where the cel's top-left corner lands
    int32_t y = 0;
    const uint8_t* rowTable = nullptr; // the cel's row table (the cel at offset 16)
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t key = 0;                  // XRL8: the key index, low 8 bits; XRL6: the key value, low 16 bits
    const uint32_t* palette = nullptr; // XRL8 onto a 16-bit target: 256 converted entries
    float alpha = 0.0f;                // blended decoders
    BlendMode mode = 0;                // blended decoders
};

using CelDecoder = void (*)(const CelBlitInfo&);

// The decoder of a cel kind onto a target of the format, drawn plain (BlitKind::Transparent: skips
// and keyed literals leave the target as it is) or blended with the mode and alpha
// (BlitKind::Blended: XRL8 onto 5-5-5 and 5-6-5; other 16-bit formats receive nothing), mirrored
// as asked. Targets of two bytes a pixel take the 16-bit decoders. Null where such a cel is not
// drawn: XRL6 onto an 8-bit target, blended XRL6 cels, blended cels onto an 8-bit target, the
// opaque and scaled kinds, and targets of any other format (24- and 32-bit pixels, and one-byte
// formats other than 8-bit palette indices).
CelDecoder findCelDecoder(CelKind cel, PixelFormat targetFormat, BlitKind kind, BlitMirror mirror);
