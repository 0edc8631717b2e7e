// The sections a map polygon is binned into, against the slow rule it must equal: every section of
// the range whose top, right, bottom or left border crosses the outline by segmentCrossesPolygon,
// and every other section whose top-left pixel the polygon contains (such a section lies wholly
// inside). Random polygons, and degenerate ones whose vertices sit on grid lines and corners, run
// along borders, repeat, fold back or reach the ends of the coordinate range.
#include "natives/tilemap/PolygonSections.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/OwnedChild.h"

namespace {

struct Grid {
    int32_t sectionWidth, sectionHeight;
    int64_t across, down;
};

int32_t clampToInt(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Each section's four borders tested in turn against the whole outline, then the inside test;
// heldInside counts the sections that only the inside test gave.
std::vector<uint8_t> slowSections(const CPolygon& polygon, const Grid& grid, const SectionRange& range, int& heldInside)
{
    std::vector<uint8_t> holds;
    for (int64_t row = range.firstRow; row <= range.lastRow; ++row)
        for (int64_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            const int32_t left = clampToInt(column * grid.sectionWidth), top = clampToInt(row * grid.sectionHeight);
            const int32_t right = clampToInt(int64_t(left) + grid.sectionWidth);
            const int32_t bottom = clampToInt(int64_t(top) + grid.sectionHeight);
            const CPoint borders[4][2] = { { { left, top }, { right, top } }, { { right, top }, { right, bottom } },
                { { right, bottom }, { left, bottom } }, { { left, bottom }, { left, top } } };
            bool crossed = false;
            for (const auto& border : borders)
                crossed = crossed || segmentCrossesPolygon(polygon, border[0], border[1]) == SEGMENTS_CROSS;
            const bool inside = !crossed && polygon.contains(CPoint { left, top });
            heldInside += inside;
            holds.push_back(uint8_t(crossed || inside));
        }
    return holds;
}

// The range the map bins a polygon over: its box in sections (truncating division) clamped to the
// grid; false when the box lies in one section or off the grid.
bool rangeOf(const CPolygon& polygon, const Grid& grid, SectionRange& range)
{
    const int64_t c0 = polygon.minX() / grid.sectionWidth, c1 = polygon.maxX() / grid.sectionWidth;
    const int64_t r0 = polygon.minY() / grid.sectionHeight, r1 = polygon.maxY() / grid.sectionHeight;
    if (c0 == c1 && r0 == r1)
        return false;
    range = SectionRange { std::max<int64_t>(c0, 0), std::max<int64_t>(r0, 0), std::min(c1, grid.across - 1),
        std::min(r1, grid.down - 1) };
    return range.firstColumn <= range.lastColumn && range.firstRow <= range.lastRow;
}

std::string describe(const CPolygon& polygon, const Grid& grid)
{
    std::ostringstream text;
    text << "sections " << grid.sectionWidth << " x " << grid.sectionHeight << ", vertices";
    for (const CPoint& point : polygon.vertices())
        text << " (" << point.x << ", " << point.y << ")";
    return text.str();
}

// Compares the two on a polygon; counts the ranges compared and the sections held by being inside.
void compare(const CPolygon& polygon, const Grid& grid, int& ranges, int& heldInside)
{
    SectionRange range {};
    if (!rangeOf(polygon, grid, range))
        return;
    ++ranges;
    const std::vector<SectionRun> runs = sectionsOfPolygon(polygon, grid.sectionWidth, grid.sectionHeight, range);
    const int64_t columns = range.lastColumn - range.firstColumn + 1;
    std::vector<uint8_t> fast(size_t(columns * (range.lastRow - range.firstRow + 1)));
    for (size_t i = 0; i < runs.size(); ++i) {
        const SectionRun& run = runs[i];
        ASSERT_TRUE(range.firstRow <= run.row && run.row <= range.lastRow && range.firstColumn <= run.firstColumn
            && run.firstColumn <= run.lastColumn && run.lastColumn <= range.lastColumn)
            << describe(polygon, grid);
        if (i > 0) {
            // Row by row, left to right, apart.
            ASSERT_TRUE(runs[i - 1].row < run.row || runs[i - 1].lastColumn + 1 < run.firstColumn)
                << describe(polygon, grid);
        }
        for (int64_t column = run.firstColumn; column <= run.lastColumn; ++column)
            fast[size_t((run.row - range.firstRow) * columns + column - range.firstColumn)] = 1;
    }
    ASSERT_EQ(fast, slowSections(polygon, grid, range, heldInside)) << describe(polygon, grid);
}

const Grid GRIDS[] = { { 1, 1, 30, 30 }, { 4, 3, 25, 30 }, { 7, 5, 16, 20 }, { 16, 16, 12, 12 }, { 50, 20, 6, 12 } };

TEST(PolygonSections, RandomPolygonsHoldTheSectionsTheSlowRuleGives)
{
    std::mt19937 random(5050);
    int ranges = 0, heldInside = 0;
    for (const Grid& grid : GRIDS) {
        const int64_t width = grid.across * grid.sectionWidth, height = grid.down * grid.sectionHeight;
        std::uniform_int_distribution<int64_t> xs(-width / 4, width + width / 4), ys(-height / 4, height + height / 4);
        for (int round = 0; round < 300; ++round) {
            CPolygon polygon;
            const int vertices = 3 + int(random() % (round % 4 == 0 ? 40 : 8));
            for (int k = 0; k < vertices; ++k)
                polygon.addVertex(CPoint { int32_t(xs(random)), int32_t(ys(random)) });
            compare(polygon, grid, ranges, heldInside);
            ASSERT_FALSE(testing::Test::HasFatalFailure());
        }
    }
    EXPECT_GT(ranges, 1000);
    EXPECT_GT(heldInside, 1000) << "sections wholly inside were compared";
}

// A coordinate on a grid line, next to one, or anywhere; or the previous one again, so that edges
// run along rows and columns.
int32_t degenerateCoordinate(std::mt19937& random, int32_t size, int64_t extent, int32_t previous)
{
    std::uniform_int_distribution<int64_t> line(-2, extent / size + 2), anywhere(-size, extent + size);
    switch (random() % 6) {
    case 0:
    case 1:
        return int32_t(line(random) * size);
    case 2:
        return int32_t(line(random) * size + (random() % 2 ? 1 : -1));
    case 3:
        return previous;
    default:
        return int32_t(anywhere(random));
    }
}

TEST(PolygonSections, DegeneratePolygonsHoldTheSectionsTheSlowRuleGives)
{
    std::mt19937 random(6060);
    int ranges = 0, heldInside = 0;
    for (const Grid& grid : GRIDS) {
        const int64_t width = grid.across * grid.sectionWidth, height = grid.down * grid.sectionHeight;
        for (int round = 0; round < 400; ++round) {
            CPolygon polygon;
            const int vertices = 1 + int(random() % (round % 5 == 0 ? 30 : 7));
            CPoint previous { 0, 0 };
            for (int k = 0; k < vertices; ++k) {
                CPoint point { degenerateCoordinate(random, grid.sectionWidth, width, previous.x),
                    degenerateCoordinate(random, grid.sectionHeight, height, previous.y) };
                if (random() % 8 == 0)
                    point = previous; // a repeated vertex: an edge of length 0
                polygon.addVertex(point);
                previous = point;
            }
            compare(polygon, grid, ranges, heldInside);
            ASSERT_FALSE(testing::Test::HasFatalFailure());
        }
    }
    EXPECT_GT(ranges, 1000);
    EXPECT_GT(heldInside, 100);
}

// A zigzag of long edges, no two alike, between the two sides of a square of side far: across
// (from the left side to the right) or down (from the top to the bottom).
std::vector<CPoint> zigzag(int32_t edges, int32_t far, bool across)
{
    std::vector<CPoint> vertices;
    for (int32_t i = 0; i < edges; ++i) {
        const CPoint point = i % 2 == 0 ? CPoint { 0, i } : CPoint { far, far - i };
        vertices.push_back(across ? point : CPoint { point.y, point.x });
    }
    return vertices;
}

// Polygons named by their shape: along borders, through corners, folded back on themselves, a
// segment, points of a line, the ends of the coordinate range with sections that reach past it,
// and zigzags whose edges give many times more runs of sections than the range has sections.
TEST(PolygonSections, ShapedPolygonsHoldTheSectionsTheSlowRuleGives)
{
    struct Case {
        const char* name;
        Grid grid;
        std::vector<CPoint> vertices;
    };
    const std::vector<Case> cases = {
        { "a square on the grid lines", { 10, 10, 8, 8 }, { { 10, 10 }, { 50, 10 }, { 50, 50 }, { 10, 50 } } },
        { "a square half a section in", { 10, 10, 8, 8 }, { { 5, 5 }, { 55, 5 }, { 55, 55 }, { 5, 55 } } },
        { "a diamond through corners", { 10, 10, 8, 8 }, { { 40, 0 }, { 80, 40 }, { 40, 80 }, { 0, 40 } } },
        { "the triangle with small sections", { 4, 3, 40, 40 }, { { 10, 10 }, { 60, 10 }, { 10, 60 } } },
        { "a segment and back", { 10, 10, 8, 8 }, { { 3, 3 }, { 67, 41 } } },
        { "a row of points on a grid line", { 10, 10, 8, 8 }, { { 0, 20 }, { 30, 20 }, { 70, 20 }, { 45, 20 } } },
        { "a bow tie", { 6, 6, 20, 20 }, { { 0, 0 }, { 100, 100 }, { 100, 0 }, { 0, 100 } } },
        { "a spike into a section", { 10, 10, 8, 8 }, { { 0, 0 }, { 60, 0 }, { 60, 60 }, { 35, 15 }, { 0, 60 } } },
        { "a comb", { 5, 5, 20, 20 },
            { { 0, 0 }, { 90, 0 }, { 90, 10 }, { 10, 10 }, { 10, 20 }, { 90, 20 }, { 90, 30 }, { 10, 30 }, { 10, 40 },
                { 90, 40 }, { 90, 50 }, { 0, 50 } } },
        { "the coordinate range", { 1 << 29, 1 << 28, 4, 8 },
            { { 0, 0 }, { INT32_MAX, 0 }, { INT32_MAX, INT32_MAX }, { 0, INT32_MAX } } },
        { "reaching below zero", { 1 << 29, 1 << 28, 4, 8 },
            { { INT32_MIN, INT32_MIN }, { INT32_MAX, 5 }, { 7, INT32_MAX } } },
        { "a section wider than the range", { INT32_MAX, 1000, 1, 40 },
            { { 0, 0 }, { INT32_MAX, 20000 }, { 5, 39000 } } },
        { "a zigzag across", { 10, 10, 20, 20 }, zigzag(200, 199, true) },
        { "a zigzag down", { 10, 10, 20, 20 }, zigzag(200, 199, false) },
    };
    for (const Case& c : cases) {
        CPolygon polygon;
        for (const CPoint& vertex : c.vertices)
            polygon.addVertex(vertex);
        int ranges = 0, heldInside = 0;
        compare(polygon, c.grid, ranges, heldInside);
        EXPECT_EQ(ranges, 1) << c.name;
    }
}

// What binning keeps while it works follows the range, not the outline: 32,768 long edges, no two
// alike, each across most of a range of 128 × 128 sections, give two million pieces of edges, which
// must not all be held at once. Measured in a child of its own, whose peak starts where it forks.
TEST(PolygonSections, MemoryFollowsTheRangeNotTheNumberOfEdges)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    OwnedChild child([&] {
        CPolygon polygon;
        for (const CPoint& vertex : zigzag(32768, 128 * 256 - 1, true))
            polygon.addVertex(vertex);
        rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        const std::vector<SectionRun> runs = sectionsOfPolygon(polygon, 256, 256, SectionRange { 0, 0, 127, 127 });
        getrusage(RUSAGE_SELF, &after);
        const long grewKilobytes = after.ru_maxrss - before.ru_maxrss;
        _exit(
            write(pipeEnds[1], &grewKilobytes, sizeof grewKilobytes) == sizeof grewKilobytes && !runs.empty() ? 0 : 1);
    });
    close(pipeEnds[1]);
    long grewKilobytes = -1;
    const bool said = read(pipeEnds[0], &grewKilobytes, sizeof grewKilobytes) == sizeof grewKilobytes;
    close(pipeEnds[0]);
    const std::optional<int> status = child.waitFor(kPeerPatience);
    ASSERT_TRUE(said && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_LT(grewKilobytes, 16 * 1024) << "kilobytes more at the peak";
}

}
