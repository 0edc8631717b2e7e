// The features of a tile map: placing them on the section grid, taking them off, the template and
// uid lookups, and the queries by point, rectangle and segment.
//
// A feature lives in the one section that holds its position, though its picture and polygons may
// reach into the neighbours; so the point and rectangle queries search the nine sections around
// the point (the rectangle's centre), and the segment query the sections of the segment's box and
// one more on each side:
//
//      (c-1,r-1) 6 | (c,r-1) 2 | (c+1,r-1) 7
//      ------------+-----------+------------
//      (c-1,r)   4 | (c,r)   1 | (c+1,r)   5
//      ------------+-----------+------------
//      (c-1,r+1) 9 | (c,r+1) 3 | (c+1,r+1) 8
#include "natives/tilemap/TileMap.h"

#include <algorithm>

#include "natives/tilemap/TileMapFeature.h"
#include "pixels/SpriteImage.h"
#include "render/Sprite.h"
#include "vm/ScriptError.h"

namespace {

// The nine sections around (c, r) in search order, as offsets.
constexpr int kAround[9][2] = { { 0, 0 }, { 0, -1 }, { 0, 1 }, { -1, 0 }, { 1, 0 }, { -1, -1 }, { 1, -1 }, { 1, 1 },
    { -1, 1 } };

// Squared distances of crossings below these count: per feature, and over all features.
constexpr uint64_t NEAREST_FEATURE_CROSSING = 16777215;
// Each feature's best crossing is already below 16777215 (4096² is 16777216), so this larger cap
// never turns a crossing away; the reach of the segment query is set by the per-feature cap, and
// crossings 4096 pixels or more away are not found.
constexpr uint64_t NEAREST_SEGMENT_HIT = 268435455;

// Silent range check; the natives gate the number first with their own check.
bool validPolygonNumber(int32_t n)
{
    return n >= 1 && n <= CTileMapFeature::POLYGONS;
}

// Edges are inclusive: a box whose maxX is 10 meets a rectangle whose left is 10.
bool boxesMeet(const PolygonBox& box, int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    return !(left > box.maxX || right < box.minX || top > box.maxY || bottom < box.minY);
}

}

// Division truncates toward zero, so with a section width of 64, x = -5 gives column 0, not -1;
// callers that need negatives kept out check onMap first.
bool CTileMap::sectionCoordinates(int64_t x, int64_t y, int64_t& column, int64_t& row) const
{
    const int32_t sectionWidth = member(TileMapMember::SectionWidth);
    const int32_t sectionHeight = member(TileMapMember::SectionHeight);
    if (!hasSections() || sectionWidth < 1 || sectionHeight < 1)
        return false;
    column = x / sectionWidth;
    row = y / sectionHeight;
    return true;
}

// The upper bounds are inclusive, so x == mapWidth() counts as on the map, and a query there can
// give a column equal to the section count.
bool CTileMap::onMap(int64_t x, int64_t y) const
{
    return hasSize() && x >= 0 && x <= mapWidth() && y >= 0 && y <= mapHeight();
}

// Visits the existing sections among the nine in kAround order and stops as soon as visit returns
// true. Offsets are added without wrapping, so at the grid's edge existingSection receives -1 or
// the section count.
template <typename Visit>
void CTileMap::searchAround(int64_t column, int64_t row, Visit visit) const
{
    for (const auto& offset : kAround)
        if (const CTileMapSection* cell = existingSection(column + offset[0], row + offset[1]))
            if (visit(*cell))
                return;
}

// ---- Placing and removing ----

uint32_t CTileMap::addFeature(uint32_t templateObject, int32_t x, int32_t y, int32_t depthOffset, int32_t flip)
{
    // The grid must exist before the column and row can be checked against m_sectionsAcross and
    // m_sectionsDown.
    if (!buildSections())
        return 0;
    int64_t column = 0, row = 0;
    if (!sectionCoordinates(x, y, column, row))
        return 0;
    const bool columnOff = column < 0 || column >= m_sectionsAcross;
    const bool rowOff = row < 0 || row >= m_sectionsDown;
    if (columnOff || rowOff) {
        // One report per axis off the grid: a point off both ways gives the same message twice.
        for (int report = int(columnOff) + int(rowOff); report > 0; --report)
            scriptError("Feature added off the map: %d, %d", x, y);
        return 0;
    }
    // Made only after the bounds checks pass, so a refused point never locks the template; create
    // gives null for a template that is not live or lacks a member.
    std::unique_ptr<CTileMapFeature> feature = CTileMapFeature::create(templateObject, x, y, depthOffset, flip != 0);
    if (!feature)
        return 0;
    // Read before release, while the unique_ptr still holds the feature.
    const uint32_t uid = feature->uid();
    std::vector<CTileMapFeature*>& features = section(int32_t(column), int32_t(row), true)->features;
    // The section index is row-major; with 8 sections across, column 3 row 2 gives section 19, and
    // the slot is the index push_back is about to give it.
    feature->place = SectionSlot { size_t(row * m_sectionsAcross + column), features.size() };
    // The uid table takes the pointer as well as the uid, since the counter can give a uid twice.
    m_featureUids.add(uid, feature.get());
    // From here the section's vector owns the raw pointer; removeFeature is what deletes it.
    features.push_back(feature.release());
    return uid;
}

// Does nothing for a feature without a sprite, so callers need not check; afterwards the next
// render of its section takes a new pool sprite and opens it again.
void CTileMap::giveBackSprite(CTileMapFeature* feature)
{
    CSprite* sprite = feature->sprite;
    if (!sprite)
        return;
    if (sprite->image)
        sprite->image->release();
    givePoolSprite(sprite);
    sprite->hide();
    feature->sprite = nullptr;
}

void CTileMap::removeFeature(uint32_t uid)
{
    CTileMapFeature* feature = findFeature(uid);
    if (!feature)
        return;
    // place.section indexes m_sections directly; addFeature and the swap in this method keep it
    // and the slot current.
    std::vector<CTileMapFeature*>& features = m_sections[feature->place.section]->features;
    // The last entry moves into the freed place.
    features[feature->place.slot] = features.back();
    // The moved feature's slot must follow it, or holds() and a later removal would look in the
    // wrong place.
    features[feature->place.slot]->place.slot = feature->place.slot;
    features.pop_back();
    // The pointer is passed with the uid so that only this feature's entry goes when another
    // feature has the same uid.
    m_featureUids.remove(uid, feature);
    giveBackSprite(feature);
    // The destructor unlocks the template; the sprite was given back just before.
    delete feature;
}

// Of the features that have the uid, gives the one whose place orders lowest under SectionSlot's
// operator<, so a repeated uid always resolves to the same feature.
CTileMapFeature* CTileMap::findFeature(uint32_t uid) const
{
    return m_featureUids.first(
        uid, [](const CTileMapFeature& a, const CTileMapFeature& b) { return a.place < b.place; });
}

// featuresOfTemplateObject lists features of every map; a feature belongs to this one only if its
// place points at a section and slot here that hold this very pointer.
bool CTileMap::holds(const CTileMapFeature* feature) const
{
    const SectionSlot& place = feature->place;
    const CTileMapSection* cell = place.section < m_sections.size() ? m_sections[place.section].get() : nullptr;
    return cell && place.slot < cell->features.size() && cell->features[place.slot] == feature;
}

std::vector<CTileMapFeature*> CTileMap::featuresWithTemplate(uint32_t templateObject, bool shown, size_t limit) const
{
    std::vector<CTileMapFeature*> found;
    for (CTileMapFeature* feature : featuresOfTemplateObject(templateObject))
        if (holds(feature) && (!shown || feature->sprite))
            found.push_back(feature);
    // partial_sort orders just the first limit entries, so finding a few features among many costs
    // less than sorting them all.
    const auto end = found.begin() + std::ptrdiff_t(std::min(limit, found.size()));
    std::partial_sort(found.begin(), end, found.end(),
        [](const CTileMapFeature* a, const CTileMapFeature* b) { return a->place < b->place; });
    found.erase(end, found.end());
    return found;
}

std::vector<uint32_t> CTileMap::featuresOfTemplate(uint32_t templateObject) const
{
    std::vector<uint32_t> uids;
    // Capped at MAX_FEATURE_LIST, so a template with more features gives only the first ones in
    // place order, without a warning.
    for (const CTileMapFeature* feature : featuresWithTemplate(templateObject, false, MAX_FEATURE_LIST))
        uids.push_back(feature->uid());
    return uids;
}

std::vector<uint32_t> CTileMap::allFeatureTemplates() const
{
    std::vector<uint32_t> templates;
    bool warned = false;
    forEachFeature([&](CTileMapFeature* feature) {
        // Past the cap the entries are dropped and the warning is given once per call.
        if (templates.size() < MAX_FEATURE_LIST) {
            templates.push_back(feature->templateObject());
        } else if (!warned) {
            scriptWarning("%s", "Whoa!  Too many features!!!!  Limit is 1024");
            warned = true;
        }
    });
    return templates;
}

// ---- Queries ----

CTileMapFeature* CTileMap::featureAtInSection(
    const CTileMapSection& section, int32_t n, int32_t x, int32_t y, int32_t mask)
{
    // The first feature in section order that passes wins; n must already be 1..5, since
    // polygon(n) indexes without a check.
    for (CTileMapFeature* feature : section.features) {
        if (!feature->matches(mask))
            continue;
        const FeaturePolygon& polygon = feature->polygon(n);
        // Outside the box no crossing lies left of the point an odd number of times.
        if (polygon.count() > 0 && x >= polygon.box.minX && x <= polygon.box.maxX && y >= polygon.box.minY
            && y <= polygon.box.maxY && pointInPolygon(polygon.points.data(), polygon.count(), x, y) == 1)
            return feature;
    }
    return nullptr;
}

// onMap comes before sectionCoordinates, so negative points never reach the truncating division.
CTileMapFeature* CTileMap::featureAt(int32_t n, int32_t x, int32_t y, int32_t mask) const
{
    int64_t column = 0, row = 0;
    if (!validPolygonNumber(n) || !onMap(x, y) || !sectionCoordinates(x, y, column, row))
        return nullptr;
    CTileMapFeature* found = nullptr;
    // Stops at the first section with a hit, so the feature's own section beats its neighbours,
    // and among the neighbours kAround's order decides.
    searchAround(column, row, [&](const CTileMapSection& cell) {
        found = featureAtInSection(cell, n, x, y, mask);
        return found != nullptr;
    });
    return found;
}

std::vector<uint32_t> CTileMap::featuresInRect(int32_t n, const RECT& rect, int32_t mask) const
{
    std::vector<uint32_t> uids;
    const int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    if (!validPolygonNumber(n) || !onMap(left, top) || !onMap(right, bottom))
        return uids;
    int64_t column = 0, row = 0;
    // The centre is computed in 64 bits to avoid overflow; left 100 and right 300 give x 200, and
    // the nine sections around that are searched.
    if (!sectionCoordinates((right - left) / 2 + left, (bottom - top) / 2 + top, column, row))
        return uids;
    // Returning false visits all nine sections; a feature is held by one section only, so no uid
    // is listed twice.
    searchAround(column, row, [&](const CTileMapSection& cell) {
        for (CTileMapFeature* feature : cell.features) {
            const FeaturePolygon& polygon = feature->polygon(n);
            if (feature->matches(mask) && polygon.count() > 0 && boxesMeet(polygon.box, left, top, right, bottom))
                uids.push_back(feature->uid());
        }
        return false;
    });
    return uids;
}

CTileMap::SegmentHit CTileMap::featureHitBySegment(
    int32_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask) const
{
    SegmentHit best;
    if (!validPolygonNumber(n) || !onMap(x1, y1) || !onMap(x2, y2))
        return best;
    // A start inside a matching polygon is a hit at distance 0 and ends the search at once.
    if (CTileMapFeature* inside = featureAt(n, x1, y1, mask))
        return SegmentHit { x1, y1, inside->templateObject(), inside->uid() };
    int64_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (!sectionCoordinates(x1, y1, c1, r1) || !sectionCoordinates(x2, y2, c2, r2))
        return best;
    // The steps walk from the start's section toward the end's; c1 = 3 and c2 = 1 give a step of
    // -1, so columns run 4, 3, 2, 1, 0 once the margin is added.
    const int64_t columnStep = c1 <= c2 ? 1 : -1;
    const int64_t rowStep = r1 <= r2 ? 1 : -1;
    const bool wrapsAcross = member(TileMapMember::ScrollHoriz) != 0;
    const bool wrapsDown = member(TileMapMember::ScrollVert) != 0;
    // On a map that does not wrap the margin is clamped to the grid; on one that wraps the raw
    // index goes to existingSection.
    auto bound = [](int64_t value, int64_t count, bool wraps) {
        return wraps ? value : std::clamp<int64_t>(value, 0, count - 1);
    };
    const int64_t firstColumn = bound(c1 - columnStep, m_sectionsAcross, wrapsAcross);
    const int64_t lastColumn = bound(c2 + columnStep, m_sectionsAcross, wrapsAcross);
    const int64_t firstRow = bound(r1 - rowStep, m_sectionsDown, wrapsDown);
    const int64_t lastRow = bound(r2 + rowStep, m_sectionsDown, wrapsDown);

    const CPoint start { x1, y1 }, end { x2, y2 };
    // The segment's box rejects a feature whose polygon box lies wholly apart from it before any
    // edge is tested.
    const int64_t boxLeft = std::min(x1, x2), boxRight = std::max(x1, x2);
    const int64_t boxTop = std::min(y1, y2), boxBottom = std::max(y1, y2);
    uint64_t bestDistance = NEAREST_SEGMENT_HIT;
    // Both loops stop after visiting their last index, so the range is inclusive; the steps' signs
    // keep each first index moving toward its last.
    for (int64_t row = firstRow;; row += rowStep) {
        for (int64_t column = firstColumn;; column += columnStep) {
            if (const CTileMapSection* cell = existingSection(column, row)) {
                for (CTileMapFeature* feature : cell->features) {
                    const FeaturePolygon& polygon = feature->polygon(n);
                    if (!feature->matches(mask) || polygon.count() == 0
                        || !boxesMeet(polygon.box, boxLeft, boxTop, boxRight, boxBottom))
                        continue;
                    uint64_t featureDistance = NEAREST_FEATURE_CROSSING;
                    bool crossed = false;
                    CPoint featureBest;
                    const int32_t count = polygon.count();
                    const int32_t* points = polygon.points.data();
                    // The closing edge first, each edge from its later vertex back to its earlier one.
                    for (int32_t k = 0; k < count; ++k) {
                        // Edge k runs from vertex k back to vertex k - 1, with k = 0 taking the
                        // closing edge from vertex 0 to the last vertex.
                        const int32_t earlier = k == 0 ? count - 1 : k - 1;
                        const CPoint later { points[2 * k], points[2 * k + 1] };
                        const CPoint before { points[2 * earlier], points[2 * earlier + 1] };
                        CPoint crossing;
                        // Only the SEGMENTS_CROSS result counts as a crossing.
                        if (intersectSegments(start, end, later, before, crossing) != SEGMENTS_CROSS)
                            continue;
                        const uint64_t distance = squaredDistance(start, crossing);
                        // Strict comparisons keep the earlier edge, and in the outer test the
                        // earlier feature, when two are equally near.
                        if (distance < featureDistance) {
                            featureDistance = distance;
                            featureBest = crossing;
                            crossed = true;
                        }
                    }
                    if (crossed && featureDistance < bestDistance) {
                        bestDistance = featureDistance;
                        best = SegmentHit { featureBest.x, featureBest.y, feature->templateObject(), feature->uid() };
                    }
                }
            }
            if (column == lastColumn)
                break;
        }
        if (row == lastRow)
            break;
    }
    return best;
}
