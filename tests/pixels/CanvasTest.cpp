// Canvas and pen: the documented dots, lines, circles and fills, clipping of every access, the
// flood fill, 24-bit targets, and coordinates and radii that overflow 32-bit arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "pixels/Canvas.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// An 8-bit buffer whose painted pixels can be listed.
struct Board {
    // Both sizes are in pixels; painted() uses them to walk the buffer row by row.
    int width, height;
    // Starts zeroed, so any nonzero byte was written by the canvas. buffer points into this
    // storage, so it must be declared, and therefore built, before buffer.
    std::vector<uint8_t> pixels;
    PixelBuffer buffer;
    // The canvas holds the address of buffer. A copied or moved Board would leave the copy's
    // buffer and canvas aimed at the original's storage.
    CCanvas canvas;

    // The pitch is the width times the format's bytes per pixel, so rows are packed with no
    // padding.
    Board(int w, int h, PixelFormat format = PixelFormatIndexed8)
        : width(w), height(h), pixels(size_t(w * h * bytesPerPixel(format)), 0),
          buffer{pixels.data(), w * bytesPerPixel(format), w, h, format}
    {
        // attach comes after buffer is filled in, because the canvas reads the target through this
        // pointer.
        canvas.attach(&buffer);
        // Colour 1 makes each drawn 8-bit pixel nonzero, which is what painted() looks for.
        canvas.pen.colour = 1;
    }
    // Reads one byte per pixel at y × width + x. The resulting set is meaningful only for the
    // 8-bit format.
    Points painted() const
    {
        Points out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[size_t(y * width + x)])
                    out.insert({x, y});
        return out;
    }
};

TEST(Canvas, DotsAreSquaresCutToTheTarget)
{
    Board board(8, 8);
    // A size-2 dot at the corner yields only (0, 0). Its other three cells lie at negative
    // coordinates and must be dropped, not wrapped around.
    board.canvas.pen.size = 2;
    board.canvas.pen.dot(0, 0);
    EXPECT_EQ(board.painted(), (Points{{0, 0}}));
    board.canvas.pen.size = 3;
    // Every cell of this size-3 square misses the board, so the set still holds just the first
    // dot.
    board.canvas.pen.dot(-1, 0);
    EXPECT_EQ(board.painted(), (Points{{0, 0}}));
    board.canvas.pen.dot(4, 4);
    // The first dot's pixel plus a full 3 × 3 square.
    EXPECT_EQ(board.painted().size(), 1u + 9u);
    // A pen of size 0 paints nothing at all.
    board.canvas.pen.size = 0;
    board.canvas.pen.dot(7, 7);
    EXPECT_EQ(board.painted().count({7, 7}), 0u);
    board.canvas.pen.size = INT_MAX; // one dot covers the target; nothing runs past it
    board.canvas.pen.dot(3, 3);
    // 64 is the whole 8 × 8 board. The square's size must not overflow while it is cut to the
    // target.
    EXPECT_EQ(board.painted().size(), 64u);
}

TEST(Canvas, LinesPaintBothEndsWithIntegerSteps)
{
    struct Case {
        int x0, y0, x1, y1;
        Points expected;
    };
    // A line and its reverse give the same set. The vertical and 45° cases step one axis per
    // pixel, and a zero-length line paints its single point. For 0,0 to 3,1, y advances once,
    // between x = 1 and x = 2.
    const Case cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {2, 5, 2, 5, {{2, 5}}},
    };
    // A fresh board for each case, so the expected sets never mix.
    for (const Case& c : cases) {
        Board board(8, 8);
        board.canvas.line(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(board.painted(), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

// The plain Bresenham walk over every step, the reference for lines that start or end outside.
Points walkedLine(int x0, int y0, int x1, int y1, const RECT& clip)
{
    Points out;
    // Differences and their doubles are taken in 64 bits. INT_MIN to INT_MAX differs by 2³² − 1,
    // and doubling that would overflow 32 bits.
    const int64_t ax = 2 * std::abs(int64_t(x1) - x0), ay = 2 * std::abs(int64_t(y1) - y0);
    // A zero delta still gets step +1. The step is never taken, because the end test fires first.
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    // Positions are kept in 64 bits so the clip comparisons against far-off coordinates stay
    // exact.
    int64_t x = x0, y = y0;
    auto plot = [&] {
        // The clip is half-open: left and top are inside, right and bottom are outside.
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            out.insert({ int(x), int(y) });
    };
    // Only a strictly x-major line takes this branch. 45° lines and single points fall through to
    // the y-major walk.
    if (ax > ay) {
        // Starting at d = ay − ax/2: for 0,0 to 3,1 (ax 6, ay 2), d goes −1, 1 (y steps, d −5),
        // −3, −1. That plots (0,0), (1,0), (2,1), (3,1).
        for (int64_t d = ay - ax / 2;; x += sx, d += ay) {
            plot();
            // The end is tested after plotting, so both endpoints are painted.
            if (x == x1)
                return out;
            if (d >= 0) {
                y += sy;
                d -= ax;
            }
        }
    }
    // The same walk with the axes swapped. A zero-length line plots once and then returns at once.
    for (int64_t d = ax - ay / 2;; y += sy, d += ax) {
        plot();
        if (y == y1)
            return out;
        if (d >= 0) {
            x += sx;
            d -= ay;
        }
    }
}

TEST(Canvas, LinesFromFarOffPointsPaintWhatTheWholeWalkPaints)
{
    // A fixed seed makes every run draw the same 2000 lines.
    std::mt19937 random(3);
    // About two thirds of coordinates land anywhere in −3000..3000, often far off the board. The
    // rest land inside the board's range.
    auto coordinate = [&](int near) { return random() % 3 ? int(random() % 6001) - 3000 : int(random() % near); };
    for (int i = 0; i < 2000; ++i) {
        const int x0 = coordinate(40), y0 = coordinate(30), x1 = coordinate(40), y1 = coordinate(30);
        Board board(40, 30);
        // The clip is inset from every edge of the board, so the reference must cut by the clip
        // rather than by the board.
        board.canvas.clip = RECT{3, 2, 37, 27};
        board.canvas.line(x0, y0, x1, y1);
        // ASSERT stops at the first mismatch instead of reporting up to 2000.
        ASSERT_EQ(board.painted(), walkedLine(x0, y0, x1, y1, board.canvas.clip))
            << x0 << "," << y0 << " to " << x1 << "," << y1;
    }
    // Across the whole integer range: only the steps inside the board are walked.
    Board diagonal(40, 30);
    // The diagonal meets the board at (i, i) for i in 0..29. The board is 30 rows high, so there
    // are exactly 30 pixels.
    diagonal.canvas.line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(diagonal.painted().size(), 30u);
    EXPECT_EQ(diagonal.painted().count({29, 29}), 1u);
    Board across(40, 30);
    // A line one row high across the whole range crosses every column once: 40 pixels, in rows 5
    // and 6 only.
    across.canvas.line(INT_MAX, 5, INT_MIN, 6);
    EXPECT_EQ(across.painted().size(), 40u);
    for (const auto& [x, y] : across.painted())
        EXPECT_TRUE(y == 5 || y == 6) << x << ", " << y;
}

TEST(Canvas, RectanglesAndTheClip)
{
    Board board(8, 8);
    // Six pixels: columns 1 to 3 of rows 1 and 2.
    board.canvas.rect(1, 1, 3, 2);
    EXPECT_EQ(board.painted(), (Points{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}));

    Board clipped(8, 8);
    clipped.canvas.clip = RECT{2, 0, 4, 8};
    // With top equal to bottom the outline still paints row 3. The clip's exclusive right edge
    // leaves only x = 2 and 3.
    const RECT r{0, 3, 7, 3};
    clipped.canvas.rectOutline(&r);
    EXPECT_EQ(clipped.painted(), (Points{{2, 3}, {3, 3}}));
}

TEST(Canvas, CirclesAndEllipsesStayOnTheirCurve)
{
    Board dotCircle(21, 21);
    // A zero radius paints only the centre.
    dotCircle.canvas.circle(10, 10, 0);
    EXPECT_EQ(dotCircle.painted(), (Points{{10, 10}}));

    Board circle(21, 21);
    circle.canvas.circle(10, 10, 5);
    for (const auto& [x, y] : circle.painted()) {
        // Each pixel's squared distance must lie within 16..36, that is, between radius 4 and
        // radius 6.
        const int d2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
        EXPECT_TRUE(d2 >= 16 && d2 <= 36) << x << ", " << y;
    }
    // The rightmost point (15, 10) and the top point (10, 5) lie exactly on radius 5 and must be
    // present.
    EXPECT_TRUE(circle.painted().count({15, 10}) && circle.painted().count({10, 5}));

    Board ellipse(21, 21);
    ellipse.canvas.ellipse(10, 10, 8, 3, 0);
    EXPECT_TRUE(ellipse.painted().count({18, 10}) && ellipse.painted().count({2, 10}));
    EXPECT_TRUE(ellipse.painted().count({10, 13}) && ellipse.painted().count({10, 7}));
    for (const auto& [x, y] : ellipse.painted()) {
        const double v = (x - 10) * (x - 10) / 64.0 + (y - 10) * (y - 10) / 9.0;
        // Each point, put into the normalised equation x²/64 + y²/9, must give 1 within 0.45.
        EXPECT_NEAR(v, 1.0, 0.45) << x << ", " << y;
    }

    Board zero(5, 5);
    zero.canvas.ellipse(2, 2, 0, 0, 0); // both radii 0 never ended before; it is the centre
    EXPECT_EQ(zero.painted(), (Points{{2, 2}}));
}

TEST(Canvas, RadiiBeyond32BitProductsKeepTheirShape)
{
    // An ellipse whose squared radii overflow 32 bits and whose a² × b overflows 64: its left edge
    // passes through the board.
    const int a = 3000000, b = 2000000;
    Board board(16, 16);
    // The clip is set explicitly to the whole 16 × 16 board.
    board.canvas.clip = RECT{0, 0, 16, 16};
    // The centre lies a pixels right of x = 8, so the ellipse's leftmost point is (8, 8).
    board.canvas.ellipse(a + 8, 8, a, b, 0);
    EXPECT_TRUE(board.painted().count({8, 8})) << "the leftmost point of the ellipse";
    // Within 8 rows of the centre, x moves by about a·dy²/(2b²) = 3·10⁶·64/(8·10¹²), far under a
    // pixel. x = 9 allows one pixel of rounding.
    for (const auto& [x, y] : board.painted())
        EXPECT_LE(x, 9) << "near the left edge the curve is almost vertical";
}

// The whole midpoint walks over every step, the references for circles and ellipses whose
// outlines mostly lie outside the clip.
Points walkedCircle(int cx, int cy, int r, const RECT& clip)
{
    Points out;
    // 64-bit arguments keep cx plus or minus the radius from overflowing int.
    auto plot = [&](int64_t x, int64_t y) {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            out.insert({ int(x), int(y) });
    };
    // Starts at (r, 0) with decision d = −r. A negative r runs a single step, which plots the four
    // axis points at distance |r|.
    int64_t x = r, y = 0, d = -int64_t(r);
    // do-while plots at least once. r = 0 therefore paints its centre, then y passes x and the
    // loop stops.
    do {
        // Each step plots eight mirrored points. Points that coincide on the axes or diagonals
        // collapse in the set.
        for (const int64_t sx : { -1, 1 })
            for (const int64_t sy : { -1, 1 }) {
                plot(cx + sx * y, cy + sy * x);
                plot(cx + sx * x, cy + sy * y);
            }
        // The midpoint update: x steps inward whenever d turns nonnegative, which keeps the points
        // within half a pixel of the radius.
        d += 2 * y + 1;
        ++y;
        if (d >= 0) {
            --x;
            d -= 2 * x;
        }
    } while (y <= x);
    return out;
}

Points walkedEllipse(int cx, int cy, int a, int b, const RECT& clip)
{
    using Wide = __int128;
    Points out;
    auto plotFour = [&](int64_t x, int64_t y) {
        for (const int64_t sx : { -1, 1 })
            for (const int64_t sy : { -1, 1 })
                if (cx + sx * x >= clip.left && cx + sx * x < clip.right && cy + sy * y >= clip.top && cy + sy * y < clip.bottom)
                    out.insert({ int(cx + sx * x), int(cy + sy * y) });
    };
    const Wide a2 = Wide(a) * a, b2 = Wide(b) * b;
    // Both radii zero paint just the centre. Neither walk below would plot it on its own.
    if (a == 0 && b == 0) {
        plotFour(0, 0);
        return out;
    }
    if (a2 * b >= 0) {
        // The first walk starts at the top (0, b). It steps x while the slope stays flat, which
        // holds while b²x ≤ a²y.
        int64_t x = 0, y = b;
        // The initial decision is 2b² + a²(1 − 2b). Each step adds b²(4x + 6), and a step down in
        // y also adds 4a²(1 − y).
        for (Wide s = 2 * b2 + a2 * (1 - 2 * Wide(b)); b2 * x <= a2 * y; ++x) {
            plotFour(x, y);
            if (s >= 0) {
                s += 4 * a2 * (1 - Wide(y));
                --y;
            }
            s += b2 * (4 * Wide(x) + 6);
        }
    }
    if (b2 * a >= 0) {
        // The second walk starts at the side (a, 0). It steps y until the curve flattens, where
        // a²y exceeds b²x. The overlap with the first walk collapses in the set.
        int64_t x = a, y = 0;
        for (Wide s = 2 * a2 + b2 * (1 - 2 * Wide(a)); a2 * y <= b2 * x; ++y) {
            plotFour(x, y);
            if (s >= 0) {
                s += 4 * b2 * (1 - Wide(x));
                --x;
            }
            s += a2 * (4 * Wide(y) + 6);
        }
    }
    return out;
}

// Only the steps that can reach the clip are walked: the pixels are the whole walk's, for small
// radii anywhere around the board and for large ones whose curve crosses it.
TEST(Canvas, CirclesAndEllipsesPaintWhatTheWholeWalkPaints)
{
    std::mt19937 random(5);
    // Both bounds are inclusive. hi − lo + 1 is taken unsigned before the modulo.
    auto between = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    for (int i = 0; i < 4000; ++i) {
        // Centres up to 300 pixels off the board let many curves miss it or only graze it.
        const int cx = between(-300, 340), cy = between(-300, 330);
        // Radii start at −3, so negative radii are compared against the reference as well. One b
        // in eight lies in 0..3, giving flat or degenerate ellipses.
        const int a = between(-3, 260), b = random() % 8 ? between(-3, 260) : between(0, 3);
        Board board(40, 30);
        // Three draws in four get a random sub-clip of the board. The rest get the full board.
        board.canvas.clip = random() % 4 ? RECT { between(0, 20), between(0, 15), between(20, 40), between(15, 30) }
                                         : RECT { 0, 0, 40, 30 };
        board.canvas.circle(cx, cy, a);
        ASSERT_EQ(board.painted(), walkedCircle(cx, cy, a, board.canvas.clip)) << "circle " << cx << "," << cy << " r " << a;
        Board oval(40, 30);
        oval.canvas.clip = board.canvas.clip;
        oval.canvas.ellipse(cx, cy, a, b, 0);
        ASSERT_EQ(oval.painted(), walkedEllipse(cx, cy, a, b, oval.canvas.clip))
            << "ellipse " << cx << "," << cy << " radii " << a << ", " << b;
    }
    // The angles cover all four quadrants, so every octant of the curve is made to cross the
    // board.
    for (const double angle : { 0.0, 0.3, 0.785, 1.2, 2.0, 3.6, 5.5 }) {
        const int r = 1999993;
        // The centre is placed so that the curve's point at this angle lands on (20, 15). With r ≈
        // 2·10⁶, r² exceeds 32 bits.
        const int cx = 20 - int(std::lround(r * std::cos(angle))), cy = 15 - int(std::lround(r * std::sin(angle)));
        Board board(40, 30);
        board.canvas.circle(cx, cy, r);
        // A non-empty result proves the curve reached the board, so the comparison that follows is
        // not trivially equal.
        ASSERT_FALSE(board.painted().empty()) << angle;
        EXPECT_EQ(board.painted(), walkedCircle(cx, cy, r, board.canvas.clip)) << angle;
        const int a = 1500007, b = 700001;
        // The same placement for the ellipse: its point at this parametric angle lands on (20,
        // 15).
        const int ex = 20 - int(std::lround(a * std::cos(angle))), ey = 15 - int(std::lround(b * std::sin(angle)));
        Board oval(40, 30);
        oval.canvas.ellipse(ex, ey, a, b, 0);
        ASSERT_FALSE(oval.painted().empty()) << angle;
        EXPECT_EQ(oval.painted(), walkedEllipse(ex, ey, a, b, oval.canvas.clip)) << angle;
    }
}

// Radii near the top of the integer range: the curve still passes where it should, every painted
// point lies on it, and the walk covers only the board.
TEST(Canvas, RadiiNearTheIntegerLimitDrawOnlyNearTheClip)
{
    Board circle(40, 30);
    // The centre lies INT_MAX left of x = 20, so the rightmost point is (20, 15).
    circle.canvas.circle(20 - INT_MAX, 15, INT_MAX);
    EXPECT_TRUE(circle.painted().count({ 20, 15 })) << "the rightmost point";
    for (const auto& [x, y] : circle.painted()) {
        // long double holds distances near 2³¹ exactly enough to check within one pixel.
        const long double dx = (long double)x - (20.0L - INT_MAX), dy = y - 15;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), (long double)INT_MAX, 1.0L) << x << ", " << y;
    }
    Board ellipse(40, 30);
    // The centre lies INT_MAX / 2 below row 15 with b = INT_MAX / 2, putting the top point at (20,
    // 15).
    ellipse.canvas.ellipse(20, 15 + INT_MAX / 2, INT_MAX, INT_MAX / 2, 0);
    EXPECT_TRUE(ellipse.painted().count({ 20, 15 })) << "the top point";
    for (const auto& [x, y] : ellipse.painted())
        EXPECT_EQ(y, 15) << "near the top the curve is flat: " << x;
    Board outside(40, 30);
    // A radius of INT_MAX around the board's centre lies wholly outside it. Nothing may be
    // painted, and INT_MIN as a radius must not wrap onto the board.
    outside.canvas.circle(20, 15, INT_MAX);
    outside.canvas.ellipse(20, 15, INT_MAX, INT_MAX, 0);
    outside.canvas.ellipse(20, 15, INT_MIN, INT_MAX, 0);
    EXPECT_TRUE(outside.painted().empty());
}

TEST(Canvas, FillsAreCutToClipAndTargetWhateverThePen)
{
    Board board(6, 4);
    // Pen size 5 must not widen a fill.
    board.canvas.pen.size = 5;
    // The expected set fits colour 7 filling left −3 to right 2 and top 2 to bottom 8, with right
    // and bottom excluded, cut to the 6 × 4 board.
    board.canvas.fillRect(7, -3, 2, 3, 9);
    Points expected;
    for (int y = 2; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            expected.insert({x, y});
    EXPECT_EQ(board.painted(), expected);
    // The fill takes its colour as an argument and leaves the pen's colour at 1.
    EXPECT_EQ(board.canvas.pen.colour, 1u);
    // Byte 12 is pixel (0, 2), the fill's top-left surviving pixel.
    EXPECT_EQ(board.pixels[2 * 6], 7);

    Board clipped(6, 4);
    clipped.canvas.clip = RECT{1, 1, 2, 2};
    // A fill of the whole board is cut to the one-pixel clip.
    clipped.canvas.fillRect(7, 0, 0, 6, 4);
    EXPECT_EQ(clipped.painted(), (Points{{1, 1}}));
    // With right and bottom less than left and top, the fill is empty.
    clipped.canvas.fillRect(7, 4, 4, 2, 2);
    EXPECT_EQ(clipped.painted().size(), 1u);
}

TEST(Canvas, PixelReadsAndSpansAreCutToTheTarget)
{
    // RGB565 uses two bytes per pixel, so only getPixel is used here, not painted().
    Board board(4, 2, PixelFormatRgb565);
    CPen& pen = board.canvas.pen;
    pen.colour = 0xABCD;
    // The first argument is the row. The span −5..100 is cut to columns 0..3 of row 1.
    pen.hspan(1, -5, 100);
    // Rows −1 and 2 lie outside this 2-row target, so these spans must write nothing.
    pen.hspan(-1, 0, 4);
    pen.hspan(2, 0, 4);
    EXPECT_EQ(pen.getPixel(0, 1), 0xABCDu);
    EXPECT_EQ(pen.getPixel(3, 1), 0xABCDu);
    EXPECT_EQ(pen.getPixel(0, 0), 0u);
    EXPECT_EQ(pen.getPixel(-1, 1), 0u);
    EXPECT_EQ(pen.getPixel(4, 1), 0u);
    // Reads outside the target return 0. That includes INT_MIN, whose row offset would overflow if
    // it were computed.
    EXPECT_EQ(pen.getPixel(0, INT_MIN), 0u);
}

TEST(Canvas, TwentyFourBitTargetsTakeNothing)
{
    // Three bytes per pixel: every drawing call below must leave the zeroed bytes alone.
    Board board(4, 4, PixelFormatRgb24);
    board.canvas.pen.colour = 0xFFFFFF;
    board.canvas.line(0, 0, 3, 3);
    board.canvas.fillRect(0xFFFFFF, 0, 0, 4, 4);
    board.canvas.floodFill(1, 1, 0);
    for (uint8_t byte : board.pixels)
        ASSERT_EQ(byte, 0);
    EXPECT_EQ(board.canvas.pen.getPixel(1, 1), 0u);
}

TEST(Canvas, FloodFillsStayInTheirFourConnectedArea)
{
    Board board(7, 7);
    board.canvas.rect(1, 1, 5, 5); // a closed outline in colour 1
    // An island of colour 1 inside the outline must not be filled, and it must not stop the fill
    // from reaching around it.
    board.pixels[3 * 7 + 3] = 1;   // an island inside
    board.canvas.pen.colour = 2;
    board.canvas.floodFill(2, 2, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // Inside means the 3 × 3 interior minus the island. Those pixels become 2; every other
            // pixel keeps what it had.
            const bool inside = x > 1 && x < 5 && y > 1 && y < 5 && !(x == 3 && y == 3);
            // What each pixel held before the fill: 1 on the outline and the island, 0 elsewhere.
            const uint8_t was = (x >= 1 && x <= 5 && (y == 1 || y == 5)) || (y >= 1 && y <= 5 && (x == 1 || x == 5))
                    || (x == 3 && y == 3)
                ? 1
                : 0;
            EXPECT_EQ(board.pixels[size_t(y * 7 + x)], inside ? 2 : was) << x << ", " << y;
        }

    // The pen's colour equals the replaced value: the fill ends and changes nothing.
    Board same(50, 50);
    // Colour 0 equals the seed's value, so each filled pixel would still match. Only an early end
    // keeps the fill from looping.
    same.canvas.pen.colour = 0;
    same.canvas.floodFill(10, 10, 0);
    EXPECT_TRUE(same.painted().empty());
    // Seeds just outside the board: nothing is checked afterwards, and the calls must simply
    // return.
    same.canvas.floodFill(-1, 10, 0);
    same.canvas.floodFill(10, 50, 0);
}

} // namespace
