// Pixel formats: bytes per pixel, colour packing and the format key colours of every code.
#include <gtest/gtest.h>

#include "pixels/PixelFormat.h"

namespace {

// Each case runs through all four functions, so a code that any one of them does not handle shows
// up here. The raw code 0x81 and PixelFormatUnknown are expected to report one byte per pixel and
// to pack and key to zero.
TEST(PixelFormat, BytesPackingAndKeyOfEveryCode)
{
    struct Case {
        PixelFormat format;
        int bytes;
        // white and orange are the expected results of packing 0xFFFFFF and 0x80FF8040, and key is
        // the expected defaultKeyColour for the format.
        uint32_t white, orange, key;
    };
    // orange = 0x80FF8040 (alpha 0x80 for 4-4-4-4)
    const Case cases[] = {
        {PixelFormatIndexed8, 1, 0xFFFFFF, 0x80FF8040, 0},
        {PixelFormatRgb555, 2, 0x7FFF, 0x7E08, 0x4010},
        {PixelFormatRgb565, 2, 0xFFFF, 0xFC08, 0x8010},
        {PixelFormatArgb4444, 2, 0x0FFF, 0x8F84, 0x0808},
        {PixelFormatRgb24, 3, 0xFFFFFF, 0x80FF8040, 0x800080},
        {PixelFormatRgb32, 4, 0xFFFFFF, 0x80FF8040, 0x800080},
        {0x81, 1, 0, 0, 0},
        {PixelFormatUnknown, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // std::hex makes a failure message show the format code in hexadecimal.
        EXPECT_EQ(bytesPerPixel(c.format), c.bytes) << std::hex << c.format;
        EXPECT_EQ(packColour(0xFFFFFF, c.format), c.white) << std::hex << c.format;
        EXPECT_EQ(packColour(0x80FF8040, c.format), c.orange) << std::hex << c.format;
        EXPECT_EQ(defaultKeyColour(c.format), c.key) << std::hex << c.format;
    }
}

} // namespace
