// The plane geometry against GEOS on 10^5 random cases per property, at small, middling and
// 32-bit-filling scales. Where the rules of the integer geometry differ from exact geometry by
// design, the cases are held to those rules instead:
// - the point test looks at (x + 0.5, y + 0.5) and truncates each crossing, so it may differ from
//   GEOS only where a crossing lies within one unit of that point;
// - collinear segments give "collinear" and their first point, overlapping or not;
// - a polygon B wholly inside A does not overlap A (only A's points are tested inside B); and a
//   point of A within half a unit of B may count as inside by the point test.
#include "natives/PlaneGeometry.h"
#include "support/GeosPeer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int CASES = 100000;

using Points = std::vector<int32_t>;

int32_t countOf(const Points& points)
{
    return static_cast<int32_t>(points.size() / 2);
}

// Scales of the random worlds: every coordinate small (many touching and collinear cases), a
// screen, and the whole 32-bit range, where 32-bit products overflow.
const double SCALES[] = { 12.0, 3000.0, 1 << 30 };

int32_t clampToInt(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

TEST(GeometryPeers, PointInPolygonAgainstPreparedContains)
{
    GeosPeer geos;
    std::mt19937 random(61);
    int inside = 0, nearCrossing = 0;
    for (int polygonIndex = 0; polygonIndex < CASES / 100; ++polygonIndex) {
        const double scale = SCALES[polygonIndex % 3];
        const Points points = geos.randomPolygon(random, 3 + int(random() % 38), 0, 0, scale);
        const auto polygon = geos.polygon(points);
        const auto prepared = geos.prepare(polygon.get());
        const auto boundary = geos.boundary(polygon.get());
        const PolygonBox box = polygonBounds(points.data(), countOf(points));
        std::uniform_int_distribution<int64_t> xs(box.minX - 2, box.maxX + 2), ys(box.minY - 2, box.maxY + 2);
        for (int probe = 0; probe < 100; ++probe) {
            const int32_t x = clampToInt(xs(random)), y = clampToInt(ys(random));
            const bool ours = pointInPolygon(points.data(), countOf(points), x, y) == 1;
            const bool reference = geos.preparedContains(prepared.get(), geos.point(x + 0.5, y + 0.5).get());
            inside += ours;
            if (ours == reference)
                continue;
            // The scan line from x to x + 1 meets the outline: a crossing within one unit.
            const auto scanPiece = geos.segment(x, y + 0.5, x + 1.0, y + 0.5);
            ASSERT_TRUE(geos.intersects(scanPiece.get(), boundary.get()))
                << "polygon " << polygonIndex << " point " << x << ", " << y << " ours " << ours;
            ++nearCrossing;
        }
    }
    EXPECT_GT(inside, CASES / 10);
    EXPECT_LT(nearCrossing, CASES / 100);
}

// Rounds to the nearest integer, halves away from zero.
int64_t roundHalfAway(double value)
{
    return value < 0 ? -int64_t(std::floor(-value + 0.5)) : int64_t(std::floor(value + 0.5));
}

// Whether GEOS's coordinate lies so close to a half that its own rounding error could decide.
bool nearHalf(double value)
{
    const double fraction = std::fabs(value - std::trunc(value));
    return std::fabs(fraction - 0.5) < 1e-12 * std::max(1.0, std::fabs(value));
}

__int128 cross(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    return __int128(ax) * by - __int128(ay) * bx;
}

TEST(GeometryPeers, SegmentIntersectionAgainstGeosSegmentIntersection)
{
    GeosPeer geos;
    std::mt19937 random(62);
    int counts[3] = {};
    for (int round = 0; round < CASES; ++round) {
        const double scale = SCALES[round % 3];
        std::uniform_int_distribution<int64_t> coordinate(int64_t(-scale), int64_t(scale));
        CPoint p[4];
        for (CPoint& point : p)
            point = { clampToInt(coordinate(random)), clampToInt(coordinate(random)) };
        if (round % 5 == 4) {
            // Every fifth pair on one line (or, every other time, on two parallel lines):
            // p2 - p1 is a small step d, p3 and p4 lie a few steps of d from p1.
            std::uniform_int_distribution<int32_t> step(-int32_t(scale / 64) - 1, int32_t(scale / 64) + 1);
            std::uniform_int_distribution<int> steps(-5, 5);
            const int64_t dx = step(random), dy = step(random);
            const int64_t shiftX = (round / 5) % 2 ? step(random) : 0, shiftY = (round / 5) % 2 ? step(random) : 0;
            auto along = [&](int k, int64_t sx, int64_t sy) {
                return CPoint { int32_t(p[0].x + k * dx + sx), int32_t(p[0].y + k * dy + sy) };
            };
            p[0] = { int32_t(p[0].x / 2), int32_t(p[0].y / 2) };
            p[1] = along(steps(random), 0, 0);
            p[2] = along(steps(random), shiftX, shiftY);
            p[3] = along(steps(random), shiftX, shiftY);
        }
        if (p[0] == p[1] || p[2] == p[3]) {
            --round;
            continue;
        }
        auto pair = [&] {
            return testing::Message() << "round " << round << ": (" << p[0].x << "," << p[0].y << ")-(" << p[1].x << ","
                                      << p[1].y << ") and (" << p[2].x << "," << p[2].y << ")-(" << p[3].x << ","
                                      << p[3].y << ")";
        };
        CPoint out { 7, 7 };
        const int ours = intersectSegments(p[0], p[1], p[2], p[3], out);
        ASSERT_TRUE(ours >= 0 && ours <= 2) << pair();
        ++counts[ours];
        const int64_t d1x = int64_t(p[1].x) - p[0].x, d1y = int64_t(p[1].y) - p[0].y;
        if (cross(d1x, d1y, int64_t(p[3].x) - p[2].x, int64_t(p[3].y) - p[2].y) == 0) {
            // Parallel: collinear when p3 lies on the first line, whether or not they overlap.
            if (cross(d1x, d1y, int64_t(p[2].x) - p[0].x, int64_t(p[2].y) - p[0].y) == 0) {
                ASSERT_EQ(ours, SEGMENTS_COLLINEAR) << pair();
                ASSERT_EQ(out, p[0]) << pair();
            } else {
                ASSERT_EQ(ours, SEGMENTS_APART) << pair();
                ASSERT_FALSE(geos.intersects(geos.segment(p[0].x, p[0].y, p[1].x, p[1].y).get(),
                    geos.segment(p[2].x, p[2].y, p[3].x, p[3].y).get()))
                    << pair();
            }
            continue;
        }
        double x, y;
        if (!geos.segmentIntersection(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, x, y)) {
            ASSERT_EQ(ours, SEGMENTS_APART) << pair();
            continue;
        }
        ASSERT_EQ(ours, SEGMENTS_CROSS) << pair();
        if (!nearHalf(x))
            ASSERT_EQ(out.x, roundHalfAway(x)) << pair() << " GEOS x " << x;
        else
            ASSERT_LE(std::abs(out.x - roundHalfAway(x)), 1) << pair() << " GEOS x " << x;
        if (!nearHalf(y))
            ASSERT_EQ(out.y, roundHalfAway(y)) << pair() << " GEOS y " << y;
        else
            ASSERT_LE(std::abs(out.y - roundHalfAway(y)), 1) << pair() << " GEOS y " << y;
    }
    EXPECT_GT(counts[SEGMENTS_APART], CASES / 10);
    EXPECT_GT(counts[SEGMENTS_CROSS], CASES / 10);
    EXPECT_GT(counts[SEGMENTS_COLLINEAR], CASES / 100);
}

TEST(GeometryPeers, PolygonOverlapAgainstGeosIntersects)
{
    GeosPeer geos;
    std::mt19937 random(63);
    // A pool of polygons over a 200-unit world, small to large so that some lie inside others,
    // and one over the whole 32-bit range.
    struct Shape {
        Points points;
        GeosPeer::Geometry polygon;
        GeosPeer::Geometry boundary;
        GeosPeer::Prepared prepared;
    };
    std::vector<Shape> pool;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 1500; ++i) {
        const bool huge = i % 5 == 4;
        const double world = huge ? double(1 << 30) : 200.0;
        const double radius = world * (i % 3 == 0 ? 0.02 + 0.05 * unit(random) : 0.1 + 0.5 * unit(random));
        Points points = geos.randomPolygon(
            random, 3 + int(random() % 10), world * (unit(random) - 0.5), world * (unit(random) - 0.5), radius);
        auto polygon = geos.polygon(points);
        auto boundary = geos.boundary(polygon.get());
        auto prepared = geos.prepare(polygon.get());
        pool.push_back({ std::move(points), std::move(polygon), std::move(boundary), std::move(prepared) });
    }
    int overlapping = 0, bInsideA = 0, nearPoint = 0;
    for (int round = 0; round < CASES; ++round) {
        // Pairs from the same world.
        const size_t first = random() % pool.size();
        size_t second;
        do
            second = random() % pool.size();
        while ((second % 5 == 4) != (first % 5 == 4));
        const Shape& a = pool[first];
        const Shape& b = pool[second];
        const bool ours = polygonsOverlap(a.points.data(), countOf(a.points), b.points.data(), countOf(b.points)) == 1;
        const bool reference = geos.preparedIntersects(a.prepared.get(), b.polygon.get());
        overlapping += ours;
        if (ours == reference)
            continue;
        SCOPED_TRACE(testing::Message() << "round " << round << " ours " << ours);
        if (!ours && geos.contains(a.polygon.get(), b.polygon.get())
            && !geos.intersects(a.boundary.get(), b.boundary.get())) {
            ++bInsideA;
            continue;
        }
        bool nearB = false;
        for (size_t i = 0; i < a.points.size() && !nearB; i += 2)
            nearB = geos.distance(geos.point(a.points[i], a.points[i + 1]).get(), b.boundary.get()) < 1.5;
        ASSERT_TRUE(nearB);
        ++nearPoint;
    }
    EXPECT_GT(overlapping, CASES / 10);
    EXPECT_GT(CASES - overlapping, CASES / 10);
    EXPECT_GT(bInsideA, 0);
    RecordProperty("overlapping", overlapping);
    RecordProperty("bInsideA", bInsideA);
    RecordProperty("nearPoint", nearPoint);
}

TEST(GeometryPeers, BoundsAgainstGeosEnvelope)
{
    GeosPeer geos;
    std::mt19937 random(64);
    std::uniform_int_distribution<int32_t> coordinate(INT32_MIN, INT32_MAX);
    for (int round = 0; round < CASES; ++round) {
        Points points(2 * (1 + random() % 30));
        for (int32_t& value : points)
            value = round % 2 ? coordinate(random) : coordinate(random) % 100;
        const PolygonBox ours = polygonBounds(points.data(), countOf(points));
        const GeosPeer::Box reference = geos.bounds(geos.pointList(points).get());
        ASSERT_EQ(ours.minX, reference.minX) << "round " << round;
        ASSERT_EQ(ours.minY, reference.minY) << "round " << round;
        ASSERT_EQ(ours.maxX, reference.maxX) << "round " << round;
        ASSERT_EQ(ours.maxY, reference.maxY) << "round " << round;
    }
}

}
