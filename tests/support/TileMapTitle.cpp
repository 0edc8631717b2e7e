/*
 * Builds the tile-map fixture: script objects of the TileMap, TileMapCamera and TileMapFeature
 * classes, filled member by member and handed to the tile-map natives. setUpWorld must run before
 * any object is made, since it loads the classes whose handles newMapObject, newTemplate and
 * newCamera use. createMap and render call the natives through the title, and openScreen opens a
 * GDI display whose pixel buffer screen reads back. TearDown closes the maps that findMap finds
 * among handles 1 to 5 before detaching the debugger.
 */
#include "support/TileMapTitle.h"

#include <cstring>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "engine/IdTables.h"
#include "foundation/IdRanges.h"
#include "natives/SpriteNatives.h"
#include "natives/tilemap/TileMapNatives.h"
#include "shell/Engine.h"
#include "support/InMemoryTitle.h"
#include "support/NativeCalls.h"
#include "support/PainterScene.h"
#include "support/TestNatives.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/debug/VeskoDebugger.h"

// A ten by ten grid of tiles 10 pixels square; with no ids, every tile record holds 0.
TileMapSpec smallTileMap()
{
    TileMapSpec spec;
    spec.tileWidth = 10;
    spec.tileHeight = 10;
    spec.gridWidth = 10;
    spec.gridHeight = 10;
    spec.sectionWidth = 20;
    spec.sectionHeight = 20;
    return spec;
}

void TileMapTitle::SetUp()
{
    setUpWorld(true);
}

void TileMapTitle::setUpWorld(bool withCameraClass)
{
    installLumpKindHook(lumpKindHook);
    registerIdRange(2, 20000000, 29999999);
    resizeSpriteTable(128);
    registerTestNatives();
    registerSpriteNatives();
    registerTileMapNatives();
    debugger = &runner.world.attachDebugger();
    // A class that fails to load fails the test and leaves its handle at 0.
    mapClass = uint32_t(runner.world.load(TILE_MAP_CLASS_TEXT, "TileMap"));
    templateClass = uint32_t(runner.world.load(TILE_MAP_FEATURE_CLASS_TEXT, "TileMapFeature"));
    if (withCameraClass)
        cameraClass = uint32_t(runner.world.load(TILE_MAP_CAMERA_CLASS_TEXT, "TileMapCamera"));
}

void TileMapTitle::TearDown()
{
    // Only handles 1 to 5 are checked, so a map with a higher handle is not closed here.
    for (int32_t handle = 1; handle <= 5; ++handle)
        if (findMap(handle))
            callNative(180002, { intArg(handle) });
    callNative(30014, {});
    vmDebugger = nullptr;
}

void TileMapTitle::openScreen(PixelFormat format)
{
    device = &installDisplay<PGdiDisplay>();
    ASSERT_TRUE(device->open("tilemap", format, false, 0, 0, W, H, false));
    getEngine()->resizeVideo(W, H);
    tick();
}

const PixelBuffer& TileMapTitle::screen() const
{
    // device is null until openScreen has run.
    return *device->displayBuffer()->pixelBuffer();
}

void TileMapTitle::tick()
{
    getEngine()->renderLayers();
}

void TileMapTitle::addAsset(uint32_t id, const std::vector<uint8_t>& bytes, uint32_t kind)
{
    ASSERT_TRUE(cacheLump(id, bytes, kind));
}

std::vector<uint8_t> tileImageFile(
    int w, int h, PixelFormat format, const std::vector<uint16_t>& pixels, const std::vector<uint32_t>& palette)
{
    CImage picture;
    // Indexed pictures take key colour 0 and one byte per pixel; other formats take the format's
    // default key colour and two bytes.
    EXPECT_TRUE(picture.create(w, h, format, format == PixelFormatIndexed8 ? 0 : defaultKeyColour(format)));
    const int bytes = format == PixelFormatIndexed8 ? 1 : 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t value = pixels[size_t(y * w + x)];
            // Rows start at the pitch, not at w × bytes. For one-byte pixels, memcpy copies the
            // first byte of value in memory, which is the low byte on a little-endian host.
            std::memcpy(picture.pixels + y * picture.buffer.pitch + x * bytes, &value, size_t(bytes));
        }
    for (size_t i = 0; i < palette.size(); ++i)
        picture.setPaletteEntry(int(i), uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i]), 0);
    return imageFileBytes(picture);
}

uint32_t TileMapTitle::newMapObject(const TileMapSpec& spec)
{
    const uint32_t object = vmNewObject(mapClass, nullptr);
    setMember(object, "m_tileWidth", spec.tileWidth);
    setMember(object, "m_tileHeight", spec.tileHeight);
    setMember(object, "m_mapGridWidth", spec.gridWidth);
    setMember(object, "m_mapGridHeight", spec.gridHeight);
    setMember(object, "m_sectionWidth", spec.sectionWidth);
    setMember(object, "m_sectionHeight", spec.sectionHeight);
    setMember(object, "m_bScrollHoriz", spec.scrollHoriz);
    setMember(object, "m_bScrollVert", spec.scrollVert);
    setMember(object, "m_tilesInForeground", spec.tilesInForeground);

    // Records of two fields: the asset id, then a word the map never reads.
    CVeskoArray* grid = CVeskoArray::create(
        veskoStructType(2), spec.rowLo, spec.rowLo + spec.gridWidth - 1, spec.lo, spec.lo + spec.gridHeight - 1);
    // If the grid cannot be made, the object comes back without m_tileLayer set, after the test
    // has failed.
    EXPECT_NE(grid, nullptr);
    if (!grid)
        return object;
    // The first array dimension runs over x from rowLo and the second over y from lo, stored with
    // y fastest. With gridHeight 10, tile x = 2, y = 3 is element 23, and its id comes from ids[3
    // × 10 + 2] = ids[32], so a non-empty ids needs gridWidth × gridHeight entries.
    for (int32_t y = 0; y < spec.gridHeight; ++y)
        for (int32_t x = 0; x < spec.gridWidth; ++x) {
            // element (row x, column y) of the 2-D array
            uint32_t* record = reinterpret_cast<uint32_t*>(
                grid->elements() + (int64_t(spec.gridHeight) * x + y) * grid->elementSize());
            record[0] = spec.ids.empty() ? 0 : spec.ids[size_t(y * spec.gridWidth + x)];
            record[1] = 0xDEAD;
        }
    // The layer list is a one-element INT32 array whose element 1 holds the grid's handle; both
    // arrays are locked.
    VeskoArrayInfo layers = vmNewArray(VESKO_INT32, 1, 1);
    vmArraySet(layers.handle, 1, grid->handle());
    vmLockArray(grid->handle(), 1);
    vmLockArray(layers.handle, 1);
    setMember(object, "m_tileLayer", int32_t(layers.handle));
    return object;
}

void TileMapTitle::setMember(uint32_t object, const char* name, int32_t value)
{
    uint32_t* slot = vmMemberSlot(object, name);
    // ASSERT_NE returns only from setMember, so the caller goes on with its remaining members
    // after a missing one.
    ASSERT_NE(slot, nullptr) << name;
    *slot = uint32_t(value);
}

uint32_t TileMapTitle::newTemplate(const FeatureTemplateSpec& spec)
{
    const uint32_t object = vmNewObject(templateClass, nullptr);
    vmLockObject(object, 1);
    setMember(object, "m_asset", spec.asset);
    setMember(object, "m_type", spec.type);
    setMember(object, "m_frameRate", spec.frameRate);
    setMember(object, "m_anim", spec.anim);
    setMember(object, "m_flipX", spec.flipX);
    if (!spec.polygons.empty()) {
        VeskoArrayInfo list = vmNewArray(VESKO_INT32, 1, 5);
        vmLockArray(list.handle, 1);
        // At most five polygons are kept. An empty one leaves its 1-based slot unset, and each
        // non-empty one becomes an INT32 array of its flat values, indexed from 1.
        for (size_t n = 0; n < spec.polygons.size() && n < 5; ++n) {
            if (spec.polygons[n].empty())
                continue;
            const int32_t count = int32_t(spec.polygons[n].size());
            VeskoArrayInfo points = vmNewArray(VESKO_INT32, 1, count);
            for (int32_t i = 0; i < count; ++i)
                vmArraySet(points.handle, i + 1, uint32_t(spec.polygons[n][size_t(i)]));
            vmLockArray(points.handle, 1);
            vmArraySet(list.handle, int32_t(n) + 1, points.handle);
        }
        setMember(object, "m_polygons", int32_t(list.handle));
    }
    // Hidden layers go into a 1-based INT32 array in the spec's order.
    if (!spec.hiddenLayers.empty()) {
        VeskoArrayInfo layers = vmNewArray(VESKO_INT32, 1, int32_t(spec.hiddenLayers.size()));
        for (size_t i = 0; i < spec.hiddenLayers.size(); ++i)
            vmArraySet(layers.handle, int32_t(i) + 1, uint32_t(spec.hiddenLayers[i]));
        vmLockArray(layers.handle, 1);
        setMember(object, "m_hiddenLayers", int32_t(layers.handle));
    }
    return object;
}

uint32_t TileMapTitle::newCamera(const TileMapView& view)
{
    // Needs the camera class, so setUpWorld must have been given true.
    const uint32_t camera = vmNewObject(cameraClass, nullptr);
    vmLockObject(camera, 1);
    setCamera(camera, view);
    return camera;
}

void TileMapTitle::setCamera(uint32_t camera, const TileMapView& view)
{
    setMember(camera, "m_cameraX", view.x);
    setMember(camera, "m_cameraY", view.y);
    setMember(camera, "m_cameraWidth", view.width);
    setMember(camera, "m_cameraHeight", view.height);
    setMember(camera, "m_cameraScreenX", view.screenX);
    setMember(camera, "m_cameraScreenY", view.screenY);
    setMember(camera, "m_cameraScreenWidth", view.screenWidth);
    setMember(camera, "m_cameraScreenHeight", view.screenHeight);
    setMember(camera, "m_propChanged", view.changed);
}

int32_t TileMapTitle::createMap(uint32_t object)
{
    return callForInt(180001, { objectArg(object) });
}

void TileMapTitle::render(int32_t handle, uint32_t camera)
{
    // The camera and the map handle go in that order, and the native must leave nothing on the
    // stack.
    EXPECT_EQ(callNative(180003, { objectArg(camera), intArg(handle) }), std::vector<CVeskoValue> {});
}

void TileMapTitle::clearReports()
{
    // Clears both the debugger's warnings and the logger's reports, so later checks see only what
    // follows.
    debugger->warnings.clear();
    runner.world.clearReports();
}
