// BMP files: pictures written by ImageMagick and netpbm load or are refused as the format rules
// say, hand-made variants cover top-down rows and damaged headers, and files the engine saves read
// back identically here and in ImageMagick.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/ImageEngineLink.h"
#include "foundation/FileStream.h"
#include "foundation/LastError.h"
#include "support/FileTestKit.h"
#include "support/PictureFiles.h"

namespace {

int display565() { return PixelFormatRgb565; }

// While one lives, the engine's display pixel format is 5-6-5; its destructor restores no
// provider.
struct Display565 {
    Display565() { setImageEngineServices(nullptr, display565); }
    ~Display565() { setImageEngineServices(nullptr, nullptr); }
};

class BmpFile : public testing::Test {
protected:
    // Each test gets its own folder, so tools and saved files never meet another test's files.
    std::string folder = makeTestFolder();

    std::string path(const std::string& name) const { return folder + "/" + name; }

    // A picture of distinct colours whose channels are multiples of 8 (exact in 5-5-5).
    static RgbPicture colourful(int width, int height, int colours)
    {
        // Colour c is (c*8 mod 256, (c*40+16) & 0xF8, (255-c*24) & 0xF8): c = 1 gives (8, 56,
        // 224).
        RgbPicture p{width, height, {}};
        for (int i = 0; i < width * height; ++i) {
            const int c = i % colours;
            p.rgb.insert(p.rgb.end(), {uint8_t(c * 8 % 256), uint8_t((c * 40 + 16) & 0xF8), uint8_t((255 - c * 24) & 0xF8)});
        }
        return p;
    }

    // Runs a tool that turns in.ppm (the picture) into the named file; false when nothing came out.
    bool makeWith(const RgbPicture& picture, const std::string& command, const std::string& output)
    {
        // Every tool reads in.ppm in the folder; its stderr is thrown away, and success means only
        // that the output file is non-empty.
        writePpm(path("in.ppm"), picture);
        commandOutput("cd " + folder + " && " + command + " 2>/dev/null");
        return !readHostFile(path(output)).empty();
    }

    bool load(CImage& image, const std::string& name)
    {
        PFileStream stream;
        EXPECT_TRUE(stream.open(path(name).c_str(), PFileStream::ModeReadShared)) << name;
        return image.openBMP(&stream);
    }

    bool loadBytes(CImage& image, const std::string& bytes)
    {
        PFileStream stream;
        EXPECT_TRUE(stream.openMemory(bytes.data(), unsigned(bytes.size()), PFileStream::ModeReadShared));
        return image.openBMP(&stream);
    }

    void save(CImage& image, const std::string& name)
    {
        PFileStream stream;
        ASSERT_TRUE(stream.open(path(name).c_str(), PFileStream::ModeWrite));
        ASSERT_TRUE(image.saveBMP(&stream));
    }

    // The colour of pixel (x, y) of an 8-bit image through its palette.
    static std::vector<int> paletteColour(const CImage& image, int x, int y)
    {
        // Palette entries are 4 bytes; the colour is taken from bytes 1 to 3 of the entry the
        // pixel indexes.
        const uint8_t* entry = image.palette->entries + image.pixels[y * image.buffer.pitch + x] * 4;
        return {entry[1], entry[2], entry[3]};
    }

    static void expectIndexedPicture(const CImage& image, const RgbPicture& picture)
    {
        ASSERT_EQ(image.buffer.format, PixelFormatIndexed8);
        ASSERT_EQ(image.buffer.width, picture.width);
        ASSERT_EQ(image.buffer.height, picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* rgb = picture.at(x, y);
                ASSERT_EQ(paletteColour(image, x, y), (std::vector<int>{rgb[0], rgb[1], rgb[2]})) << x << ", " << y;
            }
    }
};

uint32_t u32At(const std::string& bytes, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void setU32(std::string& bytes, size_t offset, uint32_t v)
{
    std::memcpy(&bytes[offset], &v, 4);
}

TEST_F(BmpFile, EightBitPalettePicturesOfTheToolsLoad)
{
    const RgbPicture picture = colourful(17, 5, 60); // 60 colours: an 8-bit palette
    struct Case {
        const char* command;
        const char* output;
        uint32_t headerSize;
    };
    const Case cases[] = {
        {"convert in.ppm -type Palette -compress none BMP3:im3.bmp", "im3.bmp", 40},
        {"convert in.ppm -type Palette -compress none BMP:im5.bmp", "im5.bmp", 124},
        {"ppmtobmp -bpp 8 in.ppm > pbm8.bmp", "pbm8.bmp", 40},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(makeWith(picture, c.command, c.output)) << c.command;
        // The header size at offset 14 shows which header each tool wrote: 40 for BMP3 and
        // ppmtobmp, 124 for BMP.
        ASSERT_EQ(u32At(readHostFile(path(c.output)), 14), c.headerSize) << c.output;
        CImage image;
        ASSERT_TRUE(load(image, c.output)) << c.output;
        expectIndexedPicture(image, picture);
    }

    // A V4 header (108 bytes): the BMP3 file with 68 more header bytes before its colour table.
    std::string v4 = readHostFile(path("im3.bmp"));
    // The 68 zero bytes go in at 54, just after the 14-byte file header and the 40-byte info
    // header; the header size becomes 108 and the pixel data offset at 10 moves on by 68.
    v4.insert(54, std::string(68, '\0'));
    setU32(v4, 14, 108);
    setU32(v4, 10, u32At(v4, 10) + 68);
    CImage fromV4;
    ASSERT_TRUE(loadBytes(fromV4, v4));
    expectIndexedPicture(fromV4, picture);
}

TEST_F(BmpFile, ShortColourTablesAreReadWithTheirColourCount)
{
    // 16 colours in an 8-bit file: ppmtobmp writes the colours it found.
    const RgbPicture picture = colourful(9, 4, 16);
    ASSERT_TRUE(makeWith(picture, "ppmtobmp -bpp 8 in.ppm > few.bmp", "few.bmp"));
    const std::string file = readHostFile(path("few.bmp"));
    // Offset 46 holds the number of colours used, so a value below 256 proves the table is shorter
    // than the depth allows.
    ASSERT_LT(u32At(file, 46), 256u);
    CImage image;
    ASSERT_TRUE(load(image, "few.bmp"));
    expectIndexedPicture(image, picture);
}

TEST_F(BmpFile, OtherDepthsAndCompressionsAreRefused)
{
    const RgbPicture many = colourful(6, 3, 18);
    const RgbPicture two = colourful(6, 3, 2);
    struct Case {
        const RgbPicture* picture;
        const char* command;
        const char* output;
    };
    const Case cases[] = {
        {&two, "ppmtobmp -bpp 1 in.ppm > pbm1.bmp", "pbm1.bmp"},
        {&two, "ppmtobmp -bpp 4 in.ppm > pbm4.bmp", "pbm4.bmp"},
        {&many, "ppmtobmp -bpp 24 in.ppm > pbm24.bmp", "pbm24.bmp"},
        {&many, "convert in.ppm -type Palette -compress RLE BMP3:rle8.bmp", "rle8.bmp"},
        {&many, "convert in.ppm -type TrueColor BMP3:im24.bmp", "im24.bmp"},
        {&many, "convert in.ppm -type TrueColorAlpha BMP:im32.bmp", "im32.bmp"},
        {&many, "convert in.ppm -define bmp:subtype=RGB555 BMP3:bitfields555.bmp", "bitfields555.bmp"},
        {&many, "convert in.ppm -define bmp:subtype=RGB565 BMP:bitfields565.bmp", "bitfields565.bmp"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(makeWith(*c.picture, c.command, c.output)) << c.command;
        CImage image;
        // A refused file must leave the image with no lump at all.
        EXPECT_FALSE(load(image, c.output)) << c.output;
        EXPECT_EQ(image.lump, nullptr) << c.output;
    }
}

// A hand-made 16-bit file: 40-byte header, rows of width 2-byte pixels padded to 4 bytes.
std::string sixteenBitFile(int32_t width, int32_t height, const std::vector<uint16_t>& storedRows)
{
    // Rows are padded to a multiple of 4 bytes: width 3 is 6 bytes, stored in 8.
    const uint32_t stride = (uint32_t(width) * 2 + 3) & ~3u;
    std::string file(54, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // File header and 40-byte info header: data offset 54, header size 40, width, height, one
    // plane and 16 bits per pixel at offsets 10, 14, 18, 22, 26 and 28.
    setU32(file, 10, 54);
    setU32(file, 14, 40);
    setU32(file, 18, uint32_t(width));
    setU32(file, 22, uint32_t(height));
    file[26] = 1;
    file[28] = 16;
    // A negative height is the top-down form; the rows are written in the order given either way.
    const int rows = height < 0 ? -height : height;
    for (int r = 0; r < rows; ++r) {
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x)
            std::memcpy(&row[size_t(x) * 2], &storedRows[size_t(r * width + x)], 2);
        file += row;
    }
    return file;
}

uint16_t pixel16(const CImage& image, int x, int y)
{
    uint16_t v;
    // The pitch is in bytes, so the x offset is doubled for 2-byte pixels.
    std::memcpy(&v, image.pixels + y * image.buffer.pitch + x * 2, 2);
    return v;
}

TEST_F(BmpFile, SixteenBitRowsKeepTheirOrderAndLoseBit15)
{
    // Bottom-up, the first stored row is the picture's bottom row y = 1; 0xFFFF and 0x8005 in the
    // top row lose bit 15 and become 0x7FFF and 0x0005.
    const std::vector<uint16_t> stored = {0x0001, 0x0002, 0x0003, 0xFFFF, 0x8005, 0x0006};
    CImage bottomUp;
    ASSERT_TRUE(loadBytes(bottomUp, sixteenBitFile(3, 2, stored)));
    EXPECT_EQ(bottomUp.buffer.format, PixelFormatRgb555);
    EXPECT_EQ(bottomUp.keyColour(), 0x4010u);
    EXPECT_EQ(pixel16(bottomUp, 0, 1), 0x0001);
    EXPECT_EQ(pixel16(bottomUp, 0, 0), 0x7FFF);
    EXPECT_EQ(pixel16(bottomUp, 1, 0), 0x0005);

    CImage topDown;
    ASSERT_TRUE(loadBytes(topDown, sixteenBitFile(3, -2, stored)));
    EXPECT_EQ(topDown.buffer.height, 2);
    EXPECT_EQ(pixel16(topDown, 0, 0), 0x0001);
    EXPECT_EQ(pixel16(topDown, 0, 1), 0x7FFF);

    Display565 display;
    CImage widened;
    ASSERT_TRUE(loadBytes(widened, sixteenBitFile(3, 2, stored)));
    EXPECT_EQ(widened.buffer.format, PixelFormatRgb565);
    // Under a 5-6-5 display 0x7FFF widens to 0xFFDF: red and blue stay 31, green 31 becomes 62
    // with its new low bit clear.
    EXPECT_EQ(pixel16(widened, 0, 0), 0xFFDF);
    EXPECT_EQ(widened.keyColour(), 0x8010u);
}

TEST_F(BmpFile, DamagedHeadersAndRowsAreRefused)
{
    const std::string good = sixteenBitFile(3, 2, {1, 2, 3, 4, 5, 6});
    CImage check;
    ASSERT_TRUE(loadBytes(check, good));

    // The damage goes into the width at 18, the height at 22, the first byte of the signature and
    // the compression at 30; the header size at 14 becomes 12.
    std::string negativeWidth = good, minHeight = good, notBm = good, compressed = good, hugeWidth = good;
    setU32(negativeWidth, 18, uint32_t(-3));
    setU32(minHeight, 22, uint32_t(INT_MIN));
    notBm[0] = 'X';
    setU32(compressed, 30, 3);
    setU32(hugeWidth, 18, 1u << 30);
    std::string smallHeader = good;
    setU32(smallHeader, 14, 12);
    const std::pair<const char*, std::string> cases[] = {
        {"negative width", negativeWidth},
        {"height INT_MIN", minHeight},
        {"not BM", notBm},
        {"16-bit bit fields", compressed},
        {"width over the limit", hugeWidth},
        {"core header", smallHeader},
        {"rows cut", good.substr(0, good.size() - 3)},
        {"info header cut", good.substr(0, 30)},
        {"file header cut", good.substr(0, 10)},
    };
    for (const auto& [what, bytes] : cases) {
        CImage image;
        // Each image already holds a picture, so a refused load must also leave the lump empty,
        // not just fail.
        ASSERT_TRUE(image.create(1, 1, PixelFormatIndexed8, 0));
        EXPECT_FALSE(loadBytes(image, bytes)) << what;
        EXPECT_EQ(image.lump, nullptr) << what;
    }

    // An 8-bit file whose colour table runs past the end.
    const RgbPicture picture = colourful(4, 2, 30);
    ASSERT_TRUE(makeWith(picture, "convert in.ppm -type Palette -compress none BMP3:table.bmp", "table.bmp"));
    CImage image;
    // Cut at 300 bytes the file ends inside its colour table, before any pixel row.
    EXPECT_FALSE(loadBytes(image, readHostFile(path("table.bmp")).substr(0, 300)));

    // No pixels wide but rows high: an empty picture, nothing written anywhere.
    std::string noWidth = good;
    // Width 0 with two rows: the load succeeds, but no pixel buffer is made.
    setU32(noWidth, 18, 0);
    CImage empty;
    EXPECT_TRUE(loadBytes(empty, noWidth));
    EXPECT_EQ(empty.buffer.width, 0);
    EXPECT_EQ(empty.pixels, nullptr);
}

TEST_F(BmpFile, SavedFilesReadBackHereAndInImageMagick)
{
    CImage indexed;
    ASSERT_TRUE(indexed.create(3, 2, PixelFormatIndexed8, 0));
    for (int i = 0; i < 6; ++i)
        indexed.pixels[i] = uint8_t(10 + i);
    for (int i = 0; i < 6; ++i)
        indexed.setPaletteEntry(10 + i, uint8_t(i * 40), uint8_t(200 - i * 30), uint8_t(i * 7), 0);
    save(indexed, "indexed.bmp");
    const std::string file = readHostFile(path("indexed.bmp"));
    // 14 + 40 header bytes and a 256-entry table of 4 bytes each put the pixels at 1078; two rows
    // of 3 pixels padded to 4 bytes add 8.
    EXPECT_EQ(file.size(), 1078u + 2 * 4);
    EXPECT_EQ(u32At(file, 10), 1078u);
    // Byte 3 of the first row is the padding after its three pixels.
    EXPECT_EQ(file[1078 + 3], 0) << "rows of 3 pixels are padded to 4 bytes";

    CImage rgb555, rgb565;
    ASSERT_TRUE(rgb555.create(5, 3, PixelFormatRgb555, 0x4010));
    ASSERT_TRUE(rgb565.create(5, 3, PixelFormatRgb565, 0x8010));
    for (int i = 0; i < 15; ++i) {
        const uint16_t r = uint16_t(i * 2), g = uint16_t(31 - i), b = uint16_t(i);
        // The 5-6-5 green is g*2+1, so dropping its low bit gives back g and the saved 5-5-5 file
        // matches rgb555 exactly.
        const uint16_t p555 = uint16_t(r << 10 | g << 5 | b), p565 = uint16_t(r << 11 | (g * 2 + 1) << 5 | b);
        std::memcpy(rgb555.pixels + i * 2, &p555, 2);
        std::memcpy(rgb565.pixels + i * 2, &p565, 2);
    }
    save(rgb555, "rgb555.bmp");
    save(rgb565, "rgb565.bmp");

    // Read back here: the 5-6-5 file was written as 5-5-5.
    CImage back;
    ASSERT_TRUE(load(back, "indexed.bmp"));
    // The test expects 100 from compare for images with the same pixels.
    EXPECT_EQ(back.compare(indexed), 100);
    EXPECT_EQ(paletteColour(back, 2, 1), paletteColour(indexed, 2, 1));
    ASSERT_TRUE(load(back, "rgb555.bmp"));
    EXPECT_EQ(back.compare(rgb555), 100);
    ASSERT_TRUE(load(back, "rgb565.bmp"));
    EXPECT_EQ(back.compare(rgb555), 100);

    // Read back by ImageMagick.
    for (const char* name : {"indexed", "rgb555", "rgb565"}) {
        commandOutput("cd " + folder + " && convert " + name + ".bmp ppm:" + name + ".ppm");
        const RgbPicture seen = readPnm(path(std::string(name) + ".ppm"));
        ASSERT_GT(seen.width, 0) << name;
        // The 5-6-5 file was saved as 5-5-5, so both 16-bit files are checked against rgb555.
        CImage& ours = std::string(name) == "indexed" ? indexed : rgb555;
        for (int y = 0; y < ours.buffer.height; ++y) {
            for (int x = 0; x < ours.buffer.width; ++x) {
                const uint8_t* c = seen.at(x, y);
                if (&ours == &indexed) {
                    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), paletteColour(indexed, x, y));
                } else {
                    const uint16_t p = pixel16(ours, x, y);
                    // ImageMagick's 8-bit channels shifted down 3 must equal the 5-bit red, green
                    // and blue fields of each pixel.
                    EXPECT_EQ((std::vector<int>{c[0] >> 3, c[1] >> 3, c[2] >> 3}),
                        (std::vector<int>{p >> 10, (p >> 5) & 31, p & 31}))
                        << name << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(BmpFile, StreamModesAreChecked)
{
    writeHostFile(path("r.bmp"), sixteenBitFile(1, 1, {1}));
    PFileStream writeOnly, readOnly;
    ASSERT_TRUE(writeOnly.open(path("w.bmp").c_str(), PFileStream::ModeWrite));
    ASSERT_TRUE(readOnly.open(path("r.bmp").c_str(), PFileStream::ModeReadShared));
    CImage image;
    // The last error is cleared first so the code read afterwards can only come from the refused
    // call.
    setLastErrorCode(0);
    EXPECT_FALSE(image.openBMP(&writeOnly));
    EXPECT_EQ(getLastErrorCode(), 0x1000A);
    ASSERT_TRUE(image.openBMP(&readOnly));
    setLastErrorCode(0);
    EXPECT_FALSE(image.saveBMP(&readOnly));
    EXPECT_EQ(getLastErrorCode(), 0x1000A);
    CImage empty;
    // An image with no picture saves to a write stream without failing.
    EXPECT_TRUE(empty.saveBMP(&writeOnly));
}

} // namespace
