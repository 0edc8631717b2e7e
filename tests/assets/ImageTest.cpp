// CImage: creation and its lump, attachment to image lumps and IMAGE files in memory (with the
// 5-5-5 to 5-6-5 conversion), copies, comparison, palettes, the canvas and who frees a lump.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/FixedHeap.h"
#include "assets/Image.h"
#include "assets/ImageEngineLink.h"
#include "assets/Lump.h"
#include "assets/LumpController.h"
#include "assets/LumpKind.h"
#include "foundation/IdRanges.h"
#include "pixels/Canvas.h"
#include "support/RecordingLogger.h"

namespace {

// A DisplayFormatQuery reporting a 5-6-5 display, which makes attach widen 5-5-5 images.
int display565() { return PixelFormatRgb565; }

// The engine's side of images for one test: a lump controller and a display format.
struct EngineServices {
    CLumpController lumps;
    // Installs the controller and display format for every image while this object lives. The
    // destructor clears both so later tests run without them.
    explicit EngineServices(DisplayFormatQuery format = nullptr) { setImageEngineServices(&lumps, format); }
    ~EngineServices() { setImageEngineServices(nullptr, nullptr); }
};

// A lump of kind IMAGE over bytes the test owns.
struct TestLump {
    // bytes owns the data and lump.data points into it, so the vector must not be resized while
    // the lump is in use.
    std::vector<uint8_t> bytes;
    CLump lump;
    explicit TestLump(std::vector<uint8_t> data, bool readOnly = false) : bytes(std::move(data))
    {
        lump.data = bytes.data();
        lump.size = uint32_t(bytes.size());
        lump.kind = uint32_t(mapLumpKind(LUMP_IMAGE, true));
        lump.readOnly = readOnly;
    }
};

// Appends v least significant byte first.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// An image lump: tag, header, palette for 8-bit, pixels.
std::vector<uint8_t> imageLump(uint32_t width, uint32_t height, uint32_t format, uint32_t key,
    const std::vector<uint8_t>& pixels, uint32_t compression = ImageTagNone)
{
    // Layout: tag, then six words (version 1, width, height, format, key, compression) for 28
    // bytes. 8-bit images add 256 palette entries of 4 bytes, so pixels start at 28 + 1024 = 1052.
    // Entry i holds alpha 0, red i, green 255 − i and blue i / 2.
    std::vector<uint8_t> out;
    putU32(out, ImageTagImage);
    for (uint32_t v : {1u, width, height, format, key, compression})
        putU32(out, v);
    if (format == PixelFormatIndexed8)
        for (int i = 0; i < 256; ++i)
            for (uint8_t b : {uint8_t(0), uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)})
                out.push_back(b);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<uint8_t> words16(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

uint16_t pixel16(const CImage& image, int x, int y)
{
    uint16_t v;
    // Reads through the pitch, so padded rows work, and memcpy avoids an unaligned 16-bit read.
    std::memcpy(&v, image.pixels + y * image.buffer.pitch + x * 2, 2);
    return v;
}

TEST(Image, CreateBuildsAnImageLumpFilledWithTheKey)
{
    CImage image;
    ASSERT_TRUE(image.create(4, 4, PixelFormatIndexed8, 7));
    ASSERT_NE(image.lump, nullptr);
    // 1068 = 28 header bytes + 1024 palette bytes + 16 pixels. The image holds one lock on its own
    // lump.
    EXPECT_EQ(image.lump->size, 1068u);
    EXPECT_EQ(image.lump->lockCount, 1);
    EXPECT_FALSE(image.lump->readOnly);
    const uint8_t* d = image.lump->data;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), 4), "GAMI");
    const uint32_t expected[] = {1, 4, 4, 0x80, 7};
    for (int i = 0; i < 5; ++i) {
        uint32_t v;
        std::memcpy(&v, d + 4 + 4 * i, 4);
        EXPECT_EQ(v, expected[i]) << "header word " << i;
    }
    // The compression word is ImageTagNone, which reads reversed because the word is stored
    // little-endian.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 24), 4), "ENON");
    EXPECT_EQ(image.pixels, d + 1052);
    EXPECT_EQ(image.buffer.pitch, 4);
    // Every pixel starts as the key 7.
    EXPECT_EQ(image.pixels[15], 7);
    ASSERT_NE(image.palette, nullptr);
    EXPECT_EQ(image.palette->count, 256u);

    CImage wide;
    ASSERT_TRUE(wide.create(3, 2, PixelFormatRgb565, 0x8010));
    // A 16-bit image has no palette: 28 bytes + 3 · 2 · 2 pixel bytes, with pitch 6.
    EXPECT_EQ(wide.lump->size, 28u + 12u);
    EXPECT_EQ(wide.buffer.pitch, 6);
    EXPECT_EQ(pixel16(wide, 2, 1), 0x8010);
    EXPECT_EQ(wide.palette, nullptr);
}

TEST(Image, CreateOfAnEmptySizeHasNoPixels)
{
    CImage image;
    // Zero width is accepted but gives no pixels, pitch 0 and no canvas.
    ASSERT_TRUE(image.create(0, 5, PixelFormatRgb565, 0x8010));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.buffer.width, 0);
    EXPECT_EQ(image.buffer.pitch, 0);
    EXPECT_EQ(image.getCanvas(), nullptr);
}

TEST(Image, CreateRefusesNegativeAndOversizedImages)
{
    struct Case {
        int width, height;
        PixelFormat format;
    };
    // The cases are negative sides, a side of 70000, and byte counts that are far too large (20000
    // · 20000 · 2 = 800 000 000). Each refused create keeps the earlier 2 × 2 8-bit picture.
    const Case cases[] = {
        {-1, 4, PixelFormatRgb565},
        {4, -1, PixelFormatIndexed8},
        {70000, 1, PixelFormatIndexed8},
        {20000, 20000, PixelFormatRgb565},
        {65535, 65535, PixelFormatRgb32},
    };
    for (const Case& c : cases) {
        CImage image;
        ASSERT_TRUE(image.create(2, 2, PixelFormatIndexed8, 0));
        EXPECT_FALSE(image.create(c.width, c.height, c.format, 0)) << c.width << " x " << c.height;
        EXPECT_NE(image.lump, nullptr) << "the image keeps its picture";
        EXPECT_EQ(image.buffer.width, 2);
        EXPECT_EQ(image.buffer.format, PixelFormatIndexed8);
    }
}

TEST(Image, AttachReadsTheImageLumpForm)
{
    TestLump source(imageLump(2, 2, PixelFormatIndexed8, 3, {1, 2, 3, 4}));
    CImage image;
    // attach locks the lump and reads it in place: pixels and palette entries point into the
    // lump's bytes at 1052 and 28.
    ASSERT_TRUE(image.attach(&source.lump));
    EXPECT_EQ(source.lump.lockCount, 1);
    EXPECT_EQ(image.buffer.width, 2);
    EXPECT_EQ(image.pixels, source.bytes.data() + 1052);
    EXPECT_EQ(image.keyColour(), 3u);
    EXPECT_EQ(image.palette->entries, source.bytes.data() + 28);
    // clear releases the lock and drops the header.
    image.clear();
    EXPECT_EQ(source.lump.lockCount, 0);
    EXPECT_EQ(image.header, nullptr);
}

TEST(Image, AttachOnA565DisplayWidens555PixelsOnce)
{
    EngineServices engine(display565);
    // 0x7FFF is 5-5-5 white; 0x0421 is red 1, green 1, blue 1.
    TestLump source(imageLump(2, 1, PixelFormatRgb555, 0x4010, words16({0x7FFF, 0x0421})));
    CImage image;
    ASSERT_TRUE(image.attach(&source.lump));
    EXPECT_EQ(image.buffer.format, PixelFormatRgb565);
    // The header inside the lump's own bytes now says 5-6-5, so the widening happened in place.
    EXPECT_EQ(image.header->format, PixelFormatRgb565);
    // Green is widened by one bit, so 31 becomes 62 and white becomes 0xFFDF. 0x0421 becomes red
    // 1, green 2, blue 1 = 0x0841, and the key 0x4010 becomes 0x8010.
    EXPECT_EQ(pixel16(image, 0, 0), 0xFFDF); // red 31, green 62, blue 31
    EXPECT_EQ(pixel16(image, 1, 0), 0x0841);
    EXPECT_EQ(image.keyColour(), 0x8010u);

    CImage again;
    // A second attach of the same lump finds 5-6-5 already and gives the same pixels, not pixels
    // widened twice.
    ASSERT_TRUE(again.attach(&source.lump));
    EXPECT_EQ(pixel16(again, 0, 0), 0xFFDF);
    EXPECT_EQ(again.keyColour(), 0x8010u);
}

TEST(Image, AttachRefusesOtherKindsAndDataThatHoldNoWholeImage)
{
    TestLump good(imageLump(2, 2, PixelFormatIndexed8, 0, {1, 2, 3, 4}));
    CImage image;
    ASSERT_TRUE(image.attach(&good.lump));

    // The lumps above and below carry the kind of the mapping installed when they were made (the
    // tests before this one in the program may have left one): it is put back afterwards.
    const LumpKindHookFunc installed = installedLumpKindHook();
    installLumpKindHook(lumpKindHook);
    TestLump animation(imageLump(2, 2, PixelFormatIndexed8, 0, {1, 2, 3, 4}));
    animation.lump.kind = LUMP_CAN;
    // A refused kind leaves the image attached to good.
    EXPECT_FALSE(image.attach(&animation.lump));
    EXPECT_EQ(image.lump, &good.lump) << "a lump of another kind changes nothing";
    installLumpKindHook(installed);

    // A 4 × 4 5-6-5 image needs 32 pixel bytes, but tooShort carries 6.
    std::vector<uint8_t> tooShort = imageLump(4, 4, PixelFormatRgb565, 0, words16({1, 2, 3}));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"no magic", {'X', 'Y', 'Z', 'W', 0, 0, 0, 0}},
        {"three bytes", {'G', 'A', 'M'}},
        {"header cut", std::vector<uint8_t>(tooShort.begin(), tooShort.begin() + 20)},
        {"pixels cut", tooShort},
        {"palette cut", std::vector<uint8_t>(tooShort.begin(), tooShort.begin() + 28)},
        {"huge size", imageLump(65535, 65535, PixelFormatRgb565, 0, {})},
        {"side over the limit", imageLump(70000, 1, PixelFormatIndexed8, 0, {})},
    };
    // An 8-bit header whose palette is cut.
    std::vector<uint8_t> palette = imageLump(1, 1, PixelFormatIndexed8, 0, {9});
    // A 1 × 1 8-bit lump needs 28 + 1024 + 1 = 1053 bytes, so 600 cuts its palette.
    palette.resize(600);
    for (const Case& c : cases) {
        TestLump bad(c.bytes);
        ASSERT_TRUE(image.attach(&good.lump));
        // Unlike the kind check, these failures leave the image with no lump at all and neither
        // lump locked.
        EXPECT_FALSE(image.attach(&bad.lump)) << c.what;
        EXPECT_EQ(image.lump, nullptr) << c.what;
        EXPECT_EQ(bad.lump.lockCount, 0) << c.what;
        EXPECT_EQ(good.lump.lockCount, 0) << c.what;
    }
    TestLump cutPalette(palette);
    EXPECT_FALSE(image.attach(&cutPalette.lump));
}

TEST(Image, CompressedImagesAttachWithoutPixels)
{
    TestLump source(imageLump(8, 8, PixelFormatRgb565, 0, {1, 2, 3}, 0x4C455852));
    CImage image;
    // With a compression word other than ImageTagNone, the header is read but pixels stay null.
    ASSERT_TRUE(image.attach(&source.lump));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.header->compression, 0x4C455852u);
}

TEST(Image, CompareCountsEqualBytesOfTheFirstWidthBytesOfEachRow)
{
    CImage a, b;
    ASSERT_TRUE(a.create(4, 2, PixelFormatIndexed8, 5));
    ASSERT_TRUE(b.create(4, 2, PixelFormatIndexed8, 5));
    // An image compared with itself gives 1, while equal separate images give 100.
    EXPECT_EQ(a.compare(a), 1);
    EXPECT_EQ(a.compare(b), 100);
    b.pixels[0] = 9;
    b.pixels[5] = 9;
    // Two of the 8 bytes differ: 6 / 8 = 75.
    EXPECT_EQ(a.compare(b), 75);

    CImage c, d;
    ASSERT_TRUE(c.create(4, 2, PixelFormatRgb565, 0x1111));
    ASSERT_TRUE(d.copyFrom(c));
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            d.pixels[y * d.buffer.pitch + x * 2] = 0x55;
    // Only the first width bytes of each row count. For a 4-wide 5-6-5 row those are bytes 0..3 of
    // 8, and the changed bytes sit at offsets 4 and 6.
    EXPECT_EQ(c.compare(d), 100);

    CImage e, emptyOne, emptyTwo;
    ASSERT_TRUE(e.create(4, 3, PixelFormatIndexed8, 5));
    // A different size or format gives 0, and two empty images give 1.
    EXPECT_EQ(a.compare(e), 0);
    EXPECT_EQ(a.compare(c), 0);
    EXPECT_EQ(emptyOne.compare(emptyTwo), 1);
}

TEST(Image, CopiesArePrivateAndKeepPixelsPaletteAndKey)
{
    TestLump source(imageLump(2, 2, PixelFormatIndexed8, 3, {1, 2, 3, 4}));
    CImage original;
    ASSERT_TRUE(original.attach(&source.lump));
    CImage copy;
    ASSERT_TRUE(copy.copyFrom(original));
    EXPECT_NE(copy.lump, original.lump);
    EXPECT_EQ(copy.keyColour(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(copy.pixels, copy.pixels + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::memcmp(copy.palette->entries, original.palette->entries, 1024), 0);
    // Copying an image onto itself succeeds.
    EXPECT_TRUE(copy.copyFrom(copy));

    uint16_t rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // Pitch 6 for width 2, so the third value of each row lies outside the image and is not
    // copied.
    PixelBuffer from{reinterpret_cast<uint8_t*>(rows), 6, 2, 2, PixelFormatRgb555};
    CImage fromBuffer;
    ASSERT_TRUE(fromBuffer.copyFromBuffer(from));
    // The copy packs rows to pitch 4 and takes the key 0x4010. Pixel (1, 1) is rows[1][1] = 5.
    EXPECT_EQ(fromBuffer.keyColour(), 0x4010u);
    EXPECT_EQ(pixel16(fromBuffer, 1, 1), 5);
    EXPECT_EQ(fromBuffer.buffer.pitch, 4);
}

TEST(Image, PaletteConversionFollowsTheTargetFormat)
{
    CImage image;
    ASSERT_TRUE(image.create(1, 1, PixelFormatIndexed8, 0));
    struct Case {
        PixelFormat format;
        uint32_t converted;
    };
    const Case cases[] = {
        {PixelFormatArgb4444, 0x8F0F}, // alpha 8, red 15, green 0, blue 15
        {PixelFormatRgb555, 0x7C1F},
        {PixelFormatRgb565, 0xF81F},
        {PixelFormatRgb24, 0xFF00FF},
        {PixelFormatRgb32, 0x80FF00FF},
    };
    for (const Case& c : cases) {
        // Only the format matters for palette conversion, so the target has no pixels.
        PixelBuffer target{nullptr, 0, 0, 0, c.format};
        image.setTarget(&target);
        // 265 wraps to 9. Magenta with alpha 0x80 converts per format: 4-4-4-4 puts alpha 8 in the
        // top nibble, 32-bit keeps 0x80 in the top byte, and 24-bit drops it.
        image.setPaletteEntry(256 + 9, 255, 0, 255, 0x80); // the index wraps to 9
        ASSERT_NE(image.palette->converted, nullptr);
        EXPECT_EQ(image.palette->converted[9], c.converted) << std::hex << c.format;
        image.setTarget(nullptr);
    }

    CImage sixteen;
    ASSERT_TRUE(sixteen.create(1, 1, PixelFormatRgb565, 0));
    sixteen.setPaletteEntry(1, 1, 2, 3, 4);
    // A 16-bit image keeps no palette, and neither call gives it one.
    sixteen.setDefaultPalette();
    EXPECT_EQ(sixteen.palette, nullptr);
}

TEST(Image, DefaultAndScriptPalettes)
{
    CImage image;
    ASSERT_TRUE(image.create(1, 1, PixelFormatIndexed8, 0));
    image.setDefaultPalette();
    auto rgb = [&](int i) {
        const uint8_t* e = image.palette->entries + i * 4;
        return std::vector<int>{e[1], e[2], e[3]};
    };
    // entries holds 4 bytes per index: alpha, then red, green and blue.
    EXPECT_EQ(rgb(1), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(rgb(15), (std::vector<int>{255, 64, 128}));
    EXPECT_EQ(rgb(16), (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(rgb(31), (std::vector<int>{248, 248, 248}));
    EXPECT_EQ(rgb(32), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(39), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgb(255), (std::vector<int>{255, 109, 255}));

    uint32_t entries[256];
    for (uint32_t i = 0; i < 256; ++i)
        entries[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | 7;
    // Script words are 0xAARRGGBB, so index 10 becomes alpha 255, red 10, green 245, blue 7.
    image.setPalette(entries);
    const uint8_t* e = image.palette->entries + 10 * 4;
    EXPECT_EQ((std::vector<int>{e[0], e[1], e[2], e[3]}), (std::vector<int>{255, 10, 245, 7}));

    TestLump other(imageLump(1, 1, PixelFormatIndexed8, 0, {0}));
    // Copies the 1024 bytes at offset 28 of the other lump and leaves that lump unlocked.
    image.copyPaletteFrom(&other.lump);
    EXPECT_EQ(std::memcmp(image.palette->entries, other.bytes.data() + 28, 1024), 0);
    EXPECT_EQ(other.lump.lockCount, 0);
}

TEST(Image, CanvasOfASharedLumpDrawsOnAPrivateCopy)
{
    TestLump shared(imageLump(4, 4, PixelFormatIndexed8, 0, std::vector<uint8_t>(16, 1)), true);
    CImage image;
    ASSERT_TRUE(image.attach(&shared.lump));
    // The lump is read-only, so getCanvas moves the image onto a private copy. image.lump changes,
    // the shared lump's lock is released, and a second call returns the same canvas.
    CCanvas* canvas = image.getCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(image.getCanvas(), canvas);
    EXPECT_NE(image.lump, &shared.lump);
    EXPECT_EQ(shared.lump.lockCount, 0);
    canvas->fillRect(9, 0, 0, 4, 4);
    EXPECT_EQ(image.pixels[5], 9);
    // fillRect writes 9 into the copy only, so byte 5 of the shared pixels (at 1052 + 5) is still
    // 1.
    EXPECT_EQ(shared.bytes[1052 + 5], 1);
}

TEST(Image, ImagesFreeTheirOwnLumpsUnlessTheCacheTookThem)
{
    // Lumps made by create take ids from the range registered under 3, hence above 500000000.
    registerIdRange(3, 500000000, 999999999);
    EngineServices engine;
    CLump* handedOver = nullptr;
    {
        CImage kept;
        ASSERT_TRUE(kept.create(8, 8, PixelFormatRgb565, 0));
        handedOver = kept.lump;
        EXPECT_GT(handedOver->id, 500000000u);
        // Once the cache holds the lump, the image only unlocks it on destruction. temporary,
        // never handed over, is freed by its own image.
        ASSERT_TRUE(engine.lumps.addLump(handedOver));
        CImage temporary;
        ASSERT_TRUE(temporary.create(8, 8, PixelFormatRgb565, 0)); // freed by the image itself
    }
    // Both images are gone, and the handed-over lump is still cached with no locks.
    ASSERT_EQ(engine.lumps.cache.count(handedOver->id), 1u);
    EXPECT_EQ(handedOver->lockCount, 0);
    engine.lumps.unloadUnlocked(); // the cache frees it; ASan reports a double free or a leak
    EXPECT_TRUE(engine.lumps.cache.empty());
}

TEST(Image, ImageMemoryComesFromTheFixedHeapAndItsExhaustionIsReported)
{
    EngineServices engine;
    // Image lumps now come from this fixed heap.
    engine.lumps.fixedHeap = CFixedHeap::create(16, 4096);
    ASSERT_NE(engine.lumps.fixedHeap, nullptr);
    {
        CImage image;
        ASSERT_TRUE(image.create(10, 10, PixelFormatRgb565, 0x8010));
        EXPECT_NE(engine.lumps.fixedHeap->handleOf(image.lump->data), 0u);
    }
    // Total free space equals the largest free block, so the image's block went back and left the
    // free space in one run.
    EXPECT_EQ(engine.lumps.fixedHeap->totalFree(), engine.lumps.fixedHeap->largestFree());

    RecordingLogger logger;
    CImage tooBig;
    // 100 · 100 · 2 pixel bytes + 28 header bytes = 20028. The heap cannot supply that, so create
    // fails with a fatal report.
    EXPECT_FALSE(tooBig.create(100, 100, PixelFormatRgb565, 0));
    ASSERT_FALSE(logger.reports.empty());
    EXPECT_EQ(logger.reports.back().level, "fatal");
    EXPECT_EQ(logger.reports.back().text, "Out of heap memory allocating 20028 bytes for user bitmap");
}

} // namespace
