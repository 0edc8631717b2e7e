// What showing a tile map costs a frame: a 640 × 480 camera scrolling over a wrapping 256 × 256 map
// of 32-pixel tiles (16 keyed 5-6-5 pictures), against a plain painter of the same visible tiles
// with SDL_BlitSurface onto a 640 × 480 frame that it presents to the same screen (goal: 2 or
// less). Ours is TileMap:render through the native, which reloads every tile sprite for the camera,
// then the engine's render of the screen layers, which redraws the view and presents it; with the
// tiles in the foreground (the background excluded under the view) and in the background layer
// (drawn into its cache first). The ratios against the painter without its present are printed
// too: presenting a 640 × 480 frame costs more than painting it. SDL's dummy video driver stands in
// for the display.
//
// The same scroll with 3,000 two-frame features (keyed 16 × 16 cels every 64 pixels, about 75 of
// them in view) against the painter of the same tiles and the cels in view (goal: 2 or less). And
// 10^5 queries by point, TileMap featureAt and polygonAt over 3,000 features and 3,000 map
// polygons, against a GEOS STRtree of the same polygons queried with the point and each candidate
// asked GEOSPreparedContains (goal: 1.5 or less).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "../tests/support/GeosPeer.h"
#include "../tests/support/InMemoryTitle.h"
#include "../tests/support/TileMapClasses.h"
#include "TimeRatioReport.h"
#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "foundation/FileStream.h"
#include "foundation/IdRanges.h"
#include "host/ScreenSurface.h"
#include "host/Window.h"
#include "natives/SpriteNatives.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "natives/tilemap/TileMapNatives.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr int W = 640, H = 480, Tile = 32, Grid = 256, Pictures = 16;
constexpr uint16_t Key = 0x8010;

void setMember(uint32_t object, const char* name, int32_t value)
{
    *vmMemberSlot(object, name) = uint32_t(value);
}

// The same pictures for both sides and the grid of their indexes.
struct Tiles {
    std::vector<SDL_Surface*> surfaces;
    std::vector<std::vector<uint8_t>> imageFiles;
    std::vector<uint8_t> grid; // [y * Grid + x]
    Tiles()
    {
        std::mt19937 random(2626);
        for (int n = 0; n < Pictures; ++n) {
            CImage picture;
            picture.create(Tile, Tile, PixelFormatRgb565, Key);
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, Tile, Tile, 16, SDL_PIXELFORMAT_RGB565);
            for (int y = 0; y < Tile; ++y)
                for (int x = 0; x < Tile; ++x) {
                    uint16_t v = uint16_t(random());
                    if (v == Key)
                        v ^= 1;
                    std::memcpy(picture.pixels + y * picture.buffer.pitch + 2 * x, &v, 2);
                    std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + 2 * x, &v, 2);
                }
            SDL_SetColorKey(surface, SDL_TRUE, Key);
            surfaces.push_back(surface);
            const std::string path = "/tmp/tilemapbench-" + std::to_string(getpid()) + ".image";
            PFileStream file;
            file.open(path.c_str(), 2);
            picture.saveIMAGE(&file);
            file.close();
            FILE* read = std::fopen(path.c_str(), "rb");
            std::vector<uint8_t> bytes(1 << 16);
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), read));
            std::fclose(read);
            std::remove(path.c_str());
            imageFiles.push_back(bytes);
        }
        for (int i = 0; i < Grid * Grid; ++i)
            grid.push_back(uint8_t(random() % Pictures));
    }
};

Tiles& tiles()
{
    static Tiles made;
    return made;
}

// The engine with a 640 × 480 5-6-5 display, the natives, the classes, the tile assets and the
// TileMap object, made once; a map per layer choice.
struct Title {
    uint32_t mapObject[2] = {};
    uint32_t camera = 0;
    Title()
    {
        startDisplayTitle("tilemapbench", W, H);
        registerIdRange(2, 20000000, 29999999);
        resizeSpriteTable(128);
        registerSpriteNatives();
        registerTileMapNatives();
        loadScriptClass(std::string(TILE_MAP_CLASS_TEXT) + TILE_MAP_CAMERA_CLASS_TEXT + TILE_MAP_FEATURE_CLASS_TEXT, "TileMap");
        for (int n = 0; n < Pictures; ++n)
            cacheLump(uint32_t(900 + n), tiles().imageFiles[size_t(n)], LUMP_IMAGE);
        CVeskoArray* grid = CVeskoArray::create(VESKO_INT32, 1, Grid, 1, Grid);
        for (int y = 0; y < Grid; ++y)
            for (int x = 0; x < Grid; ++x)
                grid->set2(x + 1, y + 1, uint32_t(900 + tiles().grid[size_t(y * Grid + x)]));
        VeskoArrayInfo layers = vmNewArray(VESKO_INT32, 1, 1);
        vmArraySet(layers.handle, 1, grid->handle());
        vmLockArray(grid->handle(), 1);
        vmLockArray(layers.handle, 1);
        for (int foreground = 0; foreground < 2; ++foreground) {
            const uint32_t object = vmNewObject(vmFindClass("TileMap"), nullptr);
            vmLockObject(object, 1);
            setMember(object, "m_tileWidth", Tile);
            setMember(object, "m_tileHeight", Tile);
            setMember(object, "m_mapGridWidth", Grid);
            setMember(object, "m_mapGridHeight", Grid);
            setMember(object, "m_sectionWidth", 256);
            setMember(object, "m_sectionHeight", 256);
            setMember(object, "m_bScrollHoriz", 1);
            setMember(object, "m_bScrollVert", 1);
            setMember(object, "m_tileLayer", int32_t(layers.handle));
            setMember(object, "m_tilesInForeground", foreground);
            mapObject[foreground] = object;
        }
        camera = vmNewObject(vmFindClass("TileMapCamera"), nullptr);
        vmLockObject(camera, 1);
        setMember(camera, "m_cameraWidth", W);
        setMember(camera, "m_cameraHeight", H);
        setMember(camera, "m_cameraScreenWidth", W);
        setMember(camera, "m_cameraScreenHeight", H);
    }
};

Title& title()
{
    static Title made;
    return made;
}

// The camera's path: 3 pixels right and 2 down a frame, round the wrapping map.
struct Scroll {
    int32_t x = 0, y = 0;
    void step()
    {
        x = (x + 3) % (Grid * Tile);
        y = (y + 2) % (Grid * Tile);
    }
};

void renderThrough(int32_t handle, uint32_t camera)
{
    vmPushValue(VESKO_OBJECT, camera);
    vmPushInt(handle);
    lookupSyscall(180003)();
}

// The first frame draws the whole view; each measured frame scrolls the camera one step and renders.
void scrollFrames(benchmark::State& state, Title& t, int32_t handle)
{
    setMember(t.camera, "m_propChanged", 1);
    renderThrough(handle, t.camera);
    setMember(t.camera, "m_propChanged", 0);
    getEngine()->renderLayers();
    Scroll scroll;
    for (auto _ : state) {
        scroll.step();
        setMember(t.camera, "m_cameraX", scroll.x);
        setMember(t.camera, "m_cameraY", scroll.y);
        renderThrough(handle, t.camera);
        getEngine()->renderLayers();
    }
}

void frameOurs(benchmark::State& state, int foreground)
{
    Title& t = title();
    vmPushValue(VESKO_OBJECT, t.mapObject[foreground]);
    lookupSyscall(180001)();
    const int32_t handle = vmPopInt();
    scrollFrames(state, t, handle);
    vmPushInt(handle);
    lookupSyscall(180002)();
    getEngine()->renderLayers();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(frameOurs, foreground, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frameOurs, background, 0)->Unit(benchmark::kMicrosecond);

// The painter's tiles of one frame: every tile in view blitted where the scroll puts it.
void paintTiles(Tiles& pictures, const Scroll& scroll, SDL_Surface* frame)
{
    const int column = scroll.x / Tile, row = scroll.y / Tile;
    const int offsetX = scroll.x % Tile, offsetY = scroll.y % Tile;
    for (int i = 0; i * Tile - offsetY < H; ++i)
        for (int j = 0; j * Tile - offsetX < W; ++j) {
            const int gx = (column + j) % Grid, gy = (row + i) % Grid;
            SDL_Rect at { j * Tile - offsetX, i * Tile - offsetY, Tile, Tile };
            SDL_BlitSurface(pictures.surfaces[pictures.grid[size_t(gy * Grid + gx)]], nullptr, frame, &at);
        }
}

// The painter; with present set, each painted frame goes to the same screen as ours.
void frameSdl(benchmark::State& state, bool present)
{
    title();
    Tiles& pictures = tiles();
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565);
    PScreenSurface& shown = *static_cast<PGdiDisplay*>(getEngine()->displayDevice())->window->dc;
    const PixelBuffer pixels { static_cast<uint8_t*>(frame->pixels), frame->pitch, W, H, PixelFormatRgb565 };
    Scroll scroll;
    for (auto _ : state) {
        scroll.step();
        paintTiles(pictures, scroll, frame);
        if (present)
            shown.blit(pixels, RECT { 0, 0, W, H }, 0, 0);
        benchmark::DoNotOptimize(frame->pixels);
    }
    SDL_FreeSurface(frame);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(frameSdl, presented, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frameSdl, painted, false)->Unit(benchmark::kMicrosecond);

// ---- Features ----

constexpr int Cel = 16, FeatureSpacing = 64, FeatureCount = 3000, FeatureRows = 55;
constexpr uint32_t CanAsset = 950;

std::vector<uint16_t> celPixels(int frame)
{
    std::vector<uint16_t> pixels;
    for (int y = 0; y < Cel; ++y)
        for (int x = 0; x < Cel; ++x)
            pixels.push_back((x + y) % 7 == 0 ? Key : uint16_t(frame * 0x1234 + x * 33 + y));
    return pixels;
}

// The features' places and cels, the same for both sides.
struct Features {
    std::vector<std::pair<int32_t, int32_t>> places;
    SDL_Surface* cels[2] = {};
    Features()
    {
        for (int i = 0; i < FeatureCount; ++i)
            places.emplace_back(i % FeatureRows * FeatureSpacing + 5, i / FeatureRows * FeatureSpacing + 9);
        for (int frame = 0; frame < 2; ++frame) {
            const std::vector<uint16_t> pixels = celPixels(frame + 1);
            cels[frame] = SDL_CreateRGBSurfaceWithFormat(0, Cel, Cel, 16, SDL_PIXELFORMAT_RGB565);
            for (int y = 0; y < Cel; ++y)
                std::memcpy(static_cast<uint8_t*>(cels[frame]->pixels) + y * cels[frame]->pitch, &pixels[size_t(y * Cel)],
                    Cel * 2);
            SDL_SetColorKey(cels[frame], SDL_TRUE, Key);
        }
    }
};

Features& features()
{
    static Features made;
    return made;
}

// A map of the background-tile kind carrying the features (sections of 128 pixels), its handle.
int32_t featureMap()
{
    Title& t = title();
    static int32_t handle = 0;
    if (handle != 0)
        return handle;
    cangen::CanFileSpec spec;
    spec.key = Key;
    spec.palettes = { cangen::CanPalette {} };
    for (int frame = 1; frame <= 2; ++frame)
        spec.cels.push_back({ Cel, Cel, true, celPixels(frame) });
    cangen::CanAnimationSpec animation;
    animation.right = Cel;
    animation.bottom = Cel;
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0xFFFFFFFF };
    animation.frames.push_back({ { { 0, 0, 0 } }, {}, {} });
    animation.frames.push_back({ { { 1, 0, 0 } }, {}, {} });
    spec.animations = { animation };
    cacheLump(CanAsset, cangen::writeCan(spec), LUMP_CAN);

    setMember(t.mapObject[0], "m_sectionWidth", 128);
    setMember(t.mapObject[0], "m_sectionHeight", 128);
    vmPushValue(VESKO_OBJECT, t.mapObject[0]);
    lookupSyscall(180001)();
    handle = vmPopInt();
    CTileMap* map = findMap(handle);
    for (int rate : { 1000, 1 }) {
        const uint32_t object = vmNewObject(vmFindClass("TileMapFeature"), nullptr);
        vmLockObject(object, 1);
        setMember(object, "m_asset", int32_t(CanAsset));
        setMember(object, "m_frameRate", rate);
        for (size_t i = rate == 1 ? 1 : 0; i < features().places.size(); i += 2)
            map->addFeature(object, features().places[i].first, features().places[i].second, 0, 0);
    }
    return handle;
}

void frameOursWithFeatures(benchmark::State& state)
{
    Title& t = title();
    const int32_t handle = featureMap();
    scrollFrames(state, t, handle);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frameOursWithFeatures)->Unit(benchmark::kMicrosecond);

// The painter of the tiles and of the cels in view (on the wrapping map, a feature shows where
// its place less the camera, taken modulo the map, lies in the frame).
void frameSdlWithFeatures(benchmark::State& state)
{
    title();
    Tiles& pictures = tiles();
    Features& placed = features();
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565);
    PScreenSurface& shown = *static_cast<PGdiDisplay*>(getEngine()->displayDevice())->window->dc;
    const PixelBuffer pixels { static_cast<uint8_t*>(frame->pixels), frame->pitch, W, H, PixelFormatRgb565 };
    const unsigned frameOfFast = tileMapFrameCounter() % 2, frameOfSlow = tileMapFrameCounter() / 1000 % 2;
    Scroll scroll;
    for (auto _ : state) {
        scroll.step();
        paintTiles(pictures, scroll, frame);
        for (size_t i = 0; i < placed.places.size(); ++i) {
            const int sx = (placed.places[i].first - scroll.x + Grid * Tile) % (Grid * Tile);
            const int sy = (placed.places[i].second - scroll.y + Grid * Tile) % (Grid * Tile);
            if (sx >= W || sy >= H)
                continue;
            SDL_Rect at { sx, sy, Cel, Cel };
            SDL_BlitSurface(placed.cels[i % 2 ? frameOfFast : frameOfSlow], nullptr, frame, &at);
        }
        shown.blit(pixels, RECT { 0, 0, W, H }, 0, 0);
        benchmark::DoNotOptimize(frame->pixels);
    }
    SDL_FreeSurface(frame);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frameSdlWithFeatures)->Unit(benchmark::kMicrosecond);

// ---- Queries by point ----

constexpr int Queries = 100000, QueryPolygons = 3000, QueryMap = 2048;

GeosPeer& geos()
{
    static GeosPeer peer;
    return peer;
}

// 3,000 random polygons of 4 to 16 vertices and radius 8 to 40 over a 2048-pixel square, as
// feature polygons and as map polygons of one map, as GEOS geometry in an STRtree, and the points.
struct QueryScene {
    int32_t handle = 0;
    std::vector<GeosPeer::Geometry> shapes;
    std::vector<GeosPeer::Prepared> prepared;
    GEOSSTRtree* tree = nullptr;
    std::vector<std::pair<int32_t, int32_t>> points;
    std::vector<GeosPeer::Geometry> pointGeometries;
    QueryScene()
    {
        Title& t = title();
        const uint32_t object = vmNewObject(vmFindClass("TileMap"), nullptr);
        vmLockObject(object, 1);
        setMember(object, "m_tileWidth", 64);
        setMember(object, "m_tileHeight", 64);
        setMember(object, "m_mapGridWidth", QueryMap / 64);
        setMember(object, "m_mapGridHeight", QueryMap / 64);
        setMember(object, "m_sectionWidth", 64);
        setMember(object, "m_sectionHeight", 64);
        setMember(object, "m_tileLayer", *vmMemberSlot(t.mapObject[0], "m_tileLayer"));
        vmPushValue(VESKO_OBJECT, object);
        lookupSyscall(180001)();
        handle = vmPopInt();
        CTileMap* map = findMap(handle);
        std::mt19937 random(2711);
        std::uniform_real_distribution<double> place(50, QueryMap - 50), radius(8, 40);
        tree = GEOSSTRtree_create_r(geos().context(), 10);
        const uint32_t templateClass = vmFindClass("TileMapFeature");
        for (int i = 0; i < QueryPolygons; ++i) {
            const double cx = place(random), cy = place(random);
            std::vector<int32_t> points = geos().randomPolygon(random, 4 + int(random() % 13), 0, 0, radius(random));
            VeskoArrayInfo relative = vmNewArray(VESKO_INT32, 1, int32_t(points.size()));
            VeskoArrayInfo absolute = vmNewArray(VESKO_INT32, 1, int32_t(points.size()));
            std::vector<int32_t> placed = points;
            for (size_t k = 0; k < points.size(); ++k) {
                placed[k] += int32_t(k % 2 == 0 ? cx : cy);
                vmArraySet(relative.handle, int32_t(k) + 1, uint32_t(points[k]));
                vmArraySet(absolute.handle, int32_t(k) + 1, uint32_t(placed[k]));
            }
            VeskoArrayInfo list = vmNewArray(VESKO_INT32, 1, 5);
            vmArraySet(list.handle, 1, relative.handle);
            vmLockArray(relative.handle, 1);
            vmLockArray(list.handle, 1);
            const uint32_t feature = vmNewObject(templateClass, nullptr);
            setMember(feature, "m_polygons", int32_t(list.handle));
            map->addFeature(feature, int32_t(cx), int32_t(cy), 0, 0);
            map->addPolygon(absolute.handle, 1);
            shapes.push_back(geos().polygon(placed));
            prepared.push_back(geos().prepare(shapes.back().get()));
            GEOSSTRtree_insert_r(geos().context(), tree, shapes.back().get(), const_cast<GEOSPreparedGeometry*>(prepared.back().get()));
        }
        std::uniform_int_distribution<int32_t> coordinate(0, QueryMap);
        for (int i = 0; i < 10000; ++i) {
            points.emplace_back(coordinate(random), coordinate(random));
            pointGeometries.push_back(geos().point(points.back().first + 0.5, points.back().second + 0.5));
        }
    }
};

QueryScene& queryScene()
{
    static QueryScene made;
    return made;
}

void queriesOurs(benchmark::State& state, bool features)
{
    QueryScene& scene = queryScene();
    const CTileMap* map = findMap(scene.handle);
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < Queries; ++i) {
            const auto& [x, y] = scene.points[size_t(i) % scene.points.size()];
            found += features ? map->featureAt(1, x, y, 0) != nullptr : map->polygonAt(x, y, 0) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_CAPTURE(queriesOurs, featureAt, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(queriesOurs, polygonAt, false)->Unit(benchmark::kMillisecond);

struct GeosHit {
    const GEOSGeometry* point;
    bool found;
};

void geosCandidate(void* item, void* userdata)
{
    auto* hit = static_cast<GeosHit*>(userdata);
    if (!hit->found)
        hit->found = geos().preparedContains(static_cast<const GEOSPreparedGeometry*>(item), hit->point);
}

void queriesGeos(benchmark::State& state)
{
    QueryScene& scene = queryScene();
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < Queries; ++i) {
            GeosHit hit { scene.pointGeometries[size_t(i) % scene.pointGeometries.size()].get(), false };
            GEOSSTRtree_query_r(geos().context(), scene.tree, hit.point, geosCandidate, &hit);
            found += hit.found;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(queriesGeos)->Unit(benchmark::kMillisecond);

constexpr TimeRatio kRatios[] = {
    { "foreground tiles / SDL painter, both presented", "frameOurs/foreground", "frameSdl/presented", 2.0 },
    { "background tiles / SDL painter, both presented", "frameOurs/background", "frameSdl/presented", 2.0 },
    { "foreground tiles presented / SDL painter alone", "frameOurs/foreground", "frameSdl/painted", 0 },
    { "background tiles presented / SDL painter alone", "frameOurs/background", "frameSdl/painted", 0 },
    { "tiles and 3,000 features / SDL painter of both", "frameOursWithFeatures", "frameSdlWithFeatures", 2.0 },
    { "10^5 featureAt / GEOS STRtree and contains", "queriesOurs/featureAt", "queriesGeos", 1.5 },
    { "10^5 polygonAt / GEOS STRtree and contains", "queriesOurs/polygonAt", "queriesGeos", 1.5 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}
