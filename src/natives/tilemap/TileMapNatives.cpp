// The TileMap natives that make and destroy maps, show their tiles through a camera, hide them and
// read tile pixels; the "tilemap" page; the family's registrar.
#include "natives/tilemap/TileMapNatives.h"

#include <memory>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNativeArgs.h"

namespace {

// TileMap:create (TileMap object) -> handle, 0 when refused
int32_t tileMapCreate(TypedObject object)
{
    // A zero object handle is refused before any slot is looked up, so a null object never
    // reserves a handle; 0 is the native's neutral result.
    if (object.handle == 0) {
        scriptWarning("%s", "Need to pass in a TileMap object\n");
        return 0;
    }
    // findFreeMapSlot gives 0 when no handle is free, which is why 0 can serve as "refused"
    // everywhere in this family: every handle it hands out is nonzero, and the declaration below
    // gives the lowest free of 1 to 5.
    const int32_t handle = findFreeMapSlot();
    if (handle == 0) {
        scriptError("%s", "No more open map handles available\n");
        return 0;
    }
    // The handle found above has not been placed yet, so when CTileMap::create gives null,
    // returning 0 leaves that slot free without any releaseMapSlot call.
    std::unique_ptr<CTileMap> map = CTileMap::create(object.handle);
    if (!map)
        return 0;
    // release moves ownership into the slot table; from here the map lives until tileMapDestroy
    // deletes it, so the unique_ptr must not keep it or it would be freed at the end of this
    // scope.
    placeMap(handle, map.release());
    return handle;
}

// TileMap:destroy (map)
void tileMapDestroy(FoundMap<"Need to pass in a TileMap handle"> map)
{
    // With Required left true, FoundMap only lets this handler run when resolve found a map, so
    // map.map is not null here. The slot is released before the delete so that findMap never hands
    // out the pointer being freed.
    releaseMapSlot(map.handle);
    delete map.map;
}

// TileMap:render, TileMap:renderTiles (camera object, map)
void tileMapRender(TypedObject camera, int32_t handle)
{
    // The view is filled by readTileMapView inside mapInView and is read only when a map comes
    // back.
    TileMapView view;
    // mapInView gives null after its warning for a zero camera or handle, a handle without a map
    // or a camera whose view can't be read, so nothing is drawn then.
    if (CTileMap* map = mapInView(camera, handle, view))
        map->render(view);
}

void tileMapRenderTiles(TypedObject camera, int32_t handle)
{
    TileMapView view;
    // Same lookup as tileMapRender; only the tile pass runs.
    if (CTileMap* map = mapInView(camera, handle, view))
        map->renderTiles(view);
}

// TileMap:renderFeatures (camera object, map): the features only
void tileMapRenderFeatures(TypedObject camera, int32_t handle)
{
    TileMapView view;
    // The init-statement keeps map scoped to the if; hasSections is checked after the lookup, so a
    // map with no sections yet still gets the argument warnings but draws no features.
    if (CTileMap* map = mapInView(camera, handle, view); map && map->hasSections())
        map->renderFeatures(view);
}

// TileMap:renderIntoImage (camera object, map, bitmap id, flags)
void tileMapRenderIntoImage(TypedObject camera, int32_t handle, int32_t bitmapId, int32_t flags)
{
    // All three zero arguments share one warning and are checked before any lookup; mapInView is
    // not used because its message doesn't name the image id.
    if (handle == 0 || camera.handle == 0 || bitmapId == 0) {
        scriptWarning("%s", "Need to pass in a TileMap and Camera object, as well as an imageid");
        return;
    }
    TileMapView view;
    // The handle is already known to be nonzero, so the warning passed as mapOr's "missing" can't
    // fire here; only the unknown-map warning can. The view is read only when a map was found.
    if (CTileMap* map = mapOr(handle, NO_MAP); map && readTileMapView(camera.handle, view))
        map->renderIntoImage(view, bitmapId, flags);
}

// TileMap:hide (map)
void tileMapHide(FoundMap<NEED_MAP> map)
{
    // Required defaults to true, so operator-> reaches a map that resolve already found.
    map->hide();
}

// TileMap:getTilePixel (map, x, y) -> 0xRRGGBB, -1 without a pixel or a map
int32_t tileMapGetTilePixel(FoundMap<NEED_MAP, false> map, int32_t x, int32_t y)
{
    // With Required false the handler runs even when mapOr found no map, after its warning; that
    // case gives -1, the same value as a point without a pixel.
    return map.map ? map->getTilePixel(x, y) : -1;
}

// The numbers lie in family 18's 180001 to 180029 range; the texts are what scripts see, so they
// must follow what the handlers above and CTileMap do.
constexpr NativeDeclaration kNatives[] = {
    NATIVE(180001, "TileMap:create", "tilemapObject:OBJECT", "TILEMAP", ANY_WINDOW, tileMapCreate,
        "A new map bound to the TileMap object, whose members it reads whenever it needs them (see [the script "
        "classes](../script-classes.md)); the object is kept alive while the map exists. Gives the lowest free "
        "handle of 1 to 5. 0 after a warning for the null object or a value that is no live object; 0 when all "
        "five handles are taken (reported) or the object lacks a member (reported by the member lookup). The "
        "TileMapCamera class must be loaded by then, or the map is made but no render works (reported)."),
    NATIVE(180002, "TileMap:destroy", "map:TILEMAP", "", ANY_WINDOW, tileMapDestroy,
        "Frees the map with its tile and feature sprites, features, polygons and sound triggers (their sounds "
        "stop), and its handle, which the next TileMap:create may give out again; the TileMap object and the "
        "feature templates are let go. The handle 0 or one without a map warns."),
    NATIVE(180003, "TileMap:render", "cameraObject:OBJECT, map:TILEMAP", "", ANY_WINDOW, tileMapRender,
        "TileMap:renderTiles, then TileMap:renderFeatures, then TileMap:updateSoundTriggers with the camera object "
        "(see [the script classes](../script-classes.md)); the sprites stay as placed until the next render, and "
        "tiles in the background layer are painted into its cache, where TileMap:hide may leave them (see there). "
        "A map without a size and a view needing more than 65536 tile sprites or none are reported and show no "
        "tiles, as TileMap:renderTiles says. A zero camera or map, a handle without a map or a camera that is no "
        "TileMapCamera warns (one whose class lacks a camera member may be reported first: see the script "
        "classes)."),
    NATIVE(180013, "TileMap:renderIntoImage", "cameraObject:OBJECT, map:TILEMAP, bitmapId:BITMAP, flags:INT32", "",
        ANY_WINDOW, tileMapRenderIntoImage,
        "Clears the bitmap to colour 0 and draws into it, in map pixels less the camera's m_cameraX, m_cameraY, "
        "the outlines in the sections around the camera's view: with flags & 1 the map polygons in colour 17, "
        "with flags above 1 the features' polygons in colour 14 for the first element of m_polygons, 15 for the "
        "next, ..., as the template's m_polygons hold them when drawn, not mirrored for a flipped feature (the pen "
        "colours are the 0xRRGGBB values 17, 14, 15, ..., palette indexes on an 8-bit bitmap). A zero camera, map "
        "or bitmap id, a handle without a map or a camera that is no TileMapCamera warns (one whose class lacks "
        "a camera member may be reported first: see [the script classes](../script-classes.md)); an unknown "
        "bitmap is reported by the clear (\"Bitmap:clear attempted to access image id %d that doesn't "
        "exist\") and nothing is drawn."),
    NATIVE(180017, "TileMap:renderTiles", "cameraObject:OBJECT, map:TILEMAP", "", ANY_WINDOW, tileMapRenderTiles,
        "Shows the tiles of the camera's view as sprites clipped to its screen rectangle, loading each tile's IMAGE "
        "or JPG asset; the sprites are made anew when the camera's m_propChanged is not 0 (or after TileMap:hide), "
        "else reused; tiles in the background layer are painted into its cache, where TileMap:hide may leave them "
        "(see there). A missing tile asset is reported and ends the tile pass; a CAN tile is reported and left out; "
        "a map without a size and a view needing more than 65536 tile sprites or none are reported and show "
        "nothing. Along each axis a view needs its size divided by the tile's, truncated toward zero, plus 1 when "
        "a remainder is left, plus 2: none for a width of -20 pixels with 10-pixel tiles, one for -21. A "
        "zero camera or map, a handle without a map or a camera that is no TileMapCamera warns (one "
        "whose class lacks a camera member may be reported first: see [the script classes](../script-classes.md))."),
    NATIVE(180018, "TileMap:renderFeatures", "cameraObject:OBJECT, map:TILEMAP", "", ANY_WINDOW, tileMapRenderFeatures,
        "Shows the features of the sections around the camera's view on sprites of the map's pool of 500, each "
        "at depth (depth offset + screen y) x 100, and gives back the sprites of features whose sections left "
        "the view; nothing before the first feature or polygon. At most 500 features are shown at once: those "
        "past that many around the view stay unshown until sprites come free as others leave it, and a render "
        "that leaves another number unshown than the last warns \"TileMap: the view has features past the 500 a "
        "map can show at once: N not shown\". A zero camera or map, a handle without a map or "
        "a camera that is no TileMapCamera warns (one whose class lacks a camera member may be reported first: "
        "see [the script classes](../script-classes.md))."),
    NATIVE(180022, "TileMap:getTilePixel", "map:TILEMAP, x:INT32, y:INT32", "INT32", ANY_WINDOW, tileMapGetTilePixel,
        "The colour of the map point in its tile's IMAGE or JPG picture, by the picture's format: an 8-bit "
        "picture's palette colour as 0xRRGGBB; a 16-bit picture's (a JPG tile's too) as 0xRRGGBB with each "
        "channel's bits at the top of its byte, zeros below; a 32-bit picture's raw pixel word, the byte above "
        "0xRRGGBB as the picture stores it; a 24-bit picture's 0. -1 off the map or for an empty cell (warned "
        "\"Can't find a tile at map spot %d, %d - tile grid was %d, %d\"); 0 for a tile asset that is no "
        "picture, a CAN or a sound alike (warned \"getTilePixel not implemented for CAN tiles\"), or one that "
        "is missing or does not open (reported); -1 after a report for a map without a size or an m_tileLayer "
        "whose element 1 is no 2-D array of tiles (\"TileMap: m_tileLayer[1] of TileMap object %d is not a 2-D "
        "array of tiles\"), or after a warning for the handle 0 or one without a map."),
    NATIVE(180023, "TileMap:hide", "map:TILEMAP", "", ANY_WINDOW, tileMapHide,
        "Takes the map's tiles and features off the screen and stops its sound triggers' sounds. The next frame "
        "shows what lies under them, with one exception: tiles in the background layer were painted into its "
        "cache, and where none of that layer's sprites lies under them (over a picture Window:background painted, "
        "for one) the old tiles stay until something draws over them. The next render shows the map again (the "
        "tiles also when m_propChanged is 0). The handle 0 or one without a map warns."),
};

}

// The family's register function is registerTileMapNatives below.
const NativeFamily tileMapNativeFamily = { "TileMap", registerTileMapNatives, nullptr };

void tileMapPage(CDebugPageWriter* writer, int* args)
{
    // -1 asks only for the link; || short-circuits, so the scan stops calling findMap after the
    // first map it finds.
    if (args[0] == -1) {
        bool any = false;
        for (int32_t handle = 0; handle <= 5; ++handle)
            any = any || findMap(handle);
        if (any)
            writer->writeLine("&nbsp&nbsp<a href='vesko://tilemap(0)'>Show Tile Map Info</a>");
        return;
    }
    // -2 writes nothing at all.
    if (args[0] == -2)
        return;
    writer->title("Tile Map");
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    // The eight headings follow the order of the eight cells written per map below: handle,
    // object, map size, grid size, tile size.
    for (const char* heading : { "<b>Id</b>", "<b>Object</b>", "<b>Width(p)</b>", "<b>Height(p)</b>", "<b>Width(g)</b>",
             "<b>Height(g)</b>", "<b>Width(t)</b>", "<b>Height(t)</b>" })
        writer->cell("%s", heading);
    writer->endRow();
    for (int32_t handle = 0; handle <= 5; ++handle) {
        const CTileMap* map = findMap(handle);
        if (!map)
            continue;
        // The members are read anew on each page write, so the table shows their values now rather
        // than when the map was made.
        const int32_t tileWidth = map->member(TileMapMember::TileWidth);
        const int32_t tileHeight = map->member(TileMapMember::TileHeight);
        const int32_t gridWidth = map->member(TileMapMember::MapGridWidth);
        const int32_t gridHeight = map->member(TileMapMember::MapGridHeight);
        writer->beginRow();
        writer->cell("%d", handle);
        writer->cell("<a href='vesko://objects(1,%d)'>%d</a>", int32_t(map->object()), int32_t(map->object()));
        // mapWidth and mapHeight are cast to long long so that %lld matches whatever integer type
        // they are.
        writer->cell("%lld", static_cast<long long>(map->mapWidth()));
        writer->cell("%lld", static_cast<long long>(map->mapHeight()));
        writer->cell("%d", gridWidth);
        writer->cell("%d", gridHeight);
        writer->cell("%d", tileWidth);
        writer->cell("%d", tileHeight);
        writer->endRow();
    }
    writer->endTable();
}

// Registered as family 18's note; its message text must match the report the size check gives.
constexpr char kTileMapNote[]
    = "A map has a size while its m_tileWidth, m_tileHeight, m_mapGridWidth and m_mapGridHeight are each 1 or more "
      "and it is at most 2147483647 pixels wide and high (the grid's size times the tile's): map points are INT32. "
      "The natives that need the size (the renders of tiles, TileMap:getTilePixel, and the first TileMap:addFeature "
      "or TileMap:addPolygon, which make the map's sections from its m_sectionWidth and m_sectionHeight) report a "
      "map without one (\"TileMap: a map of %d x %d tiles of %d x %d pixels can't be used\"), whatever the "
      "members' products would be in fewer bits; the queries find nothing on it. The members are read when they "
      "are needed (see [the script classes](../script-classes.md)).";

void registerTileMapNatives()
{
    // This file's table comes first, then the three tables of features, polygons and triggers,
    // which together make up the family's natives.
    registerNatives(kNatives);
    registerFamilyNote(18, kTileMapNote);
    registerTileMapFeatureNatives();
    registerTileMapPolygonNatives();
    registerTileMapTriggerNatives();
    // Emptying the handle table at registration means findMap finds no map and findFreeMapSlot
    // starts again from the lowest handle.
    clearMapSlots();
    registerDebuggerPage("tilemap", "Show TileMap", 0, tileMapPage);
}
