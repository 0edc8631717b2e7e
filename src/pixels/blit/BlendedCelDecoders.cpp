// The blended cel decoders: XRL8 cels combined with a 5-5-5 or 5-6-5 target by a blend mode and
// alpha, plain and mirrored in X, Y or both; entries of the decoder table.
#include "pixels/blit/CelDecoders.h"

#include "pixels/blit/BlitTableEntries.h"
#include "pixels/blit/CelDecodeLoop.h"

namespace {

using celdecode::CelDecoderTable;
using celdecode::drawCel;
using celdecode::Xrl8;

// Split puts each field at the top of its byte and pack drops the low bits, so a blended result
// loses what falls below the 5-bit (or 6-bit) field.
struct Rgb555 {
    static void split(uint16_t p, uint8_t* r, uint8_t* g, uint8_t* b) { splitRgb555(p, r, g, b); }
    static uint16_t pack(uint8_t r, uint8_t g, uint8_t b) { return packRgb555(r, g, b); }
};

struct Rgb565 {
    static void split(uint16_t p, uint8_t* r, uint8_t* g, uint8_t* b) { splitRgb565(p, r, g, b); }
    static uint16_t pack(uint8_t r, uint8_t g, uint8_t b) { return packRgb565(r, g, b); }
};

// The writer handed to drawCel. Each method blends count palette colours onto the pixels starting
// at out, going rightward, or leftward when FlipX is set.
template <class Format>
struct BlendWriter {
    using Pixel = uint16_t;
    // Only keyedLiteral compares against key; run and literal blend every pixel.
    uint8_t key;
    const uint32_t* palette;
    // Already clamped to [0, 1] by drawBlended.
    float alpha;
    BlendMode mode;

    // A mode outside 1 to 14 writes no channels, so the result starts as the target pixel and
    // such a mode leaves it unchanged.
    void blendOnto(Pixel& out, uint8_t sr, uint8_t sg, uint8_t sb) const
    {
        uint8_t dr, dg, db;
        Format::split(out, &dr, &dg, &db);
        uint8_t r = dr, g = dg, b = db;
        blendChannels(&r, &g, &b, sr, sg, sb, dr, dg, db, alpha, mode);
        out = Format::pack(r, g, b);
    }

    // All pixels of a run share one index, so its colour is looked up and split once, not once per
    // pixel.
    template <bool FlipX>
    void run(Pixel* out, int count, unsigned index) const
    {
        // With step -1 the pixels written are out, out-1, …, so out is the rightmost pixel of the
        // span.
        constexpr int step = FlipX ? -1 : 1;
        uint8_t sr, sg, sb;
        // The palette entry's low 16 bits are taken as a pixel in the target's own format.
        Format::split(uint16_t(palette[index]), &sr, &sg, &sb);
        for (int i = 0; i < count; ++i)
            blendOnto(out[i * step], sr, sg, sb);
    }
    template <bool FlipX>
    void literal(Pixel* out, const uint8_t* data, int count) const
    {
        constexpr int step = FlipX ? -1 : 1;
        for (int i = 0; i < count; ++i) {
            uint8_t sr, sg, sb;
            Format::split(uint16_t(palette[data[i]]), &sr, &sg, &sb);
            blendOnto(out[i * step], sr, sg, sb);
        }
    }
    template <bool FlipX>
    void keyedLiteral(Pixel* out, const uint8_t* data, int count) const
    {
        constexpr int step = FlipX ? -1 : 1;
        for (int i = 0; i < count; ++i) {
            // The raw index is tested before the palette lookup, so a key pixel leaves the target
            // untouched.
            if (data[i] == key)
                continue;
            uint8_t sr, sg, sb;
            Format::split(uint16_t(palette[data[i]]), &sr, &sg, &sb);
            blendOnto(out[i * step], sr, sg, sb);
        }
    }
};

template <BlitMirror Mirror>
void drawBlended(const CelBlitInfo& cel)
{
    const uint8_t key = uint8_t(cel.key);
    const float alpha = clampBlendAlpha(cel.alpha);
    // A target in any other format is left unchanged.
    if (cel.target->format == PixelFormatRgb555)
        drawCel<Xrl8, Mirror>(cel, BlendWriter<Rgb555> { key, cel.palette, alpha, cel.mode });
    else if (cel.target->format == PixelFormatRgb565)
        drawCel<Xrl8, Mirror>(cel, BlendWriter<Rgb565> { key, cel.palette, alpha, cel.mode });
}

// Registers one drawBlended instance per mirror value in EveryBlitMirror, each with its mirror
// fixed at compile time.
template <int... Mirror>
void addEveryMirror(CelDecoderTable& table, std::integer_sequence<int, Mirror...>)
{
    (table.add(CelKind::Xrl8, false, BlitKind::Blended, BlitMirror(Mirror), drawBlended<BlitMirror(Mirror)>), ...);
}
}

void celdecode::addBlendedCelDecoders(CelDecoderTable& table)
{
    addEveryMirror(table, EveryBlitMirror);
}
