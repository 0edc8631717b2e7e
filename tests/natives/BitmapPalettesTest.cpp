// The Bitmap natives of palettes and colours: entries set, ramped, written from arrays and read
// back, script ranges far outside the palette, palettes copied from bitmaps and from IMAGE, CAN and
// FLC assets, shared palettes left alone, the RGB and HSV shifts of 16-bit pixels and hsvToRgb
// against Python's colorsys, and every failure with its report and neutral result.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "flcgen/FlcWriter.h"
#include "foundation/FileStream.h"
#include "host/EngineServices.h"
#include "natives/BitmapPixels.h"
#include "support/BitmapFixture.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/VmArrays.h"
#include "vm/VmInterface.h"

namespace {

using Strings = std::vector<std::string>;

// Ids of the palette natives handed to callNative. The same numbers appear as syscall operands in
// the MethodRunner script, for example 100034 for setColor and 100045 for getPalette.
enum : int {
    SET_CLUT_FROM_IMAGE = 100032,
    SET_CLUT_FROM_RESOURCE = 100033,
    SET_COLOR = 100034,
    PALETTE_RAMP = 100044,
    GET_PALETTE = 100045,
    SET_PALETTE = 100046,
    ADJUST_PALETTE = 100048,
};

// Adds two readers on top of BitmapFixture. One reads a palette entry straight from the bitmap's
// memory, and one reads the INT32 array a native left as its result, so each test can check the
// natives' writes directly.
class BitmapPalettes : public BitmapFixture {
protected:
    // Entry i as flags << 24 | r << 16 | g << 8 | b.
    uint32_t entry(int32_t id, int i)
    {
        // Each palette entry takes four bytes: the flags byte first, then red, green and blue.
        // Entry i therefore starts at byte i * 4.
        const uint8_t* e = bitmap(id).palette->entries + i * 4;
        // For example, bytes 5C 12 34 56 read back as 0x5C123456.
        return (uint32_t(e[0]) << 24) | (uint32_t(e[1]) << 16) | (uint32_t(e[2]) << 8) | e[3];
    }
    // The INT32 elements of the array a native left, from its low bound.
    std::vector<uint32_t> elementsOf(const std::vector<CVeskoValue>& result)
    {
        // A palette read must leave exactly one value. If it leaves none, several, or a value that
        // is not an array, the failure is recorded and an empty vector comes back.
        EXPECT_EQ(result.size(), 1u);
        if (result.size() != 1 || !vmIsArray(result[0].payload))
            return {};
        const VeskoArrayInfo info = vmGetArrayInfo(result[0].payload);
        // Arrays from getPalette start at index 1, so element 1 holds the first entry asked for.
        EXPECT_EQ(info.lo, 1);
        // Clamping at zero keeps an empty array, where hi is lo - 1, from becoming a huge size_t.
        // With lo 1 and hi 0 the vector is empty.
        std::vector<uint32_t> values(size_t(std::max(info.hi - info.lo + 1, 0)));
        if (!values.empty())
            std::memcpy(values.data(), info.data, values.size() * 4);
        return values;
    }
};

TEST_F(BitmapPalettes, EntriesSetOneByOneFromArraysAndReadBack)
{
    // A 2 × 2 8-bit bitmap comes with a palette of 256 entries for every test below to write.
    const int32_t id = newBitmap(2, 2, 8);
    // The top byte 0x7A is dropped by setColor, so entry 7's flags end up 0.
    callNative(SET_COLOR, intArgs({ id, 7, 0x7A123456 }));
    EXPECT_EQ(entry(id, 7), 0x00123456u) << "flags 0, only the low 24 bits";
    // Writing the flags byte by hand shows that getPalette returns the flags in the top 8 bits.
    // setColor, by contrast, always clears them.
    bitmap(id).palette->entries[8 * 4] = 0x5C; // flags of entry 8
    EXPECT_EQ(elementsOf(callNative(GET_PALETTE, intArgs({ id, 7, 8 }))), (std::vector<uint32_t> { 0x123456, 0x5C000000 | entry(id, 8) }));

    // setPalette: array index lo goes to the first entry; the walk stops at the last index or the
    // array's end, and wraps past entry 255.
    const uint32_t colours = makeIntArray(5, { 0x010203, 0x040506, 0x070809 })->handle(); // indexes 5..7
    // Start at entry 254 with last index 6. Array index 5 goes to entry 254 and index 6 to entry
    // 255, then the walk stops at index 6.
    callNative(SET_PALETTE, { intArg(id), intArg(254), intArg(6), arrayArg(VESKO_INT32, colours) });
    EXPECT_EQ(entry(id, 254), 0x010203u);
    EXPECT_EQ(entry(id, 255), 0x040506u);
    EXPECT_NE(entry(id, 0), 0x070809u) << "index 7 is past the last index";
    // Start at 255 with no useful last index, so the array's end stops the walk. Index 5 goes to
    // entry 255, index 6 wraps to entry 0, and index 7 goes to entry 1.
    callNative(SET_PALETTE, { intArg(id), intArg(255), intArg(INT_MAX), arrayArg(VESKO_INT32, colours) });
    EXPECT_EQ(entry(id, 0), 0x040506u);
    EXPECT_EQ(entry(id, 1), 0x070809u);
    const uint32_t before = entry(id, 100);
    // The last index 4 lies below the array's low bound of 5, so no element is in range.
    callNative(SET_PALETTE, { intArg(id), intArg(100), intArg(4), arrayArg(VESKO_INT32, colours) });
    EXPECT_EQ(entry(id, 100), before) << "a last index below the array's low bound sets nothing";

    // Ranges reaching past the palette read the entries that exist and end at once.
    EXPECT_EQ(elementsOf(callNative(GET_PALETTE, intArgs({ id, INT_MIN, INT_MAX }))).size(), 256u);
    // The range 250..300 is cut to the entries that exist, 250..255, which makes six elements.
    EXPECT_EQ(elementsOf(callNative(GET_PALETTE, intArgs({ id, 250, 300 }))).size(), 6u);
    // A first index above the last one gives an empty array, not a failure.
    EXPECT_TRUE(elementsOf(callNative(GET_PALETTE, intArgs({ id, 9, 8 }))).empty());
    // None of the out-of-range reads or writes above raise an error.
    EXPECT_TRUE(world.reports.errors().empty());

    // Through a title: setColor then getPalette's array element 1.
    MethodRunner runner;
    const std::string idText = std::to_string(id);
    // The script sets entry 3 to 1193046, which is 0x123456, then reads entries 3..3 into local 1.
    // It passes element 1 of that array on, and that element is the expected outcome value.
    MethodOutcome outcome = runner.run("", "INT32[]",
        "push_int32 " + idText + "|push_int8 3|push_int32 1193046|syscall 100034|"
        "push_int32 " + idText + "|push_int8 3|push_int8 3|syscall 100045|pop_local 1|"
        "push_int8 1|push_local[] 1|syscall 990001");
    EXPECT_EQ(outcome.values, intArgs({ 0x123456 }));
    EXPECT_TRUE(outcome.errors.empty()) << (outcome.errors.empty() ? "" : outcome.errors[0]);
}

TEST_F(BitmapPalettes, RampsLeaveTheEndEntriesAndStopOneStepShort)
{
    const int32_t id = newBitmap(2, 2, 8);
    const uint32_t first = entry(id, 0), last = entry(id, 255);
    // The ramp runs from black to white over 0..255. Entry i gets 255 * i / 256, truncated: entry
    // 1 is 0, entry 128 is 127 and entry 254 is 253. Entries 0 and 255 keep what they held, even
    // though the range covers them.
    callNative(PALETTE_RAMP, intArgs({ id, 0, 255, 0x000000, 0xFFFFFF }));
    EXPECT_EQ(entry(id, 0), first);
    EXPECT_EQ(entry(id, 255), last);
    EXPECT_EQ(entry(id, 1), 0x000000u);
    EXPECT_EQ(entry(id, 128), 0x7F7F7Fu);
    EXPECT_EQ(entry(id, 254), 0xFDFDFDu);

    // Four entries share the 0x40 difference per channel, so each step is 16. Entry 13 gets start
    // + 3 * 16 = 0x405060, one step short of the end colour.
    callNative(PALETTE_RAMP, intArgs({ id, 10, 13, 0x102030, 0x506070 })); // steps of 16 per channel
    EXPECT_EQ(entry(id, 10), 0x102030u);
    EXPECT_EQ(entry(id, 13), 0x405060u);

    // A script range over all integers ends at once; an empty one does nothing.
    callNative(PALETTE_RAMP, intArgs({ id, INT_MIN, INT_MAX, 0xFFFFFF, 0x000000 }));
    EXPECT_EQ(entry(id, 1), 0x7F7F7Fu) << "k = 2^31 + 1 of 2^32 steps down from white";
    const uint32_t kept = entry(id, 50);
    // First 60 above last 40 makes the range empty, so entry 50 keeps its value.
    callNative(PALETTE_RAMP, intArgs({ id, 60, 40, 0, 0 }));
    EXPECT_EQ(entry(id, 50), kept);
    EXPECT_TRUE(world.reports.errors().empty());
}

// An IMAGE file of 2 × 2 8-bit pixels whose palette entry i is i, 255 - i, 3 (flags 0).
std::string paletteImageFile(const std::string& folder)
{
    // The entries are chosen so that entry 10 reads 0x0AF503, which lets the tests below tell this
    // palette from the CAN and FLC ones.
    CImage image;
    EXPECT_TRUE(image.create(2, 2, PixelFormatIndexed8, 0));
    for (int i = 0; i < 256; ++i)
        image.setPaletteEntry(i, uint8_t(i), uint8_t(255 - i), 3, 0);
    // The file goes into the fixture's folder, and its path is what addAsset registers.
    const std::string path = folder + "/palette.image";
    PFileStream stream;
    EXPECT_TRUE(stream.open(path.c_str(), 2));
    EXPECT_TRUE(image.saveIMAGE(&stream));
    stream.close();
    return path;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    writeHostFile(path, std::string(bytes.begin(), bytes.end()));
}

TEST_F(BitmapPalettes, PalettesComeFromBitmapsAndFromImageCanAndFlcAssets)
{
    world.addAsset(41, LUMP_IMAGE, paletteImageFile(folder));
    cangen::CanFileSpec can;
    cangen::CanPalette canPalette {};
    for (uint32_t i = 0; i < 256; ++i)
        canPalette[i] = 0xFF000000u | (i << 8);
    can.palettes.push_back(canPalette);
    // A single 1 × 1 cel and one animation using palette 0 are enough for the CAN file to carry
    // its palette.
    can.cels.push_back({ 1, 1, false, { 1 } });
    cangen::CanAnimationSpec animation;
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    animation.right = animation.bottom = 1;
    animation.frames.push_back({ { { 0, 0, 0 } }, {}, {} });
    can.animations.push_back(animation);
    writeBytes(folder + "/p.can", cangen::writeCan(can));
    world.addAsset(42, LUMP_CAN, folder + "/p.can");
    flcgen::FlcPalette flcPalette {};
    // Entry i of the FLC palette has blue i, so entry 10 reads 0x00000A.
    for (uint32_t i = 0; i < 256; ++i)
        flcPalette[i] = i;
    flcgen::FlcWriter flc(2, 2);
    // One 2 × 2 picture carries the palette.
    flc.addPicture({ 1, 2, 3, 4 }, flcPalette);
    writeBytes(folder + "/p.flc", flc.finish());
    world.addAsset(43, LUMP_FLC, folder + "/p.flc");
    // A DATA lump, which is not an image, is used below to draw the setClutFromResource error.
    writeHostFile(folder + "/data.bin", "data");
    world.addAsset(44, LUMP_DATA, folder + "/data.bin");

    const int32_t id = newBitmap(2, 2, 8);
    // Each load replaces the whole palette. Entry 10 tells which asset the palette came from:
    // IMAGE gives 0x0AF503, CAN gives 0x000A00 and FLC gives 0x00000A.
    callNative(SET_CLUT_FROM_RESOURCE, intArgs({ id, 41 }));
    EXPECT_EQ(entry(id, 10) & 0xFFFFFF, 0x0AF503u);
    callNative(SET_CLUT_FROM_RESOURCE, intArgs({ id, 42 }));
    EXPECT_EQ(entry(id, 10) & 0xFFFFFF, 0x000A00u);
    callNative(SET_CLUT_FROM_RESOURCE, intArgs({ id, 43 }));
    EXPECT_EQ(entry(id, 10) & 0xFFFFFF, 0x00000Au);
    EXPECT_TRUE(world.reports.errors().empty());

    // From an 8-bit bitmap, one without pixels too; a 16-bit source or destination changes nothing.
    const int32_t other = newBitmap(0, 0, 8);
    callNative(SET_CLUT_FROM_RESOURCE, intArgs({ other, 41 }));
    // The destination held the FLC palette, so reading 0x0AF503 again shows the copy took place.
    callNative(SET_CLUT_FROM_IMAGE, intArgs({ id, other }));
    EXPECT_EQ(entry(id, 10) & 0xFFFFFF, 0x0AF503u);
    callNative(SET_CLUT_FROM_IMAGE, intArgs({ id, newBitmap(2, 2, 16) }));
    EXPECT_EQ(entry(id, 10) & 0xFFFFFF, 0x0AF503u);
    const int32_t sixteen = newBitmap(2, 2, 16);
    // A 16-bit destination gets no palette at all; its palette pointer stays null.
    callNative(SET_CLUT_FROM_IMAGE, intArgs({ sixteen, id }));
    EXPECT_EQ(bitmap(sixteen).palette, nullptr);

    // A bitmap that shows the asset gets a palette of its own before it changes.
    const int32_t shown = callForInt(100002, intArgs({ 41, 0, 0 }));
    callNative(SET_COLOR, intArgs({ shown, 10, 0xABCDEF }));
    // The second bitmap from the same asset is made after the setColor. It would show any change
    // made to the asset's palette itself.
    const int32_t again = callForInt(100002, intArgs({ 41, 0, 0 }));
    EXPECT_EQ(entry(shown, 10), 0xABCDEFu);
    EXPECT_EQ(entry(again, 10) & 0xFFFFFF, 0x0AF503u) << "the asset's palette never changed";

    // Earlier calls may have left reports. Clearing them means only the DATA lump's error is
    // compared.
    world.reports.clear();
    callNative(SET_CLUT_FROM_RESOURCE, intArgs({ id, 44 }));
    EXPECT_EQ(world.reports.errors(), Strings { "Bitmap:setClutFromResource passed non image resource id 44 to set palette from\n" });
}

TEST_F(BitmapPalettes, RgbShiftsAddToEachChannelAndClamp)
{
    const int32_t id = newBitmap(3, 1, 16); // 5-5-5
    const uint16_t pixels[3] = { 0x7C00, 0x0421, 0x3DEF };
    std::memcpy(bitmap(id).pixels, pixels, 6);
    // Mode 2 adds to each channel on the 0..255 scale. Red 1 of pixel 0x0421 becomes 8 + 8 = 16,
    // which is 2 in five bits, giving 0x0821. Red 15 of 0x3DEF becomes 128, which is 16, giving
    // 0x41EF.
    callNative(ADJUST_PALETTE, intArgs({ id, 2, 8, 0, 0 }));
    uint16_t out[3];
    std::memcpy(out, bitmap(id).pixels, 6);
    EXPECT_EQ(out[0], 0x7C00) << "red is clamped at 255";
    EXPECT_EQ(out[1], 0x0821);
    EXPECT_EQ(out[2], 0x41EF);
    // Mode 0 shifts the channels as mode 2 does here. The sums with INT_MIN and INT_MAX clamp to 0
    // and 255.
    callNative(ADJUST_PALETTE, intArgs({ id, 0, INT_MIN, INT_MAX, 0 }));
    std::memcpy(out, bitmap(id).pixels, 6);
    EXPECT_EQ(out[0], 0x03E0) << "red to 0 and green to 255 without overflow";

    // On a 5-6-5 screen 16-bit bitmaps are 5-6-5: green keeps its sixth bit.
    setDisplayPixelFormat(int(PixelFormatRgb565));
    const int32_t wide = newBitmap(2, 1, 16);
    // 0x07E0 has green 63, which is 252 on the 0..255 scale, and 0x0020 has green 1, which is 4.
    const uint16_t wideGreens[2] = { 0x07E0, 0x0020 };
    std::memcpy(bitmap(wide).pixels, wideGreens, 4);
    // Red and blue start at 0 and become 8, which is 1 in five bits. Green steps by 4 on its
    // six-bit scale.
    callNative(ADJUST_PALETTE, intArgs({ wide, 2, 8, -4, 8 }));
    std::memcpy(out, bitmap(wide).pixels, 4);
    EXPECT_EQ(out[0], 0x0FC1) << "red + 8, green 252 - 4, blue + 8";
    EXPECT_EQ(out[1], 0x0801) << "green 4 - 4";

    // Greys stay grey through the HSV shift with no change.
    const uint16_t greys[3] = { 0x0000, 0x4210, 0x7FFF };
    std::memcpy(bitmap(id).pixels, greys, 6);
    // Mode 1 with zero shifts must give back each grey unchanged.
    callNative(ADJUST_PALETTE, intArgs({ id, 1, 0, 0, 0 }));
    std::memcpy(out, bitmap(id).pixels, 6);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 3), std::vector<uint16_t>(greys, greys + 3));

    // 8-bit bitmaps are left alone; other formats warn once and change nothing.
    const int32_t eight = newBitmap(2, 2, 8);
    bitmap(eight).pixels[0] = 9;
    callNative(ADJUST_PALETTE, intArgs({ eight, 2, 8, 8, 8 }));
    EXPECT_EQ(bitmap(eight).pixels[0], 9);
    // A 32-bit bitmap is large enough to check that one warning covers the whole bitmap, not one
    // per pixel.
    const int32_t deep = newBitmap(50, 50, 32);
    callNative(ADJUST_PALETTE, intArgs({ deep, 2, 8, 8, 8 }));
    EXPECT_EQ(world.reports.warnings(), Strings { "Invalid pixel format in adjustPalette()\n" });
    EXPECT_EQ(readBitmapPixel(bitmap(deep), 0, 0), 0x800080);
}

// Python's colorsys over lines of numbers, one result line per input line.
std::vector<std::vector<int>> colorsysRows(const std::string& program, const std::string& input)
{
    // The program reads the input lines on stdin, and its stdout is split into rows.
    const std::string output = programOutput({ "/usr/bin/python3", "-c", program }, input);
    std::vector<std::vector<int>> rows;
    std::istringstream lines(output);
    std::string line;
    // Each output line becomes one row, an empty one too, so row i stays aligned with input line
    // i.
    while (std::getline(lines, line)) {
        std::istringstream numbers(line);
        std::vector<int> row;
        // Integers are read until the first word that is not one.
        for (int v; numbers >> v;)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// The grid has hues 1..253 in steps of 7, six saturations and four values, 888 triples in all. Hue
// 0 is left out because it stands for grey.
TEST(BitmapColours, HsvToRgbAgreesWithColorsys)
{
    std::string input;
    std::vector<std::array<int, 3>> table;
    for (int h = 1; h <= 255; h += 7)
        for (int s = 0; s <= 255; s += 51)
            for (int v = 0; v <= 255; v += 85) {
                table.push_back({ h, s, v });
                input += std::to_string(h) + " " + std::to_string(s) + " " + std::to_string(v) + "\n";
            }
    // Channels within a millionth of a whole number may truncate either way.
    const auto rows = colorsysRows("import colorsys, sys\n"
                                   "for line in sys.stdin:\n"
                                   "    h, s, v = (int(x) for x in line.split())\n"
                                   "    rgb = [c * 255 for c in colorsys.hsv_to_rgb(h / 255, s / 255, v / 255)]\n"
                                   "    print(*[int(c) for c in rgb], *[int(abs(c - round(c)) < 1e-6) for c in rgb])\n",
        input);
    // Asserting here stops the test before rows is indexed past its end if Python failed.
    ASSERT_EQ(rows.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const RgbColour ours = hsvToRgb(table[i][0], table[i][1], table[i][2]);
        const int got[3] = { ours.r, ours.g, ours.b };
        for (int c = 0; c < 3; ++c) {
            const int slack = rows[i][size_t(3 + c)];
            EXPECT_NEAR(got[c], rows[i][size_t(c)], slack) << table[i][0] << " " << table[i][1] << " " << table[i][2];
        }
    }
    // Hue 0 gives the grey of the value whatever the saturation, so full saturation at value 200
    // still gives 200 in every channel.
    EXPECT_EQ(hsvToRgb(0, 255, 200).r, 200) << "hue 0 is grey";
    EXPECT_EQ(hsvToRgb(0, 255, 200).g, 200);
}

TEST_F(BitmapPalettes, HsvShiftsAgreeWithColorsys)
{
    // 5-5-5 pixels of many colours, shifted in hue, saturation and value.
    std::vector<uint16_t> pixels;
    // The grid steps red by 3, green by 5 and blue by 7, which gives 11 × 7 × 5 = 385 pixels
    // across a wide range of colours.
    for (int r = 0; r < 32; r += 3)
        for (int g = 0; g < 32; g += 5)
            for (int b = 0; b < 32; b += 7)
                pixels.push_back(uint16_t((r << 10) | (g << 5) | b));
    struct Shift {
        int32_t h, s, v;
    };
    // Zero shifts check the round trip alone. {300, 300, 300} pushes every component past 255,
    // which the reference clamps.
    const Shift shifts[] = { { 0, 0, 0 }, { 40, 0, 0 }, { -30, 20, -10 }, { 0, -255, 0 }, { 300, 300, 300 } };
    for (const Shift& shift : shifts) {
        SCOPED_TRACE(std::to_string(shift.h) + " " + std::to_string(shift.s) + " " + std::to_string(shift.v));
        // Each shift gets a fresh bitmap, so every pass starts from the unshifted pixels.
        const int32_t id = newBitmap(int32_t(pixels.size()), 1, 16);
        std::memcpy(bitmap(id).pixels, pixels.data(), pixels.size() * 2);
        callNative(ADJUST_PALETTE, intArgs({ id, 1, shift.h, shift.s, shift.v }));
        std::string input;
        // Each five-bit channel goes to Python multiplied by 8, so pixel 0x7C00 becomes 248 0 0.
        for (uint16_t p : pixels)
            input += std::to_string((p >> 7) & 0xF8) + " " + std::to_string((p >> 2) & 0xF8) + " "
                + std::to_string((p << 3) & 0xFF) + "\n";
        // The measure: hue, saturation and value on 0..255 truncated, red at the top of the hue
        // scale; hue 0 stands for grey. The last number marks colours whose hue, or a channel worked
        // out from it, lies within a millionth of a whole number: the two ways of computing it may
        // truncate apart there, by one step.
        const auto rows = colorsysRows(
            "import colorsys, sys\n"
            "def clamp(x): return max(0, min(255, x))\n"
            "for line in sys.stdin:\n"
            "    r, g, b = (int(x) / 255 for x in line.split())\n"
            "    h, s, v = colorsys.rgb_to_hsv(r, g, b)\n"
            "    if s > 0 and h == 0: h = 1.0\n"
            "    H, S, V = clamp(int(h * 255) + " + std::to_string(shift.h) + "), clamp(int(s * 255) + "
                + std::to_string(shift.s) + "), clamp(int(v * 255) + " + std::to_string(shift.v) + ")\n"
            "    rgb = (V / 255,) * 3 if H == 0 else colorsys.hsv_to_rgb(H / 255 % 1.0, S / 255, V / 255)\n"
            "    near = [abs(x * 255 - round(x * 255)) < 1e-6 for x in (h, *rgb) if x * 255 != round(x * 255)]\n"
            "    print(*[clamp(int(c * 255)) for c in rgb], int(any(near)))\n",
            input);
        ASSERT_EQ(rows.size(), pixels.size());
        int differing = 0, near = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            uint16_t got;
            std::memcpy(&got, bitmap(id).pixels + i * 2, 2);
            // The reference channels are truncated to five bits, matching the bitmap's precision.
            const int want[3] = { rows[i][0] >> 3, rows[i][1] >> 3, rows[i][2] >> 3 };
            const int have[3] = { (got >> 10) & 31, (got >> 5) & 31, got & 31 };
            const int slack = rows[i][3];
            near += slack;
            for (int c = 0; c < 3; ++c)
                if (std::abs(want[c] - have[c]) > slack && differing++ < 5)
                    ADD_FAILURE() << "pixel " << std::hex << pixels[i] << " gave " << got << ", colorsys "
                                  << ((want[0] << 10) | (want[1] << 5) | want[2]);
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(differing, 0);
        // With 385 pixels, fewer than 38 may carry the one-step slack.
        EXPECT_LT(near, int(pixels.size()) / 10) << "nearly every colour is compared exactly";
    }
}

TEST_F(BitmapPalettes, FailuresReportAndLeaveTheirNeutralResults)
{
    // No bitmap has id 123456. Id 0 draws a different report, "hasn't been created yet".
    const int32_t missing = 123456;
    const std::string m = std::to_string(missing);
    const int32_t sixteen = newBitmap(2, 2, 16);
    const int32_t eight = newBitmap(2, 2, 8);
    // Each row gives the native, its arguments and the result expected, empty where none is
    // compared. It then gives two lists of expected report lines. The 16-bit getPalette call is
    // expected in the second list, not among the errors.
    expectFailures(world.reports, {
        { SET_CLUT_FROM_IMAGE, intArgs({ 0, eight }), {}, { "Bitmap:setClutFromImage image hasn't been created yet\n" }, {} },
        { SET_CLUT_FROM_IMAGE, intArgs({ eight, missing }), {}, { "Bitmap:setClutFromImage attempted to use source image id " + m + " that doesn't exist\n" }, {} },
        { SET_CLUT_FROM_IMAGE, intArgs({ missing, eight }), {}, { "Bitmap:setClutFromImage attempted to use dest image id " + m + " that doesn't exist\n" }, {} },
        { SET_CLUT_FROM_RESOURCE, intArgs({ 0, 1 }), {}, { "Bitmap:setClutFromResource image hasn't been created yet\n" }, {} },
        { SET_CLUT_FROM_RESOURCE, intArgs({ eight, missing }), {}, { "Bitmap:setClutFromResource attempted to load image reource id " + m + " but couldn't find it\n" }, {} },
        { SET_COLOR, intArgs({ 0, 1, 1 }), {}, { "Bitmap:setColor image hasn't been created yet\n" }, {} },
        { SET_COLOR, intArgs({ missing, 1, 1 }), {}, { "Bitmap uid " + m + " doesn't exist\n" }, {} },
        { PALETTE_RAMP, intArgs({ missing, 1, 2, 0, 0 }), {}, { "Bitmap uid " + m + " doesn't exist\n" }, {} },
        { GET_PALETTE, intArgs({ missing, 1, 2 }), intArgs({ 0 }), { "Bitmap uid " + m + " doesn't exist\n" }, {} },
        { GET_PALETTE, intArgs({ sixteen, 1, 2 }), intArgs({ 0 }), {}, { "Bitmap is not 8 bit indexed\n" } },
        { SET_PALETTE, { intArg(missing), intArg(0), intArg(1), arrayArg(VESKO_INT32, 0) }, {}, { "Bitmap uid " + m + " doesn't exist\n" }, {} },
        { SET_PALETTE, { intArg(eight), intArg(0), intArg(1), arrayArg(VESKO_INT32, 0) }, {}, { "Bitmap:setPalette was passed a null array\n" }, {} },
        { ADJUST_PALETTE, intArgs({ missing, 1, 0, 0, 0 }), {}, { "Sprite uid " + m + " doesn't exist\n" }, {} },
    });
}

} // namespace
