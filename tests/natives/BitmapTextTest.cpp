// The text natives: a font made by the font tool from a TrueType face, laid out by Bitmap:printAt
// and Bitmap:newText and compared glyph pixel for glyph pixel with the same face rendered by Pillow
// at the places the reference script works out; the sizes of Bitmap:newText; colours; and every
// failure with its report and neutral result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "natives/BitmapPixels.h"
#include "support/BitmapFixture.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/VmArrays.h"

namespace {

using Strings = std::vector<std::string>;

// Ids of the text natives handed to callNative. NEW_TEXT's 100010 is also the syscall operand in
// the title script below.
enum : int { SET_FONT = 100008, PRINT_AT = 100009, NEW_TEXT = 100010 };

// The TrueType face that both the font tool and the Pillow reference render.
const std::string kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontSize = 14;
// The asset id that every test's world gives the made font.
constexpr uint32_t kFontAsset = 900;

// The font tool's output: the CAN file and the numbers it printed.
struct MadeFont {
    std::string can;
    int height = 0;
    std::vector<int> widths;
};

MadeFont makeFont(const std::string& folder)
{
    MadeFont font;
    font.can = folder + "/font.can";
    // fontcan.py is given the point size, the cangen tool's path, the face and the output path.
    // Its stdout carries the words "height" and "widths", each followed by its numbers.
    const std::string output = programOutput({ "/usr/bin/python3", std::string(GORVAX_SOURCE_DIR) + "/tools/fontcan/fontcan.py",
        "-s", std::to_string(kFontSize), "-c", std::string(GORVAX_BINARY_DIR) + "/tools/cangen/cangen", kFace, font.can });
    std::istringstream lines(output);
    std::string word;
    // Only the two words are looked for; any other output is skipped word by word.
    while (lines >> word) {
        if (word == "height")
            lines >> font.height;
        else if (word == "widths")
            for (int i = 0, w; i < 256 && lines >> w; ++i)
                font.widths.push_back(w);
    }
    return font;
}

// A 256-element INT32 array of widths, indexed by code.
uint32_t widthsArray(const std::vector<int>& widths)
{
    // The array's low bound is 0, and the widths go in through insertUpper in order, so element i
    // is the width of byte code i.
    CVeskoArray* array = makeIntArray(0, {});
    for (int w : widths)
        array->insertUpper(uint32_t(w));
    return array->handle();
}

class BitmapText : public BitmapFixture {
protected:
    // The font tool runs once for the whole suite. Its CAN file and numbers are shared by every
    // test through s_font.
    static void SetUpTestSuite() { s_font = new MadeFont(makeFont(makeTestFolder())); }
    static void TearDownTestSuite()
    {
        delete s_font;
        s_font = nullptr;
    }
    void SetUp() override
    {
        // The check comes before the fixture's own SetUp, so a missing tool run stops each test at
        // once.
        ASSERT_EQ(s_font->widths.size(), 256u) << "the font tool ran";
        BitmapFixture::SetUp();
        // The font is registered again in every test's world under kFontAsset, and its widths
        // array is made again too.
        world.addAsset(kFontAsset, LUMP_CAN, s_font->can);
        widths = widthsArray(s_font->widths);
    }
    static MadeFont* s_font;
    uint32_t widths = 0;
};

MadeFont* BitmapText::s_font = nullptr;

// One layout case. newText picks Bitmap:newText over Bitmap:printAt, and extra is passed only to
// newText.
struct TextCase {
    bool newText;
    std::string text;
    int32_t wrap, align, gap;
    int32_t extra = 0;
};

// Sending the text as byte codes lets byte 13 and backslashes into the JSON without escaping.
// unsigned char keeps codes above 127 positive, so "AB" becomes [65,66].
std::string jsonCodes(const std::string& text)
{
    std::string out = "[";
    for (unsigned char c : text)
        out += (out.size() > 1 ? "," : "") + std::to_string(c);
    return out + "]";
}

// The picture's width, height and ink pixels as the reference prints them.
std::string inkOf(const CImage& image)
{
    // The line must match the reference script's own: width, height, then x:y for each pixel of
    // index 1, row by row.
    std::string out = std::to_string(image.buffer.width) + " " + std::to_string(image.buffer.height);
    for (int y = 0; y < image.buffer.height; ++y)
        for (int x = 0; x < image.buffer.width; ++x)
            if (readBitmapPixel(image, x, y) == 1)
                out += " " + std::to_string(x) + ":" + std::to_string(y);
    return out;
}

TEST_F(BitmapText, LayoutMatchesPillowsPlacementOfTheSameFace)
{
    const std::string cr = "\r";
    // The cases cover wrap 0 (no wrapping), the alignments 0, 1, 2, 5 and 7, line gaps, a negative
    // extra, column lists with \C and \c, a column list without its closing bracket, and
    // backslashes that start no command.
    const TextCase cases[] = {
        { true, "Hello, world", 0, 0, 0 },
        { true, "The quick brown fox jumps over the lazy dog", 120, 0, 2 },
        { true, "The quick brown fox jumps over the lazy dog", 120, 1, 2 },
        { true, "The quick brown fox jumps over the lazy dog", 120, 2, 0 },
        { true, "The quick brown fox jumps over the lazy dog", 120, 7, 3 },
        { true, "Line one" + cr + "Line two is longer" + cr + "three", 200, 1, 1 },
        { true, "Words wrap here" + cr + "and then a much longer line wraps too", 90, 1, 0, -6 },
        { true, "\\C(60,50 40)Name\\cScore\\cX", 0, 0, 0 },
        { true, "Two" + cr + "lines unwrapped", 0, 0, 2 },
        { true, "\\C(60,50 40)Name\\cScore\\cX", 200, 1, 0 },
        { false, "Hello, world", 0, 0, 0 },
        { false, "A long line of words that wraps in a narrow box", 100, 0, 1 },
        { false, "A long line of words that wraps in a narrow box", 100, 1, 1 },
        { false, "A long line of words that wraps in a narrow box", 100, 2, 1 },
        { false, "A long line of words that wraps in a narrow box", 100, 5, 1 },
        { false, "Supercalifragilistic words", 30, 1, 0 },
        { false, "Breaks" + cr + "kept in print" + cr + "mode", 0, 0, 4 },
        { false, "\\C(60,50 40)Name\\cScore\\cX" + cr + "Alexander the Great\\c12\\c3\\c\\c4", 0, 0, 2 },
        { false, "\\C(40,30 no closing bracket", 0, 0, 0 },
        { false, "Tabs\\tand\\back\\slashes \\c", 0, 0, 0 },
    };
    // printAt draws at 5, 3 into a fresh 300 × 120 bitmap. newText cases tell the reference to
    // place text at 0, 0.
    const int32_t x = 5, y = 3, width = 300, height = 120;
    std::string json = "{\"face\":\"" + kFace + "\",\"size\":" + std::to_string(kFontSize) + ",\"widths\":[";
    for (size_t i = 0; i < 256; ++i)
        json += (i ? "," : "") + std::to_string(s_font->widths[i]);
    json += "],\"cases\":[";
    std::vector<std::string> engine;
    for (const TextCase& c : cases) {
        // engine is still empty only for the first case, so that case gets no leading comma.
        json += std::string(engine.empty() ? "" : ",") + "{\"mode\":\"" + (c.newText ? "newText" : "printAt")
            + "\",\"text\":" + jsonCodes(c.text) + ",\"wrap\":" + std::to_string(c.wrap) + ",\"align\":"
            + std::to_string(c.align) + ",\"height\":" + std::to_string(s_font->height) + ",\"gap\":"
            + std::to_string(c.gap) + ",\"extra\":" + std::to_string(c.extra) + ",\"x\":" + std::to_string(c.newText ? 0 : x)
            + ",\"y\":" + std::to_string(c.newText ? 0 : y) + ",\"width\":" + std::to_string(width)
            + ",\"bitmapHeight\":" + std::to_string(height) + "}";
        int32_t id;
        if (c.newText) {
            // The first argument 0 asks for a new bitmap, with no old one to replace.
            id = callForInt(NEW_TEXT, { intArg(0), textArg(c.text.c_str()), intArg(kFontAsset), arrayArg(VESKO_INT32, widths),
                intArg(s_font->height), intArg(c.gap), intArg(0), intArg(c.wrap), intArg(c.align), intArg(c.extra) });
        } else {
            id = callForInt(100001, intArgs({ width, height, 8 }));
            callNative(PRINT_AT, { intArg(id), intArg(x), intArg(y), textArg(c.text.c_str()), intArg(kFontAsset),
                arrayArg(VESKO_INT32, widths), intArg(s_font->height), intArg(c.gap), intArg(0), intArg(c.wrap),
                intArg(c.align) });
        }
        engine.push_back(inkOf(bitmap(id)));
    }
    json += "]}";
    // The reference reads the JSON on stdin and answers one line per case, in case order.
    const std::string reference = programOutput(
        { "/usr/bin/python3", std::string(GORVAX_SOURCE_DIR) + "/tests/natives/TextLayoutReference.py" }, json);
    std::istringstream lines(reference);
    for (size_t i = 0; i < engine.size(); ++i) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected)) << "the reference answered every case";
        const TextCase& c = cases[i];
        // Each engine line must match the reference line exactly, as width, height and every ink
        // pixel.
        EXPECT_EQ(engine[i], expected) << (c.newText ? "newText " : "printAt ") << c.text << " wrap " << c.wrap
                                       << " align " << c.align;
    }
    EXPECT_TRUE(world.reports.errors().empty()) << world.reports.errors()[0];
}

// A font of three glyphs made here: A (5 wide), B (7 wide) and the blank (2 wide); each cell is
// a block of index 1 as wide as its advance and 4 high.
class TinyFont : public BitmapText {
protected:
    void SetUp() override
    {
        BitmapText::SetUp();
        cangen::CanFileSpec spec;
        cangen::CanPalette palette {};
        // Entry 1 is opaque green. It is the index that every glyph cell inks.
        palette[1] = 0xFF00FF00; // green ink
        spec.palettes.push_back(palette);
        cangen::CanAnimationSpec animation;
        animation.layerIds = { 1 };
        animation.layerPalettes = { 0 };
        animation.right = 7;
        animation.bottom = 4;
        // Every code has width 0 except A (5), B (7) and the blank (2).
        tiny.assign(256, 0);
        tiny['A'] = 5;
        tiny['B'] = 7;
        tiny[' '] = 2;
        // Code c is frame c - 1, showing cel c - 1. Codes of width 0 still get a 1-wide cel, so
        // every code from 1 to 255 has a frame.
        for (int code = 1; code < 256; ++code) {
            const uint32_t w = uint32_t(std::max(tiny[size_t(code)], 1));
            // Only A and B carry ink. The blank's cel is 2 wide but all index 0.
            spec.cels.push_back({ w, 4, false, std::vector<uint16_t>(w * 4, tiny[size_t(code)] && code != ' ' ? 1 : 0) });
            animation.frames.push_back({ { { uint32_t(code - 1), 0, 0 } }, {}, {} });
        }
        spec.animations.push_back(animation);
        const std::vector<uint8_t> bytes = cangen::writeCan(spec);
        writeHostFile(folder + "/tiny.can", std::string(bytes.begin(), bytes.end()));
        world.addAsset(901, LUMP_CAN, folder + "/tiny.can");
        // A file under the CAN kind that cannot be opened, used for the font-open failure.
        writeHostFile(folder + "/junk.can", "not a CAN");
        world.addAsset(902, LUMP_CAN, folder + "/junk.can");
        tinyWidths = widthsArray(tiny);
    }
    // Uses line height 4, gap 3 and alignment 0. Colour 0 leaves the font's own entry 1 in place.
    int32_t newText(const std::string& text, int32_t wrap, int32_t extra = 0, int32_t colour = 0)
    {
        return callForInt(NEW_TEXT, { intArg(0), textArg(text.c_str()), intArg(901), arrayArg(VESKO_INT32, tinyWidths),
            intArg(4), intArg(3), intArg(colour), intArg(wrap), intArg(0), intArg(extra) });
    }
    std::pair<int, int> sizeOf(int32_t id) { return { bitmap(id).buffer.width, bitmap(id).buffer.height }; }

    std::vector<int> tiny;
    uint32_t tinyWidths = 0;
};

TEST_F(TinyFont, NewTextIsJustLargeEnoughForItsText)
{
    // A + B = 5 + 7 = 12 wide and one line, 4 high.
    EXPECT_EQ(sizeOf(newText("AB", 0)), std::make_pair(12, 4));
    // Each word of 15 exceeds the wrap width of 10 but is never split, so each takes a line of its
    // own.
    EXPECT_EQ(sizeOf(newText("AAA AAA", 10)), std::make_pair(15, 4 + 3 + 4)) << "two lines, 15 and 15 wide";
    const int32_t twoLines = newText("AA AA", 10);
    // "AA" is exactly 10, so each word fills a line. The height is 4 + 3 + 4 = 11.
    EXPECT_EQ(sizeOf(twoLines), std::make_pair(10, 11));
    EXPECT_EQ(readBitmapPixel(bitmap(twoLines), 0, 7), 1) << "the second line starts after the gap";
    // A negative extra widens the bitmap by its size, 12 + 6 = 18. A positive extra of the same
    // size leaves the width at 12.
    EXPECT_EQ(sizeOf(newText("AB", 0, -6)), std::make_pair(18, 4));
    EXPECT_EQ(sizeOf(newText("AB", 0, 6)), std::make_pair(12, 4));
    EXPECT_EQ(sizeOf(newText("\\C(40,30)A\\cB", 0)), std::make_pair(70, 4)) << "the columns' widths";
    EXPECT_EQ(sizeOf(newText("A\\cB", 0)), std::make_pair(12, 4)) << "column steps have no width";
    // Lines begun by byte 13 without wrapping, and column steps with it, take the text past the size
    // measured: the bitmap grows to hold every glyph drawn.
    const int32_t unwrapped = newText("AA\rAAA", 0);
    EXPECT_EQ(sizeOf(unwrapped), std::make_pair(25, 11)) << "as wide as every glyph, two lines high";
    // The second line starts at y = 4 + 3 = 7, and its third A covers x 10..14.
    EXPECT_EQ(readBitmapPixel(bitmap(unwrapped), 14, 8), 1) << "the second line's last A";
    const int32_t columned = newText("\\C(20,20)A\\cB", 100);
    // The second column starts at 20, so B covers 20..26 and the width is 27.
    EXPECT_EQ(sizeOf(columned), std::make_pair(27, 4)) << "B in the second column, at 20";
    EXPECT_EQ(readBitmapPixel(bitmap(columned), 26, 0), 1);

    // The old bitmap goes; the new one takes the font's palette with entry 1 the colour.
    const int32_t old = newText("A", 0);
    // The old bitmap's id goes first, and colour 0x123456 becomes palette entry 1 of the new one.
    const int32_t made = callForInt(NEW_TEXT, { intArg(old), textArg("B"), intArg(901), arrayArg(VESKO_INT32, tinyWidths),
        intArg(4), intArg(0), intArg(0x123456), intArg(0), intArg(0), intArg(0) });
    EXPECT_EQ(findBitmap(uint32_t(old)), nullptr);
    // Entry 1 starts at byte 4, and bytes 1..3 of an entry are red, green and blue.
    const uint8_t* entry = bitmap(made).palette->entries + 4;
    EXPECT_EQ((std::vector<uint8_t> { entry[1], entry[2], entry[3] }), (std::vector<uint8_t> { 0x12, 0x34, 0x56 }));
    EXPECT_TRUE(world.reports.errors().empty());

    // Through a title (its world starts the machine afresh: the widths are made after it).
    MethodRunner runner;
    tinyWidths = widthsArray(tiny);
    MethodOutcome outcome = runner.run("", "",
        "push_int8 0|push_string \"BAB\"|push_int32 901|syscall 990004|push_int8 4|push_int8 0|push_int8 0|"
        "push_int8 0|push_int8 0|push_int8 0|syscall 100010|syscall 100025|syscall 990001",
        { arrayArg(VESKO_INT32, tinyWidths) });
    // 19 is the width of "BAB": 7 + 5 + 7.
    EXPECT_EQ(outcome.values, intArgs({ 19 }));
    EXPECT_TRUE(outcome.errors.empty()) << outcome.errors[0];
}

TEST_F(TinyFont, ColumnsSkipGlyphsThatPassTheirEndAndColoursTintIndexOne)
{
    const int32_t id = callForInt(100001, intArgs({ 80, 4, 16 }));
    // Printing starts at x 2 with columns 12 and 30 wide. B covers 2..8 and A covers 9..13, ending
    // at the column's end, 14. The second B would reach 20 and is skipped. The \c then starts the
    // second column at 14, where A covers 14..18.
    callNative(PRINT_AT, { intArg(id), intArg(2), intArg(0), textArg("\\C(12,30)BAB\\cA"), intArg(901),
                             arrayArg(VESKO_INT32, tinyWidths), intArg(4), intArg(0), intArg(0), intArg(0), intArg(0) });
    // Colour 0 keeps the font's own entry 1, 0xFF00FF00, which is 0x03E0 in 5-5-5.
    const int32_t green = 0x03E0; // the font's own entry 1 in 5-5-5
    const int32_t key = 0x4010;
    auto at = [&](int x) { return readBitmapPixel(bitmap(id), x, 1); };
    EXPECT_EQ(at(2), green) << "B fits the 12-wide column";
    EXPECT_EQ(at(9), green) << "A ends exactly at the column's end";
    EXPECT_EQ(at(14), green) << "the second column starts at x + 12";
    EXPECT_EQ(at(18), green);
    EXPECT_EQ(at(19), key) << "the last B would pass the column's end: skipped";
    EXPECT_EQ(at(20), key);

    const int32_t tinted = callForInt(100001, intArgs({ 10, 4, 16 }));
    // A colour of 0xFF0000 replaces entry 1 on a 16-bit bitmap, so A's ink becomes 5-5-5 red,
    // 0x7C00.
    callNative(PRINT_AT, { intArg(tinted), intArg(0), intArg(0), textArg("A"), intArg(901), arrayArg(VESKO_INT32, tinyWidths),
                             intArg(4), intArg(0), intArg(0xFF0000), intArg(0), intArg(0) });
    EXPECT_EQ(readBitmapPixel(bitmap(tinted), 1, 1), 0x7C00);
    EXPECT_TRUE(world.reports.errors().empty());
}

// What Bitmap:printAt does at its edges, on an 8-bit bitmap (whose palette gives the glyphs their
// colours whatever the colour argument): a code outside a widths array with a default value takes
// that value without a report; with alignment 2 a line begun by byte 13 takes no measured width and
// starts at the box's right edge; a line break keeps the column and its end; a column list holds
// at most 11 widths; a blank at the start never breaks; a trailing backslash is a glyph; a code past
// the font's frames draws its last frame; a text placed past the coordinates' range draws nothing.
TEST_F(TinyFont, PrintAtEdges)
{
    auto printed = [&](const std::string& text, uint32_t widthsArray, int32_t wrap, int32_t align, int32_t x = 0,
                       int32_t font = 901, int32_t lineHeight = 4) {
        // A fresh 120 × 12 8-bit bitmap for each print. Every non-zero index is listed as
        // x:y=index, row by row.
        const int32_t id = callForInt(100001, intArgs({ 120, 12, 8 }));
        callNative(PRINT_AT,
            { intArg(id), intArg(x), intArg(0), textArg(text.c_str()), intArg(font), arrayArg(VESKO_INT32, widthsArray),
                intArg(lineHeight), intArg(0), intArg(0xFF0000), intArg(wrap), intArg(align) });
        std::string ink;
        for (int y = 0; y < 12; ++y)
            for (int px = 0; px < 120; ++px)
                if (const int32_t v = readBitmapPixel(bitmap(id), px, y); v != 0)
                    ink += std::to_string(px) + ":" + std::to_string(y) + "=" + std::to_string(v) + " ";
        return ink;
    };
    // The ink of an A (5 × 4, index 1) or a B (7 × 4) at x, y.
    auto glyph = [](int x, int y, int width) {
        std::string ink;
        for (int row = y; row < y + 4; ++row)
            for (int px = x; px < x + width; ++px)
                ink += std::to_string(px) + ":" + std::to_string(row) + "=1 ";
        return ink;
    };
    auto both = [](const std::string& first, const std::string& second) {
        // Ink is listed row by row: merge two glyphs on the same rows.
        std::vector<std::string> a, b, out;
        std::istringstream ia(first), ib(second);
        for (std::string w; ia >> w;)
            a.push_back(w);
        for (std::string w; ib >> w;)
            b.push_back(w);
        auto key = [](const std::string& w) {
            const size_t colon = w.find(':');
            // The key is (row, column), matching printed's scan with rows outer and columns inner.
            return std::make_pair(std::stoi(w.substr(colon + 1)), std::stoi(w.substr(0, colon)));
        };
        std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
            [&](const std::string& l, const std::string& r) { return key(l) < key(r); });
        std::string ink;
        for (const std::string& w : out)
            ink += w + " ";
        return ink;
    };
    // The low bound 65 makes A 5 wide and B 7 wide, and any other code reads the default 9.
    CVeskoArray* withDefault = makeIntArray(65, { 5, 7 }); // A and B, 9 for any other code
    withDefault->setOutOfBoundsDefault(9);
    const uint32_t defaulted = withDefault->handle();
    world.reports.clear();
    // A covers 0..4 and C takes 9 columns, 5..13, with no ink, so the second A starts at 14.
    EXPECT_EQ(printed("ACA", defaulted, 0, 0), both(glyph(0, 0, 5), glyph(14, 0, 5))) << "C is 9 wide";
    EXPECT_TRUE(world.reports.errors().empty());
    EXPECT_EQ(printed("A\rA", tinyWidths, 100, 2), glyph(90, 0, 5) + glyph(100, 4, 5))
        << "one line of 10 measured; the second line starts at the box's right edge";
    // A fits the 6-wide column. After the break, B's 7 does not fit, so it is skipped. \c moves to
    // the second column at 6, on the second line.
    EXPECT_EQ(printed("\\C(6,30)A\rB\\cA", tinyWidths, 0, 0), glyph(0, 0, 5) + glyph(6, 4, 5))
        << "B is past the first column's end on the second line too";
    EXPECT_EQ(printed("\\C(1,1,1,1,1,1,1,1,1,1,1,50)\\c\\c\\c\\c\\c\\c\\c\\c\\c\\c\\cA", tinyWidths, 0, 0), "")
        << "no twelfth column: A is past the eleventh's end";
    // The blank covers 0..1, then the two A's at 2 and 7, even though the wrap width is only 4.
    EXPECT_EQ(printed(" AA", tinyWidths, 4, 0), both(glyph(2, 0, 5), glyph(7, 0, 5))) << "no break at the start";
    EXPECT_EQ(printed("A\\", tinyWidths, 0, 0), glyph(0, 0, 5)) << "a backslash of width 0 draws its empty cell";
    // Placing the text at either end of the int32 range draws nothing.
    EXPECT_EQ(printed("A", tinyWidths, 0, 0, INT32_MAX), "");
    EXPECT_EQ(printed("A", tinyWidths, 0, 0, INT32_MIN), "");
    // With a line height near INT32_MAX / 2, the second line and any after it lie past every row,
    // so only the first A shows.
    EXPECT_EQ(printed("A\rA\rA", tinyWidths, 0, 0, 0, 901, INT32_MAX / 2), glyph(0, 0, 5)) << "lines far down";
    EXPECT_EQ(printed("A\rA", tinyWidths, 0, 0, 0, 901, INT32_MIN / 2), glyph(0, 0, 5)) << "a line far up";
    world.reports.clear();
    // Asset 902 is the unreadable file, so the report names printJustified and the font source.
    printed("A", tinyWidths, 0, 0, 0, 902);
    EXPECT_EQ(world.reports.errors(), Strings { "image:printJustified was unable to open CAN source 902\n" });

    // A font of 66 frames (A and B): C, past its frames, draws the last one, B.
    cangen::CanFileSpec spec;
    spec.palettes.push_back(cangen::CanPalette {});
    cangen::CanAnimationSpec animation;
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    animation.right = 7;
    animation.bottom = 4;
    // Frames exist only for codes 1..66, ending with B. C is code 67, past the last frame.
    for (int code = 1; code <= 66; ++code) {
        const uint32_t w = code == 'A' ? 5 : code == 'B' ? 7 : 1;
        spec.cels.push_back({ w, 4, false, std::vector<uint16_t>(w * 4, code == 'A' || code == 'B' ? 1 : 0) });
        animation.frames.push_back({ { { uint32_t(code - 1), 0, 0 } }, {}, {} });
    }
    spec.animations.push_back(animation);
    const std::vector<uint8_t> bytes = cangen::writeCan(spec);
    writeHostFile(folder + "/short.can", std::string(bytes.begin(), bytes.end()));
    world.addAsset(903, LUMP_CAN, folder + "/short.can");
    // tinyWidths gives C width 0, yet the whole 7-wide B cel is drawn at x 0.
    EXPECT_EQ(printed("C", tinyWidths, 0, 0, 0, 903), glyph(0, 0, 7));
}

TEST_F(TinyFont, FailuresReportAndLeaveTheirNeutralResults)
{
    // A 20 × 8 8-bit bitmap for the calls that get as far as a bitmap.
    const int32_t id = callForInt(100001, intArgs({ 20, 8, 8 }));
    const uint32_t shortWidths = makeIntArray(65, { 5, 7 })->handle(); // A and B only
    // Uses wrap width 10, line height 4, and colour and alignment 0.
    auto printArgs = [&](int32_t bitmapId, const char* text, int32_t font, uint32_t array) {
        return std::vector<CVeskoValue> { intArg(bitmapId), intArg(0), intArg(0), textArg(text), intArg(font),
            arrayArg(VESKO_INT32, array), intArg(4), intArg(0), intArg(0), intArg(10), intArg(0) };
    };
    const std::string bad = std::to_string(shortWidths);
    expectFailures(world.reports,
        {
            { PRINT_AT, printArgs(0, "A", 901, tinyWidths), {}, { "Bitmap:printAt image hasn't been created yet\n" },
                {} },
            { PRINT_AT, printArgs(123456, "A", 901, tinyWidths), {},
                { "Bitmap:printAt attempted to access image id 123456 that doesn't exist\n" }, {} },
            { PRINT_AT, printArgs(id, "A", 4242, tinyWidths), {},
                { "image:printJustified was unable to open CAN source 4242\n" }, {} },
            { PRINT_AT, printArgs(id, "ACA", 901, shortWidths), {},
                { "Get " + bad + "[67] out of bounds dimmed[65..66]" }, {} }, // C read once, for measure and draw
            { PRINT_AT, printArgs(id, "A", 901, 0), {}, { "Bitmap:printAt was passed a null array\n" }, {} },
            { PRINT_AT, printArgs(id, "A", 901, 5), {}, { "Bitmap:printAt was passed 5, which is not an array\n" },
                {} },
            { NEW_TEXT,
                { intArg(0), textArg("AB"), intArg(901), arrayArg(VESKO_INT32, tinyWidths), intArg(20000), intArg(0),
                    intArg(0), intArg(0), intArg(0), intArg(0) },
                intArgs({ 0 }), { "Bitmap:newSize - your width is way too big!  width = 12, height = 20000\n" }, {} },
            { SET_FONT, intArgs({ 0, 1 }), {}, { "Bitmap:setFont image hasn't been created yet\n" }, {} },
            { SET_FONT, intArgs({ id, 1 }), {}, {}, { "Bitmap:setFont() not yet implemented" } },
        });

    // A font that does not open: the bitmap was made before, and its id still comes back.
    world.reports.clear();
    // The bitmap is made before the font is opened, so its id comes back even though drawing
    // failed. The reports come in order: the font open failure first, then the palette load from
    // the same id.
    const int32_t made = callForInt(NEW_TEXT, { intArg(0), textArg("AB"), intArg(4242), arrayArg(VESKO_INT32, tinyWidths),
        intArg(4), intArg(0), intArg(0), intArg(0), intArg(0), intArg(0) });
    EXPECT_NE(findBitmap(uint32_t(made)), nullptr);
    EXPECT_EQ(world.reports.errors(), (Strings { "image:printJustified was unable to open CAN source 4242\n",
                                          "Bitmap:setClutFromResource attempted to load image reource id 4242 but couldn't find it\n" }));
}

} // namespace
