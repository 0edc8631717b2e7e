// The Bitmap natives of creation, files and images: the family's 53 numbers, bitmaps from sizes
// (limits, depths, ids), BMP files written by ImageMagick and by the test (8-bit, top-down, 5-5-5;
// deeper and bit-field files refused), BMP and JPEG files written by the natives read back by
// ImageMagick and djpeg, IMAGE files round-tripped, bitmaps from CAN and FLC assets against the
// decoders' frames, copies, destroying, the "bitmaps" page, and every failure with its report and
// neutral result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/FixedHeap.h"
#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpController.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "engine/PageRegistry.h"
#include "flcgen/FlcWriter.h"
#include "foundation/FileStream.h"
#include "host/EngineServices.h"
#include "natives/BitmapPixels.h"
#include "shell/Engine.h"
#include "support/CanTestLump.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/PictureFiles.h"
#include "support/SpriteTitle.h"

namespace {

// Builds the string from the byte range, so zero bytes inside a file, such as those of a BMP
// header, are written too; a C string would stop at the first one.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    writeHostFile(path, std::string(bytes.begin(), bytes.end()));
}

// A picture with every pixel different, 24-bit.
RgbPicture testPicture(int width, int height)
{
    // Each channel is cut to 8 bits, so pixels differ only while the sums stay below 256. The
    // pictures made here (13 × 7 and 8 × 6) keep them there. Pixel (2, 1), for instance, gets 2 ×
    // 9 + 3 = 21, 1 × 13 + 5 = 18 and (2 ^ 1) × 7 = 21.
    RgbPicture picture { width, height, {} };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.rgb.insert(picture.rgb.end(), { uint8_t(x * 9 + 3), uint8_t(y * 13 + 5), uint8_t((x ^ y) * 7) });
    return picture;
}

// Writes an IMAGE file of a 5-5-5 picture of width × height pixels of one value.
bool writeImageFile(const std::string& path, int width, int height, uint16_t value)
{
    CImage picture;
    // 0x4010 goes to create as the key colour, the same value the 16-bit rows of the newSize test
    // expect on a 5-5-5 window. A picture that cannot be made ends the write with false.
    if (!picture.create(width, height, PixelFormatRgb555, 0x4010))
        return false;
    // The fill treats the pixels as one unbroken run of width × height 16-bit values, starting at
    // the first row.
    std::fill_n(reinterpret_cast<uint16_t*>(picture.pixels), width * height, value);
    PFileStream file;
    // The path and the mode 2 go to PFileStream unchanged; if the file does not open, nothing is
    // saved and the caller sees false.
    if (!file.open(path.c_str(), 2))
        return false;
    // The result of saveIMAGE is kept before closing, so a failed write still closes the file and
    // is still reported as false.
    const bool written = picture.saveIMAGE(&file);
    file.close();
    return written;
}

// Every test of this fixture starts with a 64 × 48 window open in its own NativesWorld. The
// window's pixel format decides what a 16-bit bitmap becomes.
class BitmapNatives : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.openWindow(64, 48)); }
    // The bitmap of an id (fails the test when there is none).
    CImage& bitmap(int32_t id)
    {
        // Looks the id up through findBitmap. A missing id records a failure, with the id in its
        // message, but lets the test go on.
        CImage* image = findBitmap(uint32_t(id));
        EXPECT_NE(image, nullptr) << id;
        // One shared empty CImage is returned for any missing bitmap, so callers can still read
        // fields such as the width without checking for null.
        static CImage none;
        return image ? *image : none;
    }
    // The pixel at (x, y) of a 16-bit bitmap.
    static uint16_t pixel16(const CImage& image, int x, int y)
    {
        uint16_t v;
        // Reads the two bytes at y × pitch + 2x, copied rather than cast so the address need not
        // be aligned. For example, (2, 1) with a pitch of 8 reads bytes 10 and 11, in host byte
        // order.
        std::memcpy(&v, image.pixels + y * image.buffer.pitch + x * 2, 2);
        return v;
    }

    // The world holds the engine, its assets and the reports each test reads. The folder is made
    // anew for each test, for the files it writes and reads.
    NativesWorld world;
    std::string folder = makeTestFolder();
};

// Family 10 owns native numbers 100001 to 100053 with no gap. Each number's name is "Bitmap:" plus
// its entry in names, counted from 100001, so 100031 must be Bitmap:destroy.
TEST(BitmapFamily, RegistersAll53NumbersWithTheirNames)
{
    NativesWorld world;
    std::vector<int> expected;
    for (int n = 100001; n <= 100053; ++n)
        expected.push_back(n);
    EXPECT_EQ(registeredNumbersOf(10), expected);
    const char* const names[] = { "newSize", "newImage", "draw", "image", "imageAt", "copy", "clear", "setFont",
        "printAt", "newText", "line", "rect", "circle", "polygon", "ellipse", "curve", "fill", "plot", "plotArray",
        "rectFilled", "circleFilled", "polygonFilled", "ellipseFilled", "getPixel", "getXSize", "getYSize",
        "getBitDepth", "penColor", "penSize", "penImage", "destroy", "setClutFromImage", "setClutFromResource",
        "setColor", "openBMP", "renderInto", "opaqueBounds", "renderIntoSimple", "saveBMP", "saveIMAGE", "compare",
        "openJPG", "saveJPG", "paletteRamp", "getPalette", "setPalette", "registrationPoint", "adjustPalette", "flipX",
        "flipY", "getLumpID", "renderSprite", "openIMAGE" };
    for (int n = 100001; n <= 100053; ++n)
        EXPECT_EQ(nativeName(n) ? std::string(nativeName(n)) : "", std::string("Bitmap:") + names[n - 100001]) << n;
}

TEST_F(BitmapNatives, NewSizeLimitsDepthsAndIds)
{
    // One row per call of Bitmap:newSize: its arguments, whether a bitmap comes back, the format
    // and key expected, and the error text for refused sizes. It also holds one pixel's bytes,
    // which are repeated to build the whole expected picture.
    struct Case {
        int32_t width, height, depth;
        bool made;
        PixelFormat format;
        uint32_t key;
        const char* report;
        std::string pixel = ""; // the bytes of every pixel of the new bitmap
    };
    using namespace std::string_literals;
    // These rows trace the rules. A 0 × 0 bitmap is made but has no pixel bytes, and 10000 is the
    // largest side allowed. Depth 15 falls back to 8-bit indices, and 16 takes the window's
    // format. A new 24-bit bitmap is black while its key is 0x800080, and a new 32-bit one is
    // filled with that key, stored 80 00 80 00. A side of 10001, in either place, or a negative
    // side is refused with its report.
    const Case cases[] = {
        { 0, 0, 8, true, PixelFormatIndexed8, 0, nullptr },
        { 10000, 1, 8, true, PixelFormatIndexed8, 0, nullptr, "\0"s },
        { 3, 2, 15, true, PixelFormatIndexed8, 0, nullptr, "\0"s },
        { 3, 2, 16, true, PixelFormatRgb555, 0x4010, nullptr, "\x10\x40"s }, // the window is 5-5-5
        { 3, 2, 24, true, PixelFormatRgb24, 0x800080, nullptr, "\0\0\0"s },  // black, not the key
        { 3, 2, 32, true, PixelFormatRgb32, 0x800080, nullptr, "\x80\0\x80\0"s },
        { 10001, 1, 8, false, 0, 0, "Bitmap:newSize - your width is way too big!  width = 10001, height = 1\n" },
        { 1, 10001, 8, false, 0, 0, "Bitmap:newSize - your width is way too big!  width = 1, height = 10001\n" },
        { -1, 4, 8, false, 0, 0, "Bitmap:newSize - negative size values passed in, width = -1 height = 4\n" },
    };
    // Each made id must be larger than the one made before it in this loop.
    int32_t previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.depth));
        // Reports are cleared for each row, so every row's errors are judged alone.
        world.reports.clear();
        // The three integers are the width, the height and the depth, in that order.
        const int32_t id = callForInt(100001, intArgs({ c.width, c.height, c.depth }));
        if (!c.made) {
            EXPECT_EQ(id, 0);
            EXPECT_EQ(world.reports.errors(), std::vector<std::string> { c.report });
            continue;
        }
        EXPECT_GT(id, previous) << "ids rise";
        EXPECT_GE(id, 10000000);
        previous = id;
        CImage& image = bitmap(id);
        EXPECT_EQ(image.buffer.format, c.format);
        EXPECT_EQ(image.keyColour(), c.key);
        EXPECT_EQ(image.buffer.width, c.width);
        // Takes pitch × height bytes, so equality with width × height copies of one pixel also
        // holds the pitch to width times the pixel size: a 3 × 2 24-bit bitmap gives 18 bytes on
        // both sides. A bitmap without pixels, as 0 × 0 is, gives an empty string, equal to the
        // empty expectation.
        const std::string pixels = image.pixels
            ? std::string(reinterpret_cast<const char*>(image.pixels), size_t(image.buffer.pitch) * c.height)
            : std::string();
        std::string expected;
        for (int32_t i = 0; i < c.width * c.height; ++i)
            expected += c.pixel;
        EXPECT_TRUE(pixels == expected) << "the pixels of a new bitmap";
        EXPECT_TRUE(world.reports.errors().empty());
    }
    // Through a title: two bitmaps in a row get different ids.
    MethodRunner runner;
    // The script runs newSize twice from a title's code and records each id left on the stack with
    // syscall 990001. The two records must be consecutive ids.
    MethodOutcome outcome = runner.run("", "",
        "push_int8 4|push_int8 4|push_int8 8|syscall 100001|syscall 990001|"
        "push_int8 4|push_int8 4|push_int8 8|syscall 100001|syscall 990001");
    ASSERT_EQ(outcome.values.size(), 2u);
    EXPECT_EQ(outcome.values[1].payload, outcome.values[0].payload + 1);
}

TEST_F(BitmapNatives, NewSize16FollowsA565Display)
{
    // Switching the display to 5-6-5 before the call makes a 16-bit bitmap 5-6-5. Its key, and
    // every starting pixel, is then 0x8010, where the 5-5-5 window of SetUp gives 0x4010.
    setDisplayPixelFormat(int(PixelFormatRgb565));
    const int32_t id = callForInt(100001, intArgs({ 2, 2, 16 }));
    EXPECT_EQ(bitmap(id).buffer.format, PixelFormatRgb565);
    EXPECT_EQ(bitmap(id).keyColour(), 0x8010u);
    EXPECT_EQ(pixel16(bitmap(id), 1, 1), 0x8010) << "the pixels start as the key";
}

TEST_F(BitmapNatives, DestroyDropsTheBitmapAndWarnsForUnknownIds)
{
    const int32_t id = callForInt(100001, intArgs({ 2, 2, 8 }));
    // The first destroy removes the bitmap from the table. A second destroy of the same id, and a
    // destroy of id 0, each give a warning only, with different texts, and raise no error.
    callNative(100031, intArgs({ id }));
    EXPECT_EQ(findBitmap(uint32_t(id)), nullptr);
    callNative(100031, intArgs({ id }));
    callNative(100031, intArgs({ 0 }));
    EXPECT_TRUE(world.reports.errors().empty());
    EXPECT_EQ(world.reports.warnings(),
        (std::vector<std::string> { "Bitmap:destroy attempted to use image id " + std::to_string(id)
                + ", which doesn't appear to be loaded\n",
            "Bitmap:destroy image hasn't been created yet\n" }));
}

// BMP files of ImageMagick (8-bit) and of the test (top-down, 5-5-5) open; deeper and bit-field
// files are refused with the warning and 0.
TEST_F(BitmapNatives, OpenBmpAcceptsEightBitAndFiveFiveFiveFiles)
{
    // The 13 × 7 picture goes through ImageMagick to an uncompressed palette BMP3 of at most 200
    // colours, then back to PPM. This way quantised holds the colours the BMP really stores, not
    // those of the original picture.
    const RgbPicture picture = testPicture(13, 7);
    writePpm(folder + "/p.ppm", picture);
    commandOutput("convert '" + folder + "/p.ppm' -colors 200 -type Palette -compress none BMP3:'" + folder + "/p8.bmp'");
    commandOutput("convert '" + folder + "/p8.bmp' '" + folder + "/p8.ppm'");
    const RgbPicture quantised = readPnm(folder + "/p8.ppm");
    // A width of 13 shows the round trip through ImageMagick worked before the engine's reader is
    // judged.
    ASSERT_EQ(quantised.width, 13);

    // 100035 is Bitmap:openBMP. When it fails, its first warning goes into the assertion message.
    const int32_t id = callForInt(100035, { textArg((folder + "/p8.bmp").c_str()) });
    ASSERT_NE(id, 0) << (world.reports.warnings().empty() ? "" : world.reports.warnings()[0]);
    CImage& image = bitmap(id);
    ASSERT_EQ(image.buffer.format, PixelFormatIndexed8);
    int wrong = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            // Each 8-bit pixel is a palette index into four-byte entries. The last three bytes of
            // an entry are compared with the PPM's red, green and blue, so index 5 is checked
            // against bytes 21 to 23 of the palette.
            const uint8_t index = image.pixels[y * image.buffer.pitch + x];
            const uint8_t* entry = image.palette->entries + index * 4;
            wrong += std::memcmp(entry + 1, quantised.at(x, y), 3) != 0;
        }
    EXPECT_EQ(wrong, 0);

    // A 5-5-5 file, top-down (negative height), written here byte by byte: 3 × 2 pixels.
    std::vector<uint8_t> bmp = { 'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF,
        0xFF, 1, 0, 16, 0, 0, 0, 0, 0 };
    // The resize pads the listed bytes with zeros up to the 54-byte header length, so the pixel
    // rows appended below start at byte 54.
    bmp.resize(54, 0);
    // Each row holds three 5-5-5 pixels plus one zero, eight bytes in all, since BMP rows are
    // padded to a multiple of four. 0x7C00, 0x03E0 and 0x001F are full red, green and blue; 0x7FFF
    // is white, and 0x4210 is grey with 16 in each channel.
    const uint16_t rows[2][4] = { { 0x7C00, 0x03E0, 0x001F, 0 }, { 0x7FFF, 0x0000, 0x4210, 0 } }; // padded to 8 bytes
    for (const auto& row : rows)
        for (uint16_t v : row)
            bmp.insert(bmp.end(), { uint8_t(v), uint8_t(v >> 8) });
    writeBytes(folder + "/td555.bmp", bmp);
    const int32_t topDown = callForInt(100035, { textArg((folder + "/td555.bmp").c_str()) });
    ASSERT_NE(topDown, 0);
    CImage& image555 = bitmap(topDown);
    EXPECT_EQ(image555.buffer.format, PixelFormatRgb555);
    EXPECT_EQ(pixel16(image555, 0, 0), 0x7C00) << "the first row in the file is the top row";
    EXPECT_EQ(pixel16(image555, 2, 0), 0x001F);
    EXPECT_EQ(pixel16(image555, 0, 1), 0x7FFF);
    EXPECT_EQ(pixel16(image555, 2, 1), 0x4210);

    world.reports.clear();
    // These three files are deeper or use bit fields: 24-bit, 32-bit with alpha, and a 5-6-5
    // subtype. Each must give 0 and exactly the one read warning.
    commandOutput("convert '" + folder + "/p.ppm' -type TrueColor BMP3:'" + folder + "/p24.bmp'");
    commandOutput("convert '" + folder + "/p.ppm' -type TrueColorAlpha BMP3:'" + folder + "/p32.bmp'");
    commandOutput("convert '" + folder + "/p.ppm' -define bmp:subtype=RGB565 BMP:'" + folder + "/p565.bmp'");
    for (const char* name : { "p24.bmp", "p32.bmp", "p565.bmp" }) {
        SCOPED_TRACE(name);
        world.reports.clear();
        const std::string path = folder + "/" + name;
        EXPECT_EQ(callForInt(100035, { textArg(path.c_str()) }), 0);
        // The warning quotes the full path and ends with a newline, like every report in this
        // file.
        EXPECT_EQ(world.reports.warnings(), std::vector<std::string> { "Bitmap:openBMP Unable to read BMP file " + path + "\n" });
    }
}

TEST_F(BitmapNatives, SavedBmpAndJpegFilesReadBackInTheStandardTools)
{
    // A 21 × 11 16-bit bitmap on the 5-5-5 window of SetUp, so the values written below are 5-5-5
    // pixels.
    const int32_t id = callForInt(100001, intArgs({ 21, 11, 16 }));
    CImage& image = bitmap(id);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 21; ++x) {
            // Red is x, green is 2y and blue is (x + y) / 2, all under 32 at this size: at (20,
            // 10) they are 20, 20 and 15.
            const uint16_t v = uint16_t(x << 10 | (y * 2) << 5 | (x + y) / 2); // smooth: JPEG's own ground
            std::memcpy(image.pixels + y * image.buffer.pitch + x * 2, &v, 2);
        }
    const std::string bmp = folder + "/s.bmp", jpg = folder + "/s.jpg";
    // Bitmap:saveBMP leaves nothing on the stack; Bitmap:saveJPG leaves 1 on success, here at
    // quality 95.
    EXPECT_TRUE(callNative(100039, { intArg(id), textArg(bmp.c_str()) }).empty());
    EXPECT_EQ(callForInt(100043, { intArg(id), textArg(jpg.c_str()), intArg(95) }), 1);
    EXPECT_TRUE(world.reports.errors().empty());

    commandOutput("convert '" + bmp + "' '" + folder + "/bmp.ppm'");
    // djpeg decodes the JPEG by itself, so the check does not rest on the engine's own JPEG
    // reader.
    commandOutput("djpeg -pnm '" + jpg + "' > '" + folder + "/jpg.ppm'");
    const RgbPicture fromBmp = readPnm(folder + "/bmp.ppm");
    const RgbPicture fromJpg = readPnm(folder + "/jpg.ppm");
    ASSERT_EQ(fromBmp.width, 21);
    ASSERT_EQ(fromJpg.width, 21);
    int wrong = 0;
    double squares = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 21; ++x) {
            const uint16_t v = pixel16(image, x, y);
            // Each 5-bit channel becomes 8 bits by a shift of 3: 20 becomes 160.
            const int rgb[3] = { (v >> 10 & 0x1F) << 3, (v >> 5 & 0x1F) << 3, (v & 0x1F) << 3 };
            for (int c = 0; c < 3; ++c) {
                // The low three bits of the BMP's reading are masked off, so a reader that fills
                // them (160 read as 165, say) still counts as a match; any difference in the top
                // five bits counts as wrong.
                wrong += (fromBmp.at(x, y)[c] & 0xF8) != rgb[c];
                const double d = double(fromJpg.at(x, y)[c]) - rgb[c];
                squares += d * d;
            }
        }
    EXPECT_EQ(wrong, 0) << "the BMP holds the same pixels";
    // The PSNR is taken over 21 × 11 × 3 = 693 samples. Above 30 dB means a mean squared error
    // below 255² / 1000, about 65.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (21 * 11 * 3)));
    EXPECT_GT(psnr, 30.0) << "the JPEG at quality 95 stays within 30 dB";
}

TEST_F(BitmapNatives, ImageFilesRoundTrip)
{
    const int32_t id = callForInt(100001, intArgs({ 5, 4, 8 }));
    CImage& image = bitmap(id);
    // Rows get the values 10 to 13, one value per row, across their first five bytes.
    for (int i = 0; i < 4; ++i)
        std::memset(image.pixels + i * image.buffer.pitch, 10 + i, 5);
    const std::string path = folder + "/r.image";
    // Bitmap:saveIMAGE writes the file and Bitmap:openIMAGE, 100053, reads it back as a new
    // bitmap.
    callNative(100040, { intArg(id), textArg(path.c_str()) });
    const int32_t back = callForInt(100053, { textArg(path.c_str()) });
    ASSERT_NE(back, 0);
    // compare gives 100 for matching pictures. The palettes must also match over all 256 four-byte
    // entries, 1024 bytes.
    EXPECT_EQ(image.compare(bitmap(back)), 100);
    EXPECT_EQ(std::memcmp(image.palette->entries, bitmap(back).palette->entries, 1024), 0);
    EXPECT_TRUE(world.reports.errors().empty());
}

// A CAN frame draws nothing into a bitmap whose pixels are neither 8-bit indices nor 16 bits wide,
// as every other picture draws nothing there: no half pixels in 24- and 32-bit bitmaps, and nothing
// past the rows of one whose IMAGE file names an unknown format (one byte a pixel).
TEST_F(BitmapNatives, ACanFrameDrawsNothingIntoPixelsOfOtherSizes)
{
    // CAN asset 40 is the one frame drawn into each target below.
    writeBytes(folder + "/solid.can", cangen::writeCan(solidCan(1, 6, 4)));
    world.addAsset(40, LUMP_CAN, folder + "/solid.can");
    const std::string odd = folder + "/odd.image";
    // A 5 × 3 8-bit bitmap is saved as an IMAGE file, to give a real header to edit.
    callNative(100040, { intArg(callForInt(100001, intArgs({ 5, 3, 8 }))), textArg(odd.c_str()) });
    std::string file = readHostFile(odd);
    const uint32_t header[] = { 1, 5, 3, PixelFormatIndexed8 }; // version, width, height, format
    // The header is found by searching for its four 32-bit values in order, not at a fixed offset.
    const size_t at = file.find(std::string(reinterpret_cast<const char*>(header), sizeof header));
    ASSERT_NE(at, std::string::npos);
    const uint32_t unknownFormat = 0x1234;
    // Offset 12 past the match is the fourth value, the format. Only those four bytes change, so
    // the width, height and pixels stay those of the 5 × 3 bitmap.
    file.replace(at + 12, 4, reinterpret_cast<const char*>(&unknownFormat), 4);
    writeHostFile(odd, file);

    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        { "24-bit", callForInt(100001, intArgs({ 5, 3, 24 })) },
        { "32-bit", callForInt(100001, intArgs({ 5, 3, 32 })) },
        { "unknown format", callForInt(100053, { textArg(odd.c_str()) }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CImage& image = bitmap(c.id);
        // Each target must exist at 5 × 3 with pixels. An unchanged buffer then means nothing was
        // drawn, not that there was nowhere to draw.
        ASSERT_TRUE(image.pixels && image.buffer.width == 5 && image.buffer.height == 3);
        const size_t size = size_t(image.buffer.pitch) * 3;
        const std::vector<uint8_t> before(image.pixels, image.pixels + size);
        // The arguments are the bitmap, the asset, animation 1, frame 1 and the point (1, 1) where
        // the frame goes.
        callNative(100005, intArgs({ c.id, 40, 1, 1, 1, 1 })); // Bitmap:imageAt
        // All pitch × 3 bytes are compared with the copy taken before, row padding included.
        EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + size), before);
    }
    EXPECT_TRUE(world.reports.errors().empty());
}

// A 4 × 2 FLC of two pictures sharing one palette in which only entries 1 and 5 are set. The first
// picture is all index 1; the second has indexes 1 to 8 in row order, so its pixel (3, 1) is 8.
std::vector<uint8_t> flcFile()
{
    flcgen::FlcWriter writer(4, 2);
    flcgen::FlcPalette palette {};
    palette[1] = 0x102030;
    palette[5] = 0x405060;
    writer.addPicture({ 1, 1, 1, 1, 1, 1, 1, 1 }, palette);
    writer.addPicture({ 1, 2, 3, 4, 5, 6, 7, 8 }, palette);
    return writer.finish();
}

// Bitmap:registrationPoint of a bitmap made from a CAN frame, read by a script beside
// Sprite:frameBounds of a sprite showing the frame: the bitmap gives the CAN's origin as a point
// inside the frame (a 48 x 48 frame at the animation's corner with origin 24, 24 gives 24, 24),
// the sprite the frame's corner from the origin (left, top -24, -24).
TEST_F(BitmapNatives, ACanFramesBitmapHasTheOriginInsideTheFrame)
{
    struct Case {
        int32_t originX, originY;
    } cases[] = { { 24, 24 }, { 0, 0 }, { 10, 40 } };
    uint32_t asset = 60;
    for (const Case& c : cases) {
        // Each case writes its own 48 × 48 CAN, with the origin set on its one animation, under a
        // new asset id, so no lump cached by an earlier case is reused.
        cangen::CanFileSpec spec = solidCan(1, 48, 48);
        spec.animations[0].originX = c.originX;
        spec.animations[0].originY = c.originY;
        const std::string file = folder + "/origin" + std::to_string(asset) + ".can";
        writeBytes(file, cangen::writeCan(spec));
        world.addAsset(asset, LUMP_CAN, file);
        // The script makes a sprite (30001) into local 1 and calls 30003 with it, 0 and the asset,
        // then records the four values of 30034. Then Bitmap:newImage of animation 1, frame 1 goes
        // into local 2, whose x size, y size and two registration values are recorded. The last
        // call, 30004, takes the sprite.
        std::string script = "syscall 30001|pop_local 1|push_local 1|push_int32 0|push_int32 $A|syscall 30003|pop|"
                             "push_local 1|push_int8 1|push_int32 -1|syscall 30034|"
                             "syscall 990001|syscall 990001|syscall 990001|syscall 990001|"
                             "push_int32 $A|push_int8 1|push_int8 1|syscall 100002|pop_local 2|"
                             "push_local 2|syscall 100025|syscall 990001|push_local 2|syscall 100026|syscall 990001|"
                             "push_local 2|syscall 100047|syscall 990001|syscall 990001|push_local 1|syscall 30004";
        // Every $A becomes the case's asset id. The search restarts from the top each time, so all
        // occurrences are replaced.
        for (size_t at; (at = script.find("$A")) != std::string::npos;)
            script.replace(at, 2, std::to_string(asset));
        ++asset;
        // Values recorded last pushed first: frameBounds gives height, width, top, left; the bitmap
        // its size, then its registration point's y, x.
        MethodRunner runner;
        MethodOutcome outcome = runner.run("", "INT32 INT32", script);
        EXPECT_EQ(outcome.errors, std::vector<std::string> {});
        // For origin (10, 40), the values are 48, 48, -40, -10 from the sprite and 48, 48, 40, 10
        // from the bitmap. The sprite's top left lies at minus the origin, and the bitmap's point
        // at plus it.
        EXPECT_EQ(outcome.values, intArgs({ 48, 48, -c.originY, -c.originX, 48, 48, c.originY, c.originX }))
            << c.originX << ", " << c.originY;
    }
}

TEST_F(BitmapNatives, BitmapsFromCanAndFlcAssetsEqualTheDecodersFrames)
{
    // The CAN and FLC go in as assets 30 and 31 for the natives, and the same bytes go into
    // TestLumps for the decoders, so both sides decode identical data.
    writeBytes(folder + "/a.can", twoCelCanFile());
    writeBytes(folder + "/a.flc", flcFile());
    world.addAsset(30, LUMP_CAN, folder + "/a.can");
    world.addAsset(31, LUMP_FLC, folder + "/a.flc");

    TestLump can(twoCelCanFile(), LUMP_CAN);
    TestLump flc(flcFile(), LUMP_FLC);
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        CImage expected;
    };
    CImage canFrame16, canFrame8, flcFrame2, flcFrame1;
    // The bool picks which of the two decoder frames is built. Bitmap:newImage must match the one
    // made with false; Bitmap:image must match the one made with true, palette included. The
    // natives' frame 2 of animation 9 equals the decoder's frame 1.
    ASSERT_TRUE(canFrame16.fromCan(can.get(), 9, 1, false));
    ASSERT_TRUE(canFrame8.fromCan(can.get(), 9, 1, true));
    ASSERT_TRUE(flcFrame2.fromFlc(flc.get(), 2));
    ASSERT_TRUE(flcFrame1.fromFlc(flc.get(), 1));

    // Bitmap:newImage(asset, animation, frame) and Bitmap:image(0, asset, animation, frame).
    const int32_t newCan = callForInt(100002, intArgs({ 30, 9, 2 }));
    // Bitmap:newImage takes the asset, animation and frame; Bitmap:image takes a target bitmap
    // first, 0 for a new one. For the FLC the animation is 0, and frame 2 is its second picture.
    const int32_t imageCan = callForInt(100004, intArgs({ 0, 30, 9, 2 }));
    const int32_t newFlc = callForInt(100002, intArgs({ 31, 0, 2 }));
    const int32_t imageFlc = callForInt(100004, intArgs({ 0, 31, 0, 2 }));
    // Frame 99 lies past the FLC's two pictures and still succeeds, with the last picture; frame
    // -1 gives the first.
    const int32_t beyondFlc = callForInt(100002, intArgs({ 31, 0, 99 }));
    const int32_t imageBeyondFlc = callForInt(100004, intArgs({ 0, 31, 0, 99 }));
    const int32_t firstFlc = callForInt(100004, intArgs({ 0, 31, 0, -1 }));
    // errors()[0] is read only when the assertion fails, that is, when at least one error exists.
    ASSERT_TRUE(world.reports.errors().empty()) << world.reports.errors()[0];
    EXPECT_EQ(bitmap(newCan).compare(canFrame16), 100);
    EXPECT_EQ(bitmap(imageCan).compare(canFrame8), 100);
    EXPECT_EQ(bitmap(newFlc).compare(flcFrame2), 100);
    EXPECT_EQ(bitmap(imageFlc).compare(flcFrame2), 100);
    EXPECT_EQ(bitmap(beyondFlc).compare(flcFrame2), 100) << "a frame beyond the last shows the last";
    EXPECT_EQ(bitmap(imageBeyondFlc).compare(flcFrame2), 100);
    EXPECT_EQ(bitmap(firstFlc).compare(flcFrame1), 100);
    // The palettes are compared over all 1024 bytes, so Bitmap:image copies the decoder's palette
    // whole.
    EXPECT_EQ(std::memcmp(bitmap(imageFlc).palette->entries, flcFrame2.palette->entries, 1024), 0);
    EXPECT_EQ(std::memcmp(bitmap(imageCan).palette->entries, canFrame8.palette->entries, 1024), 0);

    // Bitmap:image again into the same bitmap reuses its memory.
    const uint8_t* before = bitmap(imageFlc).pixels;
    // Drawing frame 1 into the FLC bitmap, which is already the frame's size, gives back its id
    // and keeps its pixel memory.
    EXPECT_EQ(callForInt(100004, intArgs({ imageFlc, 31, 0, 1 })), imageFlc);
    EXPECT_EQ(bitmap(imageFlc).pixels, before);
    EXPECT_EQ(bitmap(imageFlc).compare(flcFrame1), 100);
}

// Bitmap:image of a CAN frame into a bitmap of the frame's size keeps the bitmap's memory and leaves
// what a bitmap made anew in its format holds (where the frame is transparent: the key colour,
// 24-bit pixels 0), whatever the bitmap held before, at every depth.
TEST_F(BitmapNatives, ACanFrameIntoABitmapOfItsSizeLeavesWhatABitmapMadeAnewHolds)
{
    writeBytes(folder + "/a.can", twoCelCanFile());
    world.addAsset(30, LUMP_CAN, folder + "/a.can");
    // For each depth, Bitmap:image into a 1 × 1 bitmap must make it anew at the frame's size. That
    // result is the reference for a second bitmap that is already of the frame's size.
    for (int32_t depth : { 8, 16, 24, 32 }) {
        const int32_t other = callForInt(100001, intArgs({ 1, 1, depth }));
        const int32_t madeAnew = callForInt(100004, intArgs({ other, 30, 9, 2 }));
        const int32_t width = bitmap(madeAnew).buffer.width, height = bitmap(madeAnew).buffer.height;
        const int32_t reused = callForInt(100001, intArgs({ width, height, depth }));
        // 100007, Bitmap:clear, fills the reused bitmap with 0x123456 first, so any pixel the
        // frame leaves alone would differ from the reference.
        callNative(100007, intArgs({ reused, 0x123456 }));
        const uint8_t* memory = bitmap(reused).pixels;
        EXPECT_EQ(callForInt(100004, intArgs({ reused, 30, 9, 2 })), reused);
        ASSERT_TRUE(world.reports.errors().empty()) << world.reports.errors()[0];
        // The pixel pointer must not change: the bitmap is drawn into, not replaced.
        EXPECT_EQ(bitmap(reused).pixels, memory) << depth;
        int32_t differing = 0;
        // Pixels are read through readBitmapPixel at every depth, over the whole width × height.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                differing += readBitmapPixel(bitmap(reused), x, y) != readBitmapPixel(bitmap(madeAnew), x, y);
        EXPECT_EQ(differing, 0) << depth << "-bit bitmap of " << width << " x " << height;
    }
}

// Bitmap:image keeps a bitmap's memory only when both sides fit and the bitmap has pixels of its
// own; otherwise the bitmap is made anew at the picture's size. A CAN frame without area gives a
// bitmap of that size without pixels.
TEST_F(BitmapNatives, ImageMakesTheBitmapAnewUnlessBothSidesFitItsOwnPixels)
{
    // The IMAGE is 6 × 4 of 0x1234, the solid CAN is 6 × 4, and the flat CAN is 6 wide and 0 high.
    ASSERT_TRUE(writeImageFile(folder + "/p.image", 6, 4, 0x1234));
    writeBytes(folder + "/solid.can", cangen::writeCan(solidCan(1, 6, 4)));
    writeBytes(folder + "/flat.can", cangen::writeCan(solidCan(1, 6, 0)));
    world.addAsset(40, LUMP_IMAGE, folder + "/p.image");
    world.addAsset(41, LUMP_CAN, folder + "/solid.can");
    world.addAsset(42, LUMP_CAN, folder + "/flat.can");
    // The first two rows are 6 × 3 bitmaps, one row short of the pictures. The third shares asset
    // 40's pixels through Bitmap:newImage, so even its matching 6 × 4 size does not keep its
    // memory. The fourth gets a frame of no area.
    const struct {
        const char* what;
        int32_t bitmap, asset, width, height;
        bool pixels;
    } cases[] = {
        { "an IMAGE into a bitmap of its width", callForInt(100001, intArgs({ 6, 3, 16 })), 40, 6, 4, true },
        { "a CAN frame into a bitmap of its width", callForInt(100001, intArgs({ 6, 3, 8 })), 41, 6, 4, true },
        { "a CAN frame into an IMAGE asset's pixels of its size", callForInt(100002, intArgs({ 40, 0, 0 })), 41, 6, 4,
            true },
        { "a CAN frame without area", callForInt(100001, intArgs({ 6, 3, 8 })), 42, 0, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t* memory = bitmap(c.bitmap).pixels;
        // Animation 1, frame 1 for each asset. The call gives back the same id in every case.
        EXPECT_EQ(callForInt(100004, intArgs({ c.bitmap, c.asset, 1, 1 })), c.bitmap);
        const CImage& made = bitmap(c.bitmap);
        EXPECT_EQ(made.buffer.width, c.width);
        EXPECT_EQ(made.buffer.height, c.height);
        EXPECT_EQ(made.pixels != nullptr, c.pixels);
        // Every case ends with different memory, including the flat CAN, whose bitmap ends with
        // none.
        EXPECT_NE(made.pixels, memory);
        ASSERT_NE(made.lump, nullptr);
        // After being made anew, the bitmap's lump is not read-only, even in the case that started
        // with the IMAGE asset's shared lump.
        EXPECT_FALSE(made.lump->readOnly);
    }
    // (5, 3) exists only in a 6 × 4 bitmap, so this also shows the IMAGE case grew from 3 rows to
    // 4.
    EXPECT_EQ(readBitmapPixel(bitmap(cases[0].bitmap), 5, 3), 0x1234);
    EXPECT_EQ(readBitmapPixel(bitmap(cases[1].bitmap), 5, 3), 10) << "the CAN's cel";
    CImage asset;
    // Attaching asset 40's lump afresh shows the IMAGE asset still holds 0x1234 after the third
    // case drew a CAN frame into a bitmap that shared its pixels.
    ASSERT_TRUE(asset.attach(world.engine().lumpController.getLump(40)));
    EXPECT_EQ(readBitmapPixel(asset, 0, 0), 0x1234) << "the asset keeps its pixels";
    EXPECT_TRUE(world.reports.errors().empty()) << world.reports.errors()[0];
}

// A Bitmap:image whose new pixels cannot be made (a CAN frame past the size limit, or any kind of
// picture with the fixed image heap full) reports it, gives 0 and leaves the bitmap the picture it
// had; drawing a bitmap into itself (or a sprite showing it into it) with the heap full draws nothing.
TEST_F(BitmapNatives, AnImageThatCannotBeMadeLeavesTheBitmapItsPicture)
{
    // Image memory comes from a fixed heap from the start, so that every block goes back to it.
    CLumpController& lumps = world.engine().lumpController;
    // The heap is set before this test makes its first bitmap, so the bitmaps made below take
    // their memory from it and filling it reaches them.
    lumps.fixedHeap = CFixedHeap::create(64, 1 << 16);
    ASSERT_NE(lumps.fixedHeap, nullptr);
    // The wide CAN has two layers; the second, with 70000 as its second value, takes the frame
    // past the size a bitmap may have.
    cangen::CanFileSpec wide = solidCan(1, 2, 2);
    wide.animations[0].layerIds = { 1, 2 };
    wide.animations[0].layerPalettes = { 0, 0 };
    wide.animations[0].frames[0].layers = { { 0, 0, 0 }, { 0, 70000, 0 } };
    writeBytes(folder + "/wide.can", cangen::writeCan(wide));
    ASSERT_TRUE(writeImageFile(folder + "/p.image", 6, 4, 0x1234));
    writeBytes(folder + "/solid.can", cangen::writeCan(solidCan(1, 6, 4)));
    writeBytes(folder + "/a.flc", flcFile());
    writePpm(folder + "/p.ppm", testPicture(8, 6));
    // cjpeg turns the 8 × 6 test picture into JPEG asset 84.
    commandOutput("cjpeg -quality 90 '" + folder + "/p.ppm' > '" + folder + "/p.jpg'");
    world.addAsset(80, LUMP_CAN, folder + "/wide.can");
    world.addAsset(81, LUMP_IMAGE, folder + "/p.image");
    world.addAsset(82, LUMP_CAN, folder + "/solid.can");
    world.addAsset(83, LUMP_FLC, folder + "/a.flc");
    world.addAsset(84, LUMP_JPG, folder + "/p.jpg");

    // kept is 3 × 3, 16-bit, cleared to 0x123456. Its bytes, copied into before, are the picture
    // every failed call must leave.
    const int32_t kept = callForInt(100001, intArgs({ 3, 3, 16 }));
    callNative(100007, intArgs({ kept, 0x123456 }));
    const CImage& image = bitmap(kept);
    const std::vector<uint8_t> before(image.pixels, image.pixels + image.buffer.pitch * 3);
    auto keepsItsPicture = [&] {
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.buffer.width, 3);
        EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + image.buffer.pitch * 3), before);
        // Bitmap:getLumpID must still name the bitmap's own lump, so a failure does not swap the
        // lump either.
        EXPECT_EQ(callForInt(100051, intArgs({ kept })), int32_t(image.lump->id));
    };
    // The wide CAN fails before the heap is filled: its size alone refuses it, with the can error
    // and result 0.
    EXPECT_EQ(callForInt(100004, intArgs({ kept, 80, 1, 1 })), 0);
    EXPECT_EQ(world.reports.errors(), std::vector<std::string> { "Bitmap:image couldn't open can id 80 for rendering\n" });
    keepsItsPicture();

    // itself is 4 × 4, 8-bit, cleared to 7, and a new sprite is given it, so it can later be drawn
    // through that sprite into itself.
    const int32_t itself = callForInt(100001, intArgs({ 4, 4, 8 }));
    callNative(100007, intArgs({ itself, 7 }));
    const int32_t showing = callForInt(30001, {});
    callNative(30018, intArgs({ showing, itself })); // Sprite:attachImage
    // Each asset is loaded before the heap fills, so what fails later is making the new pixels,
    // not reading the asset.
    for (uint32_t asset = 81; asset <= 84; ++asset)
        ASSERT_NE(lumps.getLump(asset), nullptr) << asset;
    // Allocating 4096-byte blocks, then 64, then 1, each until alloc returns 0, takes what is left
    // in pieces of every size, so later requests of any size find nothing.
    for (const unsigned block : { 4096u, 64u, 1u })
        while (lumps.fixedHeap->alloc(block, nullptr) != 0) {
        }
    const struct {
        int32_t asset;
        std::string error;
    } cases[] = {
        { 81, "Bitmap:image failed to open source image resource id 81\n" },
        { 82, "Bitmap:image couldn't open can id 82 for rendering\n" },
        { 83, "Bitmap:image couldn't open flc id 83 for rendering\n" },
        { 84, "Bitmap:image Unable to open JPG image 84\n" },
    };
    // Each kind of picture fails with its own error and result 0, and kept is checked unchanged
    // after each one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asset);
        world.reports.clear();
        EXPECT_EQ(callForInt(100004, intArgs({ kept, c.asset, 1, 1 })), 0);
        EXPECT_EQ(world.reports.errors(), std::vector<std::string> { c.error });
        // Exactly one fatal report goes with the error of each kind.
        EXPECT_EQ(world.reports.fatals().size(), 1u);
        keepsItsPicture();
    }
    // The screen shot has no bitmap to go into; a bitmap drawn into itself has no copy to draw from.
    world.reports.clear();
    // Window:screenShot, 90020, needs a bitmap of the window's 64 × 48 and leaves 0 when it cannot
    // make one.
    EXPECT_EQ(callNative(90020, {}), intArgs({ 0 }));
    EXPECT_EQ(world.reports.errors(), std::vector<std::string> { "Window:screenShot could not make a bitmap of 64 x 48\n" });
    const struct {
        int number;
        std::vector<CVeskoValue> args;
    } intoItself[] = {
        { 100036, intArgs({ itself, itself, 1, 1 }) }, // Bitmap:renderInto
        { 100038, intArgs({ itself, itself }) }, // Bitmap:renderIntoSimple
        { 100052, intArgs({ itself, showing, 1, 1 }) }, // Bitmap:renderSprite of a sprite showing it
    };
    // Each call draws itself into itself, directly or through the sprite. With no memory for a
    // copy, it gives one fatal report, and pixel (1, 1) keeps the 7 of the clear.
    for (const auto& c : intoItself) {
        SCOPED_TRACE(c.number);
        world.reports.clear();
        callNative(c.number, c.args);
        EXPECT_EQ(world.reports.fatals().size(), 1u);
        EXPECT_EQ(readBitmapPixel(bitmap(itself), 1, 1), 7);
    }
    // 30004 is the same call that ends the script's use of its sprite in the registration-point
    // test.
    callNative(30004, intArgs({ showing }));
}

TEST_F(BitmapNatives, ImageOverAnImageKeepsTheOldPixelsUnderTheTransparentOnes)
{
    // Two 5-5-5 IMAGE files of 3 × 1: a full one and one with the key in the middle.
    auto imageFile = [&](const std::string& name, std::vector<uint16_t> values) {
        // Each file is 3 × 1, 5-5-5, with key 0x4010; its three values are copied in as six bytes.
        CImage picture;
        EXPECT_TRUE(picture.create(3, 1, PixelFormatRgb555, 0x4010));
        std::memcpy(picture.pixels, values.data(), 6);
        PFileStream file;
        EXPECT_TRUE(file.open((folder + "/" + name).c_str(), 2));
        EXPECT_TRUE(picture.saveIMAGE(&file));
    };
    imageFile("full.image", { 0x1111, 0x2222, 0x3333 });
    imageFile("holed.image", { 0x0444, 0x4010, 0x0666 });
    world.addAsset(40, LUMP_IMAGE, folder + "/full.image");
    world.addAsset(41, LUMP_IMAGE, folder + "/holed.image");
    // Bitmap:image of an IMAGE into 0 makes a new bitmap; -1, -1 take the place of the animation
    // and the frame.
    const int32_t id = callForInt(100004, intArgs({ 0, 40, -1, -1 }));
    ASSERT_NE(id, 0);
    EXPECT_EQ(pixel16(bitmap(id), 1, 0), 0x2222);
    // Drawing the holed file into that bitmap keeps its id. Pixels 0 and 2 take the new values,
    // while pixel 1, which holds the key, keeps 0x2222.
    EXPECT_EQ(callForInt(100004, intArgs({ id, 41, -1, -1 })), id);
    EXPECT_EQ(pixel16(bitmap(id), 0, 0), 0x0444);
    EXPECT_EQ(pixel16(bitmap(id), 1, 0), 0x2222) << "the old pixel shows through the key";
    EXPECT_EQ(pixel16(bitmap(id), 2, 0), 0x0666);

    // Bitmap:newImage shares the cached lump; Bitmap:getLumpID names it.
    const int32_t shared = callForInt(100002, intArgs({ 40, 0, 0 }));
    // Unlike the bitmap above, this one keeps the asset's own read-only lump, whose id getLumpID
    // gives back as 40.
    EXPECT_EQ(callForInt(100051, intArgs({ shared })), 40);
    EXPECT_TRUE(bitmap(shared).lump->readOnly);
}

// Bitmap:image and Bitmap:imageAt of every kind of asset as a title meets them (a sentinel pushed
// before the arguments stays under the results): pictures that do not open, a compressed IMAGE, a
// zero-width FLC, a JPG into a fresh bitmap, into one it fits and into one of another format, the
// Dither switch, and each kind drawn into a bitmap with and without pixels.
TEST_F(BitmapNatives, ImageAndImageAtOfEveryKindFromATitle)
{
    // The 8 × 6 IMAGE of 0x1234 is the base of three edited copies.
    ASSERT_TRUE(writeImageFile(folder + "/full.image", 8, 6, 0x1234));
    // The same picture marked compressed: its header and palette read, its pixels do not.
    std::string compressed = readHostFile(folder + "/full.image");
    // Only these four tag bytes change, so everything else in the file is as in full.image.
    const size_t tag = compressed.find("ENON");
    ASSERT_NE(tag, std::string::npos);
    compressed.replace(tag, 4, "ELR ");
    writeHostFile(folder + "/compressed.image", compressed);
    writePpm(folder + "/p.ppm", testPicture(8, 6));
    commandOutput("cjpeg -quality 90 '" + folder + "/p.ppm' > '" + folder + "/p.jpg'");
    writeBytes(folder + "/a.can", twoCelCanFile());
    writeBytes(folder + "/a.flc", flcFile());
    // FlcWriters with no picture added: one 0 × 4 and one 4 × 0.
    writeBytes(folder + "/narrow.flc", flcgen::FlcWriter(0, 4).finish());
    writeBytes(folder + "/flat.flc", flcgen::FlcWriter(4, 0).finish());
    // This file serves as the picture that does not open, as IMAGE 62, CAN 64 and FLC 66.
    writeHostFile(folder + "/junk", "not a picture of any kind");
    // The same picture with a width, then a height, of 0 in its header.
    for (const auto& [name, side] : { std::pair { "/narrow.image", 1 }, { "/flat.image", 2 } }) {
        std::string sideless = readHostFile(folder + "/full.image");
        const uint32_t header[] = { 1, 8, 6, PixelFormatRgb555 }; // version, width, height, format
        const size_t at = sideless.find(std::string(reinterpret_cast<const char*>(header), sizeof header));
        ASSERT_NE(at, std::string::npos);
        // Side 1 zeroes the width, 4 bytes past the match; side 2 zeroes the height, 8 bytes past
        // it. Only those four bytes change.
        sideless.replace(at + 4 * size_t(side), 4, std::string(4, '\0'));
        writeHostFile(folder + name, sideless);
    }
    const struct {
        uint32_t id, kind;
        const char* file;
    } assets[] = { { 60, LUMP_IMAGE, "full.image" }, { 61, LUMP_IMAGE, "compressed.image" }, { 62, LUMP_IMAGE, "junk" },
        { 63, LUMP_CAN, "a.can" }, { 64, LUMP_CAN, "junk" }, { 65, LUMP_FLC, "a.flc" }, { 66, LUMP_FLC, "junk" },
        { 67, LUMP_FLC, "narrow.flc" }, { 68, LUMP_JPG, "p.jpg" }, { 69, LUMP_FLC, "flat.flc" },
        { 70, LUMP_IMAGE, "narrow.image" }, { 71, LUMP_IMAGE, "flat.image" } };
    for (const auto& a : assets)
        world.addAsset(a.id, a.kind, folder + "/" + a.file);

    MethodRunner runner;
    // pixelless is 0 × 0 with no pixels; into is 8 × 6, 16-bit, the target of the failing imageAt
    // rows.
    const int32_t pixelless = callForInt(100001, intArgs({ 0, 0, 8 }));
    const int32_t into = callForInt(100001, intArgs({ 8, 6, 16 }));
    struct Case {
        const char* what;
        int number;
        std::vector<int32_t> args;
        std::vector<int32_t> results;
        std::vector<std::string> errors;
    };
    // Each row gives the native, its integer arguments, what it leaves above the sentinel and its
    // errors. Bitmap:image leaves 0 on failure; Bitmap:imageAt leaves nothing. A compressed IMAGE
    // and one with a side of 0 share one error text, and both FLCs with a side of 0 share another.
    // imageAt of a JPG is refused outright.
    const std::vector<Case> cases = {
        { "an IMAGE that does not open", 100004, { 0, 62, -1, -1 }, { 0 },
            { "Bitmap:image failed to open source image resource id 62\n" } },
        { "a compressed IMAGE", 100004, { 0, 61, -1, -1 }, { 0 },
            { "Bitmap:image cannot draw from a 0 dimensioned image, resource id 61\n" } },
        { "an IMAGE 0 pixels wide", 100004, { 0, 70, -1, -1 }, { 0 },
            { "Bitmap:image cannot draw from a 0 dimensioned image, resource id 70\n" } },
        { "an IMAGE 0 pixels high", 100004, { 0, 71, -1, -1 }, { 0 },
            { "Bitmap:image cannot draw from a 0 dimensioned image, resource id 71\n" } },
        { "a CAN that does not open", 100004, { 0, 64, 1, 1 }, { 0 },
            { "Bitmap:image couldn't open can id 64 for rendering\n" } },
        { "an FLC that does not open", 100004, { 0, 66, 0, 1 }, { 0 },
            { "Bitmap:image couldn't open flc id 66 for rendering\n" } },
        { "a zero-width FLC", 100004, { 0, 67, 0, 1 }, { 0 },
            { "Bitmap:image attempted to open a 0 dimensioned FLC file, resource id 67\n" } },
        { "an FLC of height 0", 100004, { 0, 69, 0, 1 }, { 0 },
            { "Bitmap:image attempted to open a 0 dimensioned FLC file, resource id 69\n" } },
        { "imageAt: an IMAGE that does not open", 100005, { into, 62, 0, 0, 0, 0 }, {},
            { "Bitmap:imageAt unable to open image resource id 62\n" } },
        { "imageAt: a CAN that does not open", 100005, { into, 64, 0, 0, 0, 0 }, {},
            { "Bitmap:imageAt was unable to open CAN 64\n" } },
        { "imageAt: an FLC that does not open", 100005, { into, 66, 0, 1, 0, 0 }, {},
            { "Bitmap:imageAt couldn't open flc id 66 for rendering\n" } },
        { "imageAt: a JPG", 100005, { into, 68, 0, 0, 0, 0 }, {},
            { "Bitmap:imageAt cannot draw JPG asset 68: clipped JPEG rendering is not supported\n" } },
        // Into a bitmap without pixels each kind draws nothing; an FLC gives it its palette.
        { "imageAt: each kind into no pixels", 100005, { pixelless, 60, 0, 0, 1, 1 }, {}, {} },
        { "", 100005, { pixelless, 63, 9, 2, 1, 1 }, {}, {} },
        { "", 100005, { pixelless, 65, 0, 2, 1, 1 }, {}, {} },
    };
    // The table count is taken before the cases and must equal the count after, so no failing call
    // keeps a bitmap it made.
    const int before = bitmapTable().count();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.number));
        std::vector<CVeskoValue> args;
        for (int32_t v : c.args)
            args.push_back(intArg(v));
        // callAroundSentinel runs the native from a title with a sentinel under its arguments.
        // sentinelKept says the sentinel is still under the results, so the call took its own
        // arguments and no more.
        const SentinelCall call = callAroundSentinel(runner, c.number, args, c.results.size());
        EXPECT_TRUE(call.sentinelKept);
        EXPECT_EQ(call.results, [&] {
            std::vector<CVeskoValue> v;
            for (int32_t r : c.results)
                v.push_back(intArg(r));
            return v;
        }());
        EXPECT_EQ(call.errors, c.errors);
    }
    EXPECT_EQ(bitmapTable().count(), before) << "no failure leaves a bitmap behind";

    // Drawn into bitmaps with pixels at 2, 1: the IMAGE's top left, the CAN frame's origin (its two
    // cels of indexes 4 and 6, 8 pixels), the FLC frame's top left.
    const int32_t sixteen = callForInt(100001, intArgs({ 24, 16, 16 }));
    // sixteen, 24 × 16, is larger than the 8 × 6 IMAGE drawn at (2, 1), so pixels outside the
    // drawn area stay as made. sample is the IMAGE's own pixels, for comparison.
    const int32_t sample = callForInt(100002, intArgs({ 60, 0, 0 }));
    EXPECT_TRUE(callAroundSentinel(runner, 100005, intArgs({ sixteen, 60, 0, 0, 2, 1 }), 0).errors.empty());
    EXPECT_EQ(readBitmapPixel(bitmap(sixteen), 2, 1), readBitmapPixel(bitmap(sample), 0, 0));
    // (1, 1) lies just left of the drawn area and (23, 15) lies beyond it, so both still hold what
    // the bitmap was made with.
    EXPECT_EQ(readBitmapPixel(bitmap(sixteen), 1, 1), readBitmapPixel(bitmap(sixteen), 23, 15)) << "left of it";
    // A new 8-bit bitmap starts at 0 throughout, so counting the pixels that are not 0 counts what
    // the frame drew: 8.
    const int32_t canInto = callForInt(100001, intArgs({ 24, 16, 8 }));
    EXPECT_TRUE(callAroundSentinel(runner, 100005, intArgs({ canInto, 63, 9, 2, 2, 1 }), 0).errors.empty());
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            drawn += readBitmapPixel(bitmap(canInto), x, y) != 0;
    EXPECT_EQ(drawn, 8);
    const int32_t flcInto = callForInt(100001, intArgs({ 24, 16, 8 }));
    EXPECT_TRUE(callAroundSentinel(runner, 100005, intArgs({ flcInto, 65, 0, 2, 2, 1 }), 0).errors.empty());
    // The FLC's second picture goes at (2, 1). Its top left, index 1, lands at (2, 1), and its
    // pixel (3, 1), index 8, lands at (5, 2); (1, 1) lies outside and keeps 0.
    EXPECT_EQ(readBitmapPixel(bitmap(flcInto), 2, 1), 1);
    EXPECT_EQ(readBitmapPixel(bitmap(flcInto), 5, 2), 8);
    EXPECT_EQ(readBitmapPixel(bitmap(flcInto), 1, 1), 0);

    // A JPG: into a fresh bitmap in the screen's format, into the same bitmap again (its memory
    // kept), and into an 8-bit bitmap of its size (made anew in the screen's format); with
    // Window:setDither(0) the same file decodes differently.
    const PixelFormat screen = PixelFormat(getDisplayPixelFormat());
    // The JPEG into 0, from a title, leaves one result: the new bitmap's id.
    const int32_t jpg = callAroundSentinel(runner, 100004, intArgs({ 0, 68, -1, -1 }), 1).results.at(0).payload;
    ASSERT_NE(jpg, 0);
    EXPECT_EQ(bitmap(jpg).buffer.format, screen);
    const int32_t reference = callForInt(100002, intArgs({ 68, 0, 0 }));
    EXPECT_EQ(bitmap(jpg).compare(bitmap(reference)), 100) << "as Bitmap:newImage decodes it";
    const uint8_t* memory = bitmap(jpg).pixels;
    EXPECT_EQ(callForInt(100004, intArgs({ jpg, 68, -1, -1 })), jpg);
    EXPECT_EQ(bitmap(jpg).pixels, memory);
    // eightBit matches the JPEG's 8 × 6 but not its format, so it is made anew in the screen's
    // format rather than drawn into.
    const int32_t eightBit = callForInt(100001, intArgs({ 8, 6, 8 }));
    EXPECT_EQ(callForInt(100004, intArgs({ eightBit, 68, -1, -1 })), eightBit);
    EXPECT_EQ(bitmap(eightBit).buffer.format, screen);
    EXPECT_EQ(bitmap(eightBit).compare(bitmap(reference)), 100);
    // 90027 is Window:setDither. With 0, the same JPEG decodes to a picture that no longer equals
    // the reference; 1 sets it back.
    callNative(90027, intArgs({ 0 }));
    const int32_t plain = callForInt(100004, intArgs({ 0, 68, -1, -1 }));
    EXPECT_LT(bitmap(plain).compare(bitmap(reference)), 100) << "not dithered";
    callNative(90027, intArgs({ 1 }));
    // An IMAGE into a bitmap that shares an asset's pixels makes it a bitmap of its own.
    const int32_t shared = callForInt(100002, intArgs({ 60, 0, 0 }));
    // shared starts with asset 60's pixels through newImage. Drawing asset 60 into it gives it a
    // lump that is not read-only, holding 0x1234 down to the last pixel, (7, 5).
    EXPECT_EQ(callForInt(100004, intArgs({ shared, 60, -1, -1 })), shared);
    EXPECT_FALSE(bitmap(shared).lump->readOnly);
    EXPECT_EQ(readBitmapPixel(bitmap(shared), 7, 5), 0x1234);
    EXPECT_TRUE(world.reports.errors().empty()) << world.reports.errors()[0];
}

TEST_F(BitmapNatives, CopyOfTheWholeBitmapAndOfARectangle)
{
    // Source pixels hold 1 to 12 in row order: (x, y) holds y × 4 + x + 1.
    const int32_t id = callForInt(100001, intArgs({ 4, 3, 8 }));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap(id).pixels[y * bitmap(id).buffer.pitch + x] = uint8_t(y * 4 + x + 1);
    // Four -1s stand for the whole bitmap.
    const int32_t whole = callForInt(100006, intArgs({ id, -1, -1, -1, -1 }));
    EXPECT_EQ(bitmap(whole).compare(bitmap(id)), 100);
    // The rectangle is left 1, top 1, right 3, bottom 3, so the copy is 2 × 2. Source (1, 1) = 6
    // lands at its top left and (2, 2) = 11 at its (1, 1); the right and bottom edges lie just
    // past the copy.
    const int32_t part = callForInt(100006, intArgs({ id, 1, 1, 3, 3 }));
    ASSERT_NE(part, 0);
    EXPECT_EQ(bitmap(part).buffer.width, 2);
    EXPECT_EQ(bitmap(part).pixels[0], 6);
    EXPECT_EQ(bitmap(part).pixels[bitmap(part).buffer.pitch + 1], 11);
    // A rectangle reaching outside copies what lies inside.
    const int32_t over = callForInt(100006, intArgs({ id, 2, -1, 6, 2 }));
    ASSERT_NE(over, 0);
    // 2, -1, 6, 2 gives a copy 4 wide; its row 1 is the source's row 0, so source (2, 0) = 3 lands
    // at (0, 1).
    EXPECT_EQ(bitmap(over).buffer.width, 4);
    EXPECT_EQ(bitmap(over).pixels[bitmap(over).buffer.pitch], 3) << "(2, 0) of the source lands at (0, 1)";
    // Left -1 alone is a rectangle's edge, not the whole bitmap.
    const int32_t leftOfIt = callForInt(100006, intArgs({ id, -1, 0, 2, 2 }));
    // The rectangle -1, 0, 2, 2 is 3 × 2 and starts one column left of the source, where the copy
    // holds the key colour 0.
    ASSERT_NE(leftOfIt, 0);
    EXPECT_EQ(bitmap(leftOfIt).buffer.width, 3);
    EXPECT_EQ(bitmap(leftOfIt).buffer.height, 2);
    EXPECT_EQ(bitmap(leftOfIt).pixels[0], 0) << "key colour left of the bitmap";
    EXPECT_EQ(bitmap(leftOfIt).pixels[1], 1) << "(0, 0) of the source lands at (1, 0)";
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST_F(BitmapNatives, FailuresReportAndLeaveTheNeutralResult)
{
    // data.bin serves both as a WAV asset (type 4 in the reports) and as an FLC that does not
    // decode. bad.bmp and bad.jpg begin with their formats' marks and then break off.
    writeHostFile(folder + "/data.bin", "data");
    writeHostFile(folder + "/bad.bmp", "BM broken");
    writeHostFile(folder + "/bad.jpg", "\xFF\xD8 broken");
    world.addAsset(50, LUMP_WAV, folder + "/data.bin");
    world.addAsset(51, LUMP_JPG, folder + "/bad.jpg");
    world.addAsset(52, LUMP_FLC, folder + "/data.bin");
    // id is a real 2 × 2 bitmap, for the cases that get past the id check and fail later.
    const int32_t id = callForInt(100001, intArgs({ 2, 2, 8 }));
    const std::string missing = folder + "/none.bmp";
    const std::string noFolder = folder + "/no/such/folder/x.bmp";
    // left is what the native leaves on the stack: 0 for the natives that give a value, nothing
    // for the rest.
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::vector<CVeskoValue> left;
        std::string error;
        std::string warning;
        // The damaged JPEG reaches libjpeg, whose own messages come first, as warnings.
        bool decodesTheDamagedJpeg = false;
    };
    const std::vector<std::string> libjpegMessages = { "JPEG: Premature end of JPEG file", "JPEG: JPEG datastream contains no image" };
    const std::vector<CVeskoValue> none;
    // Failures of assets and of ids are errors, while openBMP, openJPG, openIMAGE and getLumpID of
    // an unknown id give warnings. The copy from -2000000000 to 2000000000 spans 4000000000
    // columns, beyond the 2147483647 an int32 holds. /dev/full opens but fails every write, giving
    // the "could not write" reports. A null name shows as empty.
    const std::vector<Case> cases = {
        { 100002, intArgs({ 99, 0, 0 }), intArgs({ 0 }),
            "Bitmap:newImage attempted to load image reource id 99 but couldn't find it\n", "" },
        { 100002, intArgs({ 50, 0, 0 }), intArgs({ 0 }),
            "Bitmap:newImage attempted to load a non image resource id 50 of type 4\n", "" },
        { 100002, intArgs({ 51, 0, 0 }), intArgs({ 0 }), "Bitmap:newImage failed to open can resource id 51\n", "",
            true },
        { 100002, intArgs({ 52, 0, 0 }), intArgs({ 0 }), "Bitmap:newImage failed to open flc resource id 52\n", "" },
        { 100004, intArgs({ 0, 99, 0, 0 }), intArgs({ 0 }),
            "Bitmap:image attempted to load image reource id 99 but couldn't find it\n", "" },
        { 100004, intArgs({ 12345, 51, 0, 0 }), intArgs({ 0 }),
            "Bitmap:image attempted to access image id 12345 that doesn't exist\n", "" },
        { 100004, intArgs({ 0, 50, 0, 0 }), intArgs({ 0 }),
            "Bitmap:image attempted to render a non image resource id 50 of type 4\n", "" },
        { 100004, intArgs({ 0, 51, 0, 0 }), intArgs({ 0 }), "Bitmap:image Unable to open JPG image 51\n", "", true },
        { 100005, intArgs({ 0, 51, 0, 0, 0, 0 }), none, "Bitmap:imageAt image hasn't been created yet\n", "" },
        { 100005, intArgs({ id, 99, 0, 0, 0, 0 }), none,
            "Bitmap:imageAt attempted to load image reource id 99 but couldn't find it\n", "" },
        { 100005, intArgs({ 12345, 50, 0, 0, 0, 0 }), none,
            "Bitmap:imageAt attempted to access image id 12345 that doesn't exist\n", "" },
        { 100005, intArgs({ id, 50, 0, 0, 0, 0 }), none,
            "Bitmap:imageAt attempted to render a non image resource id 50 of type 4\n", "" },
        { 100006, intArgs({ 0, -1, -1, -1, -1 }), intArgs({ 0 }), "Bitmap:copy source image hasn't been created yet\n",
            "" },
        { 100006, intArgs({ 12345, -1, -1, -1, -1 }), intArgs({ 0 }),
            "Bitmap:copy attempted to access image id 12345 that doesn't exist\n", "" },
        { 100006, intArgs({ id, 5, 5, 5, 10 }), intArgs({ 0 }),
            "Bitmap:copy passed invalid rect 5, 5, 5, 10 with image id " + std::to_string(id) + "\n", "" },
        { 100006, intArgs({ id, -1, -1, -1, 3 }), intArgs({ 0 }),
            "Bitmap:copy passed invalid rect -1, -1, -1, 3 with image id " + std::to_string(id) + "\n", "" },
        { 100006, intArgs({ id, -2000000000, 0, 2000000000, 1 }), intArgs({ 0 }),
            "Bitmap:copy could not copy image id " + std::to_string(id) + "\n", "" },
        { 100035, { textArg(missing.c_str()) }, intArgs({ 0 }), "",
            "Bitmap:openBMP was unable to open file " + missing + "\n" },
        { 100035, { textArg((folder + "/bad.bmp").c_str()) }, intArgs({ 0 }), "",
            "Bitmap:openBMP Unable to read BMP file " + folder + "/bad.bmp\n" },
        { 100042, { textArg((folder + "/bad.jpg").c_str()) }, intArgs({ 0 }), "",
            "Bitmap:openJPG Unable to read JPEG file " + folder + "/bad.jpg\n", true },
        { 100053, { textArg((folder + "/bad.bmp").c_str()) }, intArgs({ 0 }), "",
            "Bitmap:openIMAGE Unable to read image file " + folder + "/bad.bmp\n" },
        { 100053, { textArg(nullptr) }, intArgs({ 0 }), "", "Bitmap:openIMAGE was unable to open file \n" },
        { 100039, { intArg(0), textArg(missing.c_str()) }, none, "Bitmap:saveBMP image hasn't been created yet\n", "" },
        { 100039, { intArg(12345), textArg(missing.c_str()) }, none,
            "Bitmap:saveBMP attempt to save invalid image id 12345\n", "" },
        { 100039, { intArg(id), textArg(noFolder.c_str()) }, none,
            "Bitmap:saveBMP attempt to open file " + noFolder + " for writing failed\n", "" },
        { 100039, { intArg(id), textArg("/dev/full") }, none,
            "Bitmap:saveBMP could not write image id " + std::to_string(id) + " to /dev/full\n", "" },
        { 100040, { intArg(id), textArg("/dev/full") }, none,
            "Bitmap:saveIMAGE could not write image id " + std::to_string(id) + " to /dev/full\n", "" },
        { 100040, { intArg(0), textArg(missing.c_str()) }, none, "Bitmap:saveIMAGE image hasn't been created yet\n",
            "" },
        { 100040, { intArg(12345), textArg(missing.c_str()) }, none,
            "Bitmap:saveIMAGE attempt to save invalid image id 12345\n", "" },
        { 100043, { intArg(0), textArg(missing.c_str()), intArg(75) }, intArgs({ 0 }),
            "Bitmap:saveJPG image hasn't been created yet\n", "" },
        { 100043, { intArg(12345), textArg(missing.c_str()), intArg(75) }, intArgs({ 0 }),
            "Bitmap:saveJPG attempt to save invalid image id 12345\n", "" },
        { 100051, intArgs({ 12345 }), intArgs({ 0 }), "",
            "Bitmap:getLumpID attempted to use image id 12345, which doesn't appear to be loaded\n" },
    };
    const int before = bitmapTable().count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error + c.warning);
        world.reports.clear();
        // callNative gives what the native left on the stack; after that, the errors and the
        // warnings must each match exactly.
        EXPECT_EQ(callNative(c.number, c.args), c.left);
        EXPECT_EQ(world.reports.errors(), c.error.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.error });
        // For the damaged JPEG, libjpeg's two messages come first among the warnings, followed by
        // the native's own warning when the row has one.
        std::vector<std::string> warnings = c.decodesTheDamagedJpeg ? libjpegMessages : std::vector<std::string> {};
        if (!c.warning.empty())
            warnings.push_back(c.warning);
        EXPECT_EQ(world.reports.warnings(), warnings);
    }
    // The same table check as in the earlier test, across every failure row.
    EXPECT_EQ(bitmapTable().count(), before) << "no failure leaves a bitmap behind";
}

// File names reach at most 259 characters: a file in a folder whose path takes it past that is
// neither written nor read, though it exists, and the report quotes the name.
TEST_F(BitmapNatives, FileNamesOfMoreThan259CharactersDoNotOpen)
{
    // Inside a folder of 200 'd's, every name is long, whatever the length of the test folder
    // itself.
    const std::string deep = folder + "/" + std::string(200, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(deep));
    // shortName is folder + "/" + (250 − folder.size()) letters + ".bmp", 255 characters whatever
    // the folder. longName is the folder's length plus 246, which passes 259 once the folder path
    // has 14 characters.
    const std::string shortName = folder + "/" + std::string(250 - folder.size(), 's') + ".bmp";
    const std::string longName = deep + "/" + std::string(40, 'l') + ".bmp";
    ASSERT_LT(shortName.size(), 260u);
    ASSERT_GT(longName.size(), 259u);
    const int32_t id = callForInt(100001, intArgs({ 2, 2, 8 }));
    callNative(100039, { intArg(id), textArg(shortName.c_str()) });
    // The short name is saved and read back, with no error.
    EXPECT_NE(callForInt(100035, { textArg(shortName.c_str()) }), 0);
    EXPECT_TRUE(world.reports.errors().empty());
    callNative(100039, { intArg(id), textArg(longName.c_str()) });
    EXPECT_EQ(world.reports.errors(),
        std::vector<std::string> { "Bitmap:saveBMP attempt to open file " + longName + " for writing failed\n" });
    // Bitmap:saveJPG under the long name leaves 0.
    EXPECT_EQ(callForInt(100043, { intArg(id), textArg(longName.c_str()), intArg(75) }), 0);
    // The file is put there directly through the filesystem, so the openBMP failure below comes
    // from the name's length, not from a missing file.
    std::filesystem::copy_file(shortName, longName);
    world.reports.clear();
    EXPECT_EQ(callForInt(100035, { textArg(longName.c_str()) }), 0);
    EXPECT_EQ(world.reports.warnings(),
        std::vector<std::string> { "Bitmap:openBMP was unable to open file " + longName + "\n" });
}

TEST(BitmapNativesWithoutAWindow, EveryNativeNeedsTheMainWindow)
{
    NativesWorld world;
    // Each listed native is called with no arguments at all.
    for (int number : { 100001, 100002, 100004, 100005, 100006, 100031, 100035, 100039, 100040, 100042, 100043, 100051, 100053 }) {
        SCOPED_TRACE(number);
        world.reports.clear();
        callNative(number, {});
        // MAIN_WINDOW_MISSING is the single error text for every one of them.
        EXPECT_EQ(world.reports.errors(), std::vector<std::string> { MAIN_WINDOW_MISSING });
    }
}

TEST_F(BitmapNatives, TheBitmapsPageListsTheTableInItsWalkOrder)
{
    // Two bitmaps of different sizes and depths, so two distinct rows appear.
    const int32_t first = callForInt(100001, intArgs({ 3, 2, 8 }));
    const int32_t second = callForInt(100001, intArgs({ 5, 4, 16 }));
    const CDebugPageRegistry::Page* page = world.reports.pages().find("bitmaps");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "Show Bitmaps");
    EXPECT_EQ(page->flags, 0);
    // Page argument -1 gives the link to the table; -2 gives nothing.
    EXPECT_EQ(world.reports.page("vesko://bitmaps(-1)"), "&nbsp&nbsp<a href='vesko://bitmaps(0)'>Show Bitmap Info</a><br>\n");
    EXPECT_EQ(world.reports.page("vesko://bitmaps(-2)"), "");

    std::string rows;
    // Rows are rebuilt in the table's own walk order with the same format, so the page must list
    // every bitmap in that order. The lock count cell is written as 1, and each lump links to
    // assets(2, lump id).
    for (auto it = bitmapTable().begin(); it != bitmapTable().end(); ++it) {
        const CImage& image = **it;
        const int id = int(it.key());
        char row[512];
        std::snprintf(row, sizeof row,
            "<tr><td>%d</td><td><a href='vesko://assets(2,%d)'>%d</a></td><td>%d x %d</td><td>0x%08x</td><td>0x%08x</td>"
            "<td>1</td><td><a href='vesko://bitmaps(1,%d)'>View</a></td></tr>\n",
            id, int(image.lump->id), int(image.lump->id), image.buffer.width, image.buffer.height, image.header->format,
            image.header->compression, id);
        rows += row;
    }
    EXPECT_EQ(world.reports.page("vesko://bitmaps(0)"),
        "<h2>Bitmaps</h2>\n<table border=1>\n<tr align=center><td><b>Id</b></td><td><b>Lump</b></td>"
        "<td><b>dimensions</b></td><td><b>Format</b></td><td><b>Compression</b></td><td><b>Lock Count</b</td><td></td></tr>\n"
            + rows + "</table>\n");
    // The ids made above appear as cell text.
    EXPECT_NE(rows.find(">" + std::to_string(first) + "<"), std::string::npos);
    EXPECT_NE(rows.find(">" + std::to_string(second) + "<"), std::string::npos);

    // One bitmap viewed: a JPEG in a private temporary file, linked by a file:// URL.
    const std::string view = world.reports.page("vesko://bitmaps(1," + std::to_string(second) + ")");
    const size_t at = view.find("<img src='file://");
    ASSERT_NE(at, std::string::npos) << view;
    const std::string path = view.substr(at + 17, view.find('\'', at + 17) - at - 17);
    // ImageMagick's identify must read the file as a JPEG of 5 × 4, the size of the second bitmap.
    EXPECT_NE(commandOutput("identify -format '%m %wx%h' '" + path + "'").find("JPEG 5x4"), std::string::npos);
    // The file is removed once checked.
    std::remove(path.c_str());
    // An unknown id gives a heading and a not-found line rather than an empty page.
    EXPECT_EQ(world.reports.page("vesko://bitmaps(1,12345)"), "<h2>View Bitmap 12345</h2>\nBitmap 12345 not found<br>\n");
}

}
