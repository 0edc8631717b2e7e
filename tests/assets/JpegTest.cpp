// JPEG pictures: decodes of files made by cjpeg, jpegtran and ImageMagick against djpeg's output
// reduced to 16 bits, the error-diffusion rule in every form of the ditherer, damaged and
// unsupported files, the busy decoder, and encoding checked by decoding with djpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/ImageEngineLink.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/JpegDecoder.h"
#include "assets/formats/JpegRowConversion.h"
#include "foundation/FileStream.h"
#include "support/FileTestKit.h"
#include "support/PictureFiles.h"

namespace {

// Passed as the second service to setImageEngineServices so that the decoder writes 5-6-5; passing
// nullptr there leaves it at 5-5-5, as the format check in the dither test shows.
int display565() { return PixelFormatRgb565; }

// Each test gets a fresh folder from makeTestFolder. Pictures are written there and the
// command-line tools run inside it, so their output names are relative to it.
class Jpeg : public testing::Test {
protected:
    std::string folder = makeTestFolder();
    std::string path(const std::string& name) const { return folder + "/" + name; }

    // A smooth picture with some edges, so that every decoding stage matters.
    static RgbPicture scene(int width, int height)
    {
        // Red ramps across the width and green ramps down the height, except in edge bands where
        // green is held at 230. Blue is x·y mod 256. With width 45, x = 44 gives red 44·255/45 =
        // 249.
        RgbPicture p{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Cells are 7 pixels wide and 5 tall, and every third diagonal of cells is an
                // edge; (0, 0) is one because 0 % 3 == 0.
                const bool edge = (x / 7 + y / 5) % 3 == 0;
                p.rgb.insert(p.rgb.end(), {uint8_t(x * 255 / width), uint8_t(edge ? 230 : y * 255 / height),
                                              uint8_t((x * y) % 256)});
            }
        return p;
    }

    // Writes the scene and runs command in the folder; the named output must exist.
    std::string make(const std::string& command, const std::string& output, int width = 45, int height = 29)
    {
        // The scene is rewritten at the requested size before every command, so the command always
        // reads the picture that this call means.
        writePpm(path("scene.ppm"), scene(width, height));
        // Tool errors are discarded and success is judged only by the output file. That check is
        // an EXPECT, so the remaining cases still run, with empty bytes.
        commandOutput("cd " + folder + " && " + command + " 2>/dev/null");
        const std::string bytes = readHostFile(path(output));
        EXPECT_FALSE(bytes.empty()) << command;
        return bytes;
    }

    // djpeg's decode of a file of the folder.
    RgbPicture djpeg(const std::string& name)
    {
        // djpeg writes name.pnm beside the input as full 8-bit RGB, which is the reference every
        // decode here is measured against.
        commandOutput("cd " + folder + " && djpeg -pnm -outfile " + name + ".pnm " + name + " 2>/dev/null");
        return readPnm(path(name + ".pnm"));
    }

    // Wraps the bytes in a shared read memory stream and returns openJPG's verdict. A stream that
    // fails to open is reported, but the decode is still tried.
    static bool open(CImage& image, const std::string& bytes, bool dither)
    {
        PFileStream stream;
        EXPECT_TRUE(stream.openMemory(bytes.data(), unsigned(bytes.size()), PFileStream::ModeReadShared));
        return image.openJPG(&stream, dither);
    }
};

// Rows are pitch bytes apart, which may be more than width·2. memcpy reads the two bytes without
// assuming the buffer is aligned for uint16_t.
uint16_t pixel16(const CImage& image, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, image.pixels + y * image.buffer.pitch + x * 2, 2);
    return v;
}

// Keeps the top five bits of each channel, with red at bits 10-14: (255, 128, 7) gives 31<<10 |
// 16<<5 | 0 = 0x7E00.
uint16_t reduced555(const uint8_t* rgb)
{
    return uint16_t((rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | rgb[2] >> 3);
}

// Without dithering, the decoder must match djpeg exactly once both are cut to 5-5-5. This covers
// baseline, progressive, grey, a restart marker every row, 4:4:4 with optimised tables, a jpegtran
// transcode and ImageMagick's 2x1 sampling.
TEST_F(Jpeg, DecodesEqualDjpegReducedTo555)
{
    struct Case {
        const char* command;
        const char* file;
    };
    const Case cases[] = {
        {"cjpeg -quality 85 scene.ppm > baseline.jpg", "baseline.jpg"},
        {"cjpeg -progressive scene.ppm > progressive.jpg", "progressive.jpg"},
        {"cjpeg -grayscale scene.ppm > grey.jpg", "grey.jpg"},
        {"cjpeg -restart 1 scene.ppm > restart.jpg", "restart.jpg"},
        {"cjpeg -sample 1x1 -optimize scene.ppm > full.jpg", "full.jpg"},
        {"cjpeg scene.ppm > plain.jpg && jpegtran -progressive plain.jpg > transcoded.jpg", "transcoded.jpg"},
        {"convert scene.ppm -sampling-factor 2x1 -quality 70 magick.jpg", "magick.jpg"},
    };
    for (const Case& c : cases) {
        const std::string bytes = make(c.command, c.file);
        const RgbPicture reference = djpeg(c.file);
        // A width of 45 shows that the tool ran and that djpeg could read its file, before any
        // pixel is compared.
        ASSERT_EQ(reference.width, 45) << c.file;
        CImage image;
        ASSERT_TRUE(open(image, bytes, false)) << c.file;
        ASSERT_EQ(image.buffer.format, PixelFormatRgb555) << c.file;
        // Every file decoded through openJPG here reports key colour 0x4010, unlike the lump path
        // further down, which gives 0x8010.
        EXPECT_EQ(image.keyColour(), 0x4010u);
        ASSERT_EQ(image.buffer.width, reference.width);
        ASSERT_EQ(image.buffer.height, reference.height);
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < reference.width; ++x)
                ASSERT_EQ(pixel16(image, x, y), reduced555(reference.at(x, y))) << c.file << " at " << x << ", " << y;
    }
}

// Serpentine Floyd–Steinberg over whole error rows, written apart from the decoder: error e of a
// pixel sends 7e ahead in its row, and 3e, 5e and 1e to the row below (behind, under, ahead);
// each pixel takes (sum of what it received) / 16, truncated toward zero, and clamps to 0-255.
// Also counts the values the clamp changed.
struct Dithered {
    // One 16-bit value per pixel, row-major, w·h in all.
    std::vector<uint16_t> pixels;
    // Counts channel samples whose received value fell outside 0-255 before clamping.
    int clamped = 0;
};

// Each channel keeps two error rows padded by one slot at each end, so a pixel at either edge can
// push error into a slot that is never read. Even rows run left to right and odd rows right to
// left. ahead restarts at zero on each row, so no error wraps around a row end.
Dithered referenceDither(const RgbPicture& picture, bool rgb555)
{
    const int w = picture.width, h = picture.height;
    std::vector<std::vector<int>> below(3, std::vector<int>(size_t(w + 2))), current = below;
    Dithered out{std::vector<uint16_t>(size_t(w * h)), 0};
    for (int y = 0; y < h; ++y) {
        const int dir = y % 2 == 0 ? 1 : -1;
        std::vector<std::vector<int>> next(3, std::vector<int>(size_t(w + 2)));
        std::vector<int> ahead(3, 0);
        for (int n = 0; n < w; ++n) {
            const int x = dir > 0 ? n : w - 1 - n;
            int q[3];
            for (int c = 0; c < 3; ++c) {
                // The error from above and the 7e from the previous pixel are summed before the
                // single division: 5 + 7·3 = 26 gives 26/16 = 1.
                const int received = picture.at(x, y)[c] + (current[size_t(c)][size_t(x + 1)] + ahead[size_t(c)]) / 16;
                const int v = std::min(255, std::max(0, received));
                out.clamped += v != received;
                q[c] = v & (c == 1 && !rgb555 ? 0xFC : 0xF8);
                // Masking only drops bits, so e lies in 0-7 (0-3 for 5-6-5 green) and received
                // never falls below the sample. Only the upper clamp can fire, which is why the
                // near-black case expects no clamping.
                const int e = v - q[c];
                ahead[size_t(c)] = 7 * e;
                // Behind and ahead follow dir. On a right-to-left row, behind is picture x + 1,
                // which is slot x + 2.
                next[size_t(c)][size_t(x + 1 - dir)] += 3 * e;
                next[size_t(c)][size_t(x + 1)] += 5 * e;
                next[size_t(c)][size_t(x + 1 + dir)] += e;
            }
            // 5-5-5 puts red's top five bits at 10-14 and green's at 5-9. 5-6-5 puts red at 11-15
            // and six green bits at 5-10.
            out.pixels[size_t(y * w + x)] = rgb555 ? uint16_t(q[0] << 7 | q[1] << 2 | q[2] >> 3)
                                                   : uint16_t(q[0] << 8 | q[1] << 3 | q[2] >> 3);
        }
        // The row just collected is read on the next pass, and a fresh next row is built on every
        // pass.
        current = next;
    }
    return out;
}

// Samples from base up to base + span - 1 in a pattern that differs between channels.
RgbPicture banded(int width, int height, int base, int span)
{
    // With base 240 and span 16 the samples cover 240-255, so diffusion pushes past 255. Base 0
    // with span 12 stays in 0-11.
    RgbPicture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                p.rgb.push_back(uint8_t(base + (x * 7 + y * 3 + c * 5) % span));
    return p;
}

// Samples at random near black or near white: hard edges everywhere.
RgbPicture extremes(int width, int height)
{
    RgbPicture p{width, height, {}};
    // Seeding with the width makes each picture the same on every run. Each sample draws once to
    // pick an end and once more for the offset, giving 248-255 or 0-7.
    std::mt19937 generator{uint32_t(width)};
    for (int i = 0; i < width * height * 3; ++i)
        p.rgb.push_back(uint8_t(generator() % 2 ? 248 + generator() % 8 : generator() % 8));
    return p;
}

// The forms of the ditherer this build has, each for 5-5-5 and 5-6-5.
struct DitherForm {
    using Row = void (Ditherer::*)(const uint8_t*, uint16_t*, uint32_t) const;
    // Row points at a const member function that takes the source row, the 16-bit destination row
    // and the row index.
    const char* name;
    Row rgb555;
    Row rgb565;
};
// The portable form is always listed; the SSE2 form is listed only when the compiler targets SSE2,
// so every build checks at least one form.
const DitherForm ditherForms[] = {
    {"portable", &Ditherer::convertRowPortable<true>, &Ditherer::convertRowPortable<false>},
#ifdef __SSE2__
    {"SSE2", &Ditherer::convertRowSse2<true>, &Ditherer::convertRowSse2<false>},
#endif
};

// Dithers a whole picture with one form, each source row in a buffer of its own that ends right
// after the padding the ditherer may read (set to 255 bits, which must not show).
std::vector<uint16_t> ditherWith(const RgbPicture& picture, DitherForm::Row form)
{
    // rowA and rowB, w + 2 entries each, are the buffers the ditherer is built on. One ditherer
    // then sees every row in order from 0, together with its index.
    const size_t w = size_t(picture.width), rowBytes = w * 3;
    std::vector<ChannelLanes> rowA(w + 2), rowB(w + 2);
    const Ditherer ditherer{rowA.data(), rowB.data(), uint32_t(w)};
    std::vector<uint16_t> pixels(w * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        std::vector<uint8_t> source(picture.at(0, y), picture.at(0, y) + rowBytes);
        // Each row gets a buffer that ends right after the padding, and the padding is all ones,
        // so any of it reaching a pixel would make that pixel differ from the reference.
        source.resize(rowBytes + DitherSourcePadding, 0xFF);
        (ditherer.*form)(source.data(), pixels.data() + size_t(y) * w, uint32_t(y));
    }
    return pixels;
}

// The diffusion rule is checked twice: every ditherer form against referenceDither on the source
// picture, and the decoder's dithered output against referenceDither on djpeg's decode of the same
// file.
TEST_F(Jpeg, DitheredDecodesDiffuseTheErrorInSerpentineOrder)
{
    struct Case {
        const char* what;
        RgbPicture picture;
        bool clamps; // values over 255 are sure to occur
    };
    // The cases cover one column, two columns, one row, wide even and odd widths, and pictures
    // built to reach both ends of the sample range.
    const Case cases[] = {
        {"scene 33 x 12", scene(33, 12), false},
        {"one column", scene(1, 9), false},
        {"two columns", scene(2, 5), false},
        {"one row", scene(17, 1), false},
        {"wide, even width", scene(320, 7), false},
        {"wide, odd width", scene(321, 6), false},
        {"near white", banded(37, 9, 240, 16), true},
        {"near black", banded(36, 8, 0, 12), false},
        {"extremes", extremes(101, 11), true},
    };
    for (const Case& c : cases) {
        writePpm(path("dither.ppm"), c.picture);
        commandOutput("cd " + folder + " && cjpeg -quality 90 dither.ppm > dither.jpg");
        const std::string bytes = readHostFile(path("dither.jpg"));
        const RgbPicture reference = djpeg("dither.jpg");
        ASSERT_EQ(reference.width, c.picture.width) << c.what;
        ASSERT_EQ(reference.height, c.picture.height) << c.what;
        for (bool rgb555 : {true, false}) {
            const char* format = rgb555 ? "5-5-5" : "5-6-5";
            // Every form of the ditherer on the picture itself...
            const Dithered direct = referenceDither(c.picture, rgb555);
            // Confirms that the case really reaches the clamp, so any disagreement over clamping
            // would show.
            if (c.clamps) {
                EXPECT_GT(direct.clamped, 0) << c.what << " " << format;
            }
            for (const DitherForm& form : ditherForms)
                EXPECT_EQ(ditherWith(c.picture, rgb555 ? form.rgb555 : form.rgb565), direct.pixels)
                    << c.what << " " << format << " " << form.name;
            // ...and the decoder's on the decoded picture.
            setImageEngineServices(nullptr, rgb555 ? nullptr : display565);
            CImage image;
            ASSERT_TRUE(open(image, bytes, true)) << c.what;
            setImageEngineServices(nullptr, nullptr);
            ASSERT_EQ(image.buffer.format, rgb555 ? PixelFormatRgb555 : PixelFormatRgb565);
            const Dithered expected = referenceDither(reference, rgb555);
            if (c.clamps) {
                EXPECT_GT(expected.clamped, 0) << c.what << " " << format;
            }
            for (int y = 0; y < reference.height; ++y)
                for (int x = 0; x < reference.width; ++x)
                    ASSERT_EQ(pixel16(image, x, y), expected.pixels[size_t(y * reference.width + x)])
                        << c.what << " " << format << " at " << x << ", " << y;
        }
    }

    // A flat mid-grey has no error to diffuse.
    RgbPicture grey{16, 16, std::vector<uint8_t>(16 * 16 * 3, 128)};
    // 128 is a multiple of both 8 and 4, so no channel has any error, and each pixel is 128<<8 |
    // 128<<3 | 128>>3 = 0x8000 + 0x400 + 0x10 = 0x8410.
    writePpm(path("grey.ppm"), grey);
    commandOutput("cd " + folder + " && cjpeg -quality 100 grey.ppm > flat.jpg");
    setImageEngineServices(nullptr, display565);
    CImage flat;
    ASSERT_TRUE(open(flat, readHostFile(path("flat.jpg")), true));
    setImageEngineServices(nullptr, nullptr);
    for (int i = 0; i < 16 * 16; ++i)
        ASSERT_EQ(pixel16(flat, i % 16, i / 16), 0x8410);
}

TEST_F(Jpeg, ApplicationSegmentsAreSkipped)
{
    // A decoder that treated the inserted segment as picture data would not match djpeg at (10,
    // 10).
    std::string bytes = make("cjpeg scene.ppm > plain.jpg", "plain.jpg");
    const RgbPicture reference = djpeg("plain.jpg");
    // An Exif block right after the start-of-image marker.
    std::string exif = "Exif";
    exif += std::string(2, '\0') + "II*" + std::string(1, '\0') + std::string(40, 'x');
    // The big-endian segment length counts its own two bytes, so the 50-byte body (4 + 2 + 3 + 1 +
    // 40) gives 52. The segment goes right after the two-byte start-of-image marker.
    const size_t length = exif.size() + 2;
    bytes.insert(2, "\xFF\xE1" + std::string(1, char(length >> 8)) + std::string(1, char(length & 255)) + exif);
    CImage image;
    ASSERT_TRUE(open(image, bytes, false));
    EXPECT_EQ(pixel16(image, 10, 10), reduced555(reference.at(10, 10)));
}

TEST_F(Jpeg, DamagedAndUnsupportedPicturesAreRefusedOrEndSafely)
{
    const std::string good = make("cjpeg scene.ppm > good.jpg", "good.jpg");
    const std::string cmyk = make("convert scene.ppm -colorspace CMYK cmyk.jpg", "cmyk.jpg");
    const std::string progressive = make("cjpeg -progressive scene.ppm > p.jpg", "p.jpg");

    // Each of these is refused, and a refusal leaves the image without a lump.
    for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"CMYK", cmyk},
             {"empty", ""},
             {"not a JPEG", "hello, world"},
             {"header only", good.substr(0, 20)},
         }) {
        CImage image;
        EXPECT_FALSE(open(image, bytes, false)) << what;
        EXPECT_EQ(image.lump, nullptr) << what;
    }

    // Truncated pictures end at an inserted end-of-image marker: cut inside the entropy-coded
    // data, they decode (the library fills the rows the data did not reach); cut anywhere else
    // they decode or are refused, never more.
    const std::string big = make("cjpeg scene.ppm > big.jpg", "big.jpg", 160, 120);
    const std::string bigProgressive = make("cjpeg -progressive scene.ppm > bigp.jpg", "bigp.jpg", 160, 120);
    writeHostFile(path("big.jpg"), big);
    writeHostFile(path("bigp.jpg"), bigProgressive);
    // rfind finds the start-of-scan marker of the last scan, so a cut 40 bytes past it lands
    // inside that scan.
    const size_t lastScan = bigProgressive.rfind("\xFF\xDA");
    ASSERT_NE(lastScan, std::string::npos);
    for (const auto& [file, length] : std::vector<std::pair<std::string, size_t>>{
             {"big.jpg", big.size() * 3 / 4}, {"bigp.jpg", lastScan + 40}}) {
        commandOutput("cd " + folder + " && head -c " + std::to_string(length) + " " + file + " > cut.jpg");
        CImage image;
        ASSERT_TRUE(open(image, readHostFile(path("cut.jpg")), true)) << file;
        EXPECT_EQ(image.buffer.width, 160);
    }
    // Every 37th prefix of the small progressive file, starting from empty, may decode or be
    // refused, but a refusal must leave no lump behind.
    for (size_t length = 0; length < progressive.size(); length += 37) {
        CImage image;
        if (!open(image, progressive.substr(0, length), false)) {
            EXPECT_EQ(image.lump, nullptr) << length;
        }
    }

    // A failed decode leaves the decoder idle: the next picture decodes.
    CImage after;
    ASSERT_TRUE(open(after, good, false));
    // The second open also reloads an image that already holds a picture.
    ASSERT_TRUE(open(after, good, false));
}

// A begun decode holds the single decoder until jpegEndDecode. Meanwhile a second begin fails and
// saving is refused without creating a file; only after the end does saving work again.
TEST_F(Jpeg, OneDecodeAtATime)
{
    const std::string bytes = make("cjpeg scene.ppm > one.jpg", "one.jpg");
    uint32_t w = 0, h = 0;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ASSERT_TRUE(jpegBeginDecode(data, uint32_t(bytes.size()), &w, &h));
    EXPECT_EQ(w, 45u);
    uint32_t w2 = 0, h2 = 0;
    EXPECT_FALSE(jpegBeginDecode(data, uint32_t(bytes.size()), &w2, &h2));
    CImage image;
    ASSERT_TRUE(image.create(4, 4, PixelFormatRgb565, 0));
    EXPECT_FALSE(image.saveJPG(path("busy.jpg").c_str(), 80));
    EXPECT_TRUE(readHostFile(path("busy.jpg")).empty());
    jpegEndDecode(); // abandons the unread rows
    EXPECT_TRUE(image.saveJPG(path("idle.jpg").c_str(), 80));
}

TEST_F(Jpeg, JpgLumpsDecodeWithTheirOwnKey)
{
    const std::string bytes = make("cjpeg scene.ppm > lump.jpg", "lump.jpg");
    CLump lump;
    lump.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    lump.size = uint32_t(bytes.size());
    // The kind comes from mapLumpKind(LUMP_JPG, true). Decoding must bring lockCount back to 0 and
    // give key colour 0x8010 rather than openJPG's 0x4010.
    lump.kind = uint32_t(mapLumpKind(LUMP_JPG, true));
    CImage image;
    ASSERT_TRUE(image.fromJpeg(&lump, false));
    EXPECT_EQ(image.keyColour(), 0x8010u);
    EXPECT_EQ(lump.lockCount, 0);
    // With the hook installed, a lump marked LUMP_IMAGE is refused by fromJpeg. The hook is
    // removed afterwards so later tests start without it.
    installLumpKindHook(lumpKindHook);
    lump.kind = LUMP_IMAGE;
    EXPECT_FALSE(image.fromJpeg(&lump, false));
    installLumpKindHook(nullptr);
}

TEST_F(Jpeg, EncodedPicturesDecodeCloseToTheirSource)
{
    // Each format's white, as the encoder turns it into RGB.
    struct Case {
        PixelFormat format;
        uint32_t pixel;
        int r, g, b;
    };
    // The whites show that the encoder widens channels by shifting without filling the low bits:
    // 0x1F<<3 = 248 and 0x3F<<2 = 252. The 32-bit pixel 0x00C08040 reads as red 192, green 128,
    // blue 64.
    const Case cases[] = {
        {PixelFormatRgb565, 0xFFFF, 248, 252, 248},
        {PixelFormatRgb555, 0x7FFF, 248, 248, 248},
        {PixelFormatRgb32, 0x00C08040, 192, 128, 64},
    };
    for (const Case& c : cases) {
        CImage image;
        ASSERT_TRUE(image.create(16, 8, c.format, c.pixel));
        // The name uses the format's numeric value so that each case writes its own file. A
        // tolerance of 2 absorbs JPEG rounding at quality 100.
        const std::string name = "flat" + std::to_string(c.format) + ".jpg";
        ASSERT_TRUE(image.saveJPG(path(name).c_str(), 100));
        const RgbPicture decoded = djpeg(name);
        ASSERT_EQ(decoded.width, 16);
        const int expected[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(decoded.at(5, 5)[i], expected[i], 2) << name << " channel " << i;
    }

    // A picture through the 8-bit palette path.
    CImage indexed;
    ASSERT_TRUE(indexed.create(40, 20, PixelFormatIndexed8, 0));
    indexed.setDefaultPalette();
    // Indices run 32 + column/5, giving eight stripes of 5 columns that use entries 32-39.
    for (int i = 0; i < 40 * 20; ++i)
        indexed.pixels[i] = uint8_t(32 + (i % 40) / 5);
    ASSERT_TRUE(indexed.saveJPG(path("indexed.jpg").c_str(), 95));
    const RgbPicture decoded = djpeg("indexed.jpg");
    ASSERT_EQ(decoded.width, 40);
    // Palette entries are 4 bytes with the colour at offsets 1-3, which is what the sum reads. The
    // mean absolute error over 2400 samples must stay below 4.
    int64_t difference = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(decoded.at(x, y)[c]) - indexed.palette->entries[indexed.pixels[y * 40 + x] * 4 + 1 + c]);
    EXPECT_LT(double(difference) / (40 * 20 * 3), 4.0);
}

TEST_F(Jpeg, UnsupportedFormatsAreRefusedBeforeTheFileIsMade)
{
    // 24-bit RGB and ARGB 4444 are refused before any file appears. Further down, an image that
    // was never created and a path into a missing folder also fail.
    for (PixelFormat format : {PixelFormatRgb24, PixelFormatArgb4444}) {
        CImage image;
        ASSERT_TRUE(image.create(4, 4, format, 0));
        EXPECT_FALSE(image.saveJPG(path("refused.jpg").c_str(), 80));
        EXPECT_TRUE(readHostFile(path("refused.jpg")).empty());
    }
    CImage empty;
    EXPECT_FALSE(empty.saveJPG(path("empty.jpg").c_str(), 80));
    CImage image;
    ASSERT_TRUE(image.create(4, 4, PixelFormatRgb565, 0));
    EXPECT_FALSE(image.saveJPG(path("no/such/folder/x.jpg").c_str(), 80));
}

} // namespace
