// Drawing a tile map's polygons into a bitmap, for debugging and mini-maps: the outlines of the map
// polygons and of the features' hit polygons in the sections around a view, in map coordinates
// less the view's corner.
#include "natives/tilemap/TileMap.h"

#include <algorithm>

#include "assets/Image.h"
#include "engine/IdTables.h"
#include "natives/BitmapPixels.h"
#include "natives/tilemap/TileMapFeature.h"
#include "pixels/Canvas.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

// Pen colours: map polygons, and the first feature polygon (the next ones count up from it).
constexpr uint32_t MAP_POLYGON_PEN = 17;
constexpr uint32_t FEATURE_POLYGON_PEN = 14;

// The outline from the last vertex to the first, then vertex to vertex, shifted by (dx, dy).
void outline(CCanvas& canvas, const CPolygon& polygon, int64_t dx, int64_t dy)
{
    if (polygon.count() == 0)
        return;
    CPoint from = *polygon.last();
    for (const CPoint& to : polygon.vertices()) {
        canvas.line(clampToInt(from.x - dx), clampToInt(from.y - dy), clampToInt(to.x - dx), clampToInt(to.y - dy));
        from = to;
    }
}

}

void CTileMap::renderIntoImage(const TileMapView& view, int32_t bitmapId, int32_t flags)
{
    SectionRange range {};
    const bool anySections = sectionsAround(view, range);
    bitmapClear(bitmapId, 0); // reports an unknown bitmap
    CImage* bitmap = findBitmap(uint32_t(bitmapId));
    if (!anySections || !bitmap)
        return;
    forEachSectionOf(range, [&](const CTileMapSection& cell) {
        if (flags > 1)
            drawSectionFeaturePolygons(*bitmap, cell, view);
        if (flags & 1)
            drawSectionPolygons(*bitmap, cell, view);
    });
}

void CTileMap::drawSectionPolygons(CImage& bitmap, const CTileMapSection& section, const TileMapView& view) const
{
    CCanvas* canvas = bitmapCanvas(bitmap);
    if (!canvas)
        return;
    setBitmapPenColor(MAP_POLYGON_PEN, bitmap);
    for (const CTileMapPolygon* polygon : section.polygons)
        outline(*canvas, *polygon->polygon, view.x, view.y);
}

void CTileMap::drawSectionFeaturePolygons(CImage& bitmap, const CTileMapSection& section, const TileMapView& view) const
{
    CCanvas* canvas = bitmapCanvas(bitmap);
    if (!canvas)
        return;
    for (const CTileMapFeature* feature : section.features) {
        const uint32_t list = uint32_t(feature->member(FeatureMember::Polygons));
        CVeskoArray* polygons = isLiveArrayHandle(list) ? vmArrayPtr(list) : nullptr;
        if (!polygons || polygons->dimensions() != 1 || polygons->elementSize() != 4)
            continue; // none, or reported when the feature read them
        int64_t sx = 0, sy = 0;
        screenPosition(view, feature->x(), feature->y(), sx, sy, false);
        for (int64_t i = polygons->lo(), k = 0; i <= polygons->hi(); ++i, ++k) {
            const uint32_t points = polygons->get(int32_t(i));
            CVeskoArray* array = points != 0 && isLiveArrayHandle(points) ? vmArrayPtr(points) : nullptr;
            if (!array || array->dimensions() != 1)
                continue;
            setBitmapPenColor(uint32_t(FEATURE_POLYGON_PEN + k), bitmap);
            outline(*canvas, *polygonFromIntArray(points, clampToInt(sx), clampToInt(sy)), 0, 0);
        }
    }
}
