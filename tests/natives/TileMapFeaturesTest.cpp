// Features on a tile map: where they are placed and how they are taken off, their polygons read
// from the template (mirrored, element types checked), the template and uid lookups, the rules of
// the queries that the random peers seldom meet (the nine-section reach, the edge of the map, equal
// distances, far crossings), every refusal of the natives with its report and results, and a title
// that drives features through the script machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "support/NativeCalls.h"
#include "support/TileMapTitle.h"
#include "vm/GarbageCollector.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;
using Values = std::vector<CVeskoValue>;
using TileMapFeatures = TileMapTitle;

// The value the natives push where no template is found; refused and missed queries are compared
// against it below.
const CVeskoValue NULL_OBJECT { VESKO_OBJECT, 0 };

// A square of side 2 × half around the feature's position as polygon 1.
FeatureTemplateSpec square(int32_t half, int32_t type = 1)
{
    FeatureTemplateSpec spec;
    spec.type = type;
    // Corners run (-half, -half), (half, -half), (half, half), (-half, half) as offsets from the
    // placement; for half 3 at (25, 45) the box spans 22 to 28 across and 42 to 48 down.
    spec.polygons = { { -half, -half, half, -half, half, half, -half, half } };
    return spec;
}

// Wraps a handle as an object-typed value, the form in which natives take and push templates.
CVeskoValue objectValue(uint32_t handle)
{
    return CVeskoValue { VESKO_OBJECT, handle };
}

// Walks the array from lo to hi inclusive and tags each element with the base type taken from the
// array value's own type, so an INT32 array yields INT32 values.
Values arrayValues(const CVeskoValue& array)
{
    Values values;
    const VeskoArrayInfo info = vmGetArrayInfo(array.payload);
    for (int32_t i = info.lo; i <= info.hi; ++i)
        values.push_back(CVeskoValue { veskoBaseType(array.type), vmArrayGet(array.payload, i) });
    return values;
}

TEST_F(TileMapFeatures, FeaturesGoIntoTheSectionOfTheirPositionAndComeOutAgain)
{
    // Sections on this map are 20 pixels square, so a position lands in column x / 20 and row y /
    // 20: (25, 45) gives (1, 2) and (99, 99) gives (4, 4).
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    CTileMap* map = findMap(handle);
    const uint32_t box = newTemplate(square(3));
    // The section grid is built lazily; until something is placed, the map has none.
    EXPECT_FALSE(map->hasSections());
    const uint32_t first = map->addFeature(box, 25, 45, 0, 0);
    ASSERT_TRUE(map->hasSections()) << "the first feature builds the grid";
    const uint32_t second = map->addFeature(box, 30, 50, 0, 0);
    const uint32_t third = map->addFeature(box, 21, 59, 0, 0);
    const uint32_t elsewhere = map->addFeature(box, 99, 99, 0, 0); // the last section, (4, 4)
    // Uids are handed out one after another, one per placement.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    ASSERT_NE(map->existingSection(1, 2), nullptr);
    // A section that was never made gives an empty list, so an absent section and an empty one
    // compare alike.
    auto uidsOf = [](const CTileMapSection* cell) {
        std::vector<uint32_t> uids;
        if (!cell)
            return uids;
        for (const CTileMapFeature* feature : cell->features)
            uids.push_back(feature->uid());
        return uids;
    };
    // (25, 45), (30, 50) and (21, 59) all lie in section (1, 2).
    EXPECT_EQ(uidsOf(map->existingSection(1, 2)), (std::vector<uint32_t> { first, second, third }));
    EXPECT_EQ(uidsOf(map->existingSection(4, 4)), std::vector<uint32_t> { elsewhere });
    EXPECT_EQ(map->existingSection(0, 0), nullptr) << "sections are made when a record goes in";

    // Removal moves the last entry into the freed place.
    const uint32_t fourth = map->addFeature(box, 39, 41, 0, 0);
    // (39, 41) gives 39 / 20 = 1 and 41 / 20 = 2, the same section, so the new feature joins it as
    // the fourth entry.
    EXPECT_EQ(uidsOf(map->existingSection(1, 2)), (std::vector<uint32_t> { first, second, third, fourth }));
    map->removeFeature(first);
    // The freed slot 0 now holds fourth while second and third keep their places, so after a
    // removal the order no longer follows placement.
    EXPECT_EQ(uidsOf(map->existingSection(1, 2)), (std::vector<uint32_t> { fourth, second, third }));
    // Removing a uid that is gone or was never handed out changes nothing and reports nothing, as
    // the two report checks below confirm.
    map->removeFeature(first); // unknown now: nothing
    map->removeFeature(12345);
    EXPECT_EQ(uidsOf(map->existingSection(1, 2)).size(), 3u);
    EXPECT_EQ(errors(), Texts {});
    EXPECT_EQ(warnings(), Texts {});
}

TEST_F(TileMapFeatures, TemplatesStayLockedWhileTheirFeaturesLive)
{
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    CTileMap* map = findMap(handle);
    const uint32_t shared = newTemplate(square(3));
    vmLockObject(shared, 0);
    const uint32_t a = map->addFeature(shared, 10, 10, 0, 0);
    const uint32_t b = map->addFeature(shared, 50, 50, 0, 0);
    // Each collection checks reachability: the template must survive while at least one feature
    // refers to it, and go once the last such feature is removed.
    vmCollectGarbage();
    ASSERT_TRUE(vmIsObject(shared));
    map->removeFeature(a);
    vmCollectGarbage();
    ASSERT_TRUE(vmIsObject(shared)) << "still held by the second feature";
    map->removeFeature(b);
    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(shared));

    // A template deleted outright: its features stop reading it.
    const uint32_t doomed = newTemplate(square(3, 6));
    // Type 6 is chosen so that mask 2 matches it before the deletion (6 & 2 is nonzero).
    const uint32_t c = map->addFeature(doomed, 10, 10, 0, 0);
    EXPECT_EQ(map->featureAt(1, 10, 10, 2), map->findFeature(c));
    // Deleting the template while a feature still uses it clears the feature's reference, so its
    // type and other members read 0 from then on.
    vmDeleteObject(doomed, 1);
    EXPECT_EQ(map->findFeature(c)->templateObject(), 0u);
    EXPECT_EQ(map->findFeature(c)->member(FeatureMember::Type), 0);
    EXPECT_EQ(map->featureAt(1, 10, 10, 2), nullptr) << "the type bits read 0 now";
    // Mask 0 accepts any type, so the feature is still found through the polygon it copied at
    // placement.
    EXPECT_EQ(map->featureAt(1, 10, 10, 0), map->findFeature(c)) << "the polygons were copied";
    // Drops the map; the natives test uses the same call to make `gone` unfindable.
    callNative(180002, { intArg(handle) });
}

TEST_F(TileMapFeatures, PlacementsOffTheGridOrWithoutAGridAreRefused)
{
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    CTileMap* map = findMap(handle);
    const uint32_t box = newTemplate(square(3));
    struct Case {
        int32_t x, y;
        int reports;
    };
    // The grid is 5 × 5 sections of 20: -19 still lies in column 0 (the division truncates), while
    // the map's own edge (100) lies in a sixth column.
    for (const Case& c : { Case { -19, -19, 0 }, Case { 99, 99, 0 }, Case { 100, 100, 2 }, Case { 5, 100 + 20, 1 }, Case { -20, 5, 1 },
             Case { 200, -40, 2 } }) {
        // Each case expects one report for every coordinate that falls outside columns or rows 0
        // to 4: (100, 100) and (200, -40) fail on both axes, while (5, 120) and (-20, 5) fail on
        // one. A refused placement returns uid 0.
        clearReports();
        const uint32_t uid = map->addFeature(box, c.x, c.y, 0, 0);
        EXPECT_EQ(uid != 0, c.reports == 0) << c.x << ", " << c.y;
        EXPECT_EQ(errors(),
            Texts(size_t(c.reports), "Feature added off the map: " + std::to_string(c.x) + ", " + std::to_string(c.y)))
            << c.x << ", " << c.y;
    }

    // A map whose sections cannot be made takes no features.
    TileMapSpec flat = smallTileMap();
    // With a section height of 0 no grid can be built, so the first placement fails and reports
    // the sizes.
    flat.sectionHeight = 0;
    CTileMap* refused = findMap(createMap(newMapObject(flat)));
    clearReports();
    EXPECT_EQ(refused->addFeature(box, 5, 5, 0, 0), 0u);
    EXPECT_EQ(errors(), Texts { "TileMap: can't make sections of 20 x 0 pixels on a map of 100 x 100 pixels\n" });

    // A template of a class without the members: the member lookup's report.
    clearReports();
    // This object belongs to the map's own class, not to a template class; the placement returns
    // 0, and the first error names m_asset.
    const uint32_t stranger = vmNewObject(mapClass, nullptr);
    EXPECT_EQ(map->addFeature(stranger, 5, 5, 0, 0), 0u);
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().front(), "Member variable m_asset not found in class TileMap");
}

TEST_F(TileMapFeatures, PolygonsAreReadMirroredAndCheckedForTheirType)
{
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    CTileMap* map = findMap(handle);
    FeatureTemplateSpec spec;
    // Polygon 1 has nine values, and the ninth, 99, has no partner, so it is dropped. Polygon 2 is
    // empty and polygon 3 holds a single point.
    spec.polygons = { { 0, 0, 10, 0, 10, 4, 0, 4, 99 }, {}, { 1, 2 } }; // an unpaired last value
    const uint32_t object = newTemplate(spec);
    const CTileMapFeature* plain = map->findFeature(map->addFeature(object, 50, 60, 0, 0));
    // Each template point is offset by the placement (50, 60), so (10, 4) becomes (60, 64); the
    // box is taken over the placed points.
    EXPECT_EQ(plain->polygon(1).points, (std::vector<int32_t> { 50, 60, 60, 60, 60, 64, 50, 64 }));
    EXPECT_EQ(plain->polygon(1).box.minX, 50);
    EXPECT_EQ(plain->polygon(1).box.maxY, 64);
    EXPECT_EQ(plain->polygon(2).count(), 0);
    EXPECT_EQ(plain->polygon(3).points, (std::vector<int32_t> { 51, 62 }));
    // Asking for a polygon the template does not have gives an empty one rather than a failure.
    EXPECT_EQ(plain->polygon(4).count(), 0);

    // Mirrored by the placement's flag, by the template's m_flipX, or not when both are set.
    for (const auto& [templateFlip, placementFlip, mirrored] :
        { std::tuple { 0, 1, true }, { 1, 0, true }, { 1, 1, false } }) {
        TileMapTitle::setMember(object, "m_flipX", templateFlip);
        const CTileMapFeature* feature = map->findFeature(map->addFeature(object, 50, 60, 0, placementFlip));
        // Mirroring negates x before the offset, so template point (10, 0) lands at 50 - 10 = 40
        // instead of 60. The two flags cancel each other like an exclusive or.
        EXPECT_EQ(feature->polygon(1).points[2], mirrored ? 40 : 60) << templateFlip << placementFlip;
        EXPECT_EQ(feature->polygonsFlipped(), mirrored);
    }
    // Clears the template's flag again so the object is left unmirrored.
    TileMapTitle::setMember(object, "m_flipX", 0);
    EXPECT_EQ(errors(), Texts {});

    // Elements that are not INT32 arrays, and an m_polygons that is not an array of them.
    VeskoArrayInfo floats = vmNewArray(VESKO_FLOAT, 1, 6);
    vmLockArray(floats.handle, 1);
    clearReports();
    const uint32_t odd = newTemplate(square(2));
    // Takes the handle of the template's m_polygons array so that its elements can be overwritten
    // in place.
    const uint32_t polygons = *vmMemberSlot(odd, "m_polygons");
    vmArraySet(polygons, 2, floats.handle);
    // This int is not the handle of an INT32 array. Like the float array in element 2, it is
    // skipped with one error, while polygon 1 keeps its points.
    vmArraySet(polygons, 3, 4999999);
    const CTileMapFeature* checked = map->findFeature(map->addFeature(odd, 10, 10, 0, 0));
    // count() counts points, so the square's eight values give 4.
    EXPECT_EQ(checked->polygon(1).count(), 4);
    EXPECT_EQ(checked->polygon(2).count(), 0);
    EXPECT_EQ(checked->polygon(3).count(), 0);
    const std::string name = std::to_string(odd);
    EXPECT_EQ(errors(),
        (Texts { "TileMap: polygon 2 of feature template " + name + " is not an INT32 array\n",
            "TileMap: polygon 3 of feature template " + name + " is not an INT32 array\n" }));
    clearReports();
    // First m_polygons itself is replaced by the float array, then by a plain int. Each placement
    // still yields a feature, but one with no polygons, and each reports once.
    TileMapTitle::setMember(odd, "m_polygons", int32_t(floats.handle));
    EXPECT_EQ(map->findFeature(map->addFeature(odd, 10, 10, 0, 0))->polygon(1).count(), 0);
    TileMapTitle::setMember(odd, "m_polygons", 17);
    EXPECT_EQ(map->findFeature(map->addFeature(odd, 10, 10, 0, 0))->polygon(1).count(), 0);
    EXPECT_EQ(errors(),
        (Texts { "TileMap: m_polygons of feature template " + name + " is not an array of polygons\n",
            "TileMap: m_polygons of feature template " + name + " is not an array of polygons\n" }));
}

TEST_F(TileMapFeatures, PointQueriesReachTheNineSectionsAroundAndTheMapsEdges)
{
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    CTileMap* map = findMap(handle);
    // A wide feature placed in section (0, 0) whose square reaches sections (1, 0) and (2, 0).
    const uint32_t wide = map->addFeature(newTemplate(square(30, 2)), 15, 15, 0, 0);
    // wide is square(30) at (15, 15), spanning -15 to 45 on both axes with type 2. corner spans 93
    // to 103, past the map's edge at 100, with type 4.
    const uint32_t corner = map->addFeature(newTemplate(square(5, 4)), 98, 98, 0, 0);
    struct Case {
        int32_t x, y, mask;
        uint32_t uid;
    };
    // A point is checked against its own section and the eight around it: (35, 15) is in section
    // (1, 0) and (39, 39) in (1, 1), both next to (0, 0). Mask 1 against type 2 fails because 2 &
    // 1 is 0, while mask 6 passes.
    for (const Case& c : { Case { 15, 15, 0, wide }, Case { 35, 15, 0, wide }, Case { 39, 39, 0, wide },
             Case { 44, 15, 0, 0 } /* inside, but section (2, 0) is two columns away */, Case { 15, 15, 1, 0 },
             Case { 15, 15, 6, wide }, Case { 100, 100, 0, corner } /* the edge is still on the map */,
             Case { 101, 99, 0, 0 }, Case { -1, 5, 0, 0 } }) {
        // (100, 100) lies in column 5, outside the grid, yet it is accepted and finds corner from
        // section (4, 4). (101, 99) and (-1, 5) are refused.
        const CTileMapFeature* found = map->featureAt(1, c.x, c.y, c.mask);
        EXPECT_EQ(found ? found->uid() : 0u, c.uid) << c.x << ", " << c.y << " mask " << c.mask;
    }
    EXPECT_EQ(map->featureAt(2, 15, 15, 0), nullptr) << "no polygon 2";
    // Polygon numbers outside 1 to 5 find nothing.
    EXPECT_EQ(map->featureAt(0, 15, 15, 0), nullptr);
    EXPECT_EQ(map->featureAt(6, 15, 15, 0), nullptr);

    // Rectangles: boxes that touch count; the centre picks the sections.
    EXPECT_EQ(map->featuresInRect(1, RECT { 80, 80, 93, 93 }, 0), std::vector<uint32_t> { corner });
    EXPECT_EQ(map->featuresInRect(1, RECT { 80, 80, 92, 100 }, 0), std::vector<uint32_t> {});
    // The rectangle's centre (35, 35) lies in section (1, 1), whose neighbourhood includes wide's
    // section (0, 0).
    EXPECT_EQ(map->featuresInRect(1, RECT { 30, 30, 40, 40 }, 0), std::vector<uint32_t> { wide });
    EXPECT_EQ(map->featuresInRect(1, RECT { 30, 30, 40, 40 }, 1), std::vector<uint32_t> {});
    EXPECT_EQ(map->featuresInRect(1, RECT { 0, 0, 100, 100 }, 0), std::vector<uint32_t> {})
        << "the centre (50, 50) lies two sections from both";
}

TEST_F(TileMapFeatures, SegmentHitsTakeTheNearestCrossingFirstMetOnTies)
{
    TileMapSpec spec = smallTileMap();
    // 600 columns make the map 6000 pixels wide, and sections of 2000 × 100 give three sections in
    // a single row.
    spec.gridWidth = 600; // 6000 × 100 pixels
    spec.sectionWidth = 2000;
    spec.sectionHeight = 100;
    const int32_t handle = createMap(newMapObject(spec));
    CTileMap* map = findMap(handle);
    const uint32_t boxTemplate = newTemplate(square(5));
    // Both boxes span 45 to 55 across; above spans 15 to 25 down and below spans 75 to 85.
    const uint32_t above = map->addFeature(boxTemplate, 50, 20, 0, 0);
    const uint32_t below = map->addFeature(boxTemplate, 50, 80, 0, 0);
    // A hit gives the crossing point, the template and the uid; an empty SegmentHit means nothing
    // was hit.
    EXPECT_EQ(map->featureHitBySegment(1, 0, 50, 100, 50, 0), CTileMap::SegmentHit {}) << "between the two";
    EXPECT_EQ(map->featureHitBySegment(1, 50, 50, 50, 0, 0), (CTileMap::SegmentHit { 50, 25, boxTemplate, above }));
    EXPECT_EQ(map->featureHitBySegment(1, 50, 50, 50, 100, 0), (CTileMap::SegmentHit { 50, 75, boxTemplate, below }));
    // Both met, the nearer wins whichever comes first.
    EXPECT_EQ(map->featureHitBySegment(1, 50, 0, 50, 100, 0), (CTileMap::SegmentHit { 50, 15, boxTemplate, above }));
    // From (50, 0) the segment meets above at y 15, 15 away, and below at y 75, 75 away. Going
    // back from (50, 100), it meets below at 85, again 15 away.
    EXPECT_EQ(map->featureHitBySegment(1, 50, 100, 50, 0, 0), (CTileMap::SegmentHit { 50, 85, boxTemplate, below }));
    // A segment starting inside a feature hits it at its start.
    EXPECT_EQ(map->featureHitBySegment(1, 52, 18, 0, 0, 0), (CTileMap::SegmentHit { 52, 18, boxTemplate, above }));
    // Ends off the map.
    EXPECT_EQ(map->featureHitBySegment(1, 50, 50, 50, 101, 0), CTileMap::SegmentHit {});
    // An end outside the map, even by one pixel, gives no hit at all, even though the path would
    // cross a feature.
    EXPECT_EQ(map->featureHitBySegment(1, -1, 50, 50, 0, 0), CTileMap::SegmentHit {});

    // Two features met at the same distance: the first in the section's order wins (one square
    // overlapping the other's corner, both crossed at (300, 45)).
    const uint32_t first = map->addFeature(boxTemplate, 300, 50, 0, 0);
    // first spans 295 to 305 across and overlapping 297 to 307, both from 45 to 55 down, so a
    // vertical segment at x 300 enters both at y 45.
    const uint32_t overlapping = map->addFeature(boxTemplate, 302, 50, 0, 0);
    EXPECT_EQ(map->featureHitBySegment(1, 300, 30, 300, 60, 0), (CTileMap::SegmentHit { 300, 45, boxTemplate, first }));
    map->removeFeature(first);
    // Removing first moved overlapping into its slot, and the re-added feature goes to the end, so
    // overlapping now leads the section's order.
    map->addFeature(boxTemplate, 300, 50, 0, 0);
    EXPECT_EQ(map->featureHitBySegment(1, 300, 30, 300, 60, 0).uid, overlapping) << "now first in order";

    // A crossing 4096 pixels or more from the start is not reported.
    const uint32_t far = map->addFeature(boxTemplate, 5000, 50, 0, 0);
    // far's box starts at 4995. From x 910 the crossing is 4085 pixels away; from x 899 it is
    // 4096.
    EXPECT_EQ(map->featureHitBySegment(1, 5000 - 4090, 50, 5000, 50, 0).uid, far) << "4085 px away";
    EXPECT_EQ(map->featureHitBySegment(1, 5000 - 4101, 50, 5000, 50, 0), CTileMap::SegmentHit {}) << "4096 px away";
}

TEST_F(TileMapFeatures, TemplateLookupsWalkTheSectionsInOrder)
{
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    CTileMap* map = findMap(handle);
    const uint32_t one = newTemplate(square(2)), two = newTemplate(square(2));
    // late sits in section (4, 4), early in (0, 0) and middle in (2, 0); results follow the
    // sections' order, not the order of placement.
    const uint32_t late = map->addFeature(one, 90, 90, 0, 0);
    const uint32_t early = map->addFeature(two, 5, 5, 0, 0);
    const uint32_t middle = map->addFeature(one, 45, 5, 0, 0);
    EXPECT_EQ(map->featuresOfTemplate(one), (std::vector<uint32_t> { middle, late }));
    EXPECT_EQ(map->featuresOfTemplate(two), std::vector<uint32_t> { early });
    // The list gives one template entry per feature, so a template appears as often as it is
    // placed.
    EXPECT_EQ(map->allFeatureTemplates(), (std::vector<uint32_t> { two, one, one }));

    // More than 1024 features: the list stops with one warning.
    for (int i = 0; i < 1030; ++i)
        map->addFeature(two, i % 100, 50, 0, 0);
    // Together with the three features above, 1033 now live on the map.
    clearReports();
    // The cap MAX_FEATURE_LIST matches the 1024 named in the warning, and the list stops there.
    EXPECT_EQ(map->allFeatureTemplates().size(), CTileMap::MAX_FEATURE_LIST);
    EXPECT_EQ(warnings(), Texts { "Whoa!  Too many features!!!!  Limit is 1024" });
    // The native's array is capped the same way: template two has 1031 features, but the array
    // holds 1024.
    EXPECT_EQ(arrayValues(callNative(180027, intArgs({ handle, int32_t(two) })).at(0)).size(), 1024u);
}

// The natives: results on success, and every refusal with its warning and neutral results.
TEST_F(TileMapFeatures, NativesPushTheirResultsAndTheNeutralOnesWhenRefused)
{
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    const uint32_t object = newTemplate(square(4, 3));
    // The uid comes back as a single int.
    const int32_t uid = callForInt(180004, { intArg(handle), objectValue(object), intArg(30), intArg(30), intArg(2), intArg(0) });
    ASSERT_GE(uid, 77000);
    // At (31, 29), mask 2 matches the type-3 template (3 & 2 is nonzero), and the native pushes
    // the uid, then the template. A miss pushes 0 and the null object.
    EXPECT_EQ(callNative(180011, intArgs({ handle, 1, 31, 29, 2 })), (Values { intArg(uid), objectValue(object) }));
    EXPECT_EQ(callNative(180011, intArgs({ handle, 1, 60, 60, 0 })), (Values { intArg(0), NULL_OBJECT }));
    const Values inRect = callNative(180025, intArgs({ handle, 1, 20, 20, 40, 40, 0 }));
    ASSERT_EQ(inRect.size(), 1u);
    EXPECT_EQ(inRect[0].type, VESKO_INT32 | VESKO_ARRAY_BIT);
    EXPECT_EQ(arrayValues(inRect[0]), Values { intArg(uid) });
    // A rectangle with no features pushes a plain int 0 instead of an empty array.
    EXPECT_EQ(callNative(180025, intArgs({ handle, 1, 60, 60, 70, 70, 0 })), Values { intArg(0) });
    // The vertical segment at x 30 enters the box, which spans 26 to 34, at y 26. A miss pushes
    // -999 for both coordinates.
    EXPECT_EQ(callNative(180012, intArgs({ handle, 1, 30, 0, 30, 60, 0 })),
        (Values { intArg(uid), objectValue(object), intArg(30), intArg(26) }));
    EXPECT_EQ(callNative(180012, intArgs({ handle, 1, 0, 0, 10, 0, 0 })),
        (Values { intArg(0), NULL_OBJECT, intArg(-999), intArg(-999) }));
    EXPECT_EQ(callNative(180026, intArgs({ handle, uid })), Values { intArg(int32_t(object)) });
    EXPECT_EQ(callNative(180020, intArgs({ handle, uid })), intArgs({ -1, -1 })) << "no sprite out of view";
    EXPECT_EQ(callNative(180021, intArgs({ handle, uid })), intArgs({ -1 }));
    const Values ofTemplate = callNative(180027, intArgs({ handle, int32_t(object) }));
    EXPECT_EQ(arrayValues(ofTemplate.at(0)), Values { intArg(uid) });
    // Unlike the rectangle query, a template with no features gives an empty INT32 array.
    const Values empty = callNative(180027, intArgs({ handle, 5 }));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].type, VESKO_INT32 | VESKO_ARRAY_BIT) << "an empty array, not 0";
    EXPECT_EQ(arrayValues(empty[0]), Values {});
    const Values all = callNative(180028, intArgs({ handle }));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, VESKO_OBJECT | VESKO_ARRAY_BIT);
    EXPECT_EQ(arrayValues(all[0]), Values { objectValue(object) });
    // Removal pushes nothing; afterwards the uid has no template, and 0 comes back.
    callNative(180005, intArgs({ handle, uid }));
    EXPECT_EQ(callNative(180026, intArgs({ handle, uid })), Values { intArg(0) });
    EXPECT_EQ(errors(), Texts {});
    EXPECT_EQ(warnings(), Texts {});

    const int32_t gone = createMap(newMapObject(smallTileMap()));
    // Dropping this map leaves its handle unknown, so the cases below expect "Can't find map
    // object".
    callNative(180002, intArgs({ gone }));
    const std::string NO_MAP = "Can't find map object", MW = "Need to pass in a TileMapID",
                      MO = "Need to pass in a TileMapID object",
                      MT = "Need to pass in a TileMapID and a TileMapFeatureTemplate object";
    struct Case {
        int number;
        Values args;
        std::string warning;
        Values results;
    };
    // These are the neutral results for refused queries. A refused segment query pushes -1
    // coordinates, unlike a plain miss or a bad polygon number, which push -999.
    const Values noHit { intArg(0), NULL_OBJECT };
    const Values noSegment { intArg(0), NULL_OBJECT, intArg(-1), intArg(-1) };
    // Handle 0 gives a missing-argument warning, while a dropped map or a handle never made, such
    // as 9, gives NO_MAP.
    const std::vector<Case> cases = {
        { 180004, { intArg(0), objectValue(object), intArg(1), intArg(1), intArg(0), intArg(0) },
            "Need to pass in a TileMapID and TileMapFeature object", intArgs({ 0 }) },
        { 180004, { intArg(handle), NULL_OBJECT, intArg(1), intArg(1), intArg(0), intArg(0) },
            "Need to pass in a TileMapID and TileMapFeature object", intArgs({ 0 }) },
        { 180004, { intArg(gone), objectValue(object), intArg(1), intArg(1), intArg(0), intArg(0) }, NO_MAP,
            intArgs({ 0 }) },
        { 180005, intArgs({ handle, 0 }), "Need to pass in a TileMapID and a TileMapFeature ID", {} },
        { 180005, intArgs({ 0, uid }), "Need to pass in a TileMapID and a TileMapFeature ID", {} },
        { 180005, intArgs({ gone, uid }), NO_MAP, {} },
        { 180011, intArgs({ 0, 1, 5, 5, 0 }), MW, noHit },
        { 180011, intArgs({ gone, 1, 5, 5, 0 }), NO_MAP, noHit },
        { 180011, intArgs({ handle, 6, 5, 5, 0 }), "TileMap: feature polygon 6 is not one of 1 to 5\n", noHit },
        { 180025, intArgs({ 0, 1, 0, 0, 5, 5, 0 }), MW, intArgs({ 0 }) },
        { 180025, intArgs({ 9, 1, 0, 0, 5, 5, 0 }), NO_MAP, intArgs({ 0 }) },
        { 180025, intArgs({ handle, 0, 0, 0, 5, 5, 0 }), "TileMap: feature polygon 0 is not one of 1 to 5\n",
            intArgs({ 0 }) },
        { 180012, intArgs({ 0, 1, 0, 0, 5, 5, 0 }), MW, noSegment },
        { 180012, intArgs({ gone, 1, 0, 0, 5, 5, 0 }), NO_MAP, noSegment },
        { 180012, intArgs({ handle, -1, 0, 0, 5, 5, 0 }), "TileMap: feature polygon -1 is not one of 1 to 5\n",
            { intArg(0), NULL_OBJECT, intArg(-999), intArg(-999) } },
        { 180020, intArgs({ handle, 0 }), MT, intArgs({ -1, -1 }) },
        { 180020, intArgs({ gone, uid }), NO_MAP, intArgs({ -1, -1 }) },
        { 180021, intArgs({ 0, uid }), MT, intArgs({ -1 }) },
        { 180021, intArgs({ gone, uid }), NO_MAP, intArgs({ -1 }) },
        { 180026, intArgs({ 0, uid }), MO, intArgs({ 0 }) },
        { 180026, intArgs({ gone, uid }), NO_MAP, intArgs({ 0 }) },
        { 180027, intArgs({ 0, 5 }), MO, intArgs({ 0 }) },
        { 180027, intArgs({ gone, 5 }), NO_MAP, intArgs({ 0 }) },
        { 180028, intArgs({ 0 }), MO, intArgs({ 0 }) },
        { 180028, intArgs({ gone }), NO_MAP, intArgs({ 0 }) },
    };
    // Each refusal must push exactly its neutral results, if any, and give exactly one warning and
    // no error.
    for (const Case& c : cases) {
        clearReports();
        EXPECT_EQ(callNative(c.number, c.args), c.results) << c.number << " " << c.warning;
        EXPECT_EQ(warnings(), Texts { c.warning }) << c.number;
        EXPECT_EQ(errors(), Texts {}) << c.number;
    }
}

// A title places a feature, finds it by point and by segment and removes it.
TEST_F(TileMapFeatures, TitleDrivesFeaturesThroughTheScriptMachine)
{
    const int32_t handle = createMap(newMapObject(smallTileMap()));
    const uint32_t object = newTemplate(square(4, 1));
    // The script passes a literal 1 as the map id. outcome.values gets one entry per 990001 call,
    // five in all, in call order.
    MethodOutcome outcome = runner.run("", "INT32",
        "push_int32 1|syscall 990004|push_int32 30|push_int32 30|push_int32 0|push_int32 0|syscall 180004|"
        "pop_local 1|push_local 1|syscall 990001|"
        "push_int32 1|push_int32 1|push_int32 28|push_int32 32|push_int32 0|syscall 180011|syscall 990001|"
        "syscall 990001|"
        "push_int32 1|push_local 1|syscall 180005|"
        "push_int32 1|push_int32 1|push_int32 28|push_int32 32|push_int32 0|syscall 180011|syscall 990001|"
        "syscall 990001",
        { objectArg(object) });
    EXPECT_EQ(outcome.errors, Texts {});
    ASSERT_EQ(outcome.values.size(), 5u);
    // The uid from placement, kept in local 1, is recorded first.
    const int32_t uid = int32_t(outcome.values[0].payload);
    EXPECT_GE(uid, 77000);
    // The point query leaves the uid below and the template on top, so the template is recorded
    // before the uid.
    EXPECT_EQ(outcome.values[1], objectValue(object)) << "the template is on top";
    EXPECT_EQ(outcome.values[2], intArg(uid));
    // After removal the same query records the null object, then 0.
    EXPECT_EQ(outcome.values[3], NULL_OBJECT);
    EXPECT_EQ(outcome.values[4], intArg(0));
    // The script's literal map id is right only because this map is the first one the fixture
    // made.
    EXPECT_EQ(handle, 1);
}

}
