// Row blitters: the pixel loops under every rectangle copy. Each takes the top-left pixel, the
// pitch (signed, bytes from one row's start to the next) and the size of two rectangles that the
// caller has already clipped to their buffers, and neither checks nor fails. 8-bit pixels are
// palette indices; 16-bit pixels are values of the target's format; an 8-bit source drawn onto a
// 16-bit target goes through a converted palette of 256 entries whose low 16 bits hold the colour.
// A 16-bit pitch counts pitch / 2 pixels, rounded toward zero.
#pragma once

#include <cstdint>

#include "pixels/PixelFormat.h"
#include "pixels/blit/BlendOperators.h"

// Plain copies. copyRows counts bytes per row; nothing happens for fewer than one row.
void copyRows(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t bytesPerRow, int32_t rows);
void copyRows16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height);
void blitIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table);

// Keyed copies: source pixels equal to the key (the raw index or 16-bit value) leave the target
// pixel unchanged.
void blitKeyed8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t key);
void blitKeyedIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key);
void blitKeyed16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint16_t key);

// Mirrored copies: destination pixel (i, j) receives source column width - 1 - i when mirrorX is
// set and source row height - 1 - j when mirrorY is set.
void blitFlip8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t mirrorX, uint8_t mirrorY);
void blitFlipIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t mirrorX, uint8_t mirrorY);
void blitFlip16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t mirrorX, uint8_t mirrorY);
void blitFlipKeyed8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint8_t key, uint8_t mirrorX, uint8_t mirrorY);
void blitFlipKeyedIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key, uint8_t mirrorX, uint8_t mirrorY);
void blitFlipKeyed16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint16_t key, uint8_t mirrorX, uint8_t mirrorY);

// Nearest-neighbour scaling of the whole source rectangle onto the whole destination rectangle.
// The column step srcWidth / dstWidth and the row step srcHeight / dstHeight are divided in double
// and rounded to float; the row position accumulates in float, the column position in double from
// 0.0 on every row, and both truncate. The row read is clamped to the last source row.
void blitScaled8(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight);
void blitScaledIndexedTo16(uint16_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, const uint32_t* table);
void blitScaled16(uint16_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint16_t* src,
    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight);

// Blended copies onto a 5-5-5 or 5-6-5 target (any other target format writes nothing): keyed
// source pixels are skipped, the rest are combined with the target pixel by the blend mode. A mode
// outside 1 to 14 leaves the target unchanged.
void blitBlendIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key, PixelFormat targetFormat, float alpha, BlendMode mode);
void blitBlend16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint16_t key, PixelFormat format, float alpha, BlendMode mode);
