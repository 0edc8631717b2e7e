// Blended row blitters onto 5-5-5 and 5-6-5 targets: the blended entries of the blitter table and
// their fixed-argument forms.
//
// A split channel holds only 32 values (5-bit fields) or 64 (the 6-bit green of 5-6-5), and packing
// drops the bits below them, so every operator can work on the fields themselves:
// - add, subtract, difference, darken and lighten are the same integer operations on the fields
//   (min(s + d, 255) of s = f << 3 and d = g << 3, packed, is min(f + g, 31)), written so that the
//   compiler turns whole rows into vector code;
// - multiply, divide, screen and soft light look up tables of every (source field, destination
//   field) pair, built at compile time from the channel functions of the blend operators;
// - the alpha blend looks up tables built for the call's alpha when the blit is large enough to
//   pay for them, and computes each channel otherwise;
// - modes 10 to 13 copy the source.
// One template instance per (target format, operator) keeps format and mode out of the loop.
#include "pixels/blit/RowBlitters.h"

#include <array>

#include "pixels/blit/BlitTableEntries.h"
#include "pixels/blit/RowLoop.h"

namespace {

struct FieldTables {
    std::array<uint8_t, 32 * 32> five; // [source << 5 | destination] → result field, 5 bits
    std::array<uint8_t, 64 * 64> six;  // [source << 6 | destination] → result field, 6 bits
};

template <class Channel>
constexpr FieldTables buildFieldTables(Channel channel)
{
    FieldTables tables{};
    for (unsigned s = 0; s < 32; ++s)
        for (unsigned d = 0; d < 32; ++d)
            tables.five[s << 5 | d] = uint8_t(channel(s << 3, d << 3) >> 3);
    for (unsigned s = 0; s < 64; ++s)
        for (unsigned d = 0; d < 64; ++d)
            tables.six[s << 6 | d] = uint8_t(channel(s << 2, d << 2) >> 2);
    return tables;
}

constexpr FieldTables MultiplyTables = buildFieldTables(blendchannel::multiply);
constexpr FieldTables DivideTables = buildFieldTables(blendchannel::divide);
constexpr FieldTables ScreenTables = buildFieldTables(blendchannel::screen);
constexpr FieldTables SoftLightTables = buildFieldTables(blendchannel::softLight);

// Field layout of the two target formats.
template <PixelFormat Format>
struct Fields;

template <>
struct Fields<PixelFormatRgb555> {
    static constexpr unsigned GreenMax = 31;
    static constexpr int GreenBits = 5;
    static constexpr unsigned red(uint16_t p) { return (p >> 10) & 31; }
    static constexpr unsigned green(uint16_t p) { return (p >> 5) & 31; }
    static constexpr unsigned blue(uint16_t p) { return p & 31; }
    static constexpr uint16_t pack(unsigned r, unsigned g, unsigned b) { return uint16_t(r << 10 | g << 5 | b); }
    static constexpr uint16_t copy(uint16_t p) { return p & 0x7FFF; }
};

template <>
struct Fields<PixelFormatRgb565> {
    static constexpr unsigned GreenMax = 63;
    static constexpr int GreenBits = 6;
    static constexpr unsigned red(uint16_t p) { return (p >> 11) & 31; }
    static constexpr unsigned green(uint16_t p) { return (p >> 5) & 63; }
    static constexpr unsigned blue(uint16_t p) { return p & 31; }
    static constexpr uint16_t pack(unsigned r, unsigned g, unsigned b) { return uint16_t(r << 11 | g << 5 | b); }
    static constexpr uint16_t copy(uint16_t p) { return p; }
};

// Operators on fields: (source field, destination field, largest field value) → result field.
struct AddFields {
    static unsigned apply(unsigned s, unsigned d, unsigned max) { return s + d < max ? s + d : max; }
};
struct SubtractFields {
    static unsigned apply(unsigned s, unsigned d, unsigned) { return s > d ? s - d : 0; }
};
struct DifferenceFields {
    static unsigned apply(unsigned s, unsigned d, unsigned) { return s > d ? s - d : d - s; }
};
struct DarkenFields {
    static unsigned apply(unsigned s, unsigned d, unsigned) { return s < d ? s : d; }
};
struct LightenFields {
    static unsigned apply(unsigned s, unsigned d, unsigned) { return s > d ? s : d; }
};

template <PixelFormat Format, class Operator>
struct FieldBlend {
    uint16_t operator()(uint16_t s, uint16_t d) const
    {
        using F = Fields<Format>;
        return F::pack(Operator::apply(F::red(s), F::red(d), 31), Operator::apply(F::green(s), F::green(d), F::GreenMax),
            Operator::apply(F::blue(s), F::blue(d), 31));
    }
};

template <PixelFormat Format>
struct TableBlend {
    const FieldTables* tables;
    uint16_t operator()(uint16_t s, uint16_t d) const
    {
        using F = Fields<Format>;
        const uint8_t* five = tables->five.data();
        const unsigned r = five[F::red(s) << 5 | F::red(d)];
        const unsigned b = five[F::blue(s) << 5 | F::blue(d)];
        unsigned g;
        if constexpr (F::GreenBits == 5)
            g = five[F::green(s) << 5 | F::green(d)];
        else
            g = tables->six[F::green(s) << 6 | F::green(d)];
        return F::pack(r, g, b);
    }
};

template <PixelFormat Format>
struct CopyBlend {
    uint16_t operator()(uint16_t s, uint16_t) const { return Fields<Format>::copy(s); }
};

template <PixelFormat Format>
struct AlphaBlend {
    float alpha;
    static unsigned field(unsigned s, unsigned d, int bits, float a)
    {
        const int shift = 8 - bits;
        return blendchannel::alpha(s << shift, d << shift, a) >> shift;
    }
    uint16_t operator()(uint16_t s, uint16_t d) const
    {
        using F = Fields<Format>;
        return F::pack(field(F::red(s), F::red(d), 5, alpha), field(F::green(s), F::green(d), F::GreenBits, alpha),
            field(F::blue(s), F::blue(d), 5, alpha));
    }
};

// Below this many pixels the alpha tables cost more than they save.
constexpr int64_t AlphaTablePixels = 4096;

FieldTables alphaTables(float alpha)
{
    FieldTables tables;
    for (unsigned s = 0; s < 32; ++s)
        for (unsigned d = 0; d < 32; ++d)
            tables.five[s << 5 | d] = uint8_t(blendchannel::alpha(s << 3, d << 3, alpha) >> 3);
    for (unsigned s = 0; s < 64; ++s)
        for (unsigned d = 0; d < 64; ++d)
            tables.six[s << 6 | d] = uint8_t(blendchannel::alpha(s << 2, d << 2, alpha) >> 2);
    return tables;
}

// Source pixel → target-format colour: a 16-bit source as it is, an index through the palette.
struct Direct {
    uint16_t operator()(uint16_t s) const { return s; }
};
struct Indexed {
    const uint32_t* table;
    uint16_t operator()(uint8_t s) const { return uint16_t(table[s]); }
};

// The blend of a key pixel is computed and discarded, so that whole rows become vector code.
template <class Src, class Colour, class Blend>
struct KeyedBlendPixel {
    Src key;
    Colour colour;
    Blend blend;
    void operator()(uint16_t& d, Src s) const
    {
        const uint16_t blended = blend(colour(s), d);
        d = s != key ? blended : d;
    }
};

template <PixelFormat Format, class Src, class Colour>
void blendRowsInFormat(uint16_t* dst, int32_t dstPitch, const Src* src, int32_t srcPitch, uint32_t width,
    int32_t height, Src key, Colour colour, float alpha, BlendMode mode)
{
    auto walk = [&](auto blend) {
        rowloop::walkRows<false, false>(dst, dstPitch, src, srcPitch, width, height,
            KeyedBlendPixel<Src, Colour, decltype(blend)>{key, colour, blend});
    };
    switch (mode) {
    case BlendAdd: walk(FieldBlend<Format, AddFields>{}); break;
    case BlendSubtract: walk(FieldBlend<Format, SubtractFields>{}); break;
    case BlendDifference: walk(FieldBlend<Format, DifferenceFields>{}); break;
    case BlendDarken: walk(FieldBlend<Format, DarkenFields>{}); break;
    case BlendLighten: walk(FieldBlend<Format, LightenFields>{}); break;
    case BlendMultiply: walk(TableBlend<Format>{&MultiplyTables}); break;
    case BlendDivide: walk(TableBlend<Format>{&DivideTables}); break;
    case BlendScreen: walk(TableBlend<Format>{&ScreenTables}); break;
    case BlendSoftLight: walk(TableBlend<Format>{&SoftLightTables}); break;
    case 10:
    case 11:
    case 12:
    case 13: walk(CopyBlend<Format>{}); break;
    case BlendAlphaMode: {
        const float a = clampBlendAlpha(alpha);
        if (int64_t(width) * height >= AlphaTablePixels) {
            const FieldTables tables = alphaTables(a);
            walk(TableBlend<Format>{&tables});
        } else {
            walk(AlphaBlend<Format>{a});
        }
        break;
    }
    default: break; // any other mode leaves the target unchanged
    }
}

template <class Src, class Colour>
void blendRows(uint16_t* dst, int32_t dstPitch, const Src* src, int32_t srcPitch, uint32_t width, int32_t height,
    Src key, Colour colour, PixelFormat format, float alpha, BlendMode mode)
{
    if (format == PixelFormatRgb555)
        blendRowsInFormat<PixelFormatRgb555>(dst, dstPitch, src, srcPitch, width, height, key, colour, alpha, mode);
    else if (format == PixelFormatRgb565)
        blendRowsInFormat<PixelFormatRgb565>(dst, dstPitch, src, srcPitch, width, height, key, colour, alpha, mode);
}

template <class Src>
void blendedBlit(const BlitInfo& b)
{
    if constexpr (sizeof(Src) == 1)
        blendRows(blitDestination<uint16_t>(b), b.destinationPitch, blitSource<Src>(b), b.sourcePitch, b.width,
            b.height, Src(b.key), Indexed { b.palette }, b.targetFormat, b.alpha, b.mode);
    else
        blendRows(blitDestination<uint16_t>(b), b.destinationPitch, blitSource<Src>(b), b.sourcePitch, b.width,
            b.height, Src(b.key), Direct {}, b.targetFormat, b.alpha, b.mode);
}

template <int... Mirror>
void addEveryMirror(BlitTable& table, std::integer_sequence<int, Mirror...>)
{
    (table.add(2, 2, BlitKind::Blended, BlitMirror(Mirror), blendedBlit<uint16_t>), ...);
}

} // namespace

// An 8-bit source blends unmirrored only; a 16-bit source blends unmirrored whatever its
// mirroring (the caller has picked the columns and rows that a mirrored draw shows).
void addBlendBlitters(BlitTable& table)
{
    table.add(1, 2, BlitKind::Blended, BlitMirror::None, blendedBlit<uint8_t>);
    addEveryMirror(table, EveryBlitMirror);
}

void blitBlendIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key, PixelFormat targetFormat, float alpha, BlendMode mode)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.palette = table;
    info.key = key;
    info.targetFormat = targetFormat;
    info.alpha = alpha;
    info.mode = mode;
    blendedBlit<uint8_t>(info);
}

void blitBlend16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint16_t key, PixelFormat format, float alpha, BlendMode mode)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.key = key;
    info.targetFormat = format;
    info.alpha = alpha;
    info.mode = mode;
    blendedBlit<uint16_t>(info);
}
