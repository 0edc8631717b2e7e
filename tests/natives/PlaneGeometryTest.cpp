// Integer plane geometry: the stated cases of each operation, the kept-crossing limit, the
// division-free crossing test against the truncating division it replaces, and coordinates at
// the ends of the 32-bit range (where 32-bit products would overflow) under the sanitizers.
#include "natives/PlaneGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

namespace {

using Points = std::vector<int32_t>;

int32_t countOf(const Points& points)
{
    return static_cast<int32_t>(points.size() / 2);
}

const Points SQUARE = { 0, 0, 10, 0, 10, 10, 0, 10 };

TEST(PlaneGeometry, SegmentIntersections)
{
    struct Case {
        CPoint p1, p2, p3, p4;
        int result;
        CPoint out;
    };
    const CPoint untouched { 77, 77 };
    const Case cases[] = {
        { { 0, 0 }, { 10, 10 }, { 0, 10 }, { 10, 0 }, SEGMENTS_CROSS, { 5, 5 } },
        // Collinear, overlapping or not: the first point.
        { { 0, 0 }, { 10, 0 }, { 3, 0 }, { 20, 0 }, SEGMENTS_COLLINEAR, { 0, 0 } },
        { { 4, 4 }, { 6, 6 }, { 10, 10 }, { 20, 20 }, SEGMENTS_COLLINEAR, { 4, 4 } },
        // Parallel on different lines, and apart.
        { { 0, 0 }, { 10, 0 }, { 0, 5 }, { 10, 5 }, SEGMENTS_APART, untouched },
        { { 0, 0 }, { 10, 0 }, { 11, -5 }, { 11, 5 }, SEGMENTS_APART, untouched },
        // Touching an end counts.
        { { 0, 0 }, { 10, 0 }, { 10, 0 }, { 10, 5 }, SEGMENTS_CROSS, { 10, 0 } },
        { { 0, 0 }, { 10, 0 }, { 5, 0 }, { 5, 5 }, SEGMENTS_CROSS, { 5, 0 } },
        // 1.5 and 0.5 round away from zero, also below zero.
        { { 0, 0 }, { 3, 1 }, { 0, 1 }, { 3, 0 }, SEGMENTS_CROSS, { 2, 1 } },
        { { 0, 0 }, { -3, -1 }, { 0, -1 }, { -3, 0 }, SEGMENTS_CROSS, { -2, -1 } },
        { { 0, 0 }, { 3, -1 }, { 0, -1 }, { 3, 0 }, SEGMENTS_CROSS, { 2, -1 } },
        // 1/3 and 2/3 round to the nearest.
        { { 0, 0 }, { 3, 0 }, { 1, -1 }, { 1, 2 }, SEGMENTS_CROSS, { 1, 0 } },
        { { 0, 0 }, { 3, 3 }, { 0, 2 }, { 2, 0 }, SEGMENTS_CROSS, { 1, 1 } },
        // 32-bit products would overflow here: x4 y3 is 2.5e9.
        { { 0, 0 }, { 50000, 50000 }, { 0, 50000 }, { 50000, 0 }, SEGMENTS_CROSS, { 25000, 25000 } },
        { { -2000000000, -2000000000 }, { 2000000000, 2000000000 }, { -2000000000, 2000000000 },
            { 2000000000, -2000000000 }, SEGMENTS_CROSS, { 0, 0 } },
        // y = x meets x + y = -1 at (-0.5, -0.5).
        { { INT_MIN, INT_MIN }, { INT_MAX, INT_MAX }, { INT_MIN, INT_MAX }, { INT_MAX, INT_MIN }, SEGMENTS_CROSS,
            { -1, -1 } },
        // A point segment on the other segment's line: collinear; off it: apart.
        { { 5, 0 }, { 5, 0 }, { 0, 0 }, { 10, 0 }, SEGMENTS_COLLINEAR, { 5, 0 } },
        { { 5, 1 }, { 5, 1 }, { 0, 0 }, { 10, 0 }, SEGMENTS_APART, untouched },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.p1.x << "," << c.p1.y << ")-(" << c.p2.x << "," << c.p2.y
                                        << ") against (" << c.p3.x << "," << c.p3.y << ")-(" << c.p4.x << "," << c.p4.y
                                        << ")");
        CPoint out = untouched;
        EXPECT_EQ(intersectSegments(c.p1, c.p2, c.p3, c.p4, out), c.result);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(classifySegments(c.p1, c.p2, c.p3, c.p4), c.result);
        EXPECT_EQ(segmentsCross(c.p1, c.p2, c.p3, c.p4), c.result == SEGMENTS_CROSS);
    }
}

TEST(PlaneGeometry, PointInPolygonTakesLeftAndTopEdges)
{
    struct Case {
        int32_t x, y;
        int inside;
    };
    const Case cases[] = {
        { 5, 5, 1 },
        { 0, 5, 1 },
        { 10, 5, 0 },
        { 5, 0, 1 },
        { 5, 10, 0 },
        { -1, 5, 0 },
        { 0, 0, 1 },
        { 9, 9, 1 },
        { 10, 10, 0 },
        { 15, 5, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointInPolygon(SQUARE.data(), countOf(SQUARE), c.x, c.y), c.inside) << c.x << ", " << c.y;
    // No points, one point and two points contain nothing.
    const Points line = { 0, 0, 10, 10 };
    EXPECT_EQ(pointInPolygon(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(pointInPolygon(line.data(), 1, 0, 0), 0);
    EXPECT_EQ(pointInPolygon(line.data(), 2, 5, 5), 0);
}

// A comb of `teeth` teeth one unit wide with one-unit gaps, standing on a base: the scan line
// through the teeth crosses two edges per tooth, left to right in edge order.
Points comb(int teeth)
{
    Points points = { 0, 0 };
    for (int i = 0; i < teeth; ++i) {
        points.insert(points.end(), { 2 * i, 10, 2 * i + 1, 10 });
        if (i + 1 < teeth)
            points.insert(points.end(), { 2 * i + 1, 1, 2 * i + 2, 1 });
    }
    points.insert(points.end(), { 2 * teeth - 1, 0 });
    return points;
}

TEST(PlaneGeometry, PointInPolygonKeepsTheFirstHundredCrossings)
{
    // In the 51st tooth, 101 crossings lie to the left; only the first 100 are kept.
    const Points teeth51 = comb(51);
    EXPECT_EQ(pointInPolygon(teeth51.data(), countOf(teeth51), 100, 5), 0);
    // With 50 teeth every crossing is kept.
    const Points teeth50 = comb(50);
    EXPECT_EQ(pointInPolygon(teeth50.data(), countOf(teeth50), 98, 5), 1);
    EXPECT_EQ(pointInPolygon(teeth50.data(), countOf(teeth50), 99, 5), 0);
    // Without a limit the 51st tooth holds the point.
    ScanlineCrossings unlimited(100, 5);
    for (int32_t i = 0; i < countOf(teeth51); ++i) {
        const int32_t next = (i + 1) % countOf(teeth51);
        unlimited.addEdge({ teeth51[2 * i], teeth51[2 * i + 1] }, { teeth51[2 * next], teeth51[2 * next + 1] });
    }
    EXPECT_TRUE(unlimited.inside());
}

// The crossing rule as written: the crossing of each edge by truncating division, the first
// `limit` crossings kept.
bool insideByDivision(const Points& points, int64_t x, int64_t y, int limit)
{
    const int64_t scanY = 2 * y + 1, testX = 2 * x + 1;
    const size_t n = points.size() / 2;
    int kept = 0, left = 0;
    for (size_t i = 0; i < n && kept < limit; ++i) {
        const size_t j = (i + 1) % n;
        int64_t xa = 2 * int64_t(points[2 * i]), ya = 2 * int64_t(points[2 * i + 1]);
        int64_t xb = 2 * int64_t(points[2 * j]), yb = 2 * int64_t(points[2 * j + 1]);
        if (!((ya < scanY && scanY < yb) || (yb < scanY && scanY < ya)))
            continue;
        if (xa > xb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        const __int128 dx = xb - xa;
        const __int128 crossing = ya < yb ? xa + dx * (scanY - ya) / (yb - ya) : xb - dx * (scanY - yb) / (ya - yb);
        left += crossing < testX;
        ++kept;
    }
    return left % 2 == 1;
}

// Random point lists of 3 to 300 points (crossing themselves, many with more than 100 crossings
// on a line), probed on the lines through their vertices, where crossings are most often near.
TEST(PlaneGeometry, CrossingTestsAgreeWithTruncatingDivision)
{
    std::mt19937 random(2024);
    int limited = 0;
    for (int32_t scale : { 6, 1000, 1 << 30 }) {
        std::uniform_int_distribution<int32_t> coordinate(-scale, scale);
        for (int round = 0; round < 1500; ++round) {
            Points points(2 * (3 + (round % 3 ? random() % 8 : random() % 298)));
            for (int32_t& value : points)
                value = coordinate(random);
            for (int probe = 0; probe < 10; ++probe) {
                const int32_t x = coordinate(random), y = points[1 + 2 * (random() % (points.size() / 2))];
                const bool kept = insideByDivision(points, x, y, int(POINT_IN_POLYGON_CROSSINGS));
                const bool all = insideByDivision(points, x, y, INT_MAX);
                ASSERT_EQ(pointInPolygon(points.data(), countOf(points), x, y) == 1, kept)
                    << "scale " << scale << " round " << round << " at " << x << ", " << y;
                limited += kept != all;
                // The unlimited rule of the polygons.
                ScanlineCrossings crossings(x, y);
                for (size_t i = 0; i < points.size() / 2; ++i) {
                    const size_t j = (i + 1) % (points.size() / 2);
                    const CPoint a { points[2 * i], points[2 * i + 1] }, b { points[2 * j], points[2 * j + 1] };
                    crossings.addEdge(a, b);
                    // The crossing a row's scan line gives every point of the row says the same.
                    if ((a.y <= y) != (b.y <= y)) {
                        ASSERT_EQ(
                            ScanlineCrossings::crossingAt(a, b, y) < 2 * int64_t(x) + 1, crossings.crossesLeft(a, b))
                            << "scale " << scale << " round " << round << " at " << x << ", " << y;
                    }
                }
                ASSERT_EQ(crossings.inside(), all)
                    << "scale " << scale << " round " << round << " at " << x << ", " << y;
            }
        }
    }
    // The limit decided some of the cases.
    EXPECT_GT(limited, 0);
}

TEST(PlaneGeometry, PointOnLine)
{
    struct Case {
        CPoint p1, p2, p;
        int result;
    };
    const Case cases[] = {
        { { 0, 0 }, { 10, 0 }, { 5, 0 }, 2 },
        { { 0, 0 }, { 10, 0 }, { -5, 0 }, 1 },
        { { 0, 0 }, { 10, 0 }, { 15, 0 }, 3 },
        { { 0, 0 }, { 10, 0 }, { 5, 1 }, 0 },
        { { 0, 0 }, { 10, 0 }, { 0, 0 }, 2 },
        { { 0, 0 }, { 10, 0 }, { 10, 0 }, 2 },
        { { 3, 3 }, { 3, 3 }, { 3, 3 }, 2 },
        { { 3, 3 }, { 3, 3 }, { 4, 3 }, 0 },
        // Lines running down and left.
        { { 10, 10 }, { 0, 0 }, { 11, 11 }, 1 },
        { { 10, 10 }, { 0, 0 }, { -1, -1 }, 3 },
        { { 10, 10 }, { 0, 0 }, { 4, 4 }, 2 },
        { { 0, 10 }, { 0, 0 }, { 0, -3 }, 3 },
        // The tolerance is under one unit of the line's longer side.
        { { 0, 0 }, { 10, 1 }, { 5, 0 }, 2 },
        { { 0, 0 }, { 10, 1 }, { 5, 2 }, 0 },
        // 32-bit cross products would overflow.
        { { INT_MIN, INT_MIN }, { INT_MAX, INT_MAX }, { 0, 0 }, 2 },
        { { INT_MIN, INT_MIN }, { INT_MAX, INT_MAX }, { 0, 1 }, 0 },
        { { -100000, 0 }, { 100000, 0 }, { 0, 100000 }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointOnLine(c.p1, c.p2, c.p), c.result) << "(" << c.p1.x << "," << c.p1.y << ")-(" << c.p2.x << ","
                                                          << c.p2.y << ") at (" << c.p.x << "," << c.p.y << ")";
}

TEST(PlaneGeometry, PolygonBounds)
{
    const Points points = { 5, -2, -7, 9, 3, 4, INT_MAX, INT_MIN };
    const PolygonBox box = polygonBounds(points.data(), 4);
    EXPECT_EQ(box.minX, -7);
    EXPECT_EQ(box.minY, INT_MIN);
    EXPECT_EQ(box.maxX, INT_MAX);
    EXPECT_EQ(box.maxY, 9);
    const PolygonBox one = polygonBounds(points.data(), 1);
    EXPECT_EQ(one.minX, 5);
    EXPECT_EQ(one.maxX, 5);
    EXPECT_EQ(one.minY, -2);
    EXPECT_EQ(one.maxY, -2);
    const PolygonBox none = polygonBounds(nullptr, 0);
    EXPECT_EQ(none.minX | none.minY | none.maxX | none.maxY, 0);
}

TEST(PlaneGeometry, PolygonsOverlap)
{
    const Points offset = { 5, 5, 15, 5, 15, 15, 5, 15 };
    const Points small = { 10, 10, 20, 10, 20, 20, 10, 20 };
    const Points large = { 0, 0, 100, 0, 100, 100, 0, 100 };
    const Points far = { 500, 500, 510, 500, 510, 510 };
    // Edges crossing, with no point of A inside B.
    const Points cross = { -5, 4, 15, 4, 15, 6, -5, 6 };
    // Touching at a corner only.
    const Points corner = { 10, 10, 20, 10, 20, 20 };
    struct Case {
        const Points* a;
        const Points* b;
        int result;
    };
    const Case cases[] = {
        { &SQUARE, &offset, 1 },
        { &large, &small, 0 }, // B wholly inside A: B's points are not tested
        { &small, &large, 1 },
        { &SQUARE, &far, 0 },
        { &cross, &SQUARE, 1 },
        { &SQUARE, &cross, 1 },
        { &SQUARE, &corner, 1 },
        { &corner, &SQUARE, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(polygonsOverlap(c.a->data(), countOf(*c.a), c.b->data(), countOf(*c.b)), c.result)
            << "case " << (&c - cases);
    EXPECT_EQ(polygonsOverlap(SQUARE.data(), 0, offset.data(), 4), 0);
    EXPECT_EQ(polygonsOverlap(SQUARE.data(), 4, offset.data(), 0), 0);
    // A one-point B has no edges to cross.
    const Points dot = { 5, 5 };
    EXPECT_EQ(polygonsOverlap(SQUARE.data(), 4, dot.data(), 1), 0);
    // A one-point A counts when it lies inside B.
    EXPECT_EQ(polygonsOverlap(dot.data(), 1, SQUARE.data(), 4), 1);
}

TEST(PlaneGeometry, SquaredDistanceSaturates)
{
    EXPECT_EQ(squaredDistance({ 1, 2 }, { 4, 6 }), 25u);
    EXPECT_EQ(squaredDistance({ INT_MIN, 0 }, { INT_MAX, 0 }), uint64_t(UINT32_MAX) * UINT32_MAX);
    EXPECT_EQ(squaredDistance({ INT_MIN, INT_MIN }, { INT_MAX, INT_MAX }), UINT64_MAX);
}

// Every combination of five values at and near the ends of the range: meeting points lie on
// both segments, and nothing overflows (the sanitizer build checks that).
TEST(PlaneGeometry, ExtremeCoordinates)
{
    const int32_t values[] = { INT_MIN, -1, 0, 1, INT_MAX };
    auto inBox = [](CPoint p, CPoint a, CPoint b) {
        return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y
            && p.y <= std::max(a.y, b.y);
    };
    int crossings = 0;
    for (int code = 0; code < 5 * 5 * 5 * 5 * 5 * 5 * 5 * 5; ++code) {
        int32_t c[8];
        for (int i = 0, rest = code; i < 8; ++i, rest /= 5)
            c[i] = values[rest % 5];
        const CPoint p1 { c[0], c[1] }, p2 { c[2], c[3] }, p3 { c[4], c[5] }, p4 { c[6], c[7] };
        CPoint out;
        const int result = intersectSegments(p1, p2, p3, p4, out);
        if (result == SEGMENTS_CROSS) {
            ++crossings;
            ASSERT_TRUE(inBox(out, p1, p2) && inBox(out, p3, p4)) << "code " << code;
        }
        ASSERT_EQ(segmentsCross(p1, p2, p3, p4), result == SEGMENTS_CROSS) << "code " << code;
        const int onLine = pointOnLine(p1, p2, p3);
        ASSERT_TRUE(onLine >= 0 && onLine <= 3);
        const int32_t polygon[] = { c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7] };
        const int inside = pointInPolygon(polygon, 4, c[0], c[7]);
        ASSERT_TRUE(inside == 0 || inside == 1);
        (void)polygonsOverlap(polygon, 4, polygon + 2, 3);
    }
    EXPECT_GT(crossings, 0);
}

}
