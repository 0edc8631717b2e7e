// The TileMap natives of sound triggers: adding and removing them and updating them for a camera.
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNativeArgs.h"

namespace {

// TileMap:addSoundTrigger (map, x, y, inner radius, fade radius, sound asset id) -> uid
int32_t tileMapAddSoundTrigger(
    FoundMap<NEED_MAP_OBJECT> map, int32_t x, int32_t y, int32_t innerRadius, int32_t fadeRadius, int32_t soundAsset)
{
    // The uid is narrowed to INT32 for the script, and the sound asset id goes the other way, its
    // bits reinterpreted as unsigned.
    return int32_t(map->addSoundTrigger(x, y, innerRadius, fadeRadius, uint32_t(soundAsset)));
}

// TileMap:removeSoundTrigger (map, uid)
void tileMapRemoveSoundTrigger(int32_t handle, int32_t uid)
{
    // mapWith is given the uid as well as the handle, and its warning names both. The trigger is
    // removed only when it yields a map; what an unknown uid does is left to the map's
    // removeSoundTrigger.
    if (CTileMap* map = mapWith(handle, uint32_t(uid), "Need to pass in a TileMapID and a Sound Trigger ID"))
        map->removeSoundTrigger(uint32_t(uid));
}

// TileMap:updateSoundTriggers (camera object, map)
void tileMapUpdateSoundTriggers(TypedObject camera, int32_t handle)
{
    // Filled by mapInView from the camera object and read only when that call yields a map, so an
    // unresolved camera or map never reaches updateSoundTriggers.
    TileMapView view;
    if (CTileMap* map = mapInView(camera, handle, view))
        map->updateSoundTriggers(view.x, view.y, view.width, view.height);
}

// Each row holds the native's number, name, argument list, result type, window rule, function and
// the text scripts read; registerTileMapTriggerNatives hands the whole table over.
constexpr NativeDeclaration kNatives[] = {
    NATIVE(180014, "TileMap:addSoundTrigger",
        "map:TILEMAP, x:INT32, y:INT32, innerRadius:INT32, fadeRadius:INT32, soundAssetId:ASSET", "INT32", ANY_WINDOW,
        tileMapAddSoundTrigger,
        "Adds a sound trigger at the map point x, y for the sound asset and gives its uid (from 99000 up). With "
        "d2 the squared distance from the point to the view's centre (m_cameraX + m_cameraWidth / 2, m_cameraY + "
        "m_cameraHeight / 2, halves truncated) at each update for a camera (TileMap:render, "
        "TileMap:updateSoundTriggers): within innerRadius^2 + fadeRadius^2 (the radii's signs do not matter) the "
        "sound plays, looping, at volume 100 while d2 <= innerRadius^2 and falling linearly to 0 at the outer "
        "bound; it is panned 50 while x lies across the view (m_cameraX to m_cameraX + m_cameraWidth, both "
        "included) and, beyond its sides, 50 less or more the distance past the side divided by a hundredth of "
        "the view's width taken in whole pixels, both divisions truncated: 100 pixels left of a view 400 pixels "
        "wide pan 25, of one 399 wide 17 (a hundredth of 3 pixels); a view 1 to 99 pixels wide divides by its "
        "hundredth as a fraction of a pixel (10 pixels past one 50 wide: 70), and one -99 to 0 wide pans "
        "-2147483648 or 2147483647. The pan is not "
        "clamped: the sound takes a value past 0 or 100 as fully left or right. Beyond the outer bound the sound "
        "stops; a sound asset that does not exist is reported when the sound starts. Without sound (-n, no output "
        "device, or before the main window starts the sound) the triggers stay silent, without a word. 0 after a "
        "warning for the handle 0 or one without a map."),
    NATIVE(180015, "TileMap:removeSoundTrigger", "map:TILEMAP, triggerUid:INT32", "", ANY_WINDOW,
        tileMapRemoveSoundTrigger,
        "Takes the trigger out of the map, its sound stopped; an unknown uid does nothing; a zero map or uid or a "
        "handle without a map warns."),
    NATIVE(180019, "TileMap:updateSoundTriggers", "cameraObject:OBJECT, map:TILEMAP", "", ANY_WINDOW,
        tileMapUpdateSoundTriggers,
        "Starts, fades, pans and stops the triggers' sounds for the camera's view (see TileMap:addSoundTrigger); "
        "a sound just started plays at volume 0 until the next update. A zero camera or map, a handle without a "
        "map or a camera that is no TileMapCamera warns (one whose class lacks a camera member may be reported "
        "first: see [the script classes](../script-classes.md))."),
};

}

void registerTileMapTriggerNatives()
{
    // The three natives become callable only after this runs.
    registerNatives(kNatives);
}
