// The TileMap natives of map polygons: adding and removing them and the queries by point and
// segment.
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNativeArgs.h"
#include "vm/VmInterface.h"

namespace {

constexpr char NEED_POLYGON_UID[] = "Need to pass in a TileMapID and a polygon UID";

// TileMap:addPolygon (map, INT32 array of x, y pairs, value) -> uid, 0 when refused
void tileMapAddPolygon()
{
    const int32_t value = vmPopInt();
    const uint32_t points = vmPopValue(VESKO_INT32 | VESKO_ARRAY_BIT);
    const int32_t handle = vmPopInt();
    if (handle == 0 || points == 0) {
        scriptWarning("%s", "Need to pass in a TileMapID and polygon point array");
        vmPushInt(0);
        return;
    }
    CTileMap* map = mapOr(handle, NO_MAP);
    vmPushInt(map ? int32_t(map->addPolygon(points, value)) : 0);
}

// TileMap:removePolygon (map, uid), TileMap:removePolygonsWithValue (map, value)
void tileMapRemovePolygon()
{
    const auto [handle, uid] = popInts<2>();
    if (handle == 0 || uid == 0) {
        scriptWarning("%s", NEED_POLYGON_UID);
        return;
    }
    if (CTileMap* map = mapOr(handle, NO_MAP))
        map->removePolygon(uint32_t(uid));
}

void tileMapRemovePolygonsWithValue()
{
    const auto [handle, value] = popInts<2>();
    if (handle == 0 || value == 0) {
        scriptWarning("%s", NEED_POLYGON_UID);
        return;
    }
    if (CTileMap* map = mapOr(handle, NO_MAP))
        map->removePolygonsWithValue(value);
}

// TileMap:polygonAt (map, x, y, mask) -> uid, 0 when none
void tileMapPolygonAt()
{
    const auto [handle, x, y, mask] = popInts<4>();
    const CTileMap* map = mapOr(handle, NEED_MAP);
    const CTileMapPolygon* polygon = map ? map->polygonAt(x, y, mask) : nullptr;
    vmPushInt(polygon ? int32_t(polygon->uid) : 0);
}

// TileMap:escapePolygon (map, x, y, mask) -> inside, x, y (0, x, y for no such map)
void tileMapEscapePolygon()
{
    const auto [handle, x, y, mask] = popInts<4>();
    const CTileMap* map = mapOr(handle, NEED_MAP);
    const CTileMap::Escape escape = map ? map->escapePolygon(x, y, mask) : CTileMap::Escape { false, x, y };
    vmPushInt(escape.inside ? 1 : 0);
    vmPushInt(escape.x);
    vmPushInt(escape.y);
}

// TileMap:findLinePolyIntersect (map, x1, y1, x2, y2, mask) -> x, y (-999, -999 when nothing is
// met; -1, -1 for no such map)
void tileMapFindLinePolyIntersect()
{
    const auto [handle, x1, y1, x2, y2, mask] = popInts<6>();
    const CTileMap* map = mapOr(handle, NEED_MAP);
    const CPoint crossing = map ? map->findLinePolyIntersect(x1, y1, x2, y2, mask) : CPoint { -1, -1 };
    vmPushInt(crossing.x);
    vmPushInt(crossing.y);
}

constexpr NativeDeclaration kNatives[] = {
    DECLARED(180006, "TileMap:addPolygon", "map:TILEMAP, points:INT32[], value:INT32", "INT32", ANY_WINDOW, tileMapAddPolygon,
        "CTileMap::addPolygon. An unknown id pushes INT32 0."),
    DECLARED(180007, "TileMap:polygonAt", "map:TILEMAP, x:INT32, y:INT32, mask:INT32", "INT32", ANY_WINDOW, tileMapPolygonAt,
        "CTileMap::polygonAt. An unknown id pushes INT32 0."),
    DECLARED(180008, "TileMap:findLinePolyIntersect", "map:TILEMAP, x1:INT32, y1:INT32, x2:INT32, y2:INT32, mask:INT32", "INT32, INT32", ANY_WINDOW, tileMapFindLinePolyIntersect,
        "CTileMap::findLinePolyIntersect. An unknown id pushes INT32 −1, INT32 −1."),
    DECLARED(180009, "TileMap:removePolygon", "map:TILEMAP, polygonUid:INT32", "", ANY_WINDOW, tileMapRemovePolygon,
        "CTileMap::removePolygon. An unknown id does nothing."),
    DECLARED(180010, "TileMap:removePolygonsWithValue", "map:TILEMAP, value:INT32", "", ANY_WINDOW, tileMapRemovePolygonsWithValue,
        "CTileMap::removePolygonsWithValue. An unknown id does nothing."),
    DECLARED(180024, "TileMap:escapePolygon", "map:TILEMAP, x:INT32, y:INT32, mask:INT32", "INT32, INT32, INT32", ANY_WINDOW, tileMapEscapePolygon,
        "CTileMap::escapePolygon. An unknown id pushes INT32 0, then the popped x and y."),
};

}

void registerTileMapPolygonNatives()
{
    registerNatives(kNatives);
}
