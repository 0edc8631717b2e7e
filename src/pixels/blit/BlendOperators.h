// Blend operators: the fourteen per-channel ways a drawn (source) colour combines with the colour
// already in the target (destination), chosen by a BlendMode, and the splitting and packing of
// 16-bit 5-5-5 and 5-6-5 pixels into 8-bit channels around them.
//
// Arithmetic: channel values are converted exactly to double, products, quotients and sums are
// evaluated in double, the scale k and the alpha are single-precision values used as they are, and
// every conversion back to an integer truncates toward zero. The channel functions are constexpr so
// that the blitters' lookup tables are built from this one definition.
#pragma once

#include <cstdint>

using BlendMode = uint32_t;

inline constexpr BlendMode BlendAdd = 1;
inline constexpr BlendMode BlendSubtract = 2;
inline constexpr BlendMode BlendDifference = 3;
inline constexpr BlendMode BlendMultiply = 4;
inline constexpr BlendMode BlendDivide = 5;
inline constexpr BlendMode BlendScreen = 6;
inline constexpr BlendMode BlendSoftLight = 7;
inline constexpr BlendMode BlendDarken = 8;
inline constexpr BlendMode BlendLighten = 9;
inline constexpr BlendMode BlendCopyFirst = 10; // 10 to 13 all copy the source
inline constexpr BlendMode BlendCopyLast = 13;
inline constexpr BlendMode BlendAlphaMode = 14;

// The single-precision value nearest 1/255.
inline constexpr float BlendScale = 1.0f / 255.0f;

namespace blendchannel {

constexpr uint8_t add(unsigned s, unsigned d) { return s + d > 255 ? 255 : uint8_t(s + d); }
constexpr uint8_t subtract(unsigned s, unsigned d) { return s > d ? uint8_t(s - d) : 0; }
constexpr uint8_t difference(unsigned s, unsigned d) { return s > d ? uint8_t(s - d) : uint8_t(d - s); }
constexpr uint8_t multiply(unsigned s, unsigned d)
{
    return uint8_t(int(double(s) * double(d) * double(BlendScale)));
}
constexpr uint8_t divide(unsigned s, unsigned d)
{
    const double quotient = double(d) * 256.0 / (double(s) + 1.0);
    return quotient > 255.0 ? 255 : uint8_t(int(quotient));
}
constexpr uint8_t screen(unsigned s, unsigned d)
{
    return uint8_t(int(255.0 - double(255 - s) * double(255 - d) * double(BlendScale)));
}
constexpr uint8_t softLight(unsigned s, unsigned d)
{
    const double lit = screen(s, d);
    const double shaded = multiply(s, d);
    return uint8_t(int((lit * double(d) + shaded * double(255 - d)) * double(BlendScale)));
}
constexpr uint8_t darken(unsigned s, unsigned d) { return s < d ? uint8_t(s) : uint8_t(d); }
constexpr uint8_t lighten(unsigned s, unsigned d) { return s > d ? uint8_t(s) : uint8_t(d); }

// Alpha in [0, 1]: callers clamp it first (clampBlendAlpha).
constexpr uint8_t alpha(unsigned s, unsigned d, float a)
{
    return uint8_t(int(double(d) + (double(s) - double(d)) * double(a)) & 0xFF);
}

} // namespace blendchannel

// The alpha that mode 14 uses: values below 0 and NaN become 0, values above 1 become 1.
constexpr float clampBlendAlpha(float alpha)
{
    if (!(alpha >= 0.0f))
        return 0.0f;
    return alpha > 1.0f ? 1.0f : alpha;
}

// One function per operator: result channels, source channels, destination channels.
void blendAdd(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendSubtract(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendDifference(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendMultiply(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendDivide(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendScreen(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendSoftLight(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendDarken(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendLighten(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db);
void blendAlpha(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db,
    float alpha);

// Applies the operator of the mode to all three channels; for a mode outside 1 to 14 it writes
// nothing.
void blendChannels(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg,
    uint8_t db, float alpha, BlendMode mode);

// Splitting a 16-bit pixel into 8-bit channels, each field at the top of its byte.
constexpr void splitRgb555(uint16_t p, uint8_t* r, uint8_t* g, uint8_t* b)
{
    *r = uint8_t((p >> 7) & 0xF8);
    *g = uint8_t((p >> 2) & 0xF8);
    *b = uint8_t((p << 3) & 0xF8);
}
constexpr void splitRgb565(uint16_t p, uint8_t* r, uint8_t* g, uint8_t* b)
{
    *r = uint8_t((p >> 8) & 0xF8);
    *g = uint8_t((p >> 3) & 0xFC);
    *b = uint8_t((p << 3) & 0xF8);
}

// Packing 8-bit channels into a 16-bit pixel; the low bits of each channel are dropped.
constexpr uint16_t packRgb555(uint8_t r, uint8_t g, uint8_t b)
{
    return uint16_t(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
}
constexpr uint16_t packRgb565(uint8_t r, uint8_t g, uint8_t b)
{
    return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}
