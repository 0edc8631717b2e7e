// The SDL pixel format that lays out pixels exactly as an engine pixel format does, so that SDL
// can convert, scale and show our buffers.
#pragma once

#include <cstdint>

#include "pixels/PixelFormat.h"

// 5-5-5 → XRGB1555, 5-6-5 → RGB565, 4-4-4-4 → ARGB4444, 24-bit → bytes blue, green, red,
// 32-bit → XRGB8888, 8-bit → INDEX8; 0 (unknown) for any other code.
uint32_t sdlPixelFormatOf(PixelFormat format);
