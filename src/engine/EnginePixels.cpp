// Pixel reads for the Window natives: the display's back buffer and the engine's background cache,
// converted to 0xRRGGBB (or a palette index for 8-bit buffers).
#include "engine/EngineState.h"

#include <cstring>

#include "render/DisplayDevice.h"

namespace {

// The value of the pixel at (x, y); false for a format the reads do not understand.
bool convertPixel(const PixelBuffer& pixels, int32_t x, int32_t y, int32_t& value)
{
    // The pixel's byte address; the row offset is computed in 64 bits so that y * pitch cannot
    // overflow int. For example, y = 1000 with a 4096-byte pitch puts the row 4,096,000 bytes in.
    const uint8_t* at = pixels.pixels + int64_t(y) * pixels.pitch + int64_t(x) * bytesPerPixel(pixels.format);
    switch (pixels.format) {
    // Read as one byte and returned as it stands.
    case 0x80:
    case 0x81:
        value = *at;
        return true;
    case 0x8000: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        // Three 5-bit fields are each moved to the top of one byte of 0xRRGGBB: 0x7FFF gives
        // 0xF8F8F8.
        value = int32_t(((v >> 10) & 0x1F) << 19 | ((v >> 5) & 0x1F) << 11 | (v & 0x1F) << 3);
        return true;
    }
    case 0x8001: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        // Fields of 5, 6 and 5 bits are moved the same way: 0xFFFF gives 0xF8FCF8.
        value = int32_t(((v >> 11) & 0x1F) << 19 | ((v >> 5) & 0x3F) << 10 | (v & 0x1F) << 3);
        return true;
    }
    case 0x80000000: {
        uint32_t v;
        std::memcpy(&v, at, 4);
        value = int32_t(v);
        return true;
    }
    default:
        return false;
    }
}

bool inside(const PixelBuffer& pixels, int32_t x, int32_t y)
{
    return pixels.pixels && x >= 0 && y >= 0 && x < pixels.width && y < pixels.height;
}

int32_t readOne(PDisplayBuffer* buffer, int32_t x, int32_t y)
{
    if (!buffer || !buffer->lock())
        return 0;
    int32_t value = 0;
    const PixelBuffer* pixels = buffer->pixelBuffer();
    // Outside the buffer, or without pixel data, the value stays 0; the lock is held only for this
    // one read.
    if (pixels && inside(*pixels, x, y) && !convertPixel(*pixels, x, y, value))
        value = 0;
    buffer->unlock();
    return value;
}

void readMany(PDisplayBuffer* buffer, int32_t* values, const EnginePoint* points, int32_t count)
{
    // A count below 1 returns without locking and writes nothing.
    if (!buffer || count < 1 || !buffer->lock())
        return;
    const PixelBuffer* pixels = buffer->pixelBuffer();
    // Without pixel data no entry is written; a point outside the buffer reads 0, and an entry
    // whose format convertPixel rejects keeps whatever the caller stored there.
    for (int32_t i = 0; pixels && i < count; ++i) {
        if (!inside(*pixels, points[i].x, points[i].y))
            values[i] = 0;
        else
            convertPixel(*pixels, points[i].x, points[i].y, values[i]);
    }
    buffer->unlock();
}

}

int32_t CEngineState::getDisplayPixel(int32_t x, int32_t y)
{
    return displayDevice() ? readOne(displayDevice()->displayBuffer(), x, y) : 0;
}

int32_t CEngineState::getScreenPixel(int32_t x, int32_t y)
{
    // Reads the background cache whether or not a display is open.
    return readOne(&backgroundBuffer, x, y);
}

void CEngineState::getDisplayPixels(int32_t* values, const EnginePoint* points, int32_t count)
{
    if (displayDevice())
        readMany(displayDevice()->displayBuffer(), values, points, count);
}

void CEngineState::getScreenPixels(int32_t* values, const EnginePoint* points, int32_t count)
{
    readMany(&backgroundBuffer, values, points, count);
}
