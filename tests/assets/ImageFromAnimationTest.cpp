// Images made from one frame of a CAN or FLC animation written by the project's writers.
#include <gtest/gtest.h>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "flcgen/FlcWriter.h"
#include "support/CanTestLump.h"

namespace {


TEST(ImageFromAnimation, CanFrameBecomesAnImageOfItsExtent)
{
    TestLump lump(twoCelCanFile(), LUMP_CAN);
    CImage image;
    // The lock count back at 0 shows fromCan releases the lump after reading it.
    ASSERT_TRUE(image.fromCan(lump.get(), 9, 1, true));
    EXPECT_EQ(lump->lockCount, 0);
    EXPECT_EQ(image.buffer.width, 6) << "the cels' extent, not the distance from the origin";
    EXPECT_EQ(image.buffer.height, 5);
    EXPECT_EQ(image.regX, 2);
    EXPECT_EQ(image.regY, 3);
    const uint8_t* p = image.buffer.pixels;
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[2], 4);
    EXPECT_EQ(p[3], 0) << "the background is the key";
    // Pixels are row-major over width 6, so 4 · 6 + 4 is pixel (4, 4) on the last row.
    EXPECT_EQ(p[4 * 6 + 4], 6);
    EXPECT_EQ(p[4 * 6 + 5], 6);
    ASSERT_NE(image.palette, nullptr);
    EXPECT_EQ(image.palette->entries[4 * 4 + 1], 64) << "red of entry 4 from the file's palette";

    CImage sixteen;
    ASSERT_TRUE(sixteen.fromCan(lump.get(), 9, 1, false));
    EXPECT_EQ(sixteen.buffer.format, 0x8000u) << "no display: 5-5-5";
    const uint16_t* q = reinterpret_cast<const uint16_t*>(sixteen.buffer.pixels);
    // Palette entry 4 (red 64, green 251, blue 4) is packed into 5-5-5 from the top five bits of
    // each channel: red at bit 10, green at bit 5, and blue 4 drops to 0.
    EXPECT_EQ(q[0], ((64 & 0xF8) << 7) | ((251 & 0xF8) << 2) | (4 >> 3));
    EXPECT_EQ(q[3], 0x4010);

    TestLump notCan(twoCelCanFile(), LUMP_FLC);
    // The same bytes under the FLC kind are refused, so fromCan goes by the lump's kind.
    EXPECT_FALSE(image.fromCan(notCan.get(), 9, 1, true));
}

TEST(ImageFromAnimation, FlcFrameBecomesAnEightBitImage)
{
    flcgen::FlcWriter writer(4, 2);
    flcgen::FlcPalette palette {};
    palette[1] = 0x102030;
    writer.addPicture({ 1, 1, 1, 1, 1, 1, 1, 1 }, palette);
    writer.addPicture({ 1, 2, 3, 4, 5, 6, 7, 8 }, palette);
    TestLump lump(writer.finish(), LUMP_FLC);
    CImage image;
    ASSERT_TRUE(image.fromFlc(lump.get(), -1));
    EXPECT_EQ(image.buffer.format, 0x80u);
    // Frame -1 gives the first picture and frame 2 the second, where pixel 3 is 4; entries[4 + 1]
    // is the red of entry 1, 0x10 from 0x102030.
    EXPECT_EQ(image.buffer.pixels[3], 1) << "frame -1 is the first frame";
    EXPECT_EQ(image.palette->entries[4 + 1], 0x10);
    ASSERT_TRUE(image.fromFlc(lump.get(), 2));
    EXPECT_EQ(image.buffer.pixels[3], 4);
    EXPECT_FALSE(image.fromFlc(lump.get(), 3)) << "one above the frame count";
    EXPECT_EQ(lump->lockCount, 0);
}

}
