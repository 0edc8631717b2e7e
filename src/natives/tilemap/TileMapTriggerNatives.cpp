// The TileMap natives of sound triggers: adding and removing them and updating them for a camera.
#include "engine/NativeArgs.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNativeArgs.h"
#include "vm/VmInterface.h"

namespace {

// TileMap:addSoundTrigger (map, x, y, inner radius, fade radius, sound asset id) -> uid
void tileMapAddSoundTrigger()
{
    const auto [handle, x, y, innerRadius, fadeRadius, soundAsset] = popInts<6>();
    CTileMap* map = mapOr(handle, NEED_MAP_OBJECT);
    vmPushInt(map ? int32_t(map->addSoundTrigger(x, y, innerRadius, fadeRadius, uint32_t(soundAsset))) : 0);
}

// TileMap:removeSoundTrigger (map, uid)
void tileMapRemoveSoundTrigger()
{
    const auto [handle, uid] = popInts<2>();
    if (handle == 0 || uid == 0) {
        scriptWarning("%s", "Need to pass in a TileMapID and a Sound Trigger ID");
        return;
    }
    if (CTileMap* map = mapOr(handle, NO_MAP))
        map->removeSoundTrigger(uint32_t(uid));
}

// TileMap:updateSoundTriggers (camera object, map)
void tileMapUpdateSoundTriggers()
{
    CTileMap* map = nullptr;
    TileMapView view;
    if (renderArguments(map, view))
        map->updateSoundTriggers(view.x, view.y, view.width, view.height);
}

constexpr NativeEntry kNatives[] = {
    { 180014, "TileMap:addSoundTrigger", tileMapAddSoundTrigger },
    { 180015, "TileMap:removeSoundTrigger", tileMapRemoveSoundTrigger },
    { 180019, "TileMap:updateSoundTriggers", tileMapUpdateSoundTriggers },
};

}

void registerTileMapTriggerNatives()
{
    registerNatives(kNatives);
}
