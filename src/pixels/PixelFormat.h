// Pixel formats: the codes that name a pixel layout, how many bytes a pixel of each takes, how an
// 0xRRGGBB colour is packed into one, and the key (transparent) colour a picture made in a format
// gets when it has none of its own.
#pragma once

#include <cstdint>

using PixelFormat = uint32_t;

inline constexpr PixelFormat PixelFormatIndexed8 = 0x80;      // palette indices
inline constexpr PixelFormat PixelFormatRgb555 = 0x8000;      // 16-bit x-r5-g5-b5
inline constexpr PixelFormat PixelFormatRgb565 = 0x8001;      // 16-bit r5-g6-b5
inline constexpr PixelFormat PixelFormatArgb4444 = 0x8002;    // 16-bit a4-r4-g4-b4
inline constexpr PixelFormat PixelFormatRgb24 = 0x800000;     // 24-bit
inline constexpr PixelFormat PixelFormatRgb32 = 0x80000000;   // 32-bit
inline constexpr PixelFormat PixelFormatUnknown = 0xFFFFFFFF; // not yet known

// 2 for the 16-bit formats, 3 for 24-bit, 4 for 32-bit, 1 for every other code.
int bytesPerPixel(PixelFormat format);

// The raw pixel value of colour 0xRRGGBB (0xAARRGGBB for 4-4-4-4) in the format; 8-bit, 24-bit and
// 32-bit formats take the value unchanged, unknown formats give 0.
uint32_t packColour(uint32_t colour, PixelFormat format);

// The key colour of the format: 5-5-5 0x4010, 5-6-5 0x8010, 4-4-4-4 0x0808, 24-bit and 32-bit
// 0x800080, 8-bit and every other code 0.
uint32_t defaultKeyColour(PixelFormat format);
