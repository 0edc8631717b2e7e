// Drawing images into pixel buffers: clipping against the clip rectangle, the target and the
// image, mirroring, scaling, blending, the converted palette, and the format-mismatch reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "support/RecordingLogger.h"

namespace {

// A target buffer of either depth, cleared to a fill value.
template <class Pixel>
struct Target {
    int width, height;
    std::vector<Pixel> pixels;
    PixelBuffer buffer;
    // The buffer's pitch is width times the pixel size in bytes, so rows are packed. Its pointer
    // aims into pixels, so the buffer is valid only while this Target lives and the vector keeps
    // its storage.
    Target(int w, int h, PixelFormat format, Pixel fill = 0)
        : width(w), height(h), pixels(size_t(w * h), fill),
          buffer{reinterpret_cast<uint8_t*>(pixels.data()), int32_t(w * sizeof(Pixel)), w, h, format}
    {
    }
    // Pixels are row-major. There is no bounds check beyond the vector's own operator[], so
    // callers keep x in 0..width-1 and y in 0..height-1.
    Pixel at(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

// A 10 × 10 8-bit image whose pixel (x, y) is 10 y + x + 1 (row 9 reaches 100).
void numbered8(CImage& image, int size = 10)
{
    // Values start at 1, so the key colour 0 never occurs and transparent and opaque draws of this
    // image give the same pixels. For size 2 the values are 1, 2, 3, 4 in row order.
    ASSERT_TRUE(image.create(size, size, PixelFormatIndexed8, 0));
    // Writing size*size bytes as one run relies on an 8-bit image's pitch being equal to its
    // width.
    for (int i = 0; i < size * size; ++i)
        image.pixels[i] = uint8_t(i + 1);
}

void numbered16(CImage& image, PixelFormat format)
{
    // Same numbering as numbered8 but with 16-bit values 1..100. They are copied byte-wise in host
    // order because pixels is a byte pointer, and the run of 200 bytes relies on a pitch of 20.
    ASSERT_TRUE(image.create(10, 10, format, 0));
    for (int i = 0; i < 100; ++i) {
        const uint16_t v = uint16_t(i + 1);
        std::memcpy(image.pixels + i * 2, &v, 2);
    }
}

// Right and bottom are exclusive, so {0, 0, 10, 10} covers exactly the 10 × 10 image.
const RECT Whole{0, 0, 10, 10};

TEST(ImageDraw, ClippedDrawsCopyTheOverlappingPart)
{
    CImage image;
    numbered8(image);
    // At (-3, -2), target pixel (x, y) shows image pixel (x + 3, y + 2): target (0, 0) gets 2 · 10
    // + 3 + 1 = 24. The fill 200 would show wherever nothing was drawn.
    for (bool transparent : {false, true}) {
        Target<uint8_t> target(5, 5, PixelFormatIndexed8, 200);
        image.setTarget(&target.buffer);
        if (transparent)
            image.renderTransparent(-3, -2, Whole);
        else
            image.renderOpaque(-3, -2, Whole);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(target.at(x, y), (y + 2) * 10 + (x + 3) + 1) << x << ", " << y;
        // Detached before the loop's target goes out of scope, so the image keeps no pointer to a
        // buffer that no longer exists.
        image.setTarget(nullptr);
    }
}

TEST(ImageDraw, MirroredDrawsShowTheColumnsThatLandThere)
{
    CImage image;
    numbered8(image);
    image.flipX = 1;
    for (bool transparent : {false, true}) {
        Target<uint8_t> target(5, 5, PixelFormatIndexed8);
        image.setTarget(&target.buffer);
        if (transparent)
            image.renderTransparent(-3, -2, Whole);
        else
            image.renderOpaque(-3, -2, Whole);
        // Unmirrored, image column c lands at x = c − 3. Mirrored, column 9 − c lands there
        // instead, so x shows column 6 − x: x = 0 gets 20 + 6 + 1 = 27 and x = 4 gets 23.
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(target.at(x, 0), 2 * 10 + (6 - x) + 1) << "column " << x;
        image.setTarget(nullptr);
    }
    // With both flips set, target (0, 0) shows image (9, 9), value 100, and target (9, 9) shows
    // image (0, 0), value 1.
    image.flipY = 1;
    Target<uint8_t> target(10, 10, PixelFormatIndexed8);
    image.setTarget(&target.buffer);
    image.renderOpaque(0, 0, Whole);
    EXPECT_EQ(target.at(0, 0), 100);
    EXPECT_EQ(target.at(9, 9), 1);
}

TEST(ImageDraw, TheClipRectangleLastsUntilTheTargetChanges)
{
    CImage image;
    numbered8(image);
    Target<uint8_t> target(5, 5, PixelFormatIndexed8), other(5, 5, PixelFormatIndexed8);
    image.setTarget(&target.buffer);
    // Only target pixels (1, 1) to (2, 2) lie inside this clip. The target starts at 0 and no
    // image value is 0, so counting nonzero pixels counts the pixels drawn.
    image.clip = RECT{1, 1, 3, 3};
    image.renderOpaque(0, 0, Whole);
    int drawn = 0;
    for (uint8_t p : target.pixels)
        drawn += p != 0;
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(target.at(1, 1), 12);

    image.setTarget(&other.buffer);
    // Setting a target resets the clip (right becomes 0), and the next draw fills the whole 5 × 5
    // target: (4, 4) gets 40 + 4 + 1 = 45.
    EXPECT_EQ(image.clip.right, 0);
    image.renderOpaque(0, 0, Whole);
    EXPECT_EQ(other.at(4, 4), 45);

    // A clip larger than the target is cut to it.
    image.clip = RECT{-100, -100, 100, 100};
    image.renderOpaque(2, 2, Whole);
    // Drawn at (2, 2), target (4, 4) shows image pixel (2, 2) = 23.
    EXPECT_EQ(other.at(4, 4), 23);
}

TEST(ImageDraw, SourceRectanglesOutsideTheImageAreCutToIt)
{
    CImage image;
    numbered8(image);
    Target<uint8_t> target(20, 20, PixelFormatIndexed8);
    image.setTarget(&target.buffer);
    // The source {-5, -5, 15, 15} is cut to the image and the destination moves by the same 5.
    // Image (0, 0) lands at (10, 10) and (9, 9) at (19, 19), while (4, 4) stays 0.
    image.renderOpaque(5, 5, RECT{-5, -5, 15, 15});
    EXPECT_EQ(target.at(4, 4), 0);
    EXPECT_EQ(target.at(10, 10), 1);
    EXPECT_EQ(target.at(19, 19), 100);
    image.flipX = 1;
    image.renderTransparent(0, 0, RECT{-5, 0, 15, 10}); // mirrored: column 14 lands at x = 0
    // The mirrored 20 columns -5..14 put column c at x = 14 − c. Column 9 (value 10 in row 0)
    // lands at x = 5 and column 0 (value 1) at x = 14.
    EXPECT_EQ(target.at(5, 0), 10);
    EXPECT_EQ(target.at(14, 0), 1);
    // Destination comes first, source second. The source, cut to {5, 5, 10, 10}, is squeezed into
    // 4 × 4, and (0, 0) gets 56, image pixel (5, 5), with flipX still set.
    image.renderScaled(RECT{0, 0, 4, 4}, RECT{5, 5, 50, 50});
    EXPECT_EQ(target.at(0, 0), 56);
}

TEST(ImageDraw, ScaledDrawsSqueezeTheWholeSourceIntoTheClippedDestination)
{
    CImage image;
    numbered8(image);
    Target<uint8_t> target(10, 10, PixelFormatIndexed8);
    image.setTarget(&target.buffer);
    // The 20 × 20 destination is clipped to the 10 × 10 target first, so the whole source maps one
    // to one.
    image.renderScaled(RECT{0, 0, 20, 20}, Whole);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(target.at(x, y), y * 10 + x + 1);

    Target<uint16_t> wide(4, 2, PixelFormatRgb565);
    image.setPaletteEntry(1, 255, 255, 255, 0);
    image.setPaletteEntry(6, 255, 0, 0, 0);
    image.setTarget(&wide.buffer);
    // Ten columns and ten rows are squeezed into 2 × 1. x = 0 samples value 1 (white, 0xFFFF in
    // 5-6-5) and x = 1 samples value 6, image column 5 (red, 0xF800); row 1 stays 0.
    image.renderScaled(RECT{0, 0, 2, 1}, Whole);
    EXPECT_EQ(wide.at(0, 0), 0xFFFF);
    EXPECT_EQ(wide.at(1, 0), 0xF800);
}

TEST(ImageDraw, IndexedImagesOnSixteenBitTargetsUseTheConvertedPalette)
{
    CImage image;
    numbered8(image, 2);
    image.setPaletteEntry(1, 255, 0, 0, 0);
    image.setPaletteEntry(2, 0, 255, 0, 0);
    image.setPaletteEntry(3, 0, 0, 255, 0);
    image.setPaletteEntry(4, 255, 255, 255, 0);
    // Entry 4 is the key, so the transparent draw leaves pixel (1, 1) at the fill 0x1234. It
    // converts values 1, 2, 3 to 5-5-5 red 0x7C00, green 0x03E0 and blue 0x001F.
    image.header->key = 4;
    Target<uint16_t> target(2, 2, PixelFormatRgb555, 0x1234);
    image.setTarget(&target.buffer);
    image.renderTransparent(0, 0, RECT{0, 0, 2, 2});
    EXPECT_EQ(target.pixels, (std::vector<uint16_t>{0x7C00, 0x03E0, 0x001F, 0x1234}));
    image.renderOpaque(0, 0, RECT{0, 0, 2, 2});
    // The opaque draw also writes the key pixel, and white is 0x7FFF in 5-5-5.
    EXPECT_EQ(target.at(1, 1), 0x7FFF);

    // Re-making the image frees its converted palette while the target stays: the next draw
    // converts again instead of reading a missing table.
    CImage copy;
    ASSERT_TRUE(copy.copyFrom(image));
    ASSERT_TRUE(image.copyFrom(copy));
    Target<uint16_t> again(2, 2, PixelFormatRgb555);
    image.setTarget(&again.buffer);
    image.renderOpaque(0, 0, RECT{0, 0, 2, 2});
    EXPECT_EQ(again.at(0, 0), 0x7C00);
    // The target is switched away and back before the image is re-made again. Value 3 at (0, 1)
    // then draws as blue 0x001F.
    image.setTarget(&target.buffer);
    image.setTarget(&again.buffer);
    ASSERT_TRUE(image.copyFrom(copy));
    image.renderOpaque(0, 0, RECT{0, 0, 2, 2});
    EXPECT_EQ(again.at(0, 1), 0x001F);
}

TEST(ImageDraw, BlendedDraws)
{
    CImage image;
    numbered16(image, PixelFormatRgb565);
    Target<uint16_t> target(10, 10, PixelFormatRgb565, 0x0841);
    image.setTarget(&target.buffer);
    // Every channel sum stays below its maximum: 0x0841 is red 1, green 2, blue 1, and 100 is
    // green 3, blue 4. So each added pixel equals the plain integer sum.
    image.renderBlended(0, 0, Whole, 1.0f, BlendAdd);
    EXPECT_EQ(target.at(0, 0), 0x0841 + 1);
    EXPECT_EQ(target.at(9, 9), 0x0841 + 100);

    // No mirrored blend: a mirrored 16-bit image blends the columns a mirrored draw shows, unmirrored.
    image.flipX = 1;
    Target<uint16_t> mirrored(4, 1, PixelFormatRgb565);
    image.setTarget(&mirrored.buffer);
    // At -6 a mirrored draw would show columns 3, 2, 1, 0 (values 4, 3, 2, 1). The target starts
    // at 0 and receives columns 0..3 in order.
    image.renderBlended(-6, 0, Whole, 1.0f, 10);
    EXPECT_EQ(mirrored.pixels, (std::vector<uint16_t>{1, 2, 3, 4}));

    CImage indexed;
    numbered8(indexed, 2);
    indexed.setPaletteEntry(1, 255, 0, 0, 0);
    Target<uint16_t> onto(2, 2, PixelFormatRgb555, 0x001F);
    indexed.setTarget(&onto.buffer);
    // Even with factor 0.0, BlendAdd puts the full red of entry 1 onto the blue fill: 0x7C00 +
    // 0x001F = 0x7C1F.
    indexed.renderBlended(0, 0, RECT{0, 0, 2, 2}, 0.0f, BlendAdd);
    EXPECT_EQ(onto.at(0, 0), 0x7C1F);
    indexed.flipY = 1;
    indexed.renderBlended(0, 0, RECT{0, 0, 2, 2}, 0.0f, 10);
    EXPECT_EQ(onto.at(0, 0), 0x7C1F) << "mirrored 8-bit images are not blended";

    Target<uint8_t> eight(2, 2, PixelFormatIndexed8, 9);
    indexed.setTarget(&eight.buffer);
    // The blend leaves this 8-bit target untouched, so the fill 9 stays.
    indexed.renderBlended(0, 0, RECT{0, 0, 2, 2}, 1.0f, 10);
    EXPECT_EQ(eight.at(0, 0), 9);
}

// The blitters are chosen when the target is set; a draw after either picture changed its format
// behind the same target chooses again instead of running the old pair's loop.
TEST(ImageDraw, ANewFormatBehindTheSameTargetChoosesTheBlittersAgain)
{
    RecordingLogger logger;
    CImage sixteen;
    numbered16(sixteen, PixelFormatRgb565);
    CImage canvas;
    ASSERT_TRUE(canvas.create(10, 10, PixelFormatRgb565, 0));
    // The target is the canvas image's own buffer, so re-creating canvas changes the format behind
    // the same pointer.
    sixteen.setTarget(&canvas.buffer);
    sixteen.renderOpaque(0, 0, Whole);
    // Index 99 is pixel (9, 9), value 100.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(canvas.pixels)[99], 100);

    // The target image becomes 8-bit: half the bytes, and no blitter from 16 bits onto it.
    ASSERT_TRUE(canvas.create(10, 10, PixelFormatIndexed8, 3));
    // The buffer now describes 8-bit pixels filled with key 3. The draw writes nothing and adds
    // exactly one report.
    sixteen.renderOpaque(0, 0, Whole);
    EXPECT_EQ(canvas.pixels[0], 3);
    ASSERT_EQ(logger.reports.size(), 1u);
    EXPECT_EQ(logger.reports[0].text,
        "Attempted to render a 16-bit image into an 8-bit surface, this is not currently implemented");

    // The source becomes 8-bit onto a 16-bit target: the palette lookup, not a 16-bit copy.
    Target<uint16_t> target(10, 10, PixelFormatRgb555);
    CImage image;
    numbered16(image, PixelFormatRgb555);
    // The target is set while image is 16-bit. numbered8 then re-makes it as 8-bit, and value 1
    // maps through palette entry 1 to 5-5-5 red 0x7C00.
    image.setTarget(&target.buffer);
    numbered8(image);
    image.setPaletteEntry(1, 255, 0, 0, 0);
    image.renderOpaque(0, 0, Whole);
    EXPECT_EQ(target.at(0, 0), 0x7C00);
}

TEST(ImageDraw, FormatMismatchesDrawNothingAndReport)
{
    RecordingLogger logger;
    CImage image;
    numbered16(image, PixelFormatRgb555);
    Target<uint16_t> other(10, 10, PixelFormatRgb565, 7);
    image.setTarget(&other.buffer);
    // A 5-5-5 image blended onto a 5-6-5 target leaves the fill 7 and reports one error.
    image.renderBlended(0, 0, Whole, 0.5f, BlendAlphaMode);
    EXPECT_EQ(other.at(0, 0), 7);
    ASSERT_EQ(logger.reports.size(), 1u);
    EXPECT_EQ(logger.reports[0].level, "error");
    EXPECT_EQ(logger.reports[0].text,
        "Attempted to blend bitmaps with different 16bpp pixel formats - not currently supported!");

    Target<uint8_t> eight(10, 10, PixelFormatIndexed8, 7);
    image.setTarget(&eight.buffer);
    image.renderOpaque(0, 0, Whole);
    image.renderTransparent(0, 0, Whole);
    image.renderScaled(Whole, Whole);
    // Each of the four draws onto the 8-bit target adds one report, taking the count from 1 to 5.
    image.renderBlended(0, 0, Whole, 0.5f, 1);
    EXPECT_EQ(eight.at(0, 0), 7);
    ASSERT_EQ(logger.reports.size(), 5u);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(logger.reports[i].text,
            "Attempted to render a 16-bit image into an 8-bit surface, this is not currently implemented");

    Target<uint32_t> deep(10, 10, PixelFormatRgb32, 7);
    image.setTarget(&deep.buffer);
    // A 16-bit opaque draw onto a 32-bit target leaves the fill 7 and adds no report.
    image.renderOpaque(0, 0, Whole);
    EXPECT_EQ(deep.at(0, 0), 7u);
    EXPECT_EQ(logger.reports.size(), 5u);
}

} // namespace
