// PixelBuffer: the description of a rectangle of pixels that the blitters, the canvas and the image
// renders draw into. It owns nothing; the pixels belong to whoever made the description.
#pragma once

#include <cstdint>

#include "pixels/PixelFormat.h"

struct PixelBuffer {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0; // bytes from one row's start to the next
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format = PixelFormatUnknown;
};
