// The tile map's polygons: containment on the stated square, bounds, copies, building from script
// arrays of either element size, and the two segment tests with their edge order.
#include "natives/Polygon.h"
#include "natives/ArrayElements.h"
#include "support/ScriptReports.h"
#include "support/VmArrays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

CPolygon polygonOf(std::initializer_list<CPoint> vertices)
{
    CPolygon polygon;
    for (CPoint vertex : vertices)
        polygon.addVertex(vertex);
    return polygon;
}

std::vector<CPoint> verticesOf(const CPolygon& polygon)
{
    return std::vector<CPoint>(polygon.vertices().begin(), polygon.vertices().end());
}

const CPolygon square = polygonOf({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });

class PolygonTest : public testing::Test {
protected:
    void TearDown() override { freeAllArrays(); }
    ScriptReports reports;
};

TEST_F(PolygonTest, ContainsTakesLeftAndTopEdges)
{
    struct Case {
        CPoint point;
        bool inside;
    };
    const Case cases[] = {
        { { 5, 5 }, true },
        { { 10, 5 }, false },
        { { 0, 5 }, true },
        { { 5, 10 }, false },
        { { 5, 0 }, true },
        { { -1, 5 }, false },
        { { 0, 0 }, true },
        { { 9, 9 }, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.contains(c.point), c.inside) << c.point.x << ", " << c.point.y;
    EXPECT_FALSE(CPolygon().contains({ 0, 0 }));
    EXPECT_FALSE(polygonOf({ { 5, 5 } }).contains({ 5, 5 }));
    EXPECT_FALSE(polygonOf({ { 0, 0 }, { 10, 10 } }).contains({ 5, 5 }));
}

TEST_F(PolygonTest, ContainsCountsEveryCrossing)
{
    // A comb of 60 one-unit teeth: the scan line through them crosses 120 edges, more than the
    // point lists' limit of 100.
    CPolygon comb;
    comb.addVertex({ 0, 0 });
    for (int32_t i = 0; i < 60; ++i) {
        comb.addVertex({ 2 * i, 10 });
        comb.addVertex({ 2 * i + 1, 10 });
        if (i + 1 < 60) {
            comb.addVertex({ 2 * i + 1, 1 });
            comb.addVertex({ 2 * i + 2, 1 });
        }
    }
    comb.addVertex({ 119, 0 });
    EXPECT_TRUE(comb.contains({ 118, 5 }));
    EXPECT_FALSE(comb.contains({ 117, 5 }));
}

TEST_F(PolygonTest, OriginIsTakenFromThePoint)
{
    CPolygon moved(square);
    moved.setOrigin(100, -50);
    EXPECT_TRUE(moved.contains({ 105, -45 }));
    EXPECT_FALSE(moved.contains({ 5, 5 }));
    // A point far from an origin near the other end of the range.
    moved.setOrigin(INT_MIN, INT_MIN);
    EXPECT_FALSE(moved.contains({ INT_MAX, INT_MAX }));
    EXPECT_TRUE(moved.contains({ INT_MIN + 5, INT_MIN + 5 }));
}

TEST_F(PolygonTest, BoundsAndEnds)
{
    const CPolygon polygon = polygonOf({ { 3, -4 }, { -8, 7 }, { 12, 1 } });
    EXPECT_EQ(polygon.minX(), -8);
    EXPECT_EQ(polygon.maxX(), 12);
    EXPECT_EQ(polygon.minY(), -4);
    EXPECT_EQ(polygon.maxY(), 7);
    EXPECT_EQ(*polygon.first(), (CPoint { 3, -4 }));
    EXPECT_EQ(*polygon.last(), (CPoint { 12, 1 }));
    const CPolygon empty;
    EXPECT_EQ(empty.minX() | empty.maxX() | empty.minY() | empty.maxY(), 0);
    EXPECT_EQ(empty.first(), empty.vertices().end());
    EXPECT_EQ(empty.last(), empty.vertices().end());
}

TEST_F(PolygonTest, CopyHasItsOwnVertices)
{
    CPolygon original = polygonOf({ { 1, 2 }, { 3, 4 } });
    original.setOrigin(7, 8);
    const CPolygon copy(original);
    original.addVertex({ 5, 6 });
    EXPECT_THAT(verticesOf(copy), ElementsAre(CPoint { 1, 2 }, CPoint { 3, 4 }));
    EXPECT_EQ(copy.originX(), 7);
    EXPECT_EQ(copy.originY(), 8);
    EXPECT_EQ(original.count(), 3u);
}

TEST_F(PolygonTest, FromIntArray)
{
    // Pairs from the lower bound on, with the offset; an unpaired last element is dropped.
    CVeskoArray* odd = makeIntArray(1, { 1, 2, 3, 4, 5 });
    auto polygon = polygonFromIntArray(odd->handle(), 10, -10);
    EXPECT_THAT(verticesOf(*polygon), ElementsAre(CPoint { 11, -8 }, CPoint { 13, -6 }));
    // Any lower bound; negative values; coordinates wrap to 32 bits.
    CVeskoArray* shifted = makeIntArray(-3, { uint32_t(-5), 6, uint32_t(INT_MAX), 0 });
    polygon = polygonFromIntArray(shifted->handle(), 1, 0);
    EXPECT_THAT(verticesOf(*polygon), ElementsAre(CPoint { -4, 6 }, CPoint { INT_MIN, 0 }));
    // Byte elements read unsigned.
    CVeskoArray* bytes = CVeskoArray::create(VESKO_BYTE, 0, 3);
    for (int32_t i = 0; i < 4; ++i)
        bytes->set(i, uint32_t(250 + i));
    polygon = polygonFromIntArray(bytes->handle(), 0, 0);
    EXPECT_THAT(verticesOf(*polygon), ElementsAre(CPoint { 250, 251 }, CPoint { 252, 253 }));
    EXPECT_THAT(reports.errors(), IsEmpty());
    // An empty array and a handle of no array give no vertices; the VM reports the handle.
    polygon = polygonFromIntArray(CVeskoArray::create(VESKO_INT32, 1, 0)->handle(), 0, 0);
    EXPECT_EQ(polygon->count(), 0u);
    polygon = polygonFromIntArray(4999990, 0, 0);
    EXPECT_EQ(polygon->count(), 0u);
    EXPECT_THAT(reports.errors(), ElementsAre(testing::HasSubstr("4999990")));
}

TEST_F(PolygonTest, ArrayElementAtReadsBySize)
{
    CVeskoArray* words = makeIntArray(5, { 0xFFFFFFFFu, 7 });
    const VeskoArrayInfo info = vmGetArrayInfo(words->handle());
    EXPECT_EQ(arrayElementAt(info, 5), 0xFFFFFFFFu);
    EXPECT_EQ(arrayElementAt(info, 6), 7u);
    // Outside the bounds: 0, nothing read.
    EXPECT_EQ(arrayElementAt(info, 4), 0u);
    EXPECT_EQ(arrayElementAt(info, 7), 0u);
    EXPECT_EQ(arrayElementAt(info, INT_MIN), 0u);
    CVeskoArray* bytes = CVeskoArray::create(VESKO_BYTE, 1, 1);
    bytes->set(1, 0xFE);
    EXPECT_EQ(arrayElementAt(vmGetArrayInfo(bytes->handle()), 1), 0xFEu);
    CVeskoArray* records = CVeskoArray::create(veskoStructType(2), 1, 1);
    EXPECT_EQ(arrayElementAt(vmGetArrayInfo(records->handle()), 1), 0u);
    EXPECT_EQ(arrayElementAt(VeskoArrayInfo {}, 0), 0u);
}

TEST_F(PolygonTest, SegmentCrossesPolygon)
{
    struct Case {
        CPoint a, b;
        int result;
    };
    const Case cases[] = {
        { { -5, 5 }, { 15, 5 }, SEGMENTS_CROSS },
        { { 2, 2 }, { 8, 8 }, SEGMENTS_APART }, // wholly inside
        { { 20, 0 }, { 30, 10 }, SEGMENTS_APART },
        { { -5, -5 }, { 0, 0 }, SEGMENTS_CROSS }, // touching a vertex
        // Along the bottom edge: that edge is collinear, but the closing edge, tested first, meets
        // the segment at its end.
        { { -5, 0 }, { 15, 0 }, SEGMENTS_CROSS },
        // Parallel to the last edge tested (vertex 2 to vertex 3, the top edge) and apart from
        // every edge: the last result.
        { { 20, 10 }, { 30, 10 }, SEGMENTS_COLLINEAR },
        // Collinear with the closing edge (tested first) only: a later edge decides.
        { { 0, 20 }, { 0, 30 }, SEGMENTS_APART },
    };
    for (const Case& c : cases)
        EXPECT_EQ(segmentCrossesPolygon(square, c.a, c.b), c.result) << "case " << (&c - cases);
    EXPECT_EQ(segmentCrossesPolygon(CPolygon(), { 0, 0 }, { 1, 1 }), SEGMENTS_APART);
}

TEST_F(PolygonTest, NearestPolygonCrossing)
{
    // Through both side edges: the one nearer the start, from either end.
    EXPECT_EQ(nearestPolygonCrossing(square, { -5, 5 }, { 15, 5 }), (CPoint { 0, 5 }));
    EXPECT_EQ(nearestPolygonCrossing(square, { 15, 5 }, { -5, 5 }), (CPoint { 10, 5 }));
    // Of two crossings, the nearer even when found later; points rounded as the segment
    // intersection rounds (y = 1.5 becomes 2).
    EXPECT_EQ(nearestPolygonCrossing(square, { 3, -1 }, { 0, 2 }), (CPoint { 2, 0 }));
    EXPECT_EQ(nearestPolygonCrossing(square, { -1, 1 }, { 1, 2 }), (CPoint { 0, 2 }));
    // Nothing crossed; collinear edges are ignored.
    EXPECT_EQ(nearestPolygonCrossing(square, { 2, 2 }, { 8, 8 }), NO_POLYGON_CROSSING);
    EXPECT_EQ(nearestPolygonCrossing(square, { 20, 10 }, { 30, 10 }), NO_POLYGON_CROSSING);
    EXPECT_EQ(nearestPolygonCrossing(CPolygon(), { 0, 0 }, { 1, 1 }), NO_POLYGON_CROSSING);
    // A crossing at squared distance 16777215 or more is not reported: 4095^2 + 0 qualifies,
    // 4096^2 does not.
    const CPolygon wall = polygonOf({ { 0, -10 }, { 0, 10 } });
    EXPECT_EQ(nearestPolygonCrossing(wall, { -4095, 0 }, { 10, 0 }), (CPoint { 0, 0 }));
    EXPECT_EQ(nearestPolygonCrossing(wall, { -4096, 0 }, { 10, 0 }), NO_POLYGON_CROSSING);
    // Far ends of the range: the squared distance does not wrap into a small value.
    const CPolygon farWall = polygonOf({ { INT_MAX, INT_MIN }, { INT_MAX, INT_MAX } });
    EXPECT_EQ(nearestPolygonCrossing(farWall, { INT_MIN, 0 }, { INT_MAX, 0 }), NO_POLYGON_CROSSING);
}

}
