// The TileMap natives that make and destroy maps, show their tiles through a camera, hide them and
// read tile pixels; the "tilemap" page; the family's registrar.
#include "natives/tilemap/TileMapNatives.h"

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNativeArgs.h"
#include "vm/VmInterface.h"

namespace {

// TileMap:create (TileMap object) -> handle, 0 when refused
void tileMapCreate()
{
    const uint32_t object = vmPopValue(VESKO_OBJECT);
    if (object == 0) {
        scriptWarning("%s", "Need to pass in a TileMap object\n");
        vmPushInt(0);
        return;
    }
    const int32_t handle = findFreeMapSlot();
    if (handle == 0) {
        scriptError("%s", "No more open map handles available\n");
        vmPushInt(0);
        return;
    }
    std::unique_ptr<CTileMap> map = CTileMap::create(object);
    if (!map) {
        vmPushInt(0);
        return;
    }
    placeMap(handle, map.release());
    vmPushInt(handle);
}

// TileMap:destroy (map)
void tileMapDestroy()
{
    const int32_t handle = vmPopInt();
    if (CTileMap* map = mapOr(handle, "Need to pass in a TileMap handle")) {
        releaseMapSlot(handle);
        delete map;
    }
}

// TileMap:render, TileMap:renderTiles (camera object, map)
void tileMapRender()
{
    CTileMap* map = nullptr;
    TileMapView view;
    if (renderArguments(map, view))
        map->render(view);
}

void tileMapRenderTiles()
{
    CTileMap* map = nullptr;
    TileMapView view;
    if (renderArguments(map, view))
        map->renderTiles(view);
}

// TileMap:renderFeatures (camera object, map): the features only
void tileMapRenderFeatures()
{
    CTileMap* map = nullptr;
    TileMapView view;
    if (renderArguments(map, view) && map->hasSections())
        map->renderFeatures(view);
}

// TileMap:renderIntoImage (camera object, map, bitmap id, flags)
void tileMapRenderIntoImage()
{
    const auto [bitmapId, flags] = popInts<2>();
    const int32_t handle = vmPopInt();
    const uint32_t camera = vmPopValue(VESKO_OBJECT);
    if (handle == 0 || camera == 0 || bitmapId == 0) {
        scriptWarning("%s", "Need to pass in a TileMap and Camera object, as well as an imageid");
        return;
    }
    TileMapView view;
    if (CTileMap* map = mapOr(handle, NO_MAP); map && readTileMapView(camera, view))
        map->renderIntoImage(view, bitmapId, flags);
}

// TileMap:hide (map)
void tileMapHide()
{
    if (CTileMap* map = mapOr(vmPopInt(), NEED_MAP))
        map->hide();
}

// TileMap:getTilePixel (map, x, y) -> 0xRRGGBB, -1 without a pixel
void tileMapGetTilePixel()
{
    const auto [handle, x, y] = popInts<3>();
    CTileMap* map = mapOr(handle, NEED_MAP);
    vmPushInt(map ? map->getTilePixel(x, y) : -1);
}

constexpr NativeDeclaration kNatives[] = {
    DECLARED(180001, "TileMap:create", "tilemapObject:OBJECT", "INT32", ANY_WINDOW, tileMapCreate,
        "FindFreeMapSlot; none free: scriptError \"No more open map handles available\\n\", nothing pushed."),
    DECLARED(180002, "TileMap:destroy", "map:TILEMAP", "", ANY_WINDOW, tileMapDestroy,
        "CTileMap::~CTileMap, then releaseMapSlot. An unknown id does nothing."),
    DECLARED(180003, "TileMap:render", "cameraObject:OBJECT, map:TILEMAP", "", ANY_WINDOW, tileMapRender,
        "CTileMap::render. An unknown id does nothing."),
    DECLARED(180013, "TileMap:renderIntoImage", "cameraObject:OBJECT, map:TILEMAP, bitmapId:BITMAP, flags:INT32", "", ANY_WINDOW, tileMapRenderIntoImage,
        "CTileMap::renderIntoImage. An unknown id does nothing."),
    DECLARED(180017, "TileMap:renderTiles", "cameraObject:OBJECT, map:TILEMAP", "", ANY_WINDOW, tileMapRenderTiles,
        "CTileMap::renderTilesFor. An unknown id does nothing."),
    DECLARED(180018, "TileMap:renderFeatures", "cameraObject:OBJECT, map:TILEMAP", "", ANY_WINDOW, tileMapRenderFeatures,
        "CTileMap::renderFeaturesFor. An unknown id does nothing."),
    DECLARED(180022, "TileMap:getTilePixel", "map:TILEMAP, x:INT32, y:INT32", "INT32", ANY_WINDOW, tileMapGetTilePixel,
        "CTileMap::getTilePixel. An unknown id pushes INT32 −1."),
    DECLARED(180023, "TileMap:hide", "map:TILEMAP", "", ANY_WINDOW, tileMapHide,
        "CTileMap::hide. An unknown id does nothing."),
};

}

const NativeFamily tileMapNativeFamily = { "TileMap", registerTileMapNatives, nullptr };

void tileMapPage(CDebugPageWriter* writer, int* args)
{
    if (args[0] == -1) {
        bool any = false;
        for (int32_t handle = 0; handle <= 5; ++handle)
            any = any || findMap(handle);
        if (any)
            writer->writeLine("&nbsp&nbsp<a href='vesko://tilemap(0)'>Show Tile Map Info</a>");
        return;
    }
    if (args[0] == -2)
        return;
    writer->title("Tile Map");
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    for (const char* heading : { "<b>Id</b>", "<b>Object</b>", "<b>Width(p)</b>", "<b>Height(p)</b>", "<b>Width(g)</b>",
             "<b>Height(g)</b>", "<b>Width(t)</b>", "<b>Height(t)</b>" })
        writer->cell("%s", heading);
    writer->endRow();
    for (int32_t handle = 0; handle <= 5; ++handle) {
        const CTileMap* map = findMap(handle);
        if (!map)
            continue;
        const int32_t tileWidth = map->member(TileMapMember::TileWidth);
        const int32_t tileHeight = map->member(TileMapMember::TileHeight);
        const int32_t gridWidth = map->member(TileMapMember::MapGridWidth);
        const int32_t gridHeight = map->member(TileMapMember::MapGridHeight);
        writer->beginRow();
        writer->cell("%d", handle);
        writer->cell("<a href='vesko://objects(1,%d)'>%d</a>", int32_t(map->object()), int32_t(map->object()));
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

void registerTileMapNatives()
{
    registerNatives(kNatives);
    registerTileMapFeatureNatives();
    registerTileMapPolygonNatives();
    registerTileMapTriggerNatives();
    clearMapSlots();
    registerDebuggerPage("tilemap", "Show TileMap", 0, tileMapPage);
}
