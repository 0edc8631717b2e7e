// The TileMap natives of map polygons: adding and removing them and the queries by point and
// segment.
#include <tuple>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNativeArgs.h"

namespace {

// Shared by removePolygon and removePolygonsWithValue, so a zero value also gets the message that
// names a uid.
constexpr char NEED_POLYGON_UID[] = "Need to pass in a TileMapID and a polygon UID";

// TileMap:addPolygon (map, INT32 array of x, y pairs, value) -> uid, 0 when refused
int32_t tileMapAddPolygon(int32_t handle, IntArray points, int32_t value)
{
    // The array handle is passed as mapWith's second argument, so a zero array gets the same
    // warning as a zero map, before the map is looked up.
    CTileMap* map = mapWith(handle, points.handle, "Need to pass in a TileMapID and polygon point array");
    // The uid comes back unsigned and is cast for the INT32 result; addPolygon's own refusals (a
    // bad array, sections that can't be made) give 0, the same as a failed lookup.
    return map ? int32_t(map->addPolygon(points.handle, value)) : 0;
}

// TileMap:removePolygon (map, uid), TileMap:removePolygonsWithValue (map, value)
void tileMapRemovePolygon(int32_t handle, int32_t uid)
{
    // A uid of 0 is refused by mapWith as the zero second argument, so removePolygon never sees
    // it.
    if (CTileMap* map = mapWith(handle, uint32_t(uid), NEED_POLYGON_UID))
        map->removePolygon(uint32_t(uid));
}

void tileMapRemovePolygonsWithValue(int32_t handle, int32_t value)
{
    // The cast is only for mapWith's zero test: a value of 0 warns, so polygons of value 0 can't
    // be removed this way, while negative values pass because they are nonzero.
    if (CTileMap* map = mapWith(handle, uint32_t(value), NEED_POLYGON_UID))
        map->removePolygonsWithValue(value);
}

// TileMap:polygonAt (map, x, y, mask) -> uid, 0 when none
int32_t tileMapPolygonAt(FoundMap<NEED_MAP> map, int32_t x, int32_t y, int32_t mask)
{
    // FoundMap's default Required true means map is not null here; a null polygon gives 0, the
    // same as "none found".
    const CTileMapPolygon* polygon = map->polygonAt(x, y, mask);
    return polygon ? int32_t(polygon->uid) : 0;
}

// TileMap:escapePolygon (map, x, y, mask) -> inside, x, y (0, x, y for no such map)
std::tuple<int32_t, int32_t, int32_t> tileMapEscapePolygon(
    FoundMap<NEED_MAP, false> map, int32_t x, int32_t y, int32_t mask)
{
    // With Required false the handler also runs without a map; Escape { false, x, y } then gives
    // 0, x, y, the same result as a point found in no polygon.
    const CTileMap::Escape escape = map.map ? map->escapePolygon(x, y, mask) : CTileMap::Escape { false, x, y };
    return { escape.inside ? 1 : 0, escape.x, escape.y };
}

// TileMap:findLinePolyIntersect (map, x1, y1, x2, y2, mask) -> x, y (-999, -999 when nothing is
// met; -1, -1 for no such map)
std::tuple<int32_t, int32_t> tileMapFindLinePolyIntersect(
    FoundMap<NEED_MAP, false> map, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask)
{
    // The missing-map result -1, -1 differs from the -999, -999 the declaration gives for "nothing
    // met", so a script can tell the two apart.
    const CPoint crossing = map.map ? map->findLinePolyIntersect(x1, y1, x2, y2, mask) : CPoint { -1, -1 };
    return { crossing.x, crossing.y };
}

// Each text must follow the handlers above, including their zero checks and neutral results.
constexpr NativeDeclaration kNatives[] = {
    NATIVE(180006, "TileMap:addPolygon", "map:TILEMAP, points:INT32[], value:INT32", "INT32", ANY_WINDOW,
        tileMapAddPolygon,
        "Adds an invisible polygon of the array's x, y pairs in map pixels (a last unpaired value is ignored), with "
        "the value whose bits the masks of the polygon queries test, and gives its uid (from 88000 up). An array of "
        "another element type (CHAR[], FLOAT[]) is reported by the argument check (\"Popped wrong type CHAR[], "
        "expected INT32[]\"); where the title goes on after the report, and for a 2-D INT32 array or a value of type "
        "ANY holding an array that is no 1-D INT32 array, it warns (\"TileMap: polygon points %d are not an INT32 "
        "array\") and gives 0. 0 when the map's sections cannot be made (reported: a map without a size, section "
        "sizes below 1 or more than 1048576 sections); 0 after a warning for a zero map or array or a handle without "
        "a map."),
    NATIVE(180007, "TileMap:polygonAt", "map:TILEMAP, x:INT32, y:INT32, mask:INT32", "INT32", ANY_WINDOW,
        tileMapPolygonAt,
        "The uid of the first polygon found whose value shares a bit with the mask (0: any) and that holds the "
        "point (a point on its left or top edge is inside, on its right or bottom edge outside); 0 for none or a "
        "point off the map (the map runs from 0 to its width and height, both included, whatever the section "
        "size), or after a warning for the handle 0 or one without a map."),
    NATIVE(180008, "TileMap:findLinePolyIntersect", "map:TILEMAP, x1:INT32, y1:INT32, x2:INT32, y2:INT32, mask:INT32",
        "INT32, INT32", ANY_WINDOW, tileMapFindLinePolyIntersect,
        "The crossing nearest x1, y1 of the segment with the outline of a polygon whose value matches the mask; "
        "crossings 4096 pixels or more from x1, y1 are not found; -999, -999 for none, or for an end off the map "
        "(warned \"findLinePolyIntersect: invalid map point %d, %d\"); -1, -1 after a warning for the handle 0 "
        "or one without a map."),
    NATIVE(180009, "TileMap:removePolygon", "map:TILEMAP, polygonUid:INT32", "", ANY_WINDOW, tileMapRemovePolygon,
        "Takes the polygon out of the map; an unknown uid does nothing; a zero map or uid or a handle without a map "
        "warns."),
    NATIVE(180010, "TileMap:removePolygonsWithValue", "map:TILEMAP, value:INT32", "", ANY_WINDOW,
        tileMapRemovePolygonsWithValue,
        "Takes every polygon whose value equals the value exactly out of the map; a zero map or value (so "
        "polygons of value 0 cannot be taken this way) or a handle without a map warns."),
    NATIVE(180024, "TileMap:escapePolygon", "map:TILEMAP, x:INT32, y:INT32, mask:INT32", "INT32, INT32, INT32",
        ANY_WINDOW, tileMapEscapePolygon,
        "When TileMap:polygonAt finds a polygon at the point: 1 and the first point outside every matching polygon "
        "among x + d, y; x, y + d; x - d, y; x, y - d for d = 1 to 9, or 1 and the point itself when all 36 "
        "are inside (warned \"Can't get out of polygon from spot %d, %d\"). Otherwise 0, x, y; also 0, x, y "
        "after a warning for the handle 0 or one without a map."),
};

}

void registerTileMapPolygonNatives()
{
    // Called from registerTileMapNatives after the family's own table is registered.
    registerNatives(kNatives);
}
