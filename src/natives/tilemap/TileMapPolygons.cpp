// The map polygons of a tile map: binning them into the sections their outlines cross or cover,
// taking them out, and the queries by point and segment.
#include "natives/tilemap/TileMap.h"

#include <algorithm>
#include <unordered_set>

#include "natives/tilemap/PolygonSections.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

// Map polygons take their uids from 88000 on, for the life of the process.
uint32_t nextPolygonUid = 88000;

// Crossings at squared distances from the start below this count.
constexpr uint64_t NEAREST_POLYGON_HIT = 268435455;

}

void CTileMap::setNextPolygonUid(uint32_t uid)
{
    nextPolygonUid = uid;
}

uint32_t CTileMap::addPolygon(uint32_t arrayHandle, int32_t value)
{
    CVeskoArray* array = isLiveArrayHandle(arrayHandle) ? vmArrayPtr(arrayHandle) : nullptr;
    if (!array || array->dimensions() != 1 || array->elementSize() != 4 || array->type() != VESKO_INT32) {
        scriptWarning("TileMap: polygon points %d are not an INT32 array\n", int32_t(arrayHandle));
        return 0;
    }
    if (!buildSections())
        return 0;
    auto record = std::make_unique<CTileMapPolygon>();
    record->uid = nextPolygonUid++;
    record->value = value;
    record->polygon = polygonFromIntArray(arrayHandle, 0, 0);
    record->box = PolygonBox { record->polygon->minX(), record->polygon->minY(), record->polygon->maxX(),
        record->polygon->maxY() };
    CTileMapPolygon* polygon = record.get();
    m_polygons.emplace(polygon->uid, std::move(record));
    binPolygon(polygon);
    return polygon->uid;
}

void CTileMap::putPolygon(CTileMapPolygon* polygon, int64_t column, int64_t row)
{
    CTileMapSection* cell = section(int32_t(column), int32_t(row), true);
    if (!cell)
        return;
    polygon->places.push_back(SectionSlot { size_t(row * m_sectionsAcross + column), cell->polygons.size() });
    cell->polygons.push_back(polygon);
}

bool CTileMap::polygonSectionOf(int64_t x, int64_t y, int64_t& column, int64_t& row) const
{
    if (!sectionCoordinates(x, y, column, row))
        return false;
    if (x == mapWidth() && column == m_sectionsAcross)
        column = m_sectionsAcross - 1;
    if (y == mapHeight() && row == m_sectionsDown)
        row = m_sectionsDown - 1;
    return true;
}

void CTileMap::binPolygon(CTileMapPolygon* record)
{
    const CPolygon& polygon = *record->polygon;
    int64_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!polygonSectionOf(polygon.minX(), polygon.minY(), c0, r0)
        || !polygonSectionOf(polygon.maxX(), polygon.maxY(), c1, r1))
        return;
    const int32_t sectionWidth = member(TileMapMember::SectionWidth);
    const int32_t sectionHeight = member(TileMapMember::SectionHeight);
    if (c0 == c1 && r0 == r1) {
        putPolygon(record, std::clamp<int64_t>(c0, -1, m_sectionsAcross), std::clamp<int64_t>(r0, -1, m_sectionsDown));
        return;
    }
    // The grid has no sections beyond its edges: the box is clamped to it.
    const SectionRange range { std::max<int64_t>(c0, 0), std::max<int64_t>(r0, 0),
        std::min<int64_t>(c1, m_sectionsAcross - 1), std::min<int64_t>(r1, m_sectionsDown - 1) };
    if (range.firstColumn > range.lastColumn || range.firstRow > range.lastRow)
        return;
    // Runs come row by row, each left to right: the places are in section index order.
    for (const SectionRun& run : sectionsOfPolygon(polygon, sectionWidth, sectionHeight, range))
        for (int64_t column = run.firstColumn; column <= run.lastColumn; ++column)
            putPolygon(record, column, run.row);
}

void CTileMap::removePolygons(const std::vector<CTileMapPolygon*>& polygons)
{
    // The entries to take out, section by section, each section's in vector order.
    std::vector<SectionSlot> taken;
    for (const CTileMapPolygon* polygon : polygons)
        taken.insert(taken.end(), polygon->places.begin(), polygon->places.end());
    std::sort(taken.begin(), taken.end());
    // In each section, as a walk of the vector that meets an entry to take out moves the last entry
    // into its place and looks at the place again: the first entry to go takes the last one, and
    // when that one is to go as well, it goes next from its new place.
    for (size_t begin = 0; begin < taken.size();) {
        const size_t sectionIndex = taken[begin].section;
        size_t end = begin;
        while (end < taken.size() && taken[end].section == sectionIndex)
            ++end;
        std::vector<CTileMapPolygon*>& held = m_sections[sectionIndex]->polygons;
        for (size_t first = begin, last = end; first < last;) {
            const size_t slot = taken[first].slot;
            const size_t back = held.size() - 1;
            held[slot] = held[back];
            held.pop_back();
            if (last - 1 != first && taken[last - 1].slot == back) {
                --last; // the moved entry goes next, from the freed place
                continue;
            }
            if (slot != back) {
                std::vector<SectionSlot>& places = held[slot]->places;
                std::lower_bound(places.begin(), places.end(), SectionSlot { sectionIndex, 0 })->slot = slot;
            }
            ++first;
        }
        begin = end;
    }
    for (const CTileMapPolygon* polygon : polygons) {
        auto [first, last] = m_polygons.equal_range(polygon->uid);
        for (auto at = first; at != last; ++at)
            if (at->second.get() == polygon) {
                m_polygons.erase(at);
                break;
            }
    }
}

void CTileMap::removePolygon(uint32_t uid)
{
    std::vector<CTileMapPolygon*> polygons;
    auto [first, last] = m_polygons.equal_range(uid);
    for (auto at = first; at != last; ++at)
        polygons.push_back(at->second.get());
    removePolygons(polygons);
}

void CTileMap::removePolygonsWithValue(int32_t value)
{
    std::vector<CTileMapPolygon*> polygons;
    for (const auto& [uid, polygon] : m_polygons)
        if (polygon->value == value)
            polygons.push_back(polygon.get());
    removePolygons(polygons);
}

const CTileMapPolygon* CTileMap::polygonAt(int32_t x, int32_t y, int32_t mask) const
{
    int64_t column = 0, row = 0;
    if (!onMap(x, y) || !polygonSectionOf(x, y, column, row))
        return nullptr;
    const CTileMapSection* cell = existingSection(column, row);
    if (!cell)
        return nullptr;
    for (const CTileMapPolygon* polygon : cell->polygons)
        if (polygon->matches(mask) && x >= polygon->box.minX && x <= polygon->box.maxX && y >= polygon->box.minY
            && y <= polygon->box.maxY && polygon->polygon->contains(CPoint { x, y }))
            return polygon;
    return nullptr;
}

CPoint CTileMap::findLinePolyIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask) const
{
    for (const CPoint end : { CPoint { x1, y1 }, CPoint { x2, y2 } })
        if (!onMap(end.x, end.y)) {
            scriptWarning("findLinePolyIntersect: invalid map point %d, %d", end.x, end.y);
            return NO_POLYGON_CROSSING;
        }
    int64_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (!polygonSectionOf(x1, y1, c1, r1) || !polygonSectionOf(x2, y2, c2, r2))
        return NO_POLYGON_CROSSING;
    if (member(TileMapMember::ScrollHoriz) == 0) {
        c1 = std::clamp<int64_t>(c1, 0, m_sectionsAcross - 1);
        c2 = std::clamp<int64_t>(c2, 0, m_sectionsAcross - 1);
    }
    if (member(TileMapMember::ScrollVert) == 0) {
        r1 = std::clamp<int64_t>(r1, 0, m_sectionsDown - 1);
        r2 = std::clamp<int64_t>(r2, 0, m_sectionsDown - 1);
    }
    const int64_t columnStep = c1 == c2 ? 0 : c1 < c2 ? 1 : -1;
    const int64_t rowStep = r1 == r2 ? 0 : r1 < r2 ? 1 : -1;
    const CPoint start { x1, y1 }, end { x2, y2 };
    CPoint best = NO_POLYGON_CROSSING;
    uint64_t bestDistance = NEAREST_POLYGON_HIT;
    // A polygon is held by every section its outline crosses or it covers: tested again, it gives
    // the same crossing, which is no nearer than the best so far, so it is tested once.
    std::unordered_set<const CTileMapPolygon*> tested;
    for (int64_t row = r1;; row += rowStep) {
        for (int64_t column = c1;; column += columnStep) {
            if (const CTileMapSection* cell = existingSection(column, row))
                for (const CTileMapPolygon* polygon : cell->polygons) {
                    if (!polygon->matches(mask) || !tested.insert(polygon).second)
                        continue;
                    const CPoint crossing = nearestPolygonCrossing(*polygon->polygon, start, end);
                    if (crossing == NO_POLYGON_CROSSING)
                        continue; // no crossing is not a point 999 pixels up and left
                    const uint64_t distance = squaredDistance(start, crossing);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = crossing;
                    }
                }
            if (column == c2)
                break;
        }
        if (row == r2)
            break;
    }
    return best;
}

CTileMap::Escape CTileMap::escapePolygon(int32_t x, int32_t y, int32_t mask) const
{
    if (!polygonAt(x, y, mask))
        return Escape { false, x, y };
    for (int32_t d = 1; d <= 9; ++d) {
        const CPoint candidates[4] = { { int32_t(uint32_t(x) + uint32_t(d)), y }, { x, int32_t(uint32_t(y) + uint32_t(d)) },
            { int32_t(uint32_t(x) - uint32_t(d)), y }, { x, int32_t(uint32_t(y) - uint32_t(d)) } };
        for (const CPoint& candidate : candidates)
            if (!polygonAt(candidate.x, candidate.y, mask))
                return Escape { true, candidate.x, candidate.y };
    }
    scriptWarning("Can't get out of polygon from spot %d, %d", x, y);
    return Escape { true, x, y };
}
