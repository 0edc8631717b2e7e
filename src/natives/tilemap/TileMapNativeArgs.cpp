// The TileMap natives' shared lookups.
#include "natives/tilemap/TileMapNativeArgs.h"

#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "vm/ScriptError.h"

CTileMap* mapOr(int32_t handle, const char* missing)
{
    if (handle == 0) {
        scriptWarning("%s", missing);
        return nullptr;
    }
    CTileMap* map = findMap(handle);
    if (!map)
        scriptWarning("%s", NO_MAP);
    return map;
}

CTileMap* mapWith(int32_t handle, uint32_t other, const char* needBoth)
{
    if (handle == 0 || other == 0) {
        scriptWarning("%s", needBoth);
        return nullptr;
    }
    return mapOr(handle, NO_MAP);
}

CTileMap* mapInView(TypedObject camera, int32_t handle, TileMapView& view)
{
    CTileMap* map = mapWith(handle, camera.handle, NEED_MAP_AND_CAMERA);
    return map && readTileMapView(camera.handle, view) ? map : nullptr;
}

bool polygonNumberUsable(int32_t n)
{
    if (n >= 1 && n <= CTileMapFeature::POLYGONS)
        return true;
    // The family's name, not a native's: the three natives that take a polygon number share it.
    scriptWarning("TileMap: feature polygon %d is not one of 1 to 5\n", n);
    return false;
}
