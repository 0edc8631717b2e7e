// The CAN animation file: byte layout, tags, and the checks that make a lump safe to read in place.
//
// All fields are little-endian u32 (i32 for coordinates); offsets count from the lump's start.
//
//   0   'ACAN' (bytes "NACA")         header
//   4   version (5 or more; exactly 6 adds the class-code word)
//   8   3 words, not read
//   20  key: low byte = XRL8 key index, low 16 bits = XRL6 key colour
//   24  N, then N × {animation id, record offset (0 = absent)}
//   ..  P, then P × palette offset          palette: 256 × 0xFFRRGGBB
//   ..  M, then M × cel offset
//   ..  version 6 only: class-code offset (an embedded script class: zero-terminated name, u32
//       byte count, the class-file bytes)
//
//   animation record                        frame record (3L + 2K words)
//   0      F frames                         L × cel index
//   1      L layers                         L × {x, y} cel top-left, animation coordinates
//   2      not read                         K × {x, y} link points
//   3, 4   origin x, y
//   5..8   bounds left, top, right, bottom
//   9      default palette index
//   10     K, then K link-point ids
//   ..     one word, not read
//   ..     F trigger lists {n, n ids}
//   ..     L layer ids, L layer palette indices (0xFFFFFFFF = the default)
//   ..     F frame records
//
//   cel: 0 width, 4 height, 8 'XRL8' or 'XRL6', 12 not read, 16 row table and rows (CelDecoders.h)
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr uint32_t CanTagAcan = 0x4143414E;
inline constexpr uint32_t CanTagXrl8 = 0x58524C38;
inline constexpr uint32_t CanTagXrl6 = 0x58524C36;
inline constexpr uint32_t CanMinVersion = 5;
inline constexpr uint32_t CanClassCodeVersion = 6;
inline constexpr uint32_t CanDefaultPalette = 0xFFFFFFFF;
inline constexpr uint32_t CanCelHeaderSize = 16;
inline constexpr uint32_t CanPaletteSize = 256 * 4;
// The widest and tallest cel drawn; larger ones are refused as damaged.
inline constexpr uint32_t CanMaxCelSide = 16384;
// The most palettes a file may have (each is converted for every target format).
inline constexpr uint32_t CanMaxPalettes = 1024;

// The word at offset; the caller has checked that offset + 4 lies inside the data.
inline uint32_t canWord(const uint8_t* data, uint64_t offset)
{
    uint32_t value;
    std::memcpy(&value, data + offset, 4);
    return value;
}

// One value of a cel row: a byte in XRL8 cels, a 16-bit word in XRL6 cels (ValueSize 1 or 2).
template <int ValueSize>
inline uint32_t canCelValue(const uint8_t* at)
{
    if constexpr (ValueSize == 1) {
        return *at;
    } else {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
}

// True when the range [offset, offset + length) lies inside a lump of size bytes.
inline bool canRangeInside(uint64_t offset, uint64_t length, uint32_t size)
{
    return offset <= size && length <= size - offset;
}

// True when the cel at celOffset is safe for the cel decoders: header, row table and every row
// inside the lump; width and height at most CanMaxCelSide; tag XRL8 or XRL6; the rows following
// each other without gaps from the end of the row table, each made of operations 0, 1, 2 and 4
// whose counts add up to exactly the width, with all their values inside the lump.
bool canCelIsValid(const uint8_t* data, uint32_t size, uint32_t celOffset);

// The class-code offset of a version-6 file when the embedded class it names lies wholly inside
// the lump (a name terminated within 260 bytes, the byte count, the bytes); otherwise 0.
uint32_t canCheckedClassCodeOffset(const uint8_t* data, uint32_t size, uint32_t offset);
