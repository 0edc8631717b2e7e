// The blitter table: every rectangle blit of an image into a pixel buffer is one function of a
// BlitInfo, chosen once from a table keyed by source and target pixel size (1 or 2 bytes), draw
// kind and mirroring, the way a drawer chooses when it gets a new target; the loops never branch on
// any of the four.
//
//   source  target   opaque          transparent (keyed)   scaled         blended
//   8-bit   8-bit    copy, mirrored  keyed, mirrored       nearest        -
//   8-bit   16-bit   lookup, mirr.   keyed lookup, mirr.   nearest, lookup unmirrored only
//   16-bit  16-bit   copy, mirrored  keyed, mirrored       nearest        every mirroring draws
//                                                                         unmirrored
//   16-bit  8-bit    - (no set)
//
// Scaled blits exist unmirrored only. A blitter neither checks nor fails: the caller has clipped
// both rectangles to their buffers (see RowBlitters.h for the pixel rules).
#pragma once

#include <cstdint>

#include "pixels/PixelFormat.h"
#include "pixels/blit/BlendOperators.h"

// Everything a blitter reads. Rectangles are given by their top-left pixel and a pitch (signed,
// bytes from one row's start to the next).
struct BlitInfo {
    uint8_t* destination = nullptr;
    const uint8_t* source = nullptr;
    int32_t destinationPitch = 0;
    int32_t sourcePitch = 0;
    uint32_t width = 0; // the destination rectangle, which is also the source's unless scaled
    int32_t height = 0;
    int32_t sourceWidth = 0; // scaled blits only: the whole source rectangle
    int32_t sourceHeight = 0;
    const uint32_t* palette = nullptr;             // 8-bit sources onto 16-bit targets: 256 converted entries
    uint32_t key = 0;                              // keyed and blended blits: the index or 16-bit value skipped
    PixelFormat targetFormat = PixelFormatUnknown; // blended blits: 5-5-5 or 5-6-5, else nothing drawn
    float alpha = 0.0f;                            // blended blits
    BlendMode mode = 0;                            // blended blits
};

using Blitter = void (*)(const BlitInfo&);

enum class BlitKind : uint8_t { Opaque, Transparent, Scaled, Blended };
inline constexpr int BlitKindCount = 4;

// Mirroring of the source: bit 0 mirrors the columns, bit 1 the rows (the layout of the mirror bits
// of images and sprite layers).
enum class BlitMirror : uint8_t { None = 0, X = 1, Y = 2, XY = 3 };
inline constexpr int BlitMirrorCount = 4;

constexpr BlitMirror blitMirror(bool mirrorX, bool mirrorY)
{
    return BlitMirror((mirrorX ? 1 : 0) | (mirrorY ? 2 : 0));
}
constexpr bool mirrorsColumns(BlitMirror mirror)
{
    return (int(mirror) & int(BlitMirror::X)) != 0;
}
constexpr bool mirrorsRows(BlitMirror mirror)
{
    return (int(mirror) & int(BlitMirror::Y)) != 0;
}

// The blitters of one pair of pixel sizes.
struct BlitterSet {
    uint8_t sourceBytes = 0;
    uint8_t targetBytes = 0;
    Blitter entries[BlitKindCount][BlitMirrorCount] = {};

    // Null where the pair has no such draw.
    Blitter find(BlitKind kind, BlitMirror mirror) const { return entries[int(kind)][int(mirror)]; }
    // The blitters read BlitInfo::palette (an 8-bit source onto a 16-bit target).
    bool needsPalette() const { return sourceBytes == 1 && targetBytes == 2; }
};

// The set for source and target pixels of these sizes in bytes; null where no blitter exists (a
// 16-bit source onto an 8-bit target, 24-bit and 32-bit pixels).
const BlitterSet* findBlitters(int sourceBytes, int targetBytes);
