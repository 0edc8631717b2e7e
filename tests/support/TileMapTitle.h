// A headless title for the TileMap natives: an engine with a GDI display under SDL's dummy driver
// in the pixel format a test chooses, the screen layers, the sprite table, the Sprite, TileMap and
// test natives registered, the TileMap and TileMapCamera classes loaded, a script runner with a
// recording debugger (warnings are live and scriptError returns), assets handed to the lump cache,
// and tile pictures made as IMAGE files. Every map still open is destroyed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "natives/tilemap/TileMap.h"
#include "pixels/PixelFormat.h"
#include "render/GdiDisplay.h"
#include "support/EngineStubs.h"
#include "support/MethodRunner.h"
#include "support/TileMapClasses.h"

// The members of a TileMap object and its tile grid. ids lists the grid's asset ids row by row
// (ids[(y - 1) * gridWidth + x - 1] for cell (x, y)); the grid array's lower bounds are rowLo for
// x and lo for y, so that cell (1, 1) need not sit at index 1.
struct TileMapSpec {
    int32_t tileWidth = 16;
    int32_t tileHeight = 12;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    int32_t sectionWidth = 64;
    int32_t sectionHeight = 64;
    int32_t scrollHoriz = 0;
    int32_t scrollVert = 0;
    int32_t tilesInForeground = 0;
    std::vector<uint32_t> ids;
    int32_t rowLo = 0;
    int32_t lo = 3;
};

// 10 × 10 tiles of 10 × 10 pixels (100 × 100) in sections of 20 × 20: a 5 × 5 grid; no pictures.
TileMapSpec smallTileMap();

// The members of a feature template object.
struct FeatureTemplateSpec {
    int32_t asset = 0;
    std::vector<std::vector<int32_t>> polygons; // up to five, x, y pairs each
    int32_t type = 0;
    int32_t frameRate = 0;
    int32_t anim = 0;
    int32_t flipX = 0;
    std::vector<int32_t> hiddenLayers; // none: m_hiddenLayers 0
};

class TileMapTitle : public testing::Test {
protected:
    static constexpr int W = 96;
    static constexpr int H = 80;

    // Loads the classes; no screen yet.
    void SetUp() override;
    // The world with or without the TileMapCamera class.
    void setUpWorld(bool withCameraClass);
    // Destroys every open map and every sprite and detaches the debugger.
    void TearDown() override;

    // Opens a W × H display of the format with the three screen layers.
    void openScreen(PixelFormat format);
    // The back buffer the root layer presents from.
    const PixelBuffer& screen() const;
    // One engine frame: the render of the screen layers.
    void tick();

    // Hands the lump cache an asset of a kind.
    void addAsset(uint32_t id, const std::vector<uint8_t>& bytes, uint32_t kind);

    // A new TileMap object with the given layout (its arrays locked, freed with the world).
    uint32_t newMapObject(const TileMapSpec& spec);
    // Writes a member of an object.
    static void setMember(uint32_t object, const char* name, int32_t value);
    // A new TileMapCamera object showing view.
    uint32_t newCamera(const TileMapView& view);
    static void setCamera(uint32_t camera, const TileMapView& view);

    // A new feature template object (locked): m_asset, m_type, m_frameRate, m_anim and m_flipX as
    // given, m_polygons an array 1..5 of new INT32 arrays of the polygons' x, y pairs (an empty
    // entry: no polygon of that number; no polygons at all: m_polygons 0).
    uint32_t newTemplate(const FeatureTemplateSpec& spec);

    // TileMap:create through the native; the handle.
    int32_t createMap(uint32_t object);
    // TileMap:render (camera, map).
    void render(int32_t handle, uint32_t camera);

    // Recorded debugger warnings and script errors since the last clear.
    std::vector<std::string> warnings() const { return debugger->warnings; }
    std::vector<std::string> errors() const { return runner.world.errors(); }
    void clearReports();

    EngineForTest engineScope { "tilemap" };
    PGdiDisplay* device = nullptr;
    MethodRunner runner;
    RecordingDebugger* debugger = nullptr;
    uint32_t mapClass = 0;
    uint32_t cameraClass = 0;
    uint32_t templateClass = 0;
};

// The bytes of an IMAGE file holding w × h pixels (row by row, 1 or 2 bytes each) of a format; an
// 8-bit picture gets palette entry i = palette[i] (0xRRGGBB).
std::vector<uint8_t> tileImageFile(
    int w, int h, PixelFormat format, const std::vector<uint16_t>& pixels, const std::vector<uint32_t>& palette = {});

