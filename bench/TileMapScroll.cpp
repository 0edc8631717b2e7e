// What showing a tile map costs a frame: a 640 × 480 camera scrolling over a wrapping 256 × 256 map
// of 32-pixel tiles (16 keyed 5-6-5 pictures), against a plain painter of the same visible tiles
// with SDL_BlitSurface onto a 640 × 480 frame that it presents to the same screen (goal: 2 or
// less). Ours is TileMap:render through the native, which reloads every tile sprite for the camera,
// then the engine's render of the screen layers, which redraws the view and presents it; with the
// tiles in the foreground (the background excluded under the view) and in the background layer
// (drawn into its cache first). The ratios against the painter without its present are printed
// too: presenting a 640 × 480 frame costs more than painting it. SDL's dummy video driver stands in
// for the display.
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

#include "TimeRatioReport.h"
#include "assembler/CAssembler.h"
#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "foundation/FileStream.h"
#include "foundation/IdRanges.h"
#include "foundation/Memory.h"
#include "natives/IdTables.h"
#include "natives/SpriteNatives.h"
#include "natives/tilemap/TileMapNatives.h"
#include "render/GdiDisplay.h"
#include "render/ScreenSurface.h"
#include "shell/Engine.h"
#include "shell/MemoryCodeStream.h"
#include "shell/Window.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr int W = 640, H = 480, Tile = 32, Grid = 256, Pictures = 16;
constexpr uint16_t Key = 0x8010;

const char* const kClasses = ".class TileMap\n"
                             ".member m_tileWidth INT32 0\n"
                             ".member m_tileHeight INT32 0\n"
                             ".member m_mapGridWidth INT32 0\n"
                             ".member m_mapGridHeight INT32 0\n"
                             ".member m_sectionWidth INT32 0\n"
                             ".member m_sectionHeight INT32 0\n"
                             ".member m_bScrollHoriz INT32 0\n"
                             ".member m_bScrollVert INT32 0\n"
                             ".member m_tileLayer INT32 0\n"
                             ".member m_layers INT32 0\n"
                             ".member m_tilesInForeground INT32 0\n"
                             ".class TileMapCamera\n"
                             ".member m_cameraX INT32 0\n"
                             ".member m_cameraY INT32 0\n"
                             ".member m_cameraWidth INT32 0\n"
                             ".member m_cameraHeight INT32 0\n"
                             ".member m_cameraScreenX INT32 0\n"
                             ".member m_cameraScreenY INT32 0\n"
                             ".member m_cameraScreenWidth INT32 0\n"
                             ".member m_cameraScreenHeight INT32 0\n"
                             ".member m_propChanged INT32 0\n";

void loadClass(const char* text, const char* name)
{
    std::vector<uint8_t> bytes;
    CAssembler assembler;
    if (!assembler.assemble(text, bytes)) {
        std::fprintf(stderr, "the benchmark's classes do not assemble\n");
        std::exit(1);
    }
    auto stream = std::make_unique<CMemoryCodeStream>();
    auto* kept = new std::vector<uint8_t>(std::move(bytes)); // the stream reads it in place
    stream->setBuffer(kept->data(), int(kept->size()));
    vmLoadClasses(std::move(stream), name);
}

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
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        vmReset();
        vmInit(nullptr);
        createInstance("tilemapbench");
        installLumpKindHook(lumpKindHook);
        registerIdRange(2, 20000000, 29999999);
        resizeSpriteTable(128);
        auto device = std::make_unique<PGdiDisplay>();
        device->open("bench", PixelFormatRgb565, false, 0, 0, W, H, false);
        getEngine()->setDisplayDevice(std::move(device));
        getEngine()->resizeVideo(W, H);
        registerSpriteNatives();
        registerTileMapNatives();
        loadClass(kClasses, "TileMap");
        for (int n = 0; n < Pictures; ++n) {
            const std::vector<uint8_t>& bytes = tiles().imageFiles[size_t(n)];
            auto* lump = new CLump;
            lump->id = uint32_t(900 + n);
            lump->kind = LUMP_IMAGE;
            lump->size = uint32_t(bytes.size());
            lump->data = static_cast<uint8_t*>(memAlloc(bytes.size()));
            std::memcpy(lump->data, bytes.data(), bytes.size());
            getEngine()->lumpController.addLump(lump);
        }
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

void frameOurs(benchmark::State& state, int foreground)
{
    Title& t = title();
    vmPushValue(VESKO_OBJECT, t.mapObject[foreground]);
    lookupSyscall(180001)();
    const int32_t handle = vmPopInt();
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
    vmPushInt(handle);
    lookupSyscall(180002)();
    getEngine()->renderLayers();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(frameOurs, foreground, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frameOurs, background, 0)->Unit(benchmark::kMicrosecond);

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
        const int column = scroll.x / Tile, row = scroll.y / Tile;
        const int offsetX = scroll.x % Tile, offsetY = scroll.y % Tile;
        for (int i = 0; i * Tile - offsetY < H; ++i)
            for (int j = 0; j * Tile - offsetX < W; ++j) {
                const int gx = (column + j) % Grid, gy = (row + i) % Grid;
                SDL_Rect at { j * Tile - offsetX, i * Tile - offsetY, Tile, Tile };
                SDL_BlitSurface(pictures.surfaces[pictures.grid[size_t(gy * Grid + gx)]], nullptr, frame, &at);
            }
        if (present)
            shown.blit(pixels, RECT { 0, 0, W, H }, 0, 0);
        benchmark::DoNotOptimize(frame->pixels);
    }
    SDL_FreeSurface(frame);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(frameSdl, presented, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frameSdl, painted, false)->Unit(benchmark::kMicrosecond);

constexpr TimeRatio kRatios[] = {
    { "foreground tiles / SDL painter, both presented", "frameOurs/foreground", "frameSdl/presented", 2.0 },
    { "background tiles / SDL painter, both presented", "frameOurs/background", "frameSdl/presented", 2.0 },
    { "foreground tiles presented / SDL painter alone", "frameOurs/foreground", "frameSdl/painted", 0 },
    { "background tiles presented / SDL painter alone", "frameOurs/background", "frameSdl/painted", 0 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}
