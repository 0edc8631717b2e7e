// The plain cel decoders: XRL8 onto 8-bit and 16-bit targets and XRL6 onto 16-bit targets, each
// plain and mirrored in X, Y or both.
#include "render/blit/CelDecoders.h"

#include "foundation/Memory.h"
#include "render/blit/CelDecodeLoop.h"

namespace {

using celdecode::drawCel;
using celdecode::Xrl6;
using celdecode::Xrl8;

// The first pixel of a run of count pixels that starts at out and moves by the mirroring's step.
template <bool FlipX, class Pixel>
Pixel* runStart(Pixel* out, int count)
{
    // When mirrored, out is the run's rightmost pixel and the run extends left. With out at column
    // 50 and count 4, the fill covers columns 47 to 50.
    return FlipX ? out - (count - 1) : out;
}

// XRL8 indices copied onto an 8-bit target.
struct IndexWriter {
    using Pixel = uint8_t;
    // Used only by keyedLiteral. Runs and plain literals write the key like any other index.
    uint8_t key;

    template <bool FlipX>
    void run(Pixel* out, int count, unsigned index) const
    {
        // Every pixel of a run is the same, so one forward fill from the run's first pixel serves
        // both directions.
        fill8(runStart<FlipX>(out, count), count, index);
    }
    template <bool FlipX>
    void literal(Pixel* out, const uint8_t* data, int count) const
    {
        if (!FlipX) {
            // Unmirrored indices match the target's bytes, so the literal is copied as one block.
            copyBytes(out, data, count);
            return;
        }
        // Mirrored literals are written leftward from out, one index at a time.
        for (int i = 0; i < count; ++i)
            out[-i] = data[i];
    }
    template <bool FlipX>
    void keyedLiteral(Pixel* out, const uint8_t* data, int count) const
    {
        // The step reverses the write direction, and keyed positions are left as they are but
        // still advance the position.
        constexpr int step = FlipX ? -1 : 1;
        for (int i = 0; i < count; ++i)
            if (data[i] != key)
                out[i * step] = data[i];
    }
};

// XRL8 indices through a converted palette onto a 16-bit target.
struct PaletteWriter {
    using Pixel = uint16_t;
    uint8_t key;
    // Indexed by every byte value, so it needs 256 entries. Only the low 16 bits of an entry
    // become the target pixel.
    const uint32_t* palette;

    template <bool FlipX>
    void run(Pixel* out, int count, unsigned index) const
    {
        fill16(runStart<FlipX>(out, count), count, palette[index]);
    }
    template <bool FlipX>
    void literal(Pixel* out, const uint8_t* data, int count) const
    {
        constexpr int step = FlipX ? -1 : 1;
        // There is no block copy here, because every index must be looked up in the palette.
        for (int i = 0; i < count; ++i)
            out[i * step] = uint16_t(palette[data[i]]);
    }
    template <bool FlipX>
    void keyedLiteral(Pixel* out, const uint8_t* data, int count) const
    {
        constexpr int step = FlipX ? -1 : 1;
        for (int i = 0; i < count; ++i)
            if (data[i] != key)
                out[i * step] = uint16_t(palette[data[i]]);
    }
};

// XRL6 pixels written unchanged onto a 16-bit target.
struct PixelWriter {
    using Pixel = uint16_t;
    // Compared with the whole 16-bit value read from a keyed literal.
    uint16_t key;

    template <bool FlipX>
    void run(Pixel* out, int count, unsigned value) const
    {
        fill16(runStart<FlipX>(out, count), count, value);
    }
    template <bool FlipX>
    void literal(Pixel* out, const uint8_t* data, int count) const
    {
        if (!FlipX) {
            // Unmirrored pixels are copied as raw bytes, two per pixel. The mirrored path must
            // reverse the pixel order, so it reads each value through Xrl6::read.
            copyBytes(out, data, 2 * count);
            return;
        }
        for (int i = 0; i < count; ++i)
            out[-i] = uint16_t(Xrl6::read(data + 2 * i));
    }
    template <bool FlipX>
    void keyedLiteral(Pixel* out, const uint8_t* data, int count) const
    {
        constexpr int step = FlipX ? -1 : 1;
        for (int i = 0; i < count; ++i) {
            // The value is read before the key test, so keyed pixels leave the target unchanged
            // but still take up their place.
            const uint16_t value = uint16_t(Xrl6::read(data + 2 * i));
            if (value != key)
                out[i * step] = value;
        }
    }
};

}

void drawXrl8To8(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex)
{
    // Across all twelve entry points the flags follow the function names: FlipX sets the first
    // bool and FlipY the second.
    drawCel<Xrl8, false, false>(target, clip, x, y, rowTable, width, height, IndexWriter { keyIndex });
}

void drawXrl8To8FlipX(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex)
{
    drawCel<Xrl8, true, false>(target, clip, x, y, rowTable, width, height, IndexWriter { keyIndex });
}

void drawXrl8To8FlipY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex)
{
    drawCel<Xrl8, false, true>(target, clip, x, y, rowTable, width, height, IndexWriter { keyIndex });
}

void drawXrl8To8FlipXY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex)
{
    drawCel<Xrl8, true, true>(target, clip, x, y, rowTable, width, height, IndexWriter { keyIndex });
}

void drawXrl8To16(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette)
{
    // Unlike the 8-bit target, a palette must be given; each index is written as the low 16 bits
    // of its entry.
    drawCel<Xrl8, false, false>(target, clip, x, y, rowTable, width, height, PaletteWriter { keyIndex, palette });
}

void drawXrl8To16FlipX(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette)
{
    drawCel<Xrl8, true, false>(target, clip, x, y, rowTable, width, height, PaletteWriter { keyIndex, palette });
}

void drawXrl8To16FlipY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette)
{
    drawCel<Xrl8, false, true>(target, clip, x, y, rowTable, width, height, PaletteWriter { keyIndex, palette });
}

void drawXrl8To16FlipXY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint8_t keyIndex, const uint32_t* palette)
{
    drawCel<Xrl8, true, true>(target, clip, x, y, rowTable, width, height, PaletteWriter { keyIndex, palette });
}

void drawXrl6To16(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint16_t keyColour)
{
    // keyColour is compared with pixel values only in keyed literals; runs and plain literals
    // write it.
    drawCel<Xrl6, false, false>(target, clip, x, y, rowTable, width, height, PixelWriter { keyColour });
}

void drawXrl6To16FlipX(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint16_t keyColour)
{
    drawCel<Xrl6, true, false>(target, clip, x, y, rowTable, width, height, PixelWriter { keyColour });
}

void drawXrl6To16FlipY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint16_t keyColour)
{
    drawCel<Xrl6, false, true>(target, clip, x, y, rowTable, width, height, PixelWriter { keyColour });
}

void drawXrl6To16FlipXY(PixelBuffer* target, const RECT* clip, int x, int y, const uint8_t* rowTable, uint32_t width,
    uint32_t height, uint16_t keyColour)
{
    drawCel<Xrl6, true, true>(target, clip, x, y, rowTable, width, height, PixelWriter { keyColour });
}
