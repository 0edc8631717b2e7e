// The fill shared by every display buffer.
#include "render/DisplayDevice.h"

#include "foundation/Memory.h"

void PDisplayBuffer::fillPixels(const PixelBuffer& pixels, uint32_t colour)
{
    if (!pixels.pixels || pixels.width <= 0 || pixels.height <= 0 || pixels.pitch <= 0)
        return;
    const int bytes = bytesPerPixel(pixels.format);
    // Whole rows, the padding included, are counted. With a pitch of 208 bytes at 2 bytes per
    // pixel, each row fills 104 pixels.
    const int64_t count = int64_t(pixels.pitch / bytes) * pixels.height;
    // ::fillPixels takes an int count, so a larger buffer is left unfilled.
    if (count > INT32_MAX)
        return;
    ::fillPixels(pixels.pixels, int(count), bytes, packColour(colour, pixels.format));
}
