// The blend operators and their dispatcher.
#include "pixels/blit/BlendOperators.h"

namespace {

template <uint8_t (*Channel)(unsigned, unsigned)>
void applyToChannels(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg,
    uint8_t db)
{
    *r = Channel(sr, dr);
    *g = Channel(sg, dg);
    *b = Channel(sb, db);
}

} // namespace

// Each channel saturates at 255 instead of wrapping; for example, 200 + 100 gives 255.
void blendAdd(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::add>(r, g, b, sr, sg, sb, dr, dg, db);
}

// Source minus destination, floored at 0: a source of 50 on a destination of 80 gives 0, not 226.
void blendSubtract(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::subtract>(r, g, b, sr, sg, sb, dr, dg, db);
}

void blendDifference(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::difference>(r, g, b, sr, sg, sb, dr, dg, db);
}

// The product is scaled by BlendScale and truncated: 128 × 128 = 16384, times about 1/255 is about
// 64.25, giving 64.
void blendMultiply(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::multiply>(r, g, b, sr, sg, sb, dr, dg, db);
}

// The destination is divided by the source plus one and capped at 255. A source of 255 on 128
// gives 128 × 256 / 256 = 128. A source of 0 gives 255 on any nonzero destination.
void blendDivide(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::divide>(r, g, b, sr, sg, sb, dr, dg, db);
}

void blendScreen(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::screen>(r, g, b, sr, sg, sb, dr, dg, db);
}

// Screen and multiply are mixed, weighted by the destination: a destination of 0 takes only the
// multiply result, and a destination near 255 takes mostly screen.
void blendSoftLight(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::softLight>(r, g, b, sr, sg, sb, dr, dg, db);
}

void blendDarken(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::darken>(r, g, b, sr, sg, sb, dr, dg, db);
}

void blendLighten(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db)
{
    applyToChannels<blendchannel::lighten>(r, g, b, sr, sg, sb, dr, dg, db);
}

// The alpha is clamped here as well, so a direct caller may pass any float. A source of 200 on 100
// with alpha 0.5 gives 150; alpha 0 keeps the destination, and alpha 1 gives the source.
void blendAlpha(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg, uint8_t db,
    float alpha)
{
    const float a = clampBlendAlpha(alpha);
    *r = blendchannel::alpha(sr, dr, a);
    *g = blendchannel::alpha(sg, dg, a);
    *b = blendchannel::alpha(sb, db, a);
}

// Only mode 14 reads alpha. The outputs are written only for modes 1 to 14, so a caller that wants
// such a mode to leave the pixel alone must preset r, g and b.
void blendChannels(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t sr, uint8_t sg, uint8_t sb, uint8_t dr, uint8_t dg,
    uint8_t db, float alpha, BlendMode mode)
{
    switch (mode) {
    case BlendAdd: blendAdd(r, g, b, sr, sg, sb, dr, dg, db); break;
    case BlendSubtract: blendSubtract(r, g, b, sr, sg, sb, dr, dg, db); break;
    case BlendDifference: blendDifference(r, g, b, sr, sg, sb, dr, dg, db); break;
    case BlendMultiply: blendMultiply(r, g, b, sr, sg, sb, dr, dg, db); break;
    case BlendDivide: blendDivide(r, g, b, sr, sg, sb, dr, dg, db); break;
    case BlendScreen: blendScreen(r, g, b, sr, sg, sb, dr, dg, db); break;
    case BlendSoftLight: blendSoftLight(r, g, b, sr, sg, sb, dr, dg, db); break;
    case BlendDarken: blendDarken(r, g, b, sr, sg, sb, dr, dg, db); break;
    case BlendLighten: blendLighten(r, g, b, sr, sg, sb, dr, dg, db); break;
    // Modes 10 to 13 ignore the destination and the alpha.
    case 10:
    case 11:
    case 12:
    case 13:
        *r = sr;
        *g = sg;
        *b = sb;
        break;
    case BlendAlphaMode: blendAlpha(r, g, b, sr, sg, sb, dr, dg, db, alpha); break;
    // Leaves *r, *g and *b exactly as the caller set them.
    default: break;
    }
}
