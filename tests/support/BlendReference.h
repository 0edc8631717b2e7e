// The blend of one 16-bit pixel the long way (split into channels, blendChannels, pack), the
// reference that the blended blitters, cel decoders and sprite pictures are checked against.
#pragma once

#include <cstdint>

#include "pixels/PixelFormat.h"
#include "pixels/blit/BlendOperators.h"

inline uint16_t blendOne(uint16_t s, uint16_t d, PixelFormat format, float alpha, BlendMode mode)
{
    uint8_t sr, sg, sb, dr, dg, db;
    const bool is555 = format == PixelFormatRgb555;
    (is555 ? splitRgb555 : splitRgb565)(s, &sr, &sg, &sb);
    (is555 ? splitRgb555 : splitRgb565)(d, &dr, &dg, &db);
    uint8_t r = dr, g = dg, b = db;
    blendChannels(&r, &g, &b, sr, sg, sb, dr, dg, db, alpha, mode);
    return is555 ? packRgb555(r, g, b) : packRgb565(r, g, b);
}
