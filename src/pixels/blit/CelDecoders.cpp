// The plain cel decoders: XRL8 onto 8-bit and 16-bit targets and XRL6 onto 16-bit targets, each
// plain and mirrored in X, Y or both; and the decoder table.
#include "pixels/blit/CelDecoders.h"

#include "foundation/Memory.h"
#include "pixels/PixelFormat.h"
#include "pixels/blit/BlitTableEntries.h"
#include "pixels/blit/CelDecodeLoop.h"

namespace {

using celdecode::CelDecoderTable;
using celdecode::drawCel;
using celdecode::Xrl6;
using celdecode::Xrl8;

// The first pixel of a run of count pixels that starts at out and moves by the mirroring's step.
template <bool FlipX, class Pixel>
Pixel* runStart(Pixel* out, int count)
{
    return FlipX ? out - (count - 1) : out;
}

// XRL8 indices copied onto an 8-bit target.
struct IndexWriter {
    using Pixel = uint8_t;
    uint8_t key;

    static IndexWriter from(const CelBlitInfo& cel) { return { uint8_t(cel.key) }; }

    template <bool FlipX>
    void run(Pixel* out, int count, unsigned index) const
    {
        fill8(runStart<FlipX>(out, count), count, index);
    }
    template <bool FlipX>
    void literal(Pixel* out, const uint8_t* data, int count) const
    {
        if (!FlipX) {
            copyBytes(out, data, count);
            return;
        }
        for (int i = 0; i < count; ++i)
            out[-i] = data[i];
    }
    template <bool FlipX>
    void keyedLiteral(Pixel* out, const uint8_t* data, int count) const
    {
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
    const uint32_t* palette;

    static PaletteWriter from(const CelBlitInfo& cel) { return { uint8_t(cel.key), cel.palette }; }

    template <bool FlipX>
    void run(Pixel* out, int count, unsigned index) const
    {
        fill16(runStart<FlipX>(out, count), count, palette[index]);
    }
    template <bool FlipX>
    void literal(Pixel* out, const uint8_t* data, int count) const
    {
        constexpr int step = FlipX ? -1 : 1;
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
    uint16_t key;

    static PixelWriter from(const CelBlitInfo& cel) { return { uint16_t(cel.key) }; }

    template <bool FlipX>
    void run(Pixel* out, int count, unsigned value) const
    {
        fill16(runStart<FlipX>(out, count), count, value);
    }
    template <bool FlipX>
    void literal(Pixel* out, const uint8_t* data, int count) const
    {
        if (!FlipX) {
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
            const uint16_t value = uint16_t(Xrl6::read(data + 2 * i));
            if (value != key)
                out[i * step] = value;
        }
    }
};

template <class Cel, class Writer, BlitMirror Mirror>
void decode(const CelBlitInfo& cel)
{
    drawCel<Cel, Mirror>(cel, Writer::from(cel));
}

template <class Cel, class Writer, int... Mirror>
void addPlain(CelDecoderTable& table, CelKind kind, bool eightBitTarget, std::integer_sequence<int, Mirror...>)
{
    (table.add(
         kind, eightBitTarget, BlitKind::Transparent, BlitMirror(Mirror), decode<Cel, Writer, BlitMirror(Mirror)>),
        ...);
}

CelDecoderTable buildTable()
{
    CelDecoderTable table;
    addPlain<Xrl8, IndexWriter>(table, CelKind::Xrl8, true, EveryBlitMirror);
    addPlain<Xrl8, PaletteWriter>(table, CelKind::Xrl8, false, EveryBlitMirror);
    addPlain<Xrl6, PixelWriter>(table, CelKind::Xrl6, false, EveryBlitMirror);
    addBlendedCelDecoders(table);
    return table;
}
}

CelDecoder findCelDecoder(CelKind cel, PixelFormat targetFormat, BlitKind kind, BlitMirror mirror)
{
    static const CelDecoderTable table = buildTable();
    // The 16-bit decoders write two bytes a pixel: on wider pixels they would write half pixels, on
    // the one-byte pixels of a format that is not 8-bit past the end of each row.
    int target;
    if (targetFormat == PixelFormatIndexed8)
        target = 0;
    else if (bytesPerPixel(targetFormat) == 2)
        target = 1;
    else
        return nullptr;
    return table.entries[int(cel)][target][int(kind)][int(mirror)];
}
