// Map polygons on a tile map: binning by outline and by cover (a section wholly inside a polygon
// gets it too, so that a point query finds every point inside; a small polygon goes into its one
// section, parts beyond the grid are left out, the map's right and bottom edges are found whatever
// the section size), removal from every section, the point, segment and escape queries with their
// edge rules, every refusal of the natives with its report and results, and titles that drive
// polygons through the script machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "natives/tilemap/TileMap.h"
#include "support/NativeCalls.h"
#include "support/TileMapTitle.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;
using Values = std::vector<CVeskoValue>;
using TileMapPolygons = TileMapTitle;

// A new INT32 array 1..n of the values (locked).
uint32_t pointArray(const std::vector<int32_t>& values)
{
    VeskoArrayInfo array = vmNewArray(VESKO_INT32, 1, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        vmArraySet(array.handle, int32_t(i) + 1, uint32_t(values[i]));
    vmLockArray(array.handle, 1);
    return array.handle;
}

std::vector<int32_t> rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return { left, top, right, top, right, bottom, left, bottom };
}

std::vector<uint32_t> uidsIn(const CTileMap* map, int32_t column, int32_t row)
{
    std::vector<uint32_t> uids;
    if (const CTileMapSection* cell = map->existingSection(column, row))
        for (const CTileMapPolygon* polygon : cell->polygons)
            uids.push_back(polygon->uid);
    return uids;
}

uint32_t foundAt(const CTileMap* map, int32_t x, int32_t y, int32_t mask = 0)
{
    const CTileMapPolygon* polygon = map->polygonAt(x, y, mask);
    return polygon ? polygon->uid : 0;
}

TEST_F(TileMapPolygons, PolygonsAreBinnedWhereTheirOutlineCrossesSectionBordersAndWhereTheyCover)
{
    CTileMap* map = findMap(createMap(newMapObject(smallTileMap())));
    // 5..75 × 5..75 covers sections 0..3 each way: the outline crosses the borders of the outer
    // ring, (1, 1) to (2, 2) lie wholly inside.
    const uint32_t big = map->addPolygon(pointArray(rectangle(5, 5, 75, 75)), 1);
    ASSERT_GE(big, 88000u);
    const uint32_t small = map->addPolygon(pointArray(rectangle(43, 43, 57, 57)), 2);
    EXPECT_EQ(small, big + 1);
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t column = 0; column < 5; ++column) {
            std::vector<uint32_t> expected;
            if (column <= 3 && row <= 3)
                expected.push_back(big);
            if (column == 2 && row == 2)
                expected.push_back(small); // inside one section, touching none of its borders
            EXPECT_EQ(uidsIn(map, column, row), expected) << column << ", " << row;
        }
    EXPECT_EQ(foundAt(map, 10, 10), big);
    EXPECT_EQ(foundAt(map, 30, 30), big) << "section (1, 1) lies wholly inside and holds it";
    EXPECT_EQ(foundAt(map, 50, 50), big) << "the first of its section that holds the point";
    EXPECT_EQ(foundAt(map, 50, 50, 2), small) << "mask 2 skips the big one";
    EXPECT_EQ(foundAt(map, 70, 70), big);
    EXPECT_EQ(foundAt(map, 75, 70), 0u) << "right edges do not belong";

    // A polygon reaching beyond the grid is binned in the sections it has.
    const uint32_t spilling = map->addPolygon(pointArray(rectangle(-50, 85, 30, 150)), 4);
    EXPECT_EQ(uidsIn(map, 0, 4), std::vector<uint32_t> { spilling });
    EXPECT_EQ(uidsIn(map, 1, 4), std::vector<uint32_t> { spilling });
    EXPECT_EQ(foundAt(map, 0, 99), spilling);
    EXPECT_EQ(foundAt(map, 0, 100), spilling) << "the map's bottom edge lies on the map, in its last row of sections";
    // One wholly off the grid is kept but binned nowhere.
    map->addPolygon(pointArray(rectangle(200, 200, 210, 210)), 4);
    EXPECT_EQ(map->polygonCount(), 4u);
    EXPECT_EQ(errors(), Texts {});
}

// Every point a polygon holds is found in the point's own section, however small the sections
// are against the polygon: the triangle (10, 10), (60, 10), (10, 60) on sections of 4 × 3 pixels,
// most of them wholly inside it, as on sections larger than the triangle.
TEST_F(TileMapPolygons, PolygonAtFindsEveryPointInsideWhateverTheSectionSize)
{
    struct SectionSize {
        int32_t width, height;
    };
    for (const SectionSize& size : { SectionSize { 4, 3 }, SectionSize { 1, 1 }, SectionSize { 20, 20 },
             SectionSize { 7, 11 }, SectionSize { 128, 96 } }) {
        TileMapSpec spec = smallTileMap();
        spec.sectionWidth = size.width;
        spec.sectionHeight = size.height;
        const int32_t handle = createMap(newMapObject(spec));
        CTileMap* map = findMap(handle);
        const uint32_t triangle = map->addPolygon(pointArray({ 10, 10, 60, 10, 10, 60 }), 5);
        CPolygon reference;
        for (const CPoint vertex : { CPoint { 10, 10 }, CPoint { 60, 10 }, CPoint { 10, 60 } })
            reference.addVertex(vertex);
        for (const int32_t mask : { 0, 1, 4, 5, 7 })
            EXPECT_EQ(foundAt(map, 20, 20, mask), triangle) << size.width << " x " << size.height << " mask " << mask;
        EXPECT_EQ(foundAt(map, 20, 20, 2), 0u);
        for (int32_t y = 0; y <= 100; ++y)
            for (int32_t x = 0; x <= 100; ++x)
                ASSERT_EQ(foundAt(map, x, y), reference.contains(CPoint { x, y }) ? triangle : 0u)
                    << x << ", " << y << " on sections of " << size.width << " x " << size.height;

        // Out of a point in a section wholly inside: three steps left, over the left edge, which
        // belongs to the triangle.
        EXPECT_EQ(map->escapePolygon(12, 30, 0), (CTileMap::Escape { true, 9, 30 }));
        EXPECT_EQ(callNative(180024, intArgs({ handle, 12, 30, 4 })), intArgs({ 1, 9, 30 }));
        EXPECT_EQ(warnings(), Texts {});
        EXPECT_EQ(map->escapePolygon(20, 20, 0), (CTileMap::Escape { true, 20, 20 })) << "10 deep every way";
        EXPECT_EQ(warnings(), Texts { "Can't get out of polygon from spot 20, 20" });
        clearReports();
        callNative(180002, intArgs({ handle }));
    }
}

// The map's right and bottom edges lie on the map: a point there finds the polygons that hold it
// whatever the section size, also where the sections end at the edge (20, 25, 100 and 1 divide
// 100; 30 and 7 leave a part section), and so does a polygon that begins at the edge. On a map
// that wraps, where the segment search is not held to the grid, a segment along the edge meets
// the outlines there.
TEST_F(TileMapPolygons, TheMapsRightAndBottomEdgesAreFoundWhateverTheSectionSize)
{
    struct SectionSize {
        int32_t width, height;
    };
    for (const SectionSize& size : { SectionSize { 20, 20 }, SectionSize { 25, 100 }, SectionSize { 100, 100 },
             SectionSize { 1, 1 }, SectionSize { 30, 30 }, SectionSize { 7, 20 } }) {
        TileMapSpec spec = smallTileMap();
        spec.sectionWidth = size.width;
        spec.sectionHeight = size.height;
        spec.scrollHoriz = spec.scrollVert = 1;
        const int32_t handle = createMap(newMapObject(spec));
        CTileMap* map = findMap(handle);
        const uint32_t corner = map->addPolygon(pointArray(rectangle(90, 90, 110, 110)), 1);
        const uint32_t right = map->addPolygon(pointArray(rectangle(100, 40, 120, 60)), 2);
        const uint32_t bottom = map->addPolygon(pointArray(rectangle(40, 100, 60, 120)), 4);
        struct Probe {
            int32_t x, y;
            uint32_t expected;
        };
        for (const Probe& probe : { Probe { 100, 95, corner }, Probe { 95, 100, corner }, Probe { 100, 100, corner },
                 Probe { 100, 50, right }, Probe { 50, 100, bottom }, Probe { 99, 50, 0 }, Probe { 50, 99, 0 },
                 Probe { 101, 50, 0 }, Probe { 50, 101, 0 } })
            EXPECT_EQ(foundAt(map, probe.x, probe.y), probe.expected)
                << probe.x << ", " << probe.y << " on sections of " << size.width << " x " << size.height;
        EXPECT_EQ(callNative(180007, intArgs({ handle, 100, 50, 0 })), intArgs({ int32_t(right) }));
        EXPECT_EQ(map->findLinePolyIntersect(100, 0, 100, 90, 0), (CPoint { 100, 40 }))
            << "on sections of " << size.width << " x " << size.height;
        EXPECT_EQ(map->findLinePolyIntersect(0, 100, 90, 100, 0), (CPoint { 40, 100 }))
            << "on sections of " << size.width << " x " << size.height;
        EXPECT_EQ(errors(), Texts {});
        callNative(180002, intArgs({ handle }));
    }
}

TEST_F(TileMapPolygons, RemovalTakesAPolygonOutOfEverySection)
{
    CTileMap* map = findMap(createMap(newMapObject(smallTileMap())));
    const uint32_t a = map->addPolygon(pointArray(rectangle(5, 5, 35, 15)), 7);  // sections (0, 0), (1, 0)
    const uint32_t b = map->addPolygon(pointArray(rectangle(6, 6, 36, 16)), 8);  // the same two
    const uint32_t c = map->addPolygon(pointArray(rectangle(7, 7, 37, 17)), 7);  // the same two
    const uint32_t d = map->addPolygon(pointArray(rectangle(22, 2, 28, 8)), 9);  // (1, 0) only
    EXPECT_EQ(uidsIn(map, 0, 0), (std::vector<uint32_t> { a, b, c }));
    EXPECT_EQ(uidsIn(map, 1, 0), (std::vector<uint32_t> { a, b, c, d }));
    map->removePolygon(a);
    EXPECT_EQ(uidsIn(map, 0, 0), (std::vector<uint32_t> { c, b })) << "the last entry moves into the place";
    EXPECT_EQ(uidsIn(map, 1, 0), (std::vector<uint32_t> { d, b, c }));
    map->removePolygon(a);
    map->removePolygon(99);
    EXPECT_EQ(map->polygonCount(), 3u);
    map->removePolygonsWithValue(7);
    EXPECT_EQ(uidsIn(map, 0, 0), std::vector<uint32_t> { b });
    EXPECT_EQ(uidsIn(map, 1, 0), (std::vector<uint32_t> { d, b }));
    EXPECT_EQ(map->polygonCount(), 2u);
    EXPECT_EQ(foundAt(map, 10, 10), b);
}

TEST_F(TileMapPolygons, SegmentsMeetTheNearestOutlineOfTheSectionsBetweenTheirEnds)
{
    TileMapSpec spec = smallTileMap();
    spec.gridWidth = 600; // 6000 × 100 in sections of 2000 × 100
    spec.sectionWidth = 2000;
    spec.sectionHeight = 100;
    CTileMap* map = findMap(createMap(newMapObject(spec)));
    const uint32_t near = map->addPolygon(pointArray(rectangle(100, 40, 110, 60)), 1);
    map->addPolygon(pointArray(rectangle(200, 40, 210, 60)), 2);
    (void)near;
    struct Case {
        int32_t x1, y1, x2, y2, mask;
        CPoint expected;
    };
    for (const Case& c : {
             Case { 0, 50, 300, 50, 0, { 100, 50 } },
             Case { 300, 50, 0, 50, 0, { 210, 50 } },
             Case { 0, 50, 300, 50, 2, { 200, 50 } },
             Case { 0, 50, 300, 50, 4, { -999, -999 } },
             Case { 0, 0, 300, 0, 0, { -999, -999 } },
             Case { 105, 50, 105, 0, 0, { 105, 40 } }, // from inside: the outline on the way out
             Case { 0, 30, 300, 70, 0, { 100, 43 } }, // (100, 43.3) rounded to the nearest point
         }) {
        EXPECT_EQ(map->findLinePolyIntersect(c.x1, c.y1, c.x2, c.y2, c.mask), c.expected)
            << c.x1 << ", " << c.y1 << " - " << c.x2 << ", " << c.y2 << " mask " << c.mask;
    }

    // A polygon the segment misses never stands in as a crossing at (-999, -999): from (0, 0) that
    // point lies nearer than a real crossing 2000 pixels away.
    const uint32_t far = map->addPolygon(pointArray(rectangle(2500, 0, 2510, 20)), 16);
    (void)far;
    map->addPolygon(pointArray(rectangle(1000, 80, 1010, 90)), 16);
    EXPECT_EQ(map->findLinePolyIntersect(0, 0, 3000, 0, 16), (CPoint { 2500, 0 }));
    // Crossings 4096 pixels or more from the start are not reported.
    map->addPolygon(pointArray(rectangle(5000, 40, 5010, 60)), 32);
    EXPECT_EQ(map->findLinePolyIntersect(5000 - 4095, 50, 5500, 50, 32), (CPoint { 5000, 50 }));
    EXPECT_EQ(map->findLinePolyIntersect(5000 - 4096, 50, 5500, 50, 32), (CPoint { -999, -999 }));

    // Ends off the map: the warning and no crossing.
    EXPECT_EQ(errors(), Texts {});
    EXPECT_EQ(warnings(), Texts {});
    EXPECT_EQ(map->findLinePolyIntersect(-1, 50, 300, 50, 0), (CPoint { -999, -999 }));
    EXPECT_EQ(map->findLinePolyIntersect(0, 50, 300, 101, 0), (CPoint { -999, -999 }));
    EXPECT_EQ(warnings(),
        (Texts { "findLinePolyIntersect: invalid map point -1, 50", "findLinePolyIntersect: invalid map point 300, 101" }));
}

TEST_F(TileMapPolygons, EscapeTriesRightDownLeftUpOutToNinePixels)
{
    CTileMap* map = findMap(createMap(newMapObject(smallTileMap())));
    map->addPolygon(pointArray(rectangle(20, 20, 40, 40)), 1);
    using Escape = CTileMap::Escape;
    EXPECT_EQ(map->escapePolygon(10, 10, 0), (Escape { false, 10, 10 }));
    EXPECT_EQ(map->escapePolygon(38, 30, 0), (Escape { true, 40, 30 })) << "two to the right";
    EXPECT_EQ(map->escapePolygon(30, 38, 0), (Escape { true, 30, 40 })) << "two down";
    EXPECT_EQ(map->escapePolygon(21, 30, 0), (Escape { true, 19, 30 })) << "two to the left";
    EXPECT_EQ(map->escapePolygon(30, 21, 0), (Escape { true, 30, 19 })) << "two up";
    EXPECT_EQ(map->escapePolygon(30, 30, 2), (Escape { false, 30, 30 })) << "the mask skips it";
    EXPECT_EQ(warnings(), Texts {});
    EXPECT_EQ(map->escapePolygon(30, 30, 0), (Escape { true, 30, 30 })) << "10 deep every way";
    EXPECT_EQ(warnings(), Texts { "Can't get out of polygon from spot 30, 30" });
}

TEST_F(TileMapPolygons, NativesPushTheirResultsAndTheNeutralOnesWhenRefused)
{
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    const uint32_t points = pointArray(rectangle(20, 20, 40, 40));
    const CVeskoValue pointsValue { VESKO_INT32 | VESKO_ARRAY_BIT, points };
    const int32_t uid = callForInt(180006, { intArg(handle), pointsValue, intArg(5) });
    ASSERT_GE(uid, 88000);
    EXPECT_EQ(callNative(180007, intArgs({ handle, 30, 30, 4 })), intArgs({ uid }));
    EXPECT_EQ(callNative(180007, intArgs({ handle, 30, 30, 2 })), intArgs({ 0 }));
    EXPECT_EQ(callNative(180024, intArgs({ handle, 38, 30, 0 })), intArgs({ 1, 40, 30 }));
    EXPECT_EQ(callNative(180024, intArgs({ handle, 8, 9, 0 })), intArgs({ 0, 8, 9 }));
    EXPECT_EQ(callNative(180008, intArgs({ handle, 0, 30, 90, 30, 0 })), intArgs({ 20, 30 }));
    EXPECT_EQ(callNative(180008, intArgs({ handle, 0, 0, 90, 0, 0 })), intArgs({ -999, -999 }));
    callNative(180009, intArgs({ handle, uid }));
    EXPECT_EQ(callNative(180007, intArgs({ handle, 30, 30, 0 })), intArgs({ 0 }));
    callForInt(180006, { intArg(handle), pointsValue, intArg(6) });
    callNative(180010, intArgs({ handle, 6 }));
    EXPECT_EQ(callNative(180007, intArgs({ handle, 30, 30, 0 })), intArgs({ 0 }));
    EXPECT_EQ(errors(), Texts {});
    EXPECT_EQ(warnings(), Texts {});

    const int32_t gone = createMap(newMapObject(smallTileMap()));
    callNative(180002, intArgs({ gone }));
    const std::string NO_MAP = "Can't find map object", MW = "Need to pass in a TileMapID",
                      NEED_POINTS = "Need to pass in a TileMapID and polygon point array",
                      NEED_UID = "Need to pass in a TileMapID and a polygon UID";
    const VeskoArrayInfo floats = vmNewArray(VESKO_FLOAT, 1, 8);
    vmLockArray(floats.handle, 1);
    struct Case {
        int number;
        Values args;
        Texts warnings;
        Values results;
    };
    const std::vector<Case> cases = {
        { 180006, { intArg(0), pointsValue, intArg(1) }, { NEED_POINTS }, intArgs({ 0 }) },
        { 180006, { intArg(handle), CVeskoValue { VESKO_INT32 | VESKO_ARRAY_BIT, 0 }, intArg(1) }, { NEED_POINTS },
            intArgs({ 0 }) },
        { 180006, { intArg(gone), pointsValue, intArg(1) }, { NO_MAP }, intArgs({ 0 }) },
        { 180006, { intArg(handle), CVeskoValue { VESKO_INT32 | VESKO_ARRAY_BIT, floats.handle }, intArg(1) },
            { "TileMap: polygon points " + std::to_string(floats.handle) + " are not an INT32 array\n" },
            intArgs({ 0 }) },
        { 180009, intArgs({ handle, 0 }), { NEED_UID }, {} },
        { 180009, intArgs({ 0, uid }), { NEED_UID }, {} },
        { 180009, intArgs({ gone, uid }), { NO_MAP }, {} },
        { 180010, intArgs({ handle, 0 }), { NEED_UID }, {} },
        { 180010, intArgs({ gone, 3 }), { NO_MAP }, {} },
        { 180007, intArgs({ 0, 5, 5, 0 }), { MW }, intArgs({ 0 }) },
        { 180007, intArgs({ gone, 5, 5, 0 }), { NO_MAP }, intArgs({ 0 }) },
        { 180024, intArgs({ 0, 5, 6, 0 }), { MW }, intArgs({ 0, 5, 6 }) },
        { 180024, intArgs({ gone, 5, 6, 0 }), { NO_MAP }, intArgs({ 0, 5, 6 }) },
        { 180008, intArgs({ 0, 0, 0, 5, 5, 0 }), { MW }, intArgs({ -1, -1 }) },
        { 180008, intArgs({ gone, 0, 0, 5, 5, 0 }), { NO_MAP }, intArgs({ -1, -1 }) },
        { 180008, intArgs({ handle, 0, 0, 500, 5, 0 }), { "findLinePolyIntersect: invalid map point 500, 5" },
            intArgs({ -999, -999 }) },
    };
    for (const Case& c : cases) {
        clearReports();
        EXPECT_EQ(callNative(c.number, c.args), c.results) << c.number;
        EXPECT_EQ(warnings(), c.warnings) << c.number;
        EXPECT_EQ(errors(), Texts {}) << c.number;
    }
}

// A title's points of another array type are the argument check's report, which stops a title
// (here the report returns, and the native goes on as below); a value of type ANY passes the check
// with any array, which the native refuses with a warning and 0.
TEST_F(TileMapPolygons, TitlePointsOfAnotherArrayTypeAreReportedByTheArgumentCheck)
{
    const CTileMap* map = findMap(createMap(newMapObject(smallTileMap())));
    MethodOutcome outcome
        = runner.run("", "", "push_int32 1|push_string \"20 20 40\"|push_int32 3|syscall 180006|syscall 990001");
    EXPECT_EQ(outcome.errors, Texts { "Popped wrong type CHAR[], expected INT32[]" });
    EXPECT_EQ(outcome.values, intArgs({ 0 }));
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(warnings()[0].ends_with(" are not an INT32 array\n")) << warnings()[0];

    clearReports();
    outcome = runner.run("", "ANY",
        "push_string \"20 20 40\"|pop_local 1|push_int32 1|push_local 1|push_int32 3|syscall 180006|syscall 990001");
    EXPECT_EQ(outcome.errors, Texts {});
    EXPECT_EQ(outcome.values, intArgs({ 0 }));
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(warnings()[0].ends_with(" are not an INT32 array\n")) << warnings()[0];
    EXPECT_EQ(map->polygonCount(), 0u);
}

// A title adds a polygon from an array it builds, asks what lies at a point, where a line meets it
// and how to get out of it.
TEST_F(TileMapPolygons, TitleDrivesPolygonsThroughTheScriptMachine)
{
    createMap(newMapObject(smallTileMap()));
    const uint32_t points = pointArray(rectangle(20, 20, 40, 40));
    MethodOutcome outcome = runner.run("", "INT32",
        "push_int32 1|syscall 990004|push_int32 3|syscall 180006|pop_local 1|push_local 1|syscall 990001|"
        "push_int32 1|push_int32 25|push_int32 25|push_int32 1|syscall 180007|syscall 990001|"
        "push_int32 1|push_int32 0|push_int32 30|push_int32 99|push_int32 30|push_int32 0|syscall 180008|"
        "syscall 990001|syscall 990001|"
        "push_int32 1|push_int32 21|push_int32 30|push_int32 0|syscall 180024|"
        "syscall 990001|syscall 990001|syscall 990001",
        { CVeskoValue { VESKO_INT32 | VESKO_ARRAY_BIT, points } });
    EXPECT_EQ(outcome.errors, Texts {});
    ASSERT_EQ(outcome.values.size(), 7u);
    const int32_t uid = int32_t(outcome.values[0].payload);
    EXPECT_GE(uid, 88000);
    EXPECT_EQ(outcome.values[1], intArg(uid));
    EXPECT_EQ(std::vector<CVeskoValue>(outcome.values.begin() + 2, outcome.values.end()),
        intArgs({ 30, 20, 30, 19, 1 }));
}

}
