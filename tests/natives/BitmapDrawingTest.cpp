// The Bitmap natives that draw and query: pen primitives on 8- and 16-bit bitmaps against the
// canvas drawn directly, pen colours per format, flood fills against a breadth-first fill on random
// mazes, clears, pixel reads, the opaque box against ImageMagick's trim box, bitmaps drawn onto the
// background, into bitmaps and from sprites, shared asset pixels left alone, and every failure with
// its report and neutral result.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "foundation/FileStream.h"
#include "host/EngineServices.h"
#include "natives/BitmapNatives.h"
#include "natives/BitmapPixels.h"
#include "pixels/Canvas.h"
#include "pixels/Rect.h"
#include "render/Sprite.h"
#include "shell/Engine.h"
#include "support/BitmapFixture.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/PictureFiles.h"

namespace {

using Strings = std::vector<std::string>;

enum : int {
    DRAW = 100003,
    CLEAR = 100007,
    LINE = 100011,
    OUTLINE = 100012,
    CIRCLE = 100013,
    ELLIPSE = 100015,
    FILL = 100017,
    PLOT = 100018,
    RECT_FILLED = 100020,
    GET_PIXEL = 100024,
    X_SIZE = 100025,
    Y_SIZE = 100026,
    BIT_DEPTH = 100027,
    PEN_COLOR = 100028,
    PEN_SIZE = 100029,
    RENDER_INTO = 100036,
    OPAQUE_BOUNDS = 100037,
    RENDER_INTO_SIMPLE = 100038,
    COMPARE = 100041,
    REGISTRATION_POINT = 100047,
    FLIP_X = 100049,
    FLIP_Y = 100050,
    RENDER_SPRITE = 100052,
};

// The shared bitmap fixture, plus a helper that returns a bitmap's whole pixel store for
// byte-for-byte comparisons.
class BitmapDrawing : public BitmapFixture {
protected:
    // Returns pitch × height bytes, so padding at the end of each row is included and must match
    // too. A bitmap without pixels, such as a 0 × 0 one, gives an empty vector.
    std::vector<uint8_t> bytesOf(int32_t id)
    {
        CImage& image = bitmap(id);
        if (!image.pixels)
            return {};
        // The pitch is widened to 64 bits before it is multiplied by the height, so a large
        // bitmap's byte count cannot overflow int.
        return { image.pixels, image.pixels + int64_t(image.buffer.pitch) * image.buffer.height };
    }
};

// A copy of a bitmap's pixels with a canvas of its own, drawn on directly.
struct CanvasCopy {
    // Declared before buffer, so it is filled before buffer's initialiser takes pixels.data();
    // reordering these members would point buffer at an empty vector.
    std::vector<uint8_t> pixels;
    PixelBuffer buffer;
    CCanvas canvas;

    // Copies the same pitch × height bytes as bytesOf, with the same width, height and format.
    // Reference drawing therefore never touches the bitmap under test, and the two byte vectors
    // can be compared directly.
    explicit CanvasCopy(const CImage& image)
        : pixels(image.pixels, image.pixels + int64_t(image.buffer.pitch) * image.buffer.height),
          buffer { pixels.data(), image.buffer.pitch, image.buffer.width, image.buffer.height, image.buffer.format }
    {
        // Attached here, once buffer points at this object's own pixels, so every canvas call
        // below draws into the copy.
        canvas.attach(&buffer);
    }
};

// Each pen native is called on the bitmap, and the matching canvas call is made on a copy taken
// beforehand. Identical bytes afterwards show that the native adds nothing and drops nothing.
TEST_F(BitmapDrawing, PenPrimitivesMatchTheCanvasOnEightAndSixteenBitBitmaps)
{
    struct Depth {
        // Bit depth passed to newBitmap: 8 is palette-indexed, 16 packs channels into a 16-bit
        // value.
        int32_t depth;
        uint32_t colour;      // 0xRRGGBB or a palette index
        uint32_t penValue;    // the raw value the pen must hold, worked out by hand
        uint32_t fillColour;
        uint32_t fillValue;
    };
    // Worked 16-bit value: 0xFF8040 keeps the top five bits of each channel, giving red 0xFF>>3 =
    // 0x1F, green 0x80>>3 = 0x10 and blue 0x40>>3 = 0x08, packed at bits 10, 5 and 0. The fill
    // colour 0x10F0A0 gives 0x02, 0x1E and 0x14 the same way. On 8 bits the colour is the index
    // itself.
    const Depth depths[] = {
        { 8, 7, 7, 3, 3 },
        { 16, 0xFF8040, (0x1F << 10) | (0x10 << 5) | 0x08, 0x10F0A0, (0x02 << 10) | (0x1E << 5) | 0x14 },
    };
    for (const Depth& d : depths) {
        SCOPED_TRACE(d.depth);
        const int32_t id = newBitmap(40, 30, d.depth);
        // The copy is taken before any native runs, so both sides start from the same pixels.
        CanvasCopy reference(bitmap(id));
        // Reports from making the bitmap are cleared, so the check at the end of the loop sees
        // only what the drawing calls reported.
        world.reports.clear();

        // After PEN_COLOR the bitmap must have a canvas, which is asserted before its pen is read.
        callNative(PEN_COLOR, intArgs({ id, int32_t(d.colour) }));
        ASSERT_NE(bitmap(id).canvas, nullptr);
        EXPECT_EQ(bitmap(id).canvas->pen.colour, d.penValue);
        // The reference pen takes the hand-worked value rather than the one read back, so a wrong
        // conversion fails both here and in the pixel comparison.
        reference.canvas.pen.colour = d.penValue;
        callNative(LINE, intArgs({ id, 2, 3, 37, 21 }));
        reference.canvas.line(2, 3, 37, 21);
        callNative(OUTLINE, intArgs({ id, 30, 25, 5, 8 }));
        reference.canvas.rect(30, 25, 5, 8);
        // The size 3 pen applies to the circle, ellipse and plot that follow, on both sides.
        callNative(PEN_SIZE, intArgs({ id, 3 }));
        reference.canvas.pen.size = 3;
        callNative(CIRCLE, intArgs({ id, 20, 15, 11 }));
        reference.canvas.circle(20, 15, 11);
        // The native gets 99 as its last argument while the reference gets 0, and the bytes must
        // still match, so that argument may not change what is drawn.
        callNative(ELLIPSE, intArgs({ id, 18, 14, 16, 6, 99 }));
        reference.canvas.ellipse(18, 14, 16, 6, 0);
        callNative(PLOT, intArgs({ id, 39, 29 }));
        // A plot must equal a pen dot, so it is as wide as the size 3 pen.
        reference.canvas.pen.dot(39, 29);
        // x = 40 is one past the last column of the 40-wide bitmap.
        callNative(PLOT, intArgs({ id, 40, 5 })); // outside: nothing
        // The native converts the fill colour itself; the reference gets the hand-worked raw
        // value. The rectangle starts at x = -5, so part of it lies off the bitmap.
        callNative(RECT_FILLED, intArgs({ id, -5, 26, 12, 40, int32_t(d.fillColour) }));
        reference.canvas.fillRect(d.fillValue, -5, 26, 12, 40);
        // Lines and circles reaching out of the bitmap draw only what falls inside.
        callNative(LINE, intArgs({ id, -3000, 0, 3000, 29 }));
        reference.canvas.line(-3000, 0, 3000, 29);
        // INT_MIN to INT_MAX spans the whole int32 range, so any difference of the endpoints
        // overflows int32. The native must still draw exactly what the canvas draws.
        callNative(LINE, intArgs({ id, INT_MIN, 1, INT_MAX, 28 }));
        reference.canvas.line(INT_MIN, 1, INT_MAX, 28);
        // A radius of 35 about the corner (0, 0) leaves most of the circle outside the 40 × 30
        // bitmap.
        callNative(CIRCLE, intArgs({ id, 0, 0, 35 }));
        reference.canvas.circle(0, 0, 35);

        // Every byte must match, including row padding, after the whole sequence of calls.
        EXPECT_EQ(bytesOf(id), reference.pixels);
        EXPECT_TRUE(world.reports.errors().empty());
    }

    // The same through a title: pen colour, then a line, then the pixel read back.
    const int32_t id = newBitmap(8, 8, 8);
    // The runner executes a title's instruction string, with instructions separated by "|". The
    // two expected values line up with the two "syscall 990001" instructions that follow the pixel
    // reads.
    MethodRunner runner;
    const std::string idText = std::to_string(id);
    // Pen colour 5, then the diagonal from (0, 0) to (7, 7). (4, 4) lies on that diagonal and
    // reads 5; (4, 5) lies beside it and reads 0.
    MethodOutcome outcome = runner.run("", "",
        "push_int32 " + idText + "|push_int8 5|syscall 100028|"
        "push_int32 " + idText + "|push_int8 0|push_int8 0|push_int8 7|push_int8 7|syscall 100011|"
        "push_int32 " + idText + "|push_int8 4|push_int8 4|syscall 100024|syscall 990001|"
        "push_int32 " + idText + "|push_int8 4|push_int8 5|syscall 100024|syscall 990001");
    EXPECT_EQ(outcome.values, intArgs({ 5, 0 }));
    EXPECT_TRUE(outcome.errors.empty());
}

// PEN_COLOR must store the raw pixel value of the bitmap's own format. The format of a 16-bit
// bitmap comes from the display format that is current when it is made.
TEST_F(BitmapDrawing, PenColoursAreRawValuesOfTheBitmapsFormat)
{
    struct Case {
        int32_t depth;
        int displayFormat;
        uint32_t colour;
        uint32_t value;
    };
    // 0xFFFFFF becomes 0xFFFF in 5-6-5 and 0x7FFF in 5-5-5. On 8 bits the colour is an index: 255
    // stays 255 and 0xFFFFFF, beyond 255, becomes 0. On 24 and 32 bits 0xRRGGBB is stored
    // unchanged.
    const Case cases[] = {
        { 16, int(PixelFormatRgb565), 0xFFFFFF, 0xFFFF },
        { 16, int(PixelFormatRgb555), 0xFFFFFF, 0x7FFF },
        { 8, int(PixelFormatRgb555), 0xFFFFFF, 0 },
        { 8, int(PixelFormatRgb555), 255, 255 },
        { 32, int(PixelFormatRgb555), 0x123456, 0x123456 },
        { 24, int(PixelFormatRgb555), 0x123456, 0x123456 },
    };
    for (const Case& c : cases) {
        // Set before newBitmap, because the bitmap takes its 16-bit layout when it is created.
        setDisplayPixelFormat(c.displayFormat);
        const int32_t id = newBitmap(4, 4, c.depth);
        callNative(PEN_COLOR, intArgs({ id, int32_t(c.colour) }));
        ASSERT_NE(bitmap(id).canvas, nullptr);
        EXPECT_EQ(bitmap(id).canvas->pen.colour, c.value) << c.depth << " " << std::hex << c.colour;
    }
    // Restores 5-5-5, the layout that the 16-bit values worked out by hand in the other tests use.
    setDisplayPixelFormat(int(PixelFormatRgb555));
}

TEST_F(BitmapDrawing, GetPixelReadsRawValuesAndMinusOneOutside)
{
    const int32_t eight = newBitmap(5, 4, 8);
    // Index 3 × 5 + 4 is pixel (4, 3), which holds only if this 5-wide 8-bit bitmap has a pitch of
    // 5.
    bitmap(eight).pixels[3 * 5 + 4] = 200;
    const int32_t wide = newBitmap(3, 2, 32);
    const uint32_t word = 0xDEADBEEF;
    // Byte offset 4 of the 32-bit row is pixel (1, 0).
    std::memcpy(bitmap(wide).pixels + 4, &word, 4);
    const int32_t deep = newBitmap(2, 1, 24);
    const uint8_t bytes[3] = { 0x11, 0x22, 0x33 };
    // Byte offset 3 of the 24-bit row is pixel (1, 0), holding bytes 0x11, 0x22 and 0x33 in that
    // order.
    std::memcpy(bitmap(deep).pixels + 3, bytes, 3);
    struct Case {
        int32_t id, x, y, value;
    };
    // Every coordinate outside reads -1: x equal to the width 5, y equal to the height 4, a
    // negative x, and INT_MIN. A pixel never written reads 0.
    const Case cases[] = {
        { eight, 4, 3, 200 },
        { eight, 0, 0, 0 },
        { eight, 5, 0, -1 },
        { eight, 0, 4, -1 },
        { eight, -1, 0, -1 },
        { eight, 0, INT_MIN, -1 },
        { wide, 1, 0, int32_t(word) },
        { deep, 1, 0, 0x113322 }, // b0 << 16 | b2 << 8 | b1
    };
    for (const Case& c : cases)
        EXPECT_EQ(callForInt(GET_PIXEL, intArgs({ c.id, c.x, c.y })), c.value) << c.x << ", " << c.y;
    // Reads outside the bitmap give -1 without reporting an error.
    EXPECT_TRUE(world.reports.errors().empty());
}

// A random maze of walls (value 1) and open cells (the bitmap's starting value) on a grid.
void carveMaze(CImage& image, uint32_t wall, uint32_t seed)
{
    // Seeded, so each seed gives the same maze on every run, and the native and the reference see
    // the same cells.
    std::mt19937 random(seed);
    const int32_t width = image.buffer.width, height = image.buffer.height;
    // put copies the first `bytes` bytes of v into the pixel, so each case's wall value must fit
    // its depth: 1 on 8 bits, 0x1234 on 16.
    const int bytes = bytesPerPixel(image.buffer.format);
    auto put = [&](int x, int y, uint32_t v) { std::memcpy(image.pixels + y * image.buffer.pitch + x * bytes, &v, size_t(bytes)); };
    // Cells on an odd row or column are always wall candidates; other cells are candidates one
    // time in four. Each candidate becomes a wall two times in three, which leaves gaps for the
    // fill to pass through.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x % 2 == 1 || y % 2 == 1 || random() % 4 == 0)
                if (random() % 3 != 0)
                    put(x, y, wall);
}

// Plain breadth-first 4-connected fill of raw values, the reference the native's fill must match.
void breadthFirstFill(std::vector<uint32_t>& cells, int width, int height, int x, int y, uint32_t value)
{
    // The value at the start decides what is replaced. If it already equals the new value the fill
    // returns at once, as the native must; otherwise the loop below would never end.
    const uint32_t old = cells[size_t(y * width + x)];
    if (old == value)
        return;
    // The start cell is painted before the loop, so a neighbour cannot queue it again.
    std::deque<std::pair<int, int>> queue { { x, y } };
    cells[size_t(y * width + x)] = value;
    while (!queue.empty()) {
        auto [cx, cy] = queue.front();
        queue.pop_front();
        // Only the four side neighbours are visited; cells touching only at a corner stay
        // separate.
        const int next[4][2] = { { cx - 1, cy }, { cx + 1, cy }, { cx, cy - 1 }, { cx, cy + 1 } };
        for (const auto& n : next) {
            // The bounds are tested first, so the cell index is only computed for points on the
            // grid. Only cells still holding the old value are taken.
            if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height || cells[size_t(n[1] * width + n[0])] != old)
                continue;
            // Painting when a cell is queued, not when it is taken from the queue, means each cell
            // is queued at most once.
            cells[size_t(n[1] * width + n[0])] = value;
            queue.push_back({ n[0], n[1] });
        }
    }
}

// Row-major raw values read through readBitmapPixel, so one comparison serves every depth. All
// coordinates are inside, so the -1 result for points outside never occurs.
std::vector<uint32_t> cellsOf(const CImage& image)
{
    std::vector<uint32_t> cells;
    for (int y = 0; y < image.buffer.height; ++y)
        for (int x = 0; x < image.buffer.width; ++x)
            cells.push_back(uint32_t(readBitmapPixel(image, x, y)));
    return cells;
}

TEST_F(BitmapDrawing, FloodFillsMatchABreadthFirstFillOnRandomMazes)
{
    struct Case {
        int32_t depth;
        int32_t width, height;
        uint32_t wall;
        uint32_t colour, value;
    };
    // Fill colour and expected raw value per depth: index 9 on 8 bits; 0x00FF00 becomes green 0x1F
    // << 5 = 0x3E0 in 5-5-5; 32 bits keeps 0x808080.
    const Case cases[] = {
        { 8, 61, 47, 1, 9, 9 },
        { 16, 50, 33, 0x1234, 0x00FF00, 0x3E0 },
        { 32, 37, 29, 0xABCDEF, 0x808080, 0x808080 },
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE("depth " + std::to_string(c.depth) + " seed " + std::to_string(seed));
            const int32_t id = newBitmap(c.width, c.height, c.depth);
            CImage& image = bitmap(id);
            carveMaze(image, c.wall, seed);
            // Pen colour 1 is set so that the fill, given its own colour, can be checked to leave
            // the pen alone. The call also gives the image the canvas read on the next line.
            callNative(PEN_COLOR, intArgs({ id, 1 }));
            const uint32_t pen = image.canvas->pen.colour;
            // The expected grid is taken from the carved maze before the native runs, then filled
            // by the reference.
            std::vector<uint32_t> expected = cellsOf(image);
            // The start depends on the seed. Seed 1 on the 61 × 47 grid gives (7, 5); seed 4 gives
            // (28, 20). It may land on a wall, in which case both fills replace that connected run
            // of wall.
            const int x = int(seed * 7) % c.width, y = int(seed * 5) % c.height;
            breadthFirstFill(expected, c.width, c.height, x, y, c.value);
            callNative(FILL, intArgs({ id, x, y, int32_t(c.colour) }));
            // Every cell must match, so the native may not fill diagonally, leak past walls or
            // stop short.
            EXPECT_EQ(cellsOf(image), expected);
            EXPECT_EQ(image.canvas->pen.colour, pen) << "the pen keeps its colour";
        }
    }

    // A fill with the value already there ends at once and changes nothing; so does a start outside.
    const int32_t id = newBitmap(300, 200, 8);
    const std::vector<uint8_t> before = bytesOf(id);
    // Value 0 is the one this fresh bitmap already holds.
    callNative(FILL, intArgs({ id, 10, 10, 0 }));
    // x = -1 and y = 200, equal to the height, are both outside, so neither fill may start.
    callNative(FILL, intArgs({ id, -1, 10, 5 }));
    callNative(FILL, intArgs({ id, 10, 200, 5 }));
    EXPECT_EQ(bytesOf(id), before);

    // A wider pen paints dots: the area grows by the pen's reach but never leaks through walls
    // two pixels thick.
    const int32_t boxed = newBitmap(12, 12, 8);
    callNative(PEN_COLOR, intArgs({ boxed, 1 }));
    // Outlines at offsets 2 and 3 lie side by side and form a wall two pixels thick.
    callNative(OUTLINE, intArgs({ boxed, 2, 2, 9, 9 }));
    callNative(OUTLINE, intArgs({ boxed, 3, 3, 8, 8 }));
    // A size 2 pen paints two-pixel dots. A wall two thick keeps them inside the box.
    callNative(PEN_SIZE, intArgs({ boxed, 2 }));
    callNative(FILL, intArgs({ boxed, 5, 5, 4 }));
    // (0, 0) lies outside both outlines, so it must stay 0. (4, 4) is the inside cell next to the
    // inner outline, which the fill from (5, 5) must reach.
    EXPECT_EQ(readBitmapPixel(bitmap(boxed), 0, 0), 0);
    EXPECT_EQ(readBitmapPixel(bitmap(boxed), 5, 5), 4);
    EXPECT_EQ(readBitmapPixel(bitmap(boxed), 4, 4), 4);
}

TEST_F(BitmapDrawing, ClearSetsEveryPixelButLeavesTwentyFourBitBitmaps)
{
    struct Case {
        int32_t depth;
        int32_t colour;
        int32_t pixel;
    };
    // Colours map as the pen's do: 8-bit 17 stays 17 and 300, beyond 255, becomes 0; 16-bit
    // 0xFF0000 becomes red 0x1F << 10 = 0x7C00; 32-bit is stored unchanged.
    const Case cases[] = { { 8, 17, 17 }, { 8, 300, 0 }, { 16, 0xFF0000, 0x7C00 }, { 32, 0x123456, 0x123456 } };
    for (const Case& c : cases) {
        const int32_t id = newBitmap(7, 3, c.depth);
        callNative(CLEAR, intArgs({ id, c.colour }));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(readBitmapPixel(bitmap(id), x, y), c.pixel) << c.depth;
    }
    // A 24-bit bitmap is left byte-for-byte as it was by CLEAR.
    const int32_t deep = newBitmap(3, 3, 24);
    const std::vector<uint8_t> before = bytesOf(deep);
    callNative(CLEAR, intArgs({ deep, 0xFFFFFF }));
    EXPECT_EQ(bytesOf(deep), before);
}

// ImageMagick's trim box of a picture whose background is the key: "x y width height".
std::string trimBox(const std::string& folder, const CImage& image, uint32_t key)
{
    // Pixels that are not the key become red and key pixels become black, so the trim sees only
    // the opaque/key split.
    RgbPicture picture { image.buffer.width, image.buffer.height, {} };
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const bool opaque = uint32_t(readBitmapPixel(image, x, y)) != key;
            picture.rgb.insert(picture.rgb.end(), { uint8_t(opaque ? 255 : 0), 0, 0 });
        }
    writePpm(folder + "/trim.ppm", picture);
    // A border of the background makes it the colour trimmed away.
    const std::string geometry = commandOutput(
        "convert '" + folder + "/trim.ppm' -bordercolor black -border 1 -format '%@' info:");
    int w = 0, h = 0, x = 0, y = 0;
    // Output that does not parse into four numbers is returned as text, so the comparison fails
    // and shows what ImageMagick printed.
    if (std::sscanf(geometry.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4)
        return "unreadable: " + geometry;
    // The offsets lose the one-pixel border; the width and height are unaffected. An opaque pixel
    // at (0, 0) lies at (1, 1) in the bordered picture and comes out as x 0, y 0.
    return std::to_string(x - 1) + " " + std::to_string(y - 1) + " " + std::to_string(w) + " " + std::to_string(h);
}

// Joins each returned payload as an int32 with single spaces, giving the same "x y width height"
// shape as trimBox.
std::string boxText(const std::vector<CVeskoValue>& values)
{
    std::string text;
    for (const CVeskoValue& v : values)
        text += (text.empty() ? "" : " ") + std::to_string(int32_t(v.payload));
    return text;
}

TEST_F(BitmapDrawing, OpaqueBoundsAgreeWithImageMagicksTrimBox)
{
    struct Case {
        int32_t depth;
        std::vector<std::array<int32_t, 4>> rects; // filled in colour 5 / 0x00FF00
    };
    // The second case puts rectangles in opposite corners, the last one touching pixel (30, 20),
    // so the box must span the whole 31 × 21 bitmap.
    const Case cases[] = {
        { 8, { { 3, 4, 9, 6 } } },
        { 8, { { 0, 0, 1, 1 }, { 30, 20, 31, 21 } } },
        { 16, { { 10, 2, 12, 19 }, { 4, 7, 5, 8 } } },
        { 32, { { 5, 5, 20, 6 } } },
    };
    for (const Case& c : cases) {
        const int32_t id = newBitmap(31, 21, c.depth);
        for (const auto& r : c.rects)
            callNative(RECT_FILLED, intArgs({ id, r[0], r[1], r[2], r[3], c.depth == 8 ? 5 : 0x00FF00 }));
        // The reference trims against the bitmap's own key colour, so the test holds whatever
        // value keyColour() returns.
        EXPECT_EQ(boxText(callNative(OPAQUE_BOUNDS, intArgs({ id }))), trimBox(folder, bitmap(id), bitmap(id).keyColour()))
            << c.depth;
    }
    // Nothing opaque: 0 0 1 1; no pixels: 0 0 0 0.
    EXPECT_EQ(callNative(OPAQUE_BOUNDS, intArgs({ newBitmap(9, 9, 8) })), intArgs({ 0, 0, 1, 1 }));
    EXPECT_EQ(callNative(OPAQUE_BOUNDS, intArgs({ newBitmap(0, 0, 8) })), intArgs({ 0, 0, 0, 0 }));
}

// An IMAGE file of 4 × 3 8-bit pixels, every pixel index 2, key 0.
std::string imageFileOf(const std::string& folder)
{
    // The image is created 4 × 3 on 8 bits with key 0.
    CImage image;
    EXPECT_TRUE(image.create(4, 3, PixelFormatIndexed8, 0));
    // All 12 pixels are set, which assumes a pitch of 4 for this width.
    std::memset(image.pixels, 2, 12);
    const std::string path = folder + "/plain.image";
    PFileStream stream;
    EXPECT_TRUE(stream.open(path.c_str(), 2));
    EXPECT_TRUE(image.saveIMAGE(&stream));
    // Closed before the path is returned, so the whole file is written when an asset is made from
    // it.
    stream.close();
    return path;
}

TEST_F(BitmapDrawing, DrawingIntoAnAssetsPixelsLeavesTheAssetAndItsOtherBitmapsAlone)
{
    world.addAsset(77, LUMP_IMAGE, imageFileOf(folder));
    // Native 100002 with asset 77 gives a bitmap id; it is called twice so that two bitmaps show
    // the same asset.
    const int32_t first = callForInt(100002, intArgs({ 77, 0, 0 }));
    const int32_t second = callForInt(100002, intArgs({ 77, 0, 0 }));
    ASSERT_TRUE(first && second);
    // The bitmaps start on the asset's read-only lump, so the first write must move the written
    // bitmap onto pixels of its own.
    ASSERT_TRUE(bitmap(first).lump->readOnly) << "both show the asset's own lump";
    // The flip is set before the first write, so that write can be checked to keep it on the
    // private copy.
    bitmap(first).flipX = 1;
    callNative(PEN_COLOR, intArgs({ first, 9 }));
    callNative(PLOT, intArgs({ first, 1, 1 }));
    callNative(CLEAR, intArgs({ second, 3 }));
    EXPECT_EQ(readBitmapPixel(bitmap(first), 1, 1), 9);
    // (0, 0), which was not plotted, still holds the asset's 2, so the private copy starts from
    // the asset's pixels.
    EXPECT_EQ(readBitmapPixel(bitmap(first), 0, 0), 2);
    EXPECT_EQ(bitmap(first).flipX, 1) << "a private copy keeps the bitmap's flips";
    // CLEAR on the second bitmap gets its own copy too; it does not change the first bitmap's
    // pixels.
    EXPECT_EQ(readBitmapPixel(bitmap(second), 1, 1), 3);
    // A bitmap made afterwards from the same asset reads the original index 2.
    const int32_t third = callForInt(100002, intArgs({ 77, 0, 0 }));
    EXPECT_EQ(readBitmapPixel(bitmap(third), 1, 1), 2) << "the asset itself never changed";
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST_F(BitmapDrawing, BitmapsDrawIntoBitmapsKeyedOrScaled)
{
    const int32_t source = newBitmap(2, 2, 8);
    // In this 2 × 2 8-bit bitmap, offsets 0 and 3 are pixels (0, 0) and (1, 1).
    bitmap(source).pixels[0] = 4; // (0, 0); the others are the key
    bitmap(source).pixels[3] = 6; // (1, 1)
    const int32_t target = newBitmap(6, 4, 8);
    // Every target pixel starts at 1, so untouched pixels are easy to tell from key pixels.
    callNative(CLEAR, intArgs({ target, 1 }));
    // The source's (0, 0) lands at (3, 2) and its (1, 1) at (4, 3).
    callNative(RENDER_INTO, intArgs({ target, source, 3, 2 }));
    EXPECT_EQ(readBitmapPixel(bitmap(target), 3, 2), 4);
    EXPECT_EQ(readBitmapPixel(bitmap(target), 4, 2), 1) << "key pixels are skipped";
    EXPECT_EQ(readBitmapPixel(bitmap(target), 4, 3), 6);

    // The results show that RENDER_INTO_SIMPLE stretches the 2 × 2 source over the whole 6 × 4
    // target, so each source pixel covers a 3 × 2 block. Key pixels are copied as 0 instead of
    // skipped.
    callNative(RENDER_INTO_SIMPLE, intArgs({ target, source }));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(readBitmapPixel(bitmap(target), x, y), x < 3 && y < 2 ? 4 : x >= 3 && y >= 2 ? 6 : 0)
                << x << ", " << y;

    // A bitmap drawn into itself is drawn from a copy of its pixels.
    callNative(RENDER_INTO, intArgs({ target, target, 1, 1 }));
    EXPECT_EQ(readBitmapPixel(bitmap(target), 1, 1), 4);
    EXPECT_EQ(readBitmapPixel(bitmap(target), 3, 2), 4) << "the copy's (2, 1) lands on (3, 2)";
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST(BitmapDrawingWithoutWindow, RenderIntoNeedsNoWindowButRenderIntoSimpleDoes)
{
    // A world of its own without the fixture, so no main window exists for these calls.
    NativesWorld world;
    // Makes an 8-bit bitmap with every pixel 7 and registers it. The memset assumes a pitch equal
    // to the width.
    auto made = [](int width, int height) {
        auto* image = new CImage;
        EXPECT_TRUE(image->create(width, height, PixelFormatIndexed8, 0));
        std::memset(image->pixels, 7, size_t(width * height));
        registerNewBitmap(image);
        return int32_t(image->handle);
    };
    const int32_t source = made(1, 1), target = made(2, 2);
    // Offset 3 is pixel (1, 1) of the 2 × 2 target. Drawing the 1 × 1 source at (1, 1) must bring
    // it back to 7.
    findBitmap(uint32_t(target))->pixels[3] = 0;
    callNative(RENDER_INTO, intArgs({ target, source, 1, 1 }));
    EXPECT_EQ(findBitmap(uint32_t(target))->pixels[3], 7);
    EXPECT_TRUE(world.reports.errors().empty());
    // Every other native reports the missing window and leaves its neutral result.
    const std::string missingWindow
        = "You have attempted to call a function which relies on creating the main window, but it hasn't been created yet!";
    EXPECT_EQ(callNative(RENDER_INTO_SIMPLE, intArgs({ target, source })), intArgs({}));
    // OPAQUE_BOUNDS, REGISTRATION_POINT and GET_PIXEL return zeros of their usual count, four, two
    // and one.
    EXPECT_EQ(callNative(OPAQUE_BOUNDS, intArgs({ target })), intArgs({ 0, 0, 0, 0 }));
    EXPECT_EQ(callNative(REGISTRATION_POINT, intArgs({ target })), intArgs({ 0, 0 }));
    EXPECT_EQ(callNative(GET_PIXEL, intArgs({ target, 0, 0 })), intArgs({ 0 }));
    EXPECT_EQ(callNative(LINE, intArgs({ target, 0, 0, 1, 1 })), intArgs({}));
    // One error each for the five calls above, all with the same text.
    EXPECT_EQ(world.reports.errors(), Strings(5, missingWindow));
    // The LINE call that was refused left pixel (0, 0) unchanged.
    EXPECT_EQ(findBitmap(uint32_t(target))->pixels[0], 7);
}

TEST_F(BitmapDrawing, DrawPutsTheBitmapIntoTheBackgroundAndMarksItChanged)
{
    const int32_t id = newBitmap(3, 2, 16);
    // Every pixel becomes red, 0x7C00 in 5-5-5.
    callNative(CLEAR, intArgs({ id, 0xFF0000 }));
    // The value is written low byte first, the same layout the reads through memcpy below use.
    bitmap(id).pixels[0] = uint8_t(0x4010 & 0xFF); // (0, 0) back to the key
    bitmap(id).pixels[1] = uint8_t(0x4010 >> 8);
    CEngine& engine = world.engine();
    // Changed areas from earlier drawing are cleared, so the single rectangle checked below is
    // this draw's own.
    engine.backgroundLayer.target.clear();
    // The bitmap is drawn with its top-left at (10, 20) on the background.
    callNative(DRAW, { intArg(0), intArg(id), intArg(10), intArg(20) });
    PixelBuffer* cache = engine.backgroundBuffer.pixelBuffer();
    // Reads one 16-bit background pixel, using the cache's pitch for the row offset.
    auto at = [&](int x, int y) {
        uint16_t v;
        std::memcpy(&v, cache->pixels + y * cache->pitch + x * 2, 2);
        return v;
    };
    // The bitmap's (1, 0) lands on (11, 20) and its (2, 1) on (12, 21).
    EXPECT_EQ(at(11, 20), 0x7C00);
    EXPECT_EQ(at(12, 21), 0x7C00);
    EXPECT_EQ(at(10, 20), 0) << "the key is skipped";
    // Exactly one changed area must be recorded, covering the bitmap.
    ASSERT_EQ(engine.backgroundLayer.target.rects.count(), 1u);
    const RECT r = engine.backgroundLayer.target.rects.front();
    // Right and bottom lie one past the last pixel: 10 + 3 = 13 and 20 + 2 = 22.
    EXPECT_EQ((std::array<int, 4> { r.left, r.top, r.right, r.bottom }), (std::array<int, 4> { 10, 20, 13, 22 }));
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST_F(BitmapDrawing, RenderSpriteDrawsTheSpritesFrameAndGivesItsTargetBack)
{
    cangen::CanFileSpec spec;
    cangen::CanPalette palette {};
    spec.palettes.push_back(palette);
    // One 2 × 2 cel whose first three pixels are index 5 and whose last is 0.
    spec.cels.push_back({ 2, 2, false, { 5, 5, 5, 0 } });
    cangen::CanAnimationSpec animation;
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    // The animation's bounds match the 2 × 2 cel, and its single frame is the one the sprite
    // shows.
    animation.right = 2;
    animation.bottom = 2;
    animation.frames.push_back({ { { 0, 0, 0 } }, {}, {} });
    spec.animations.push_back(animation);
    const std::vector<uint8_t> can = cangen::writeCan(spec);
    writeHostFile(folder + "/s.can", std::string(can.begin(), can.end()));
    world.addAsset(88, LUMP_CAN, folder + "/s.can");
    // Native 30001 gives a sprite id. Native 30003 with asset 88 then gives that sprite an image,
    // which the assert below requires.
    const int32_t sprite = callForInt(30001, {});
    callNative(30003, intArgs({ sprite, 0, 88 }));
    CSprite* found = findSprite(uint32_t(sprite));
    ASSERT_TRUE(found && found->image);
    // The sprite's own position (3, 1) is added to the offset passed to RENDER_SPRITE.
    found->setPositionF(3, 1);
    // The image's target is kept, to check that rendering gives it back afterwards.
    PixelBuffer* before = found->image->target();

    const int32_t id = newBitmap(8, 6, 8);
    // Offset (2, 1) plus position (3, 1) puts the cel's top-left at (5, 2).
    callNative(RENDER_SPRITE, intArgs({ id, sprite, 2, 1 }));
    EXPECT_EQ(readBitmapPixel(bitmap(id), 5, 2), 5);
    EXPECT_EQ(readBitmapPixel(bitmap(id), 6, 3), 0) << "the sprite's key pixel";
    // (4, 2) lies left of where the sprite lands, so it keeps its 0.
    EXPECT_EQ(readBitmapPixel(bitmap(id), 4, 2), 0);
    EXPECT_EQ(found->image->target(), before);

    const int32_t empty = newBitmap(0, 0, 8);
    callNative(RENDER_SPRITE, intArgs({ empty, sprite, 0, 0 }));
    // An empty bitmap only warns, with the bitmap id in the text, and nothing is drawn.
    EXPECT_EQ(world.reports.warnings(), Strings { "Bitmap:renderSprite attempted to render into a bitmap "
                                            + std::to_string(empty) + " which was empty, make sure to new your bitmap first!\n" });
    callNative(30004, intArgs({ sprite }));
}

// A sprite showing the very bitmap it is drawn into draws the bitmap as it was before the call:
// the row 1..8 moved one to the right keeps its first pixel and reads 1 1 2 3 4 5 6 7 (drawn in
// place it would smear into 1 1 1 1 1 1 1 1).
TEST_F(BitmapDrawing, RenderSpriteOfTheBitmapItselfDrawsItAsItWas)
{
    // Both depths are run, because the copy must hold whole 16-bit pixels as well as bytes.
    for (const int32_t depth : { 8, 16 }) {
        SCOPED_TRACE(depth);
        const int32_t id = newBitmap(8, 1, depth);
        for (int x = 0; x < 8; ++x)
            if (depth == 8)
                bitmap(id).pixels[x] = uint8_t(x + 1);
            else
                reinterpret_cast<uint16_t*>(bitmap(id).pixels)[x] = uint16_t(x + 1);
        const int32_t sprite = callForInt(30001, {});
        // Native 30018 makes the sprite show bitmap id itself.
        callNative(30018, intArgs({ sprite, id }));
        // Drawn one pixel to the right. Each pixel must come from the bitmap as it was before the
        // call, not from pixels this same call has already written.
        callNative(RENDER_SPRITE, intArgs({ id, sprite, 1, 0 }));
        std::vector<int32_t> row;
        for (int x = 0; x < 8; ++x)
            row.push_back(readBitmapPixel(bitmap(id), x, 0));
        EXPECT_EQ(row, (std::vector<int32_t> { 1, 1, 2, 3, 4, 5, 6, 7 }));
        CSprite* found = findSprite(uint32_t(sprite));
        ASSERT_TRUE(found && found->image);
        // After the call the image draws for its sprite again, not into the bitmap.
        EXPECT_NE(found->image->target(), &bitmap(id).buffer) << "the image draws for its sprite again";
        callNative(30004, intArgs({ sprite }));
    }
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST_F(BitmapDrawing, SizesDepthsComparisonsRegistrationAndFlips)
{
    const int32_t a = newBitmap(6, 5, 8), b = newBitmap(6, 5, 8), c = newBitmap(6, 5, 16);
    EXPECT_EQ(callForInt(X_SIZE, intArgs({ a })), 6);
    EXPECT_EQ(callForInt(Y_SIZE, intArgs({ a })), 5);
    EXPECT_EQ(callForInt(BIT_DEPTH, intArgs({ a })), 8);
    EXPECT_EQ(callForInt(BIT_DEPTH, intArgs({ c })), 16);
    // A 24-bit bitmap reports a depth of 32.
    EXPECT_EQ(callForInt(BIT_DEPTH, intArgs({ newBitmap(1, 1, 24) })), 32);
    EXPECT_EQ(callForInt(BIT_DEPTH, intArgs({ newBitmap(1, 1, 32) })), 32);
    EXPECT_EQ(callForInt(COMPARE, intArgs({ a, b })), 100);
    // Three 8-bit pixels change out of 6 × 5 = 30 bytes, leaving 27 of 30 equal: 90 percent.
    callNative(RECT_FILLED, intArgs({ b, 0, 0, 3, 1, 9 })); // 3 of 30 bytes differ
    EXPECT_EQ(callForInt(COMPARE, intArgs({ a, b })), 90);
    // Bitmaps of different depths compare as 0.
    EXPECT_EQ(callForInt(COMPARE, intArgs({ a, c })), 0);
    EXPECT_EQ(callNative(REGISTRATION_POINT, intArgs({ a })), intArgs({ 0, 0 }));
    // The registration point is set directly, and the native must return exactly those values,
    // negative ones included.
    bitmap(a).regX = -4;
    bitmap(a).regY = 7;
    EXPECT_EQ(callNative(REGISTRATION_POINT, intArgs({ a })), intArgs({ -4, 7 }));
    // A flag of 5 is stored as 1, so any nonzero value counts as set.
    callNative(FLIP_X, intArgs({ a, 5 }));
    callNative(FLIP_Y, intArgs({ a, 1 }));
    EXPECT_EQ(bitmap(a).flipX, 1);
    EXPECT_EQ(bitmap(a).flipY, 1);
    callNative(FLIP_X, intArgs({ a, 0 }));
    EXPECT_EQ(bitmap(a).flipX, 0);
    EXPECT_TRUE(world.reports.errors().empty());
}

// The edges a title meets, each call made from a title with a sentinel under its results: bitmaps
// without pixels, 24- and 32-bit ones, points and rectangles outside, sizes past the limits, and the
// ids a native does not find; each with what it leaves and reports.
TEST_F(BitmapDrawing, EdgesAsATitleMeetsThem)
{
    MethodRunner runner;
    // The debugger records warnings; it is cleared before each case so each case checks only its
    // own.
    RecordingDebugger& debugger = runner.world.attachDebugger();
    const int32_t b8 = newBitmap(4, 3, 8), b16 = newBitmap(4, 3, 16), b24 = newBitmap(4, 3, 24),
                  b32 = newBitmap(4, 3, 32), none8 = newBitmap(0, 0, 8), none16 = newBitmap(0, 0, 16);
    // b8 is filled with 5 so that the final loop can prove that no case drew into it.
    callNative(CLEAR, intArgs({ b8, 5 }));
    const int32_t imageless = callForInt(30001, {}); // a sprite without an image
    // No real bitmap id equals INT32_MIN, so it marks results that must only name a bitmap that
    // exists.
    constexpr int32_t kAnyId = INT32_MIN;            // a new bitmap's id, whatever it is
    const std::string id8 = std::to_string(b8);
    struct Case {
        const char* what;
        int number;
        std::vector<int32_t> args;
        std::vector<int32_t> results;
        Strings errors;
        Strings warnings;
    };
    // Size limits worked: 10000 × 10000 × 4 bytes is 400,000,000, over 256 MiB (268,435,456). The
    // 24-bit case is refused as well. A 65535 × 65535 copy is about 4.29e9 bytes even at one byte
    // per pixel.
    const Case cases[] = {
        { "negative height", 100001, { 5, -1, 8 }, { 0 },
            { "Bitmap:newSize - negative size values passed in, width = 5 height = -1\n" }, {} },
        { "more than 256 MiB", 100001, { 10000, 10000, 32 }, { 0 },
            { "Bitmap:newSize could not make a bitmap of 10000 x 10000\n" }, {} },
        { "", 100001, { 10000, 10000, 24 }, { 0 }, { "Bitmap:newSize could not make a bitmap of 10000 x 10000\n" },
            {} },
        { "draw without pixels", DRAW, { 0, none16, 0, 0 }, {}, {}, {} },
        { "copy of a rectangle from -1, -1", 100006, { b8, -1, -1, 2, 2 }, { kAnyId }, {}, {} },
        { "copy upside down", 100006, { b8, 0, 5, 2, 3 }, { 0 },
            { "Bitmap:copy passed invalid rect 0, 5, 2, 3 with image id " + id8 + "\n" }, {} },
        { "copy too high", 100006, { b8, 0, -2000000000, 1, 2000000000 }, { 0 },
            { "Bitmap:copy could not copy image id " + id8 + "\n" }, {} },
        { "copy past 256 MiB", 100006, { b8, 0, 0, 65535, 65535 }, { 0 },
            { "Bitmap:copy could not copy image id " + id8 + "\n" }, {} },
        { "copy without pixels", 100006, { none8, 0, 0, 2, 2 }, { kAnyId }, {}, {} },
        { "copy outside", 100006, { b8, 10, 10, 12, 12 }, { kAnyId }, {}, {} },
        { "fill without pixels", FILL, { none8, 0, 0, 1 }, {}, {}, {} },
        { "fill 24-bit", FILL, { b24, 0, 0, 1 }, {}, {}, {} },
        { "fill outside", FILL, { b8, 0, -1, 1 }, {}, {}, {} },
        { "", FILL, { b8, 4, 0, 1 }, {}, {}, {} },
        { "", FILL, { b8, 0, 3, 1 }, {}, {}, {} },
        { "plot without pixels", PLOT, { none8, 0, 0 }, {}, {}, {} },
        { "plot outside", PLOT, { b8, 4, 0 }, {}, {}, {} },
        { "", PLOT, { b8, -1, 0 }, {}, {}, {} },
        { "", PLOT, { b8, 0, -1 }, {}, {}, {} },
        { "", PLOT, { b8, 0, 3 }, {}, {}, {} },
        { "the pen without pixels", LINE, { none8, 0, 0, 1, 1 }, {}, {}, {} },
        { "", OUTLINE, { none8, 0, 0, 1, 1 }, {}, {}, {} },
        { "", CIRCLE, { none8, 1, 1, 1 }, {}, {}, {} },
        { "", ELLIPSE, { none8, 1, 1, 1, 1, 0 }, {}, {}, {} },
        { "", RECT_FILLED, { none8, 0, 0, 2, 2, 1 }, {}, {}, {} },
        { "", PEN_COLOR, { none8, 1 }, {}, {}, {} },
        { "", PEN_SIZE, { none8, 2 }, {}, {}, {} },
        { "ellipseFilled of an unknown id", 100023, { 123456, 1, 2, 3, 4, 5, 6 }, {}, {},
            { "Bitmap:ellipseFilled() not yet implemented" } },
        { "compare with an unknown first id", COMPARE, { 123456, b8 }, { 0 },
            { "Bitmap:compare no data contained in image id 123456\n" }, {} },
        { "palettes of a 16-bit bitmap", 100044, { b16, 1, 10, 0, 0xFFFFFF }, {}, {}, {} },
        { "", 100032, { b16, b8 }, {}, {}, {} },
        { "a palette from itself", 100032, { b8, b8 }, {}, {}, {} },
        { "adjustPalette without pixels", 100048, { none16, 2, 8, 0, 0 }, {}, {}, {} },
        { "adjustPalette of 32 bits", 100048, { b32, 2, 8, 0, 0 }, {}, {},
            { "Invalid pixel format in adjustPalette()\n" } },
        { "a sprite without an image", RENDER_SPRITE, { b8, imageless, 0, 0 }, {}, {}, {} },
        { "a source without pixels", RENDER_INTO, { b8, none8, 0, 0 }, {}, {}, {} },
        { "", RENDER_INTO_SIMPLE, { b8, none8 }, {}, {}, {} },
    };
    // Each case runs from a title with a sentinel beneath its results. The sentinel must survive,
    // so no native pushes or pops more than it should.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.number));
        std::vector<CVeskoValue> args;
        for (int32_t v : c.args)
            args.push_back(intArg(v));
        debugger.warnings.clear();
        // The last argument tells the helper how many results to expect above the sentinel.
        const SentinelCall call = callAroundSentinel(runner, c.number, args, c.results.size());
        EXPECT_TRUE(call.sentinelKept);
        ASSERT_EQ(call.results.size(), c.results.size());
        // Results marked kAnyId must name a bitmap that can be found; all other results must match
        // exactly.
        for (size_t i = 0; i < c.results.size(); ++i)
            if (c.results[i] == kAnyId)
                EXPECT_NE(findBitmap(call.results[i].payload), nullptr);
            else
                EXPECT_EQ(call.results[i], intArg(c.results[i]));
        EXPECT_EQ(call.errors, c.errors);
        EXPECT_EQ(debugger.warnings, c.warnings);
    }
    // Every case that touched b8 either drew nothing or drew outside it, so all 12 pixels still
    // hold 5.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(readBitmapPixel(bitmap(b8), x, y), 5) << "nothing drew outside, or into the 8-bit bitmap";
    callNative(30004, intArgs({ imageless }));
}

// A bitmap a sprite shows outlives Bitmap:destroy: the id names nothing any more, and the sprite
// still draws its pixels.
TEST_F(BitmapDrawing, DestroyLeavesTheBitmapToTheSpriteThatShowsIt)
{
    // Filled with 7 before the sprite shows it, so that the pixels drawn later can be checked.
    const int32_t shown = newBitmap(2, 1, 8);
    callNative(CLEAR, intArgs({ shown, 7 }));
    const int32_t sprite = callForInt(30001, {});
    callNative(30018, intArgs({ sprite, shown }));
    // Native 100031 destroys the bitmap by id. The sprite keeps its pixels.
    callNative(100031, intArgs({ shown }));
    // The id no longer finds a bitmap.
    EXPECT_EQ(findBitmap(uint32_t(shown)), nullptr);
    const int32_t target = newBitmap(2, 1, 8);
    callNative(RENDER_SPRITE, intArgs({ target, sprite, 0, 0 }));
    // The sprite drawn at (0, 0) still draws the destroyed bitmap's 7s.
    EXPECT_EQ(readBitmapPixel(bitmap(target), 1, 0), 7);
    callNative(30004, intArgs({ sprite }));
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST_F(BitmapDrawing, FailuresReportAndLeaveTheirNeutralResults)
{
    // An id that no bitmap has. Id 0 is tested separately, because it reports a different message
    // from an unknown id.
    const int32_t missing = 123456;
    const std::string m = std::to_string(missing);
    // Each entry gives the native, its arguments, its neutral results, and the errors and warnings
    // it must produce. Unknown ids give LINE and FILL silence, give REGISTRATION_POINT a warning,
    // and give OPAQUE_BOUNDS three errors from its size and depth queries.
    expectFailures(world.reports, {
        { DRAW, intArgs({ 0, 0, 1, 1 }), {}, { "Bitmap:draw image hasn't been created yet\n" }, {} },
        { DRAW, intArgs({ 0, missing, 1, 1 }), {}, { "Bitmap:draw attempted to access image id " + m + " that doesn't exist\n" }, {} },
        { RENDER_INTO, intArgs({ missing, 0, 0, 0 }), {}, { "Bitmap:renderInto attempted to draw to image id " + m + " that doesn't exist\n" }, {} },
        { RENDER_INTO_SIMPLE, intArgs({ missing, 0 }), {}, { "Bitmap:renderIntoSimple attempted to draw to image id " + m + " that doesn't exist\n" }, {} },
        { RENDER_SPRITE, intArgs({ missing, 1, 0, 0 }), {}, { "Bitmap:renderSprite attempted to use source image id " + m + " that doesn't exist\n" }, {} },
        { CLEAR, intArgs({ 0, 1 }), {}, { "Bitmap:clear - Bitmap 0 hasn't been created yet\n" }, {} },
        { CLEAR, intArgs({ missing, 1 }), {}, { "Bitmap:clear attempted to access image id " + m + " that doesn't exist\n" }, {} },
        { PLOT, intArgs({ 0, 1, 1 }), {}, { "Bitmap:plot image hasn't been created yet\n" }, {} },
        { LINE, intArgs({ 0, 1, 1, 2, 2 }), {}, { "Bitmap:line image hasn't been created yet\n" }, {} },
        { OUTLINE, intArgs({ 0, 1, 1, 2, 2 }), {}, { "Bitmap:rect image hasn't been created yet\n" }, {} },
        { CIRCLE, intArgs({ 0, 1, 1, 2 }), {}, { "Bitmap:circle image hasn't been created yet\n" }, {} },
        { ELLIPSE, intArgs({ 0, 1, 1, 2, 2, 0 }), {}, { "Bitmap:ellipse image hasn't been created yet\n" }, {} },
        { FILL, intArgs({ 0, 1, 1, 2 }), {}, { "Bitmap:fill image hasn't been created yet\n" }, {} },
        { RECT_FILLED, intArgs({ 0, 1, 1, 2, 2, 3 }), {}, { "Bitmap:rectFilled image hasn't been created yet\n" }, {} },
        { PEN_COLOR, intArgs({ 0, 1 }), {}, { "Bitmap:penColor image hasn't been created yet\n" }, {} },
        { PEN_SIZE, intArgs({ 0, 1 }), {}, { "Bitmap:penSize image hasn't been created yet\n" }, {} },
        { LINE, intArgs({ missing, 1, 1, 2, 2 }), {}, {}, {} }, // unknown ids: the pen natives do nothing
        { FILL, intArgs({ missing, 1, 1, 2 }), {}, {}, {} },
        { GET_PIXEL, intArgs({ 0, 1, 1 }), intArgs({ 0 }), { "Bitmap:getPixel image hasn't been created yet\n" }, {} },
        { GET_PIXEL, intArgs({ missing, 1, 1 }), intArgs({ 0 }), { "Bitmap:getPixel attempted to access image id " + m + " that doesn't exist\n" }, {} },
        { X_SIZE, intArgs({ 0 }), intArgs({ 0 }), { "Bitmap:getXSize image hasn't been created yet\n" }, {} },
        { X_SIZE, intArgs({ missing }), intArgs({ 0 }), { "Bitmap:getXsize attempted to access image id " + m + " that doesn't exist\n" }, {} },
        { Y_SIZE, intArgs({ 0 }), intArgs({ 0 }), { "Bitmap:getYSize image hasn't been created yet\n" }, {} },
        { Y_SIZE, intArgs({ missing }), intArgs({ 0 }), { "Bitmap:getYsize attempted to access image id " + m + " that doesn't exist\n" }, {} },
        { BIT_DEPTH, intArgs({ 0 }), intArgs({ 0 }), { "Bitmap:getBitDepth image hasn't been created yet\n" }, {} },
        { BIT_DEPTH, intArgs({ missing }), intArgs({ 0 }), { "Bitmap:getBitDepth attempted to access image id " + m + " that doesn't exist\n" }, {} },
        { COMPARE, intArgs({ 0, 1 }), intArgs({ 0 }), { "Bitmap:compare image hasn't been created yet\n" }, {} },
        { COMPARE, intArgs({ 1, 0 }), intArgs({ 0 }), { "Bitmap:compare comparison image hasn't been created yet\n" }, {} },
        { COMPARE, intArgs({ 1, missing }), intArgs({ 0 }), { "Bitmap:compare no data contained in comparison image id " + m + "\n" }, {} },
        { OPAQUE_BOUNDS, intArgs({ missing }), intArgs({ 0, 0, 0, 0 }),
            { "Bitmap:getXsize attempted to access image id " + m + " that doesn't exist\n",
                "Bitmap:getYsize attempted to access image id " + m + " that doesn't exist\n",
                "Bitmap:getBitDepth attempted to access image id " + m + " that doesn't exist\n" },
            {} },
        { REGISTRATION_POINT, intArgs({ 0 }), intArgs({ 0, 0 }), { "Bitmap:registrationPoint - Bitmap 0 hasn't been created yet\n" }, {} },
        { REGISTRATION_POINT, intArgs({ missing }), intArgs({ 0, 0 }), {}, { "Bitmap:registrationPoint attempted to access image id " + m + " that doesn't exist\n" } },
        { FLIP_X, intArgs({ 0, 1 }), {}, { "Bitmap:flipX - Bitmap 0 hasn't been created yet\n" }, {} },
        { FLIP_Y, intArgs({ 0, 1 }), {}, { "Bitmap:flipY - Bitmap 0 hasn't been created yet\n" }, {} },
        { FLIP_Y, intArgs({ missing, 1 }), {}, {}, { "Bitmap:flipX attempted to access image id " + m + " that doesn't exist\n" } },
        { 100014, { intArg(0), textArg("x") }, {}, { "Bitmap:polygon image hasn't been created yet\n" }, {} },
        { 100016, { intArg(0), intArg(1), intArg(2), intArg(3), intArg(4), intArg(5) }, {}, { "Bitmap:curve image hasn't been created yet\n" }, {} },
        { 100019, intArgs({ missing, 0 }), {}, {}, { "Bitmap:plotArray() not yet implemented" } },
        { 100021, intArgs({ 0, 1, 2, 3, 4 }), {}, { "Bitmap:circleFilled image hasn't been created yet\n" }, {} },
        { 100022, intArgs({ 0, 1, 2 }), {}, { "Bitmap:polygonFilled image hasn't been created yet\n" }, {} },
        { 100023, intArgs({ 0, 1, 2, 3, 4, 5, 6 }), {}, { "Bitmap:elllipeseFilled image hasn't been created yet\n" }, {} },
        { 100030, intArgs({ 0, 1 }), {}, { "Bitmap:penImage image hasn't been created yet\n" }, {} },
    });

    // The natives that do nothing yet still make a found bitmap writable (but penImage) and warn.
    world.addAsset(77, LUMP_IMAGE, imageFileOf(folder));
    // A bitmap on the asset's read-only lump, as in the asset test above.
    const int32_t shared = callForInt(100002, intArgs({ 77, 0, 0 }));
    // Reports from loading the asset are cleared, so only the two warnings below are checked.
    world.reports.clear();
    // penImage warns but leaves the bitmap on the read-only lump.
    callNative(100030, intArgs({ shared, 1 }));
    EXPECT_TRUE(bitmap(shared).lump->readOnly);
    // circleFilled draws nothing, but it still moves the bitmap onto writable pixels.
    callNative(100021, intArgs({ shared, 1, 2, 3, 4 }));
    EXPECT_FALSE(bitmap(shared).lump->readOnly);
    EXPECT_EQ(world.reports.warnings(),
        (Strings { "Bitmap:penImage() not yet implemented", "Bitmap:circleFilled() not yet implemented" }));
}

} // namespace
