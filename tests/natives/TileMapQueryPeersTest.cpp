// The tile map's feature queries against GEOS on random maps. The reference applies the map's
// section rules to GEOS's geometry: a feature is looked for in the nine sections around the point
// (or the rectangle's centre) in their search order, and in the sections of a segment's box with
// one more on each side; within a section in placement order. GEOS then decides containment,
// box overlap and where a segment meets an outline:
// - containment is asked at (x + 0.5, y + 0.5), the point the crossing rule tests; where GEOS
//   and the rule may differ (the outline passes within one unit along the scan line, checked with
//   GEOS), the rule decides, and such cases stay rare;
// - a segment's hit is GEOS's nearest point of the outline to the start, rounded half away from
//   zero; where two outlines lie at nearly the same distance or the point lies on a half, either
//   answer that GEOS puts at that distance is accepted, and such cases stay rare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "natives/PlaneGeometry.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "support/GeosPeer.h"
#include "support/NativeCalls.h"
#include "support/TileMapTitle.h"
#include "vm/VmInterface.h"

namespace {

using Points = std::vector<int32_t>;

constexpr int TileW = 16, TileH = 12, GridW = 40, GridH = 30; // 640 × 360 pixels
constexpr int MapW = TileW * GridW, MapH = TileH * GridH;

// One placed feature as the reference sees it: its polygons in map coordinates and as GEOS
// geometry, its type bits and the section that holds it.
struct PlacedFeature {
    uint32_t uid = 0;
    uint32_t templateObject = 0;
    int32_t type = 0;
    int64_t column = 0, row = 0;
    std::vector<Points> polygons; // per number 1..5; empty: none
    std::vector<GeosPeer::Geometry> shapes;
    std::vector<GeosPeer::Prepared> prepared;
    std::vector<GeosPeer::Geometry> outlines;
    std::vector<GeosPeer::Geometry> envelopes;
};

struct SectionSize {
    int32_t width, height;
};
// Sizes that divide the map and sizes that leave a partial last column or row.
const SectionSize SECTION_SIZES[] = { { 64, 48 }, { 50, 37 }, { 100, 100 }, { 33, 70 } };

const int32_t MASKS[] = { 0, 1, 2, 4, 8, 3, 12 };

int64_t roundHalfAway(double value)
{
    return value < 0 ? -int64_t(std::floor(-value + 0.5)) : int64_t(std::floor(value + 0.5));
}

class TileMapQueryPeers : public TileMapTitle {
protected:
    // A map of random features: count features, each with polygons 1 and 2 (2 missing on some),
    // some mirrored, at random points of the map.
    void makeMap(std::mt19937& random, SectionSize sections, int count)
    {
        TileMapSpec spec;
        spec.tileWidth = TileW;
        spec.tileHeight = TileH;
        spec.gridWidth = GridW;
        spec.gridHeight = GridH;
        spec.sectionWidth = sections.width;
        spec.sectionHeight = sections.height;
        handle = createMap(newMapObject(spec));
        map = findMap(handle);
        ASSERT_NE(map, nullptr);
        features.clear();
        std::uniform_int_distribution<int32_t> xs(0, MapW - 1), ys(0, MapH - 1), radii(4, 60), types(1, 15);
        for (int i = 0; i < count; ++i) {
            FeatureTemplateSpec templateSpec;
            templateSpec.type = types(random);
            templateSpec.polygons.push_back(geos.randomPolygon(random, 3 + int(random() % 10), 0, 0, radii(random)));
            if (random() % 4 != 0)
                templateSpec.polygons.push_back(
                    geos.randomPolygon(random, 3 + int(random() % 10), 5, -3, radii(random)));
            const uint32_t object = newTemplate(templateSpec);
            const int32_t x = xs(random), y = ys(random);
            const bool flip = random() % 3 == 0;
            PlacedFeature placed;
            placed.uid = map->addFeature(object, x, y, 0, flip ? 1 : 0);
            ASSERT_NE(placed.uid, 0u);
            placed.templateObject = object;
            placed.type = templateSpec.type;
            placed.column = x / sections.width;
            placed.row = y / sections.height;
            for (int n = 0; n < CTileMapFeature::POLYGONS; ++n) {
                Points points;
                if (size_t(n) < templateSpec.polygons.size())
                    for (size_t k = 0; k < templateSpec.polygons[size_t(n)].size(); k += 2) {
                        const int32_t px = templateSpec.polygons[size_t(n)][k];
                        points.push_back((flip ? -px : px) + x);
                        points.push_back(templateSpec.polygons[size_t(n)][k + 1] + y);
                    }
                placed.polygons.push_back(points);
                if (points.empty()) {
                    placed.shapes.emplace_back(nullptr, GeosPeer::Geometry::deleter_type { geos.context() });
                    placed.prepared.emplace_back(nullptr, GeosPeer::Prepared::deleter_type { geos.context() });
                    placed.outlines.emplace_back(nullptr, GeosPeer::Geometry::deleter_type { geos.context() });
                    placed.envelopes.emplace_back(nullptr, GeosPeer::Geometry::deleter_type { geos.context() });
                    continue;
                }
                placed.shapes.push_back(geos.polygon(points));
                placed.prepared.push_back(geos.prepare(placed.shapes.back().get()));
                placed.outlines.push_back(geos.boundary(placed.shapes.back().get()));
                const GeosPeer::Box box = geos.bounds(placed.shapes.back().get());
                placed.envelopes.push_back(geos.box(box.minX, box.minY, box.maxX, box.maxY));
            }
            features.push_back(std::move(placed));
        }
        sectionWidth = sections.width;
        sectionHeight = sections.height;
        across = (MapW + sectionWidth - 1) / sectionWidth;
        down = (MapH + sectionHeight - 1) / sectionHeight;
    }

    // The features of section (column, row) in placement order.
    std::vector<const PlacedFeature*> inSection(int64_t column, int64_t row) const
    {
        std::vector<const PlacedFeature*> found;
        if (column < 0 || column >= across || row < 0 || row >= down)
            return found;
        for (const PlacedFeature& feature : features)
            if (feature.column == column && feature.row == row)
                found.push_back(&feature);
        return found;
    }

    // The features of the nine sections around (x, y) in search order.
    std::vector<const PlacedFeature*> around(int64_t x, int64_t y) const
    {
        static constexpr int kOrder[9][2]
            = { { 0, 0 }, { 0, -1 }, { 0, 1 }, { -1, 0 }, { 1, 0 }, { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
        std::vector<const PlacedFeature*> found;
        for (const auto& offset : kOrder) {
            const auto cell = inSection(x / sectionWidth + offset[0], y / sectionHeight + offset[1]);
            found.insert(found.end(), cell.begin(), cell.end());
        }
        return found;
    }

    static bool matches(const PlacedFeature& feature, int32_t mask) { return mask == 0 || (feature.type & mask) != 0; }

    // Whether polygon n of the feature holds (x, y) by GEOS at (x + 0.5, y + 0.5); where the
    // outline passes within one unit along the scan line, by the crossing rule (counted in
    // nearOutline).
    bool holds(const PlacedFeature& feature, int n, int32_t x, int32_t y)
    {
        const Points& points = feature.polygons[size_t(n - 1)];
        const bool reference
            = geos.preparedContains(feature.prepared[size_t(n - 1)].get(), geos.point(x + 0.5, y + 0.5).get());
        const bool rule = pointInPolygon(points.data(), int32_t(points.size() / 2), x, y) == 1;
        if (reference == rule)
            return reference;
        const auto scanPiece = geos.segment(x, y + 0.5, x + 1.0, y + 0.5);
        EXPECT_TRUE(geos.intersects(scanPiece.get(), feature.outlines[size_t(n - 1)].get()))
            << "feature " << feature.uid << " polygon " << n << " at " << x << ", " << y;
        ++nearOutline;
        return rule;
    }

    // The reference featureAt: the uid of the first feature around the point that holds it.
    uint32_t referenceFeatureAt(int n, int32_t x, int32_t y, int32_t mask)
    {
        for (const PlacedFeature* feature : around(x, y))
            if (matches(*feature, mask) && !feature->polygons[size_t(n - 1)].empty() && holds(*feature, n, x, y))
                return feature->uid;
        return 0;
    }

    GeosPeer geos;
    int32_t handle = 0;
    CTileMap* map = nullptr;
    std::vector<PlacedFeature> features;
    int32_t sectionWidth = 1, sectionHeight = 1;
    int64_t across = 1, down = 1;
    int nearOutline = 0;
};

TEST_F(TileMapQueryPeers, FeatureAtFindsWhatGeosHoldsInTheNineSectionsAround)
{
    std::mt19937 random(2701);
    int probes = 0, hits = 0;
    for (const SectionSize& sections : SECTION_SIZES) {
        makeMap(random, sections, 400);
        std::uniform_int_distribution<int32_t> xs(0, MapW), ys(0, MapH);
        for (int i = 0; i < 5000; ++i, ++probes) {
            const int32_t x = xs(random), y = ys(random);
            const int n = 1 + int(random() % 2);
            const int32_t mask = MASKS[random() % std::size(MASKS)];
            const uint32_t expected = referenceFeatureAt(n, x, y, mask);
            const CTileMapFeature* found = map->featureAt(n, x, y, mask);
            ASSERT_EQ(found ? found->uid() : 0u, expected) << x << ", " << y << " polygon " << n << " mask " << mask;
            hits += expected != 0;
        }
        callNative(180002, { intArg(handle) });
    }
    EXPECT_GT(hits, probes / 10) << "the probes find features";
    EXPECT_LT(nearOutline, probes / 50);
}

TEST_F(TileMapQueryPeers, FeaturesInRectListTheBoxesGeosFindsAroundTheCentre)
{
    std::mt19937 random(2702);
    int listed = 0;
    for (const SectionSize& sections : SECTION_SIZES) {
        makeMap(random, sections, 400);
        std::uniform_int_distribution<int32_t> xs(0, MapW), ys(0, MapH), sizes(0, 90);
        for (int i = 0; i < 3000; ++i) {
            const int32_t left = xs(random), top = ys(random);
            const int32_t right = std::min(MapW, left + sizes(random)), bottom = std::min(MapH, top + sizes(random));
            const int n = 1 + int(random() % 2);
            const int32_t mask = MASKS[random() % std::size(MASKS)];
            std::vector<uint32_t> expected;
            const auto area = geos.box(left, top, right, bottom);
            for (const PlacedFeature* feature : around((right - left) / 2 + left, (bottom - top) / 2 + top))
                if (matches(*feature, mask) && !feature->polygons[size_t(n - 1)].empty()
                    && geos.intersects(feature->envelopes[size_t(n - 1)].get(), area.get()))
                    expected.push_back(feature->uid);
            ASSERT_EQ(map->featuresInRect(n, RECT { left, top, right, bottom }, mask), expected)
                << left << ", " << top << ", " << right << ", " << bottom << " polygon " << n << " mask " << mask;
            listed += int(expected.size());
        }
        // Rectangles reaching off the map find nothing.
        EXPECT_TRUE(map->featuresInRect(1, RECT { -1, 0, 50, 50 }, 0).empty());
        EXPECT_TRUE(map->featuresInRect(1, RECT { 0, 0, MapW + 1, 50 }, 0).empty());
        callNative(180002, { intArg(handle) });
    }
    EXPECT_GT(listed, 3000);
}

TEST_F(TileMapQueryPeers, SegmentHitsAreGeosNearestOutlinePointsRounded)
{
    std::mt19937 random(2703);
    int segments = 0, crossings = 0, starts = 0, close = 0;
    for (const SectionSize& sections : SECTION_SIZES) {
        makeMap(random, sections, 250);
        std::uniform_int_distribution<int32_t> xs(0, MapW), ys(0, MapH), reach(-150, 150);
        for (int i = 0; i < 2500; ++i, ++segments) {
            const int32_t x1 = xs(random), y1 = ys(random);
            const int32_t x2 = std::clamp(x1 + reach(random), 0, MapW), y2 = std::clamp(y1 + reach(random), 0, MapH);
            const int n = 1 + int(random() % 2);
            const int32_t mask = MASKS[random() % std::size(MASKS)];
            const CTileMap::SegmentHit hit = map->featureHitBySegment(n, x1, y1, x2, y2, mask);

            const uint32_t startUid = referenceFeatureAt(n, x1, y1, mask);
            if (startUid != 0) {
                ++starts;
                ASSERT_EQ(hit.uid, startUid);
                ASSERT_EQ(std::make_pair(hit.x, hit.y), std::make_pair(x1, y1));
                continue;
            }
            // The sections of the segment's box and one more each side, clamped to the grid.
            const int64_t c1 = x1 / sectionWidth, c2 = x2 / sectionWidth, r1 = y1 / sectionHeight,
                          r2 = y2 / sectionHeight;
            const int64_t minColumn = std::max<int64_t>(0, std::min(c1, c2) - 1);
            const int64_t maxColumn = std::min<int64_t>(across - 1, std::max(c1, c2) + 1);
            const int64_t minRow = std::max<int64_t>(0, std::min(r1, r2) - 1);
            const int64_t maxRow = std::min<int64_t>(down - 1, std::max(r1, r2) + 1);
            const auto segment = geos.segment(x1, y1, x2, y2);
            const GeosPeer::Box segmentBox { double(std::min(x1, x2)), double(std::min(y1, y2)),
                double(std::max(x1, x2)), double(std::max(y1, y2)) };
            const auto segmentArea = geos.box(segmentBox.minX, segmentBox.minY, segmentBox.maxX, segmentBox.maxY);
            double bestDistance = INFINITY;
            const PlacedFeature* best = nullptr;
            double bestX = 0, bestY = 0;
            std::vector<std::pair<const PlacedFeature*, double>> reached; // every feature met, by distance
            for (const PlacedFeature& feature : features) {
                if (feature.column < minColumn || feature.column > maxColumn || feature.row < minRow
                    || feature.row > maxRow || !matches(feature, mask) || feature.polygons[size_t(n - 1)].empty()
                    || !geos.intersects(feature.envelopes[size_t(n - 1)].get(), segmentArea.get()))
                    continue;
                const auto met = geos.intersection(segment.get(), feature.outlines[size_t(n - 1)].get());
                double nearX = 0, nearY = 0;
                if (!geos.nearestPoint(met.get(), x1, y1, nearX, nearY))
                    continue;
                const double distance = std::hypot(nearX - x1, nearY - y1);
                reached.emplace_back(&feature, distance);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = &feature;
                    bestX = nearX;
                    bestY = nearY;
                }
            }
            if (!best) {
                ASSERT_EQ(hit, CTileMap::SegmentHit {}) << x1 << ", " << y1 << " - " << x2 << ", " << y2;
                continue;
            }
            ++crossings;
            const bool exact = hit.uid == best->uid && hit.x == roundHalfAway(bestX) && hit.y == roundHalfAway(bestY);
            if (exact)
                continue;
            // Rounding may reorder outlines at nearly the same distance, or round a half either way:
            // the answer must be a feature GEOS meets within two units of the nearest, at a point
            // within one unit of where GEOS meets it.
            ++close;
            ASSERT_NE(hit.uid, 0u) << x1 << ", " << y1 << " - " << x2 << ", " << y2;
            const auto chosen = std::find_if(
                reached.begin(), reached.end(), [&](const auto& entry) { return entry.first->uid == hit.uid; });
            ASSERT_NE(chosen, reached.end()) << "feature " << hit.uid << " is not met by the segment";
            EXPECT_LT(chosen->second, bestDistance + 2.0) << x1 << ", " << y1 << " - " << x2 << ", " << y2;
            const auto hitPoint = geos.point(hit.x, hit.y);
            EXPECT_LT(geos.distance(hitPoint.get(), chosen->first->outlines[size_t(n - 1)].get()), 1.0);
            EXPECT_LT(geos.distance(hitPoint.get(), segment.get()), 1.0);
        }
        callNative(180002, { intArg(handle) });
    }
    EXPECT_GT(crossings, segments / 5);
    EXPECT_GT(starts, segments / 50);
    EXPECT_LT(close, crossings / 20);
}


// Map polygons as the reference sees them: in map coordinates, as GEOS geometry, and binned by
// the section rule applied to GEOS (the one section of a box that fits in one, else the sections
// of the box whose border rectangle the outline meets or that the polygon contains).
struct PlacedPolygon {
    uint32_t uid = 0;
    int32_t value = 0;
    Points points;
    GeosPeer::Geometry shape;
    GeosPeer::Prepared prepared;
    GeosPeer::Geometry outline;
    GeosPeer::Box box {};
};

class TileMapPolygonPeers : public TileMapQueryPeers {
protected:
    void makePolygons(std::mt19937& random, SectionSize sections, int count)
    {
        makeMap(random, sections, 0);
        polygons.clear();
        polygons.reserve(size_t(count)); // the bins point into it
        bins.assign(size_t(across * down), {});
        std::uniform_int_distribution<int32_t> xs(-30, MapW + 30), ys(-30, MapH + 30), values(1, 15);
        for (int i = 0; i < count; ++i) {
            // Mostly smaller than a section, some spanning several.
            const double radius = random() % 5 == 0 ? 40 + random() % 160 : 5 + random() % 40;
            PlacedPolygon placed;
            placed.points = geos.randomPolygon(random, 3 + int(random() % 12), xs(random), ys(random), radius);
            placed.value = values(random);
            VeskoArrayInfo array = vmNewArray(VESKO_INT32, 1, int32_t(placed.points.size()));
            for (size_t k = 0; k < placed.points.size(); ++k)
                vmArraySet(array.handle, int32_t(k) + 1, uint32_t(placed.points[k]));
            placed.uid = map->addPolygon(array.handle, placed.value);
            ASSERT_NE(placed.uid, 0u);
            placed.shape = geos.polygon(placed.points);
            placed.prepared = geos.prepare(placed.shape.get());
            placed.outline = geos.boundary(placed.shape.get());
            placed.box = geos.bounds(placed.shape.get());
            polygons.push_back(std::move(placed));
            binReference(polygons.back());
        }
    }

    // The section column of a map x, or row of a map y, for the map polygons: the map's right or
    // bottom edge, where it falls one past the grid, belongs to the last column or row.
    int64_t polygonColumn(int64_t x) const
    {
        return x == MapW && x / sectionWidth == across ? across - 1 : x / sectionWidth;
    }
    int64_t polygonRow(int64_t y) const
    {
        return y == MapH && y / sectionHeight == down ? down - 1 : y / sectionHeight;
    }

    void binReference(const PlacedPolygon& polygon)
    {
        const GeosPeer::Box box = geos.bounds(polygon.shape.get());
        const int64_t c0 = polygonColumn(int64_t(box.minX)), c1 = polygonColumn(int64_t(box.maxX));
        const int64_t r0 = polygonRow(int64_t(box.minY)), r1 = polygonRow(int64_t(box.maxY));
        auto bin = [&](int64_t column, int64_t row) {
            if (column >= 0 && column < across && row >= 0 && row < down)
                bins[size_t(row * across + column)].push_back(&polygon);
        };
        if (c0 == c1 && r0 == r1) {
            bin(c0, r0);
            return;
        }
        for (int64_t row = std::max<int64_t>(r0, 0); row <= std::min(r1, down - 1); ++row)
            for (int64_t column = std::max<int64_t>(c0, 0); column <= std::min(c1, across - 1); ++column) {
                const double left = double(column * sectionWidth), top = double(row * sectionHeight);
                const auto section = geos.box(left, top, left + sectionWidth, top + sectionHeight);
                const auto border = geos.boundary(section.get());
                if (geos.intersects(border.get(), polygon.outline.get())
                    || geos.preparedContains(polygon.prepared.get(), section.get()))
                    bin(column, row);
            }
    }

    // The polygons of section (column, row) by the reference rule.
    const std::vector<const PlacedPolygon*>& binOf(int64_t column, int64_t row) const
    {
        static const std::vector<const PlacedPolygon*> none;
        return column >= 0 && column < across && row >= 0 && row < down ? bins[size_t(row * across + column)] : none;
    }

    static bool matches(const PlacedPolygon& polygon, int32_t mask) { return mask == 0 || (polygon.value & mask) != 0; }

    std::vector<PlacedPolygon> polygons;
    std::vector<std::vector<const PlacedPolygon*>> bins;
};

TEST_F(TileMapPolygonPeers, PolygonsAreBinnedAndFoundAsGeosSeesThem)
{
    std::mt19937 random(2704);
    int probes = 0, found = 0, near = 0;
    for (const SectionSize& sections : SECTION_SIZES) {
        makePolygons(random, sections, 300);
        // The bins: the same polygons in the same order, section by section.
        for (int64_t row = 0; row < down; ++row)
            for (int64_t column = 0; column < across; ++column) {
                std::vector<uint32_t> ours, reference;
                if (const CTileMapSection* cell = map->existingSection(column, row))
                    for (const CTileMapPolygon* polygon : cell->polygons)
                        ours.push_back(polygon->uid);
                for (const PlacedPolygon* polygon : binOf(column, row))
                    reference.push_back(polygon->uid);
                ASSERT_EQ(ours, reference) << "section " << column << ", " << row;
            }
        std::uniform_int_distribution<int32_t> xs(0, MapW), ys(0, MapH);
        for (int i = 0; i < 5000; ++i, ++probes) {
            const int32_t x = xs(random), y = ys(random);
            const int32_t mask = MASKS[random() % std::size(MASKS)];
            uint32_t expected = 0;
            for (const PlacedPolygon* polygon : binOf(polygonColumn(x), polygonRow(y))) {
                if (!matches(*polygon, mask))
                    continue;
                bool inside = geos.preparedContains(polygon->prepared.get(), geos.point(x + 0.5, y + 0.5).get());
                const bool rule = pointInPolygon(polygon->points.data(), int32_t(polygon->points.size() / 2), x, y) == 1;
                if (inside != rule) {
                    const auto scanPiece = geos.segment(x, y + 0.5, x + 1.0, y + 0.5);
                    ASSERT_TRUE(geos.intersects(scanPiece.get(), polygon->outline.get()));
                    ++near;
                    inside = rule;
                }
                if (inside) {
                    expected = polygon->uid;
                    break;
                }
            }
            const CTileMapPolygon* ours = map->polygonAt(x, y, mask);
            ASSERT_EQ(ours ? ours->uid : 0u, expected) << x << ", " << y << " mask " << mask;
            found += expected != 0;
        }
        callNative(180002, { intArg(handle) });
    }
    EXPECT_GT(found, probes / 10);
    EXPECT_LT(near, probes / 50);
}

TEST_F(TileMapPolygonPeers, SegmentsMeetTheOutlineGeosFindsNearestTheStart)
{
    std::mt19937 random(2705);
    int segments = 0, crossings = 0, close = 0;
    for (const SectionSize& sections : SECTION_SIZES) {
        makePolygons(random, sections, 200);
        std::uniform_int_distribution<int32_t> xs(0, MapW), ys(0, MapH), reach(-200, 200);
        for (int i = 0; i < 1200; ++i, ++segments) {
            const int32_t x1 = xs(random), y1 = ys(random);
            const int32_t x2 = std::clamp(x1 + reach(random), 0, MapW), y2 = std::clamp(y1 + reach(random), 0, MapH);
            const int32_t mask = MASKS[random() % std::size(MASKS)];
            const CPoint ours = map->findLinePolyIntersect(x1, y1, x2, y2, mask);
            // The sections from the start's to the end's, clamped to the grid; a polygon binned in
            // several of them is asked again (and answers the same).
            const int64_t c1 = std::min<int64_t>(x1 / sectionWidth, across - 1);
            const int64_t c2 = std::min<int64_t>(x2 / sectionWidth, across - 1);
            const int64_t r1 = std::min<int64_t>(y1 / sectionHeight, down - 1);
            const int64_t r2 = std::min<int64_t>(y2 / sectionHeight, down - 1);
            const auto segment = geos.segment(x1, y1, x2, y2);
            double bestDistance = INFINITY, bestX = 0, bestY = 0;
            std::vector<std::pair<const PlacedPolygon*, double>> reached;
            std::vector<const PlacedPolygon*> asked;
            for (int64_t row = std::min(r1, r2); row <= std::max(r1, r2); ++row)
                for (int64_t column = std::min(c1, c2); column <= std::max(c1, c2); ++column)
                    for (const PlacedPolygon* polygon : binOf(column, row)) {
                        // A polygon out of the segment's box, or asked already, adds nothing.
                        if (!matches(*polygon, mask) || polygon->box.maxX < std::min(x1, x2)
                            || polygon->box.minX > std::max(x1, x2) || polygon->box.maxY < std::min(y1, y2)
                            || polygon->box.minY > std::max(y1, y2)
                            || std::find(asked.begin(), asked.end(), polygon) != asked.end())
                            continue;
                        asked.push_back(polygon);
                        const auto met = geos.intersection(segment.get(), polygon->outline.get());
                        double nearX = 0, nearY = 0;
                        if (!geos.nearestPoint(met.get(), x1, y1, nearX, nearY))
                            continue;
                        const double distance = std::hypot(nearX - x1, nearY - y1);
                        reached.emplace_back(polygon, distance);
                        if (distance < bestDistance) {
                            bestDistance = distance;
                            bestX = nearX;
                            bestY = nearY;
                        }
                    }
            if (reached.empty()) {
                ASSERT_EQ(ours, NO_POLYGON_CROSSING) << x1 << ", " << y1 << " - " << x2 << ", " << y2;
                continue;
            }
            ++crossings;
            if (ours.x == roundHalfAway(bestX) && ours.y == roundHalfAway(bestY))
                continue;
            // Rounding may reorder outlines at nearly the same distance (or a segment may run along
            // an edge, which the crossing rule passes over): the answer lies on the segment, on an
            // outline GEOS meets, within two units of the nearest.
            ++close;
            ASSERT_NE(ours, NO_POLYGON_CROSSING) << x1 << ", " << y1 << " - " << x2 << ", " << y2;
            const auto point = geos.point(ours.x, ours.y);
            EXPECT_LT(geos.distance(point.get(), segment.get()), 1.0);
            EXPECT_LT(std::hypot(ours.x - x1, ours.y - y1), bestDistance + 2.0)
                << x1 << ", " << y1 << " - " << x2 << ", " << y2;
            EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), [&](const auto& entry) {
                return geos.distance(point.get(), entry.first->outline.get()) < 1.0;
            }));
        }
        callNative(180002, { intArg(handle) });
    }
    EXPECT_GT(crossings, segments / 5);
    EXPECT_LT(close, crossings / 20);
}

}
