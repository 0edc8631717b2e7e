// What the Sprite natives cost a title, against references run in the same process:
//   - calls: a Vesko loop of 10^6 iterations calling Sprite:at and Sprite:xpos, against the same
//     loop calling two empty natives that pop and push what those two do (goal: 1.4 or less);
//   - frame: the per-frame sprite update and render of 200 animated CAN sprites among 2,500
//     entries of the sprite table, against the same frame written plainly with SDL: the background
//     restored under each sprite, its next cel blitted, the changed rectangles presented
//     (goal: 1.2 or less).
// SDL's dummy video driver stands in for the display. Prints the ratios with their goals.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/InMemoryTitle.h"
#include "TimeRatioReport.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "foundation/IdRanges.h"
#include "natives/EngineHooks.h"
#include "natives/SpriteNatives.h"
#include "render/Sprite.h"
#include "shell/Engine.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr int W = 800, H = 600, Animated = 200, TableEntries = 2500, Cels = 4, CelSide = 32;

// The engine with a display, the sprite table and the Sprite natives, made once.
struct Title {
    Title()
    {
        startDisplayTitle("spritebench", W, H);
        registerIdRange(2, 20000000, 29999999);
        resizeSpriteTable(128);
        registerSpriteNatives();
        // The empty natives: the pops and the push of Sprite:at and Sprite:xpos, nothing else.
        registerSyscall(990101, [] {
            vmPopFloat();
            vmPopFloat();
            vmPopInt();
        });
        registerSyscall(990102, [] {
            vmPopInt();
            vmPushFloat(0.0f);
        });
    }
};

Title& title()
{
    static Title made;
    return made;
}

// Loads a class with run()V: 10^6 times the two calls on sprite id.
void loadLoop(const char* name, int32_t id, int atNative, int xposNative)
{
    const std::string text = std::string(".class ") + name + "\n.method run()V script static\n.locals INT32\n"
        + "  push_int32 1000000\n  pop_local 1\nagain:\n"
        + "  push_int32 " + std::to_string(id) + "\n  push_float 1.0\n  push_float 2.0\n  syscall " + std::to_string(atNative)
        + "\n  push_int32 " + std::to_string(id) + "\n  syscall " + std::to_string(xposNative) + "\n  pop\n"
        + "  push_local 1\n  push_int8 1\n  sub_int\n  dup\n  pop_local 1\n  if_eq again\n  end\n";
    loadScriptClass(text, name);
}

void callsSprite(benchmark::State& state)
{
    title();
    static const int32_t id = [] {
        vmPushInt(0);
        vmPopInt();
        lookupSyscall(30001)();
        return vmPopInt();
    }();
    static const bool loaded = (loadLoop("SpriteCalls", id, 30002, 30010), true);
    (void)loaded;
    for (auto _ : state)
        CVeskoScheduler::startStatic("SpriteCalls", "run()V");
    state.SetItemsProcessed(state.iterations() * 2000000);
}
BENCHMARK(callsSprite)->Unit(benchmark::kMillisecond);

void callsEmpty(benchmark::State& state)
{
    title();
    static const bool loaded = (loadLoop("EmptyCalls", 1, 990101, 990102), true);
    (void)loaded;
    for (auto _ : state)
        CVeskoScheduler::startStatic("EmptyCalls", "run()V");
    state.SetItemsProcessed(state.iterations() * 2000000);
}
BENCHMARK(callsEmpty)->Unit(benchmark::kMillisecond);

// The same cels for both sides: 32 × 32 16-bit pictures with transparent corners.
struct CelSet {
    std::vector<uint8_t> can;
    std::vector<SDL_Surface*> surfaces;
    CelSet()
    {
        std::mt19937 random(22);
        constexpr uint16_t key = 0x8010;
        cangen::CanFileSpec spec;
        spec.key = key;
        spec.palettes = { cangen::CanPalette {} };
        cangen::CanAnimationSpec animation;
        animation.right = animation.bottom = CelSide;
        animation.layerIds = { 1 };
        animation.layerPalettes = { 0 };
        for (int c = 0; c < Cels; ++c) {
            cangen::CanPicture cel { CelSide, CelSide, true, {} };
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, CelSide, CelSide, 16, SDL_PIXELFORMAT_RGB565);
            for (int y = 0; y < CelSide; ++y)
                for (int x = 0; x < CelSide; ++x) {
                    const int corner = std::min(x, CelSide - 1 - x) + std::min(y, CelSide - 1 - y);
                    const uint16_t v = corner < 6 ? key : uint16_t(random() | 1);
                    cel.pixels.push_back(v);
                    static_cast<uint16_t*>(surface->pixels)[y * surface->pitch / 2 + x] = v;
                }
            SDL_SetColorKey(surface, SDL_TRUE, key);
            spec.cels.push_back(cel);
            surfaces.push_back(surface);
            animation.frames.push_back(cangen::CanFrame { { { uint32_t(c), 0, 0 } }, {}, {} });
        }
        spec.animations = { animation };
        can = cangen::writeCan(spec);
    }
};

// 200 animated CAN sprites spread over the screen and 2,300 table entries without images.
void frameOurs(benchmark::State& state)
{
    title();
    static CelSet cels;
    static bool made = false;
    if (!made) {
        made = true;
        cacheLump(4242, cels.can, LUMP_CAN);
        std::mt19937 random(23);
        for (int i = 0; i < TableEntries; ++i) {
            lookupSyscall(30001)();
            const int32_t id = vmPopInt();
            if (i % (TableEntries / Animated) != 0)
                continue;
            vmPushInt(id);
            vmPushValue(VESKO_OBJECT, 0);
            vmPushInt(4242);
            lookupSyscall(30003)();
            vmPopInt();
            vmPushInt(id);
            vmPushFloat(float(random() % (W - CelSide)));
            vmPushFloat(float(random() % (H - CelSide)));
            lookupSyscall(30002)();
            vmPushInt(id);
            vmPushInt(-1);
            lookupSyscall(30029)();
        }
        getEngine()->renderLayers();
    }
    for (auto _ : state) {
        updateSprites();
        getEngine()->renderLayers();
    }
    state.SetItemsProcessed(state.iterations() * Animated);
}
BENCHMARK(frameOurs)->Unit(benchmark::kMicrosecond);

// What the engine does each frame, written plainly with SDL: under every sprite whose picture
// changed the background is restored from the backdrop, the sprite's next cel is blitted into the
// 5-6-5 frame, and the changed rectangles are copied into the window and presented with
// SDL_UpdateWindowSurfaceRects.
void frameSdl(benchmark::State& state)
{
    title();
    static CelSet cels;
    SDL_Window* window = SDL_CreateWindow("peer", 0, 0, W, H, 0);
    SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!screen)
        return state.SkipWithError(SDL_GetError());
    SDL_Surface* backdrop = SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565);
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565);
    SDL_BlitSurface(backdrop, nullptr, frame, nullptr);
    std::mt19937 random(23);
    std::vector<SDL_Rect> places;
    for (int i = 0; i < Animated; ++i)
        places.push_back(SDL_Rect { int(random() % (W - CelSide)), int(random() % (H - CelSide)), CelSide, CelSide });
    int tickCount = 0;
    for (auto _ : state) {
        ++tickCount;
        for (int i = 0; i < Animated; ++i) {
            SDL_Rect under = places[size_t(i)], at = under;
            SDL_BlitSurface(backdrop, &under, frame, &under);
            SDL_BlitSurface(cels.surfaces[size_t((i + tickCount) % Cels)], nullptr, frame, &at);
        }
        for (SDL_Rect place : places) {
            SDL_Rect to = place;
            SDL_BlitSurface(frame, &place, screen, &to);
        }
        SDL_UpdateWindowSurfaceRects(window, places.data(), int(places.size()));
    }
    SDL_FreeSurface(frame);
    SDL_FreeSurface(backdrop);
    SDL_DestroyWindow(window);
    state.SetItemsProcessed(state.iterations() * Animated);
}
BENCHMARK(frameSdl)->Unit(benchmark::kMicrosecond);

constexpr TimeRatio kRatios[] = {
    { "Sprite:at + Sprite:xpos / empty natives", "callsSprite", "callsEmpty", 1.4 },
    { "update + render of 200 CAN sprites / SDL restore, blit, present", "frameOurs", "frameSdl", 1.2 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}
