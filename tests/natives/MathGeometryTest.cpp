// The Math natives' plane geometry: segments against polygons and their nearest hits,
// reflections off walls (passing, reflecting, stepping off the wall, walls of no length, paths
// that start or end on the wall, long grazing walks and coordinates where single precision stops
// moving), nearest points, steps, circles and rotations.
#include "natives/MathGeometry.h"
#include "natives/Angles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

using Points = std::vector<int32_t>;

const Points SQUARE = { 0, 0, 10, 0, 10, 10, 0, 10 };
// One wall along y = 10 from x = 0 to x = 10 (its two edges run both ways).
const Points WALL = { 0, 10, 10, 10 };

int32_t countOf(const Points& points)
{
    return static_cast<int32_t>(points.size() / 2);
}

class MathGeometryTest : public testing::Test {
protected:
    void SetUp() override { setAngleType(ANGLE_DEGREES); }
    void TearDown() override { setAngleType(ANGLE_DEGREES); }
};

TEST_F(MathGeometryTest, SegmentInPolygon)
{
    struct Case {
        CPoint a, b;
        int result;
    };
    const Case cases[] = {
        { { 5, 5 }, { 50, 50 }, 1 }, // first end inside
        { { 50, 50 }, { 5, 5 }, 1 }, // second end inside
        { { -5, 5 }, { 15, 5 }, 1 }, // through, both ends outside
        { { -5, -5 }, { 0, 0 }, 1 }, // touching a corner
        { { 20, 0 }, { 20, 10 }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(segmentInPolygon(SQUARE.data(), countOf(SQUARE), c.a, c.b), c.result) << "case " << (&c - cases);
    const Points dot = { 5, 5 };
    EXPECT_EQ(segmentInPolygon(dot.data(), 1, { 0, 5 }, { 10, 5 }), 0);
    EXPECT_EQ(segmentInPolygon(nullptr, 0, { 0, 5 }, { 10, 5 }), 0);
}

TEST_F(MathGeometryTest, SegmentPolygonHit)
{
    struct Case {
        CPoint p, q;
        int32_t edge;
        CPoint point;
    };
    const Case cases[] = {
        // Through the closing edge (4) and edge 2: the one nearer p.
        { { -5, 5 }, { 15, 5 }, 4, { 0, 5 } },
        { { 15, 5 }, { -5, 5 }, 2, { 10, 5 } },
        // Nothing crossed: -1 and q.
        { { 20, 0 }, { 30, 10 }, -1, { 30, 10 } },
        // Through a corner, met by edges 1 and 4 at one distance: the earlier edge.
        { { -5, -5 }, { 5, 5 }, 1, { 0, 0 } },
        // Along edge 1: collinear there, so the crossings with edges 4 and 2 count.
        { { -5, 0 }, { 15, 0 }, 4, { 0, 0 } },
        // Squared distances of 16777215 and more do not count.
        { { -4096, 5 }, { 5, 5 }, -1, { 5, 5 } },
        { { -4095, 5 }, { 5, 5 }, 4, { 0, 5 } },
    };
    for (const Case& c : cases) {
        const PolygonHit hit = segmentPolygonHit(c.p, c.q, SQUARE.data(), countOf(SQUARE));
        EXPECT_EQ(hit.edge, c.edge) << "case " << (&c - cases);
        EXPECT_EQ(hit.point, c.point) << "case " << (&c - cases);
    }
    const PolygonHit none = segmentPolygonHit({ 0, 0 }, { 9, 9 }, nullptr, 0);
    EXPECT_EQ(none.edge, -1);
    EXPECT_EQ(none.point, (CPoint { 9, 9 }));
}

TEST_F(MathGeometryTest, Reflections)
{
    struct Case {
        const Points* polygon;
        CPoint origin, target;
        float angle;
        CPoint hit, end;
    };
    const Points zeroLength = { 5, 10, 5, 10 };
    const Case cases[] = {
        // No wall on the way.
        { &WALL, { 20, 0 }, { 20, 20 }, -1.0f, { 20, 20 }, { 20, 20 } },
        // The wall runs along 0 degrees, its normal along -90 (toward -y): a path going that way
        // passes with the normal's angle.
        { &WALL, { 5, 20 }, { 5, 0 }, -90.0f, { 5, 10 }, { 5, 0 } },
        // Against the normal: reflected, the rest of the path (10) taken back.
        { &WALL, { 5, 0 }, { 5, 20 }, 0.0f, { 5, 10 }, { 5, 0 } },
        { &WALL, { 0, 0 }, { 10, 20 }, 0.0f, { 5, 10 }, { 10, 0 } },
        // One unit or less left: stepped off the wall.
        { &WALL, { 5, 0 }, { 5, 11 }, 0.0f, { 5, 10 }, { 5, 9 } },
        { &WALL, { 5, 0 }, { 5, 10 }, 0.0f, { 5, 10 }, { 5, 9 } },  // ending on the wall
        { &WALL, { 5, 10 }, { 5, 20 }, 0.0f, { 5, 10 }, { 5, 0 } }, // starting on the wall
        // A wall of no length is never hit.
        { &zeroLength, { 5, 0 }, { 5, 20 }, -1.0f, { 5, 20 }, { 5, 20 } },
        // Into the square through its bottom edge (edge 1, normal toward -y): reflected back.
        { &SQUARE, { 5, -5 }, { 5, 5 }, 0.0f, { 5, 0 }, { 5, -5 } },
        // Out through its top edge (edge 3 runs along 180 degrees, normal along 90): passing.
        { &SQUARE, { 5, 5 }, { 5, 15 }, 90.0f, { 5, 10 }, { 5, 15 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const Reflection reflection = reflectOffPolygon(c.origin, c.target, c.polygon->data(), countOf(*c.polygon));
        EXPECT_NEAR(reflection.angle, c.angle, 1e-4);
        EXPECT_EQ(reflection.hit, c.hit);
        EXPECT_EQ(reflection.end, c.end);
    }
    setAngleType(ANGLE_RADIANS);
    const Reflection passing = reflectOffPolygon({ 5, 20 }, { 5, 0 }, WALL.data(), 2);
    EXPECT_FLOAT_EQ(passing.angle, -1.5707964f);
}

TEST_F(MathGeometryTest, ReflectionsStepOffLongAndFarWalls)
{
    // A grazing path that ends on a wall 1000 long walks along it to its far end.
    const Points longWall = { 0, 0, 1000, 0 };
    Reflection reflection = reflectOffPolygon({ -3001, -1 }, { 2, 0 }, longWall.data(), 2);
    EXPECT_EQ(reflection.angle, 0.0f);
    EXPECT_EQ(reflection.hit, (CPoint { 2, 0 }));
    EXPECT_EQ(reflection.end, (CPoint { 1001, 0 }));
    // At 10^9 a unit step no longer moves a single-precision x: the walk goes on in y alone.
    const Points farWall = { 0, 0, 2000000000, 0 };
    reflection = reflectOffPolygon({ 1000000000 - 4000, -1 }, { 1000000000, 0 }, farWall.data(), 2);
    EXPECT_EQ(reflection.hit, (CPoint { 1000000000, 0 }));
    EXPECT_EQ(reflection.end, (CPoint { 1000000000, -1 }));
    // Reflected straight back along x there, the point cannot move at all: the walk ends on the
    // wall.
    const Points upright = { 1000000000, -100, 1000000000, 100 };
    reflection = reflectOffPolygon({ 1000000000 + 3000, 0 }, { 1000000000 - 10, 0 }, upright.data(), 2);
    EXPECT_EQ(reflection.hit, (CPoint { 1000000000, 0 }));
    EXPECT_EQ(reflection.end, (CPoint { 1000000000, 0 }));
    // Nearly the whole range: 2e9 taken back (single precision, and a normal whose cosine is
    // not quite 0, move the end by a few hundred units).
    const Points widest = { INT_MIN, 0, INT_MAX, 0 };
    reflection = reflectOffPolygon({ 0, -4000 }, { 0, 2000000000 }, widest.data(), 2);
    EXPECT_EQ(reflection.hit, (CPoint { 0, 0 }));
    EXPECT_EQ(reflection.angle, 0.0f);
    EXPECT_NEAR(reflection.end.x, 0, 256);
    EXPECT_NEAR(reflection.end.y, -2000000000.0, 256);
}

TEST_F(MathGeometryTest, NearestPointOnSegment)
{
    struct Case {
        CPoint p1, p2, w, nearest;
    };
    const Case cases[] = {
        { { 0, 0 }, { 10, 0 }, { 5, 5 }, { 5, 0 } },
        { { 0, 0 }, { 10, 0 }, { -3, 2 }, { 0, 0 } },
        { { 0, 0 }, { 10, 0 }, { 15, -1 }, { 10, 0 } },
        { { 0, 0 }, { 10, 10 }, { 3, 4 }, { 4, 4 } }, // (3.5, 3.5) rounded away from zero
        { { 0, 0 }, { -10, -10 }, { -3, -4 }, { -4, -4 } },
        { { 3, 3 }, { 3, 3 }, { 9, 9 }, { 3, 3 } }, // length 0
        { { INT_MIN, 0 }, { INT_MAX, 0 }, { 0, 100 }, { 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestPointOnSegment(c.p1, c.p2, c.w), c.nearest) << "case " << (&c - cases);
}

TEST_F(MathGeometryTest, StepToward)
{
    struct Case {
        CPoint from, to;
        float x, y;
    };
    const Case cases[] = {
        { { 0, 0 }, { 10, 0 }, 1, 0 },
        { { 0, 0 }, { 0, 0 }, 0, 0 },
        { { 0, 0 }, { -3, -4 }, -0.6f, -0.8f },
        { { 7, 7 }, { 7, 8 }, 7, 8 },
        { { INT_MIN, 0 }, { INT_MAX, 0 }, float(INT_MIN) + 1, 0 },
    };
    for (const Case& c : cases) {
        const FloatPoint step = stepToward(c.from, c.to);
        EXPECT_FLOAT_EQ(step.x, c.x) << "case " << (&c - cases);
        EXPECT_FLOAT_EQ(step.y, c.y) << "case " << (&c - cases);
    }
}

TEST_F(MathGeometryTest, SegmentCircle)
{
    struct Case {
        FloatPoint p, end, centre;
        float radius;
        bool found;
        FloatPoint first, second;
    };
    const Case cases[] = {
        { { -10, 0 }, { 10, 0 }, { 0, 0 }, 5, true, { -5, 0 }, { 5, 0 } },
        // From the centre out: only the exit point.
        { { 0, 0 }, { 10, 0 }, { 0, 0 }, 5, true, { 5, 0 }, { 0, 0 } },
        // Ending inside: only the entry point.
        { { -10, 0 }, { 0, 0 }, { 0, 0 }, 5, true, { -5, 0 }, { 0, 0 } },
        // A tangent meets it once.
        { { -10, 5 }, { 10, 5 }, { 0, 0 }, 5, true, { 0, 5 }, { 0, 0 } },
        // Missing it, stopping short of it, starting past it.
        { { -10, 6 }, { 10, 6 }, { 0, 0 }, 5, false, { 0, 0 }, { 0, 0 } },
        { { -10, 0 }, { -6, 0 }, { 0, 0 }, 5, false, { 0, 0 }, { 0, 0 } },
        { { 6, 0 }, { 10, 0 }, { 0, 0 }, 5, false, { 0, 0 }, { 0, 0 } },
        // A segment of length 0 finds nothing, inside or on the circle.
        { { 5, 0 }, { 5, 0 }, { 0, 0 }, 5, false, { 0, 0 }, { 0, 0 } },
        { { 1, 1 }, { 1, 1 }, { 0, 0 }, 5, false, { 0, 0 }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const CircleMeeting meeting = segmentCircle(c.p, c.end, c.centre, c.radius);
        EXPECT_EQ(meeting.found, c.found);
        EXPECT_NEAR(meeting.first.x, c.first.x, 1e-5);
        EXPECT_NEAR(meeting.first.y, c.first.y, 1e-5);
        EXPECT_NEAR(meeting.second.x, c.second.x, 1e-5);
        EXPECT_NEAR(meeting.second.y, c.second.y, 1e-5);
    }
}

TEST_F(MathGeometryTest, Rotations)
{
    const FloatPoint turned = rotatePoint({ 10, 0 }, M_PI / 2);
    EXPECT_NEAR(turned.x, 0, 1e-5);
    EXPECT_NEAR(turned.y, 10, 1e-5);

    // About the origin and about (5, 5); rounded half away from zero; in place; an unpaired last
    // value is left alone.
    std::vector<int32_t> points = { 10, 0, 0, 5, 3, 0, 77 };
    std::vector<int32_t> turnedPoints(points.size(), -1);
    rotateIntPairs(points.data(), turnedPoints.data(), int64_t(points.size()), 0, 0, M_PI / 2);
    EXPECT_EQ(turnedPoints, (std::vector<int32_t> { 0, 10, -5, 0, 0, 3, -1 }));
    rotateIntPairs(points.data(), turnedPoints.data(), 2, 5, 5, M_PI / 2);
    EXPECT_EQ(turnedPoints[0], 10);
    EXPECT_EQ(turnedPoints[1], 10);
    // 30 degrees: (10 cos 30, 10 sin 30) = (8.66, 5).
    rotateIntPairs(points.data(), points.data(), 2, 0, 0, M_PI / 6);
    EXPECT_EQ(points[0], 9);
    EXPECT_EQ(points[1], 5);
    // Results outside the 32-bit range are held at its ends (-6442450944 and 6442450944), not
    // their low 32 bits (both -2147483648).
    std::vector<int32_t> far = { INT_MAX, INT_MIN };
    rotateIntPairs(far.data(), far.data(), 2, INT_MIN, INT_MAX, M_PI);
    EXPECT_EQ(far[0], INT32_MIN);
    EXPECT_EQ(far[1], INT32_MAX);

    std::vector<float> floats = { 1.5f, 0.25f };
    rotateFloatPairs(floats.data(), floats.data(), 2, 0.5f, 0.25f, M_PI);
    EXPECT_NEAR(floats[0], -0.5f, 1e-6);
    EXPECT_NEAR(floats[1], 0.25f, 1e-6);
}

}
