// Plain, indexed, keyed and mirrored row blitters.
#include "render/blit/RowBlitters.h"

#include "foundation/Memory.h"
#include "render/blit/RowLoop.h"

using namespace rowloop;

// The pitches are added to the pointers as they are, so they count bytes, and a negative pitch
// walks rows upward. Only bytesPerRow bytes of each row are copied, so any bytes past them in a
// row are left alone. rows of 0 or less copies nothing.
void copyRows(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t bytesPerRow, int32_t rows)
{
    for (int32_t row = 0; row < rows; ++row) {
        copyBytes(dst, src, bytesPerRow);
        dst += dstPitch;
        src += srcPitch;
    }
}

// width counts 16-bit pixels, and each row copies width * 2 bytes; for example, 320 pixels are 640
// bytes.
void copyRows16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height)
{
    // These steps are added to uint16_t pointers, so they count elements rather than bytes.
    const std::ptrdiff_t dstStep = pixelStep<uint16_t>(dstPitch);
    const std::ptrdiff_t srcStep = pixelStep<uint16_t>(srcPitch);
    for (int32_t row = 0; row < height; ++row) {
        copyBytes(dst, src, width * 2);
        dst += dstStep;
        src += srcStep;
    }
}

void blitIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table)
{
    // Every unmirrored blitter here is this same walk with <false, false>. Only the operation
    // differs, and Lookup carries the palette table that turns 8-bit indices into 16-bit pixels.
    walkRows<false, false>(dst, dstPitch, src, srcPitch, width, height, Lookup{table});
}

void blitKeyed8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t key)
{
    // Source and destination are both 8-bit, and key is compared as a byte.
    walkRows<false, false>(dst, dstPitch, src, srcPitch, width, height, KeyedCopy<uint8_t>{key});
}

void blitKeyedIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key)
{
    // KeyedLookup gets both the table and the key. Here the key is an index value, not a converted
    // colour.
    walkRows<false, false>(dst, dstPitch, src, srcPitch, width, height, KeyedLookup{table, key});
}

void blitKeyed16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint16_t key)
{
    // The key here has the pixels' own 16-bit type, unlike the 8-bit index key of the indexed
    // form.
    walkRows<false, false>(dst, dstPitch, src, srcPitch, width, height, KeyedCopy<uint16_t>{key});
}

void blitFlip8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t mirrorX, uint8_t mirrorY)
{
    // Mirrored blitters pass mirrorX and mirrorY through as bytes with the operation. Copy{} holds
    // no state, and the same Copy{} serves the 8-bit and 16-bit forms.
    walkRowsMirrored(dst, dstPitch, src, srcPitch, width, height, mirrorX, mirrorY, Copy{});
}

void blitFlipIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t mirrorX, uint8_t mirrorY)
{
    // This is the mirrored counterpart of blitIndexedTo16, with the same Lookup.
    walkRowsMirrored(dst, dstPitch, src, srcPitch, width, height, mirrorX, mirrorY, Lookup{table});
}

void blitFlip16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t mirrorX, uint8_t mirrorY)
{
    walkRowsMirrored(dst, dstPitch, src, srcPitch, width, height, mirrorX, mirrorY, Copy{});
}

void blitFlipKeyed8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint8_t key, uint8_t mirrorX, uint8_t mirrorY)
{
    walkRowsMirrored(dst, dstPitch, src, srcPitch, width, height, mirrorX, mirrorY, KeyedCopy<uint8_t>{key});
}

void blitFlipKeyedIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key, uint8_t mirrorX, uint8_t mirrorY)
{
    // This is the mirrored counterpart of blitKeyedIndexedTo16, with the same key and table pair.
    walkRowsMirrored(dst, dstPitch, src, srcPitch, width, height, mirrorX, mirrorY, KeyedLookup{table, key});
}

void blitFlipKeyed16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint16_t key, uint8_t mirrorX, uint8_t mirrorY)
{
    walkRowsMirrored(dst, dstPitch, src, srcPitch, width, height, mirrorX, mirrorY, KeyedCopy<uint16_t>{key});
}
