// Pixel format rules: bytes per pixel, colour packing and the format key colours.
#include "pixels/PixelFormat.h"

// Indexed 8-bit and every unlisted code, PixelFormatUnknown included, fall to the default, so this
// never returns 0 and an unknown format is treated as one byte per pixel.
int bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormatRgb555:
    case PixelFormatRgb565:
    case PixelFormatArgb4444:
        return 2;
    case PixelFormatRgb24:
        return 3;
    case PixelFormatRgb32:
        return 4;
    default:
        return 1;
    }
}

// Keeps the top bits of each 8-bit channel and shifts them into the format's field. Example: red
// 0xFF0000 in 5-6-5 shifts right 8 to 0xFF00, and the mask 0xF800 keeps the five red bits.
uint32_t packColour(uint32_t colour, PixelFormat format)
{
    switch (format) {
    case PixelFormatRgb555:
        return ((colour >> 9) & 0x7C00) | ((colour >> 6) & 0x03E0) | ((colour >> 3) & 0x001F);
    case PixelFormatRgb565:
        return ((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F);
    case PixelFormatArgb4444:
        return ((colour >> 16) & 0xF000) | ((colour >> 12) & 0x0F00) | ((colour >> 8) & 0x00F0)
            | ((colour >> 4) & 0x000F);
    case PixelFormatIndexed8:
    case PixelFormatRgb24:
    case PixelFormatRgb32:
        // These three codes pass the value through untouched.
        return colour;
    default:
        return 0;
    }
}

uint32_t defaultKeyColour(PixelFormat format)
{
    switch (format) {
    case PixelFormatRgb555:
        return 0x4010;
    case PixelFormatRgb565:
        return 0x8010;
    case PixelFormatArgb4444:
        return 0x0808;
    case PixelFormatRgb24:
    case PixelFormatRgb32:
        return 0x800080;
    default:
        return 0;
    }
}
