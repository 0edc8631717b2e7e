// The TileMap natives' shared lookups.
#include "natives/tilemap/TileMapNativeArgs.h"

#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "vm/ScriptError.h"
#include "vm/VmInterface.h"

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

bool renderArguments(CTileMap*& map, TileMapView& view)
{
    const int32_t handle = vmPopInt();
    const uint32_t camera = vmPopValue(VESKO_OBJECT);
    if (handle == 0 || camera == 0) {
        scriptWarning("%s", NEED_MAP_AND_CAMERA);
        return false;
    }
    map = mapOr(handle, NEED_MAP_AND_CAMERA);
    return map && readTileMapView(camera, view);
}

bool polygonNumberUsable(int32_t n)
{
    if (n >= 1 && n <= CTileMapFeature::POLYGONS)
        return true;
    scriptWarning("TileMap: feature polygon %d is not one of 1 to 5\n", n);
    return false;
}
