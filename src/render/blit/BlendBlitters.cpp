// Blended row blitters onto 5-5-5 and 5-6-5 targets.
//
// A split channel holds only 32 values (5-bit fields) or 64 (the 6-bit green of 5-6-5), and packing
// drops the bits below them, so the operators of modes 1 to 9 are looked up in tables of every
// (source field, destination field) pair, built at compile time from the channel functions of the
// blend operators. Modes 10 to 13 copy the source; mode 14 computes the alpha blend per channel.
// One template instance per (target format, kind of mode) keeps format and mode out of the loop.
#include "render/blit/RowBlitters.h"

#include <array>

#include "render/blit/RowLoop.h"

namespace {

// One table per blend operator, 1024 bytes for 5-bit fields and 4096 for 6-bit fields, indexed by
// the packed (source, destination) pair.
struct FieldTables {
    std::array<uint8_t, 32 * 32> five;  // [source << 5 | destination] → result field, 5 bits
    std::array<uint8_t, 64 * 64> six;   // [source << 6 | destination] → result field, 6 bits
};

// Fields are widened to 8 bits by a left shift, passed through the channel function, and cut back
// by the same right shift. A 5-bit 31 enters as 248, and a result of 200 returns as 25, so the
// dropped low bits never reach the target.
template <uint8_t (*Channel)(unsigned, unsigned)>
constexpr FieldTables buildFieldTables()
{
    FieldTables tables{};
    for (unsigned s = 0; s < 32; ++s)
        for (unsigned d = 0; d < 32; ++d)
            tables.five[s << 5 | d] = uint8_t(Channel(s << 3, d << 3) >> 3);
    for (unsigned s = 0; s < 64; ++s)
        for (unsigned d = 0; d < 64; ++d)
            tables.six[s << 6 | d] = uint8_t(Channel(s << 2, d << 2) >> 2);
    return tables;
}

// constexpr forces all nine tables to be built while compiling, which needs each channel function
// to be constexpr.
constexpr FieldTables AddTables = buildFieldTables<blendchannel::add>();
constexpr FieldTables SubtractTables = buildFieldTables<blendchannel::subtract>();
constexpr FieldTables DifferenceTables = buildFieldTables<blendchannel::difference>();
constexpr FieldTables MultiplyTables = buildFieldTables<blendchannel::multiply>();
constexpr FieldTables DivideTables = buildFieldTables<blendchannel::divide>();
constexpr FieldTables ScreenTables = buildFieldTables<blendchannel::screen>();
constexpr FieldTables SoftLightTables = buildFieldTables<blendchannel::softLight>();
constexpr FieldTables DarkenTables = buildFieldTables<blendchannel::darken>();
constexpr FieldTables LightenTables = buildFieldTables<blendchannel::lighten>();

// Null tells blendRowsInFormat that the mode has no table, so it goes on to the copy range and
// then to alpha.
const FieldTables* tablesOf(BlendMode mode)
{
    switch (mode) {
    case BlendAdd: return &AddTables;
    case BlendSubtract: return &SubtractTables;
    case BlendDifference: return &DifferenceTables;
    case BlendMultiply: return &MultiplyTables;
    case BlendDivide: return &DivideTables;
    case BlendScreen: return &ScreenTables;
    case BlendSoftLight: return &SoftLightTables;
    case BlendDarken: return &DarkenTables;
    case BlendLighten: return &LightenTables;
    default: return nullptr;
    }
}

// Field layout of the two target formats: shifts and masks of red, green and blue.
template <PixelFormat Format>
struct Fields;

template <>
struct Fields<PixelFormatRgb555> {
    static constexpr int GreenBits = 5;
    // Bit 15 of a 5-5-5 pixel is in no field, so it never reaches the table lookups.
    static constexpr unsigned red(uint16_t p) { return (p >> 10) & 31; }
    static constexpr unsigned green(uint16_t p) { return (p >> 5) & 31; }
    static constexpr unsigned blue(uint16_t p) { return p & 31; }
    static constexpr uint16_t pack(unsigned r, unsigned g, unsigned b) { return uint16_t(r << 10 | g << 5 | b); }
    static constexpr void split(uint16_t p, uint8_t* r, uint8_t* g, uint8_t* b) { splitRgb555(p, r, g, b); }
    static constexpr uint16_t packChannels(uint8_t r, uint8_t g, uint8_t b) { return packRgb555(r, g, b); }
    // A copied 5-5-5 pixel has bit 15 cleared. A 5-6-5 pixel is copied whole.
    static constexpr uint16_t copy(uint16_t p) { return p & 0x7FFF; }
};

template <>
struct Fields<PixelFormatRgb565> {
    static constexpr int GreenBits = 6;
    static constexpr unsigned red(uint16_t p) { return (p >> 11) & 31; }
    static constexpr unsigned green(uint16_t p) { return (p >> 5) & 63; }
    static constexpr unsigned blue(uint16_t p) { return p & 31; }
    static constexpr uint16_t pack(unsigned r, unsigned g, unsigned b) { return uint16_t(r << 11 | g << 5 | b); }
    static constexpr void split(uint16_t p, uint8_t* r, uint8_t* g, uint8_t* b) { splitRgb565(p, r, g, b); }
    static constexpr uint16_t packChannels(uint8_t r, uint8_t g, uint8_t b) { return packRgb565(r, g, b); }
    static constexpr uint16_t copy(uint16_t p) { return p; }
};

template <PixelFormat Format>
struct TableBlend {
    const FieldTables* tables;
    uint16_t operator()(uint16_t s, uint16_t d) const
    {
        using F = Fields<Format>;
        const uint8_t* five = tables->five.data();
        // Each field is looked up separately in the 5-bit table. Red and blue are 5 bits in both
        // formats.
        const unsigned r = five[F::red(s) << 5 | F::red(d)];
        const unsigned b = five[F::blue(s) << 5 | F::blue(d)];
        unsigned g;
        // The branch is chosen per format at compile time. 5-6-5 green uses the 6-bit table; for
        // example, source 40 over destination 10 reads six[40 << 6 | 10], entry 2570.
        if constexpr (F::GreenBits == 5)
            g = five[F::green(s) << 5 | F::green(d)];
        else
            g = tables->six[F::green(s) << 6 | F::green(d)];
        return F::pack(r, g, b);
    }
};

template <PixelFormat Format>
struct CopyBlend {
    // The destination pixel is ignored; only key-coloured pixels are left as they are.
    uint16_t operator()(uint16_t s, uint16_t) const { return Fields<Format>::copy(s); }
};

template <PixelFormat Format>
struct AlphaBlend {
    // Already clamped by clampBlendAlpha before the functor is built.
    float alpha;
    uint16_t operator()(uint16_t s, uint16_t d) const
    {
        using F = Fields<Format>;
        uint8_t sr, sg, sb, dr, dg, db;
        // Unlike the table modes, alpha works on 8-bit channels that are split out, blended and
        // packed back per pixel.
        F::split(s, &sr, &sg, &sb);
        F::split(d, &dr, &dg, &db);
        return F::packChannels(blendchannel::alpha(sr, dr, alpha), blendchannel::alpha(sg, dg, alpha),
            blendchannel::alpha(sb, db, alpha));
    }
};

// Source pixel → target-format colour: a 16-bit source as it is, an index through the palette.
struct Direct {
    // A 16-bit source is already in the target format and passes unchanged.
    uint16_t operator()(uint16_t s) const { return s; }
};
struct Indexed {
    const uint32_t* table;
    // The index is a byte, so the table must have 256 entries. Only the low 16 bits of each entry
    // are used as the target colour.
    uint16_t operator()(uint8_t s) const { return uint16_t(table[s]); }
};

template <class Src, class Colour, class Blend>
struct KeyedBlendPixel {
    Src key;
    Colour colour;
    Blend blend;
    void operator()(uint16_t& d, Src s) const
    {
        // The key is compared with the raw source value (the index, or the 16-bit pixel) before
        // any colour lookup, so a keyed index is skipped even if its palette colour is not the
        // key.
        if (s != key)
            d = blend(colour(s), d);
    }
};

template <PixelFormat Format, class Src, class Colour>
void blendRowsInFormat(uint16_t* dst, int32_t dstPitch, const Src* src, int32_t srcPitch, uint32_t width,
    int32_t height, Src key, Colour colour, float alpha, BlendMode mode)
{
    // One walker per blend functor type, so the mode test runs once per call and not per pixel.
    auto walk = [&](auto blend) {
        rowloop::walkRows<false, false>(dst, dstPitch, src, srcPitch, width, height,
            KeyedBlendPixel<Src, Colour, decltype(blend)>{key, colour, blend});
    };
    // Table modes are tried first, then the copy range, then alpha.
    if (const FieldTables* tables = tablesOf(mode))
        walk(TableBlend<Format>{tables});
    else if (mode >= BlendCopyFirst && mode <= BlendCopyLast)
        walk(CopyBlend<Format>{});
    else if (mode == BlendAlphaMode)
        walk(AlphaBlend<Format>{clampBlendAlpha(alpha)});
    // Any other mode leaves the target unchanged.
}

template <class Src, class Colour>
void blendRows(uint16_t* dst, int32_t dstPitch, const Src* src, int32_t srcPitch, uint32_t width, int32_t height,
    Src key, Colour colour, PixelFormat format, float alpha, BlendMode mode)
{
    // A target in any other format gets no writes.
    if (format == PixelFormatRgb555)
        blendRowsInFormat<PixelFormatRgb555>(dst, dstPitch, src, srcPitch, width, height, key, colour, alpha, mode);
    else if (format == PixelFormatRgb565)
        blendRowsInFormat<PixelFormatRgb565>(dst, dstPitch, src, srcPitch, width, height, key, colour, alpha, mode);
}

} // namespace

void blitBlendIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key, PixelFormat targetFormat, float alpha, BlendMode mode)
{
    // Source indices go through table into target-format colours before blending; key is an index.
    blendRows(dst, dstPitch, src, srcPitch, width, height, key, Indexed{table}, targetFormat, alpha, mode);
}

void blitBlend16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint16_t key, PixelFormat format, float alpha, BlendMode mode)
{
    // Source and target share format, so source pixels are blended as they are; key is a 16-bit
    // colour.
    blendRows(dst, dstPitch, src, srcPitch, width, height, key, Direct{}, format, alpha, mode);
}
