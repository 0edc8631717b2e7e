// The TileMap natives of sound triggers: adding and removing them and updating them for a camera.
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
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

constexpr NativeDeclaration kNatives[] = {
    DECLARED(180014, "TileMap:addSoundTrigger", "map:TILEMAP, x:INT32, y:INT32, innerRadius:INT32, fadeRadius:INT32, soundAssetId:ASSET", "INT32", ANY_WINDOW, tileMapAddSoundTrigger,
        "CTileMap::addSoundTrigger. An unknown id pushes INT32 0."),
    DECLARED(180015, "TileMap:removeSoundTrigger", "map:TILEMAP, triggerUid:INT32", "", ANY_WINDOW, tileMapRemoveSoundTrigger,
        "CTileMap::removeSoundTrigger. An unknown id does nothing."),
    DECLARED(180019, "TileMap:updateSoundTriggers", "cameraObject:OBJECT, map:TILEMAP", "", ANY_WINDOW, tileMapUpdateSoundTriggers,
        "CTileMap::updateSoundTriggersFor. An unknown id does nothing."),
};

}

void registerTileMapTriggerNatives()
{
    registerNatives(kNatives);
}
