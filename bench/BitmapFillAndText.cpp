// What the Bitmap natives' flood fill and text cost, against references run in the same process:
//   - fill: Bitmap:fill of the open cells of a 1024 × 768 8-bit maze, against Leptonica's scan-line
//     seed fill (pixSeedfill) of the same maze as a 1-bit picture (goal: 2 or less);
//   - text: Bitmap:newText of 2,000 characters over 80 lines, against SDL_BlitSurface of the same
//     glyph pictures at the same places onto an 8-bit surface (goal: 1.5 or less).
// Each side restores its picture in every iteration (a copy of the maze; a new or cleared bitmap),
// so both times include it. SDL's dummy video driver stands in for the display. Prints the ratios
// with their goals.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/InMemoryTitle.h"
#include "TimeRatioReport.h"
#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "foundation/IdRanges.h"
#include "natives/BitmapNatives.h"
#include "natives/EngineHooks.h"
#include "shell/Engine.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr int W = 1024, H = 768;
constexpr uint32_t FontAsset = 4343;
constexpr int Lines = 80, LineLength = 25, GlyphHeight = 16;

// The engine with a display, the bitmap table and the Bitmap natives, made once.
struct Title {
    Title()
    {
        startDisplayTitle("bitmapbench", 640, 480);
        registerIdRange(1, 10000000, 19999999);
        registerIdRange(3, 500000000, 999999999);
        resizeBitmapTable(128);
        registerBitmapNatives();
    }
};

Title& title()
{
    static Title made;
    return made;
}

void call(int number)
{
    lookupSyscall(number)();
}

// A maze of corridors 3 pixels wide between walls 1 pixel thick, carved depth first from the
// top-left cell: every open pixel is reached from (1, 1). Walls 1, corridors 0.
std::vector<uint8_t> makeMaze()
{
    constexpr int Cell = 4, Columns = W / Cell, Rows = H / Cell;
    std::vector<uint8_t> maze(size_t(W * H), 1);
    auto open = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memset(&maze[size_t(y * W + x0)], 0, size_t(x1 - x0));
    };
    std::vector<bool> seen(size_t(Columns * Rows), false);
    std::vector<std::pair<int, int>> stack { { 0, 0 } };
    seen[0] = true;
    open(1, 1, Cell, Cell);
    std::mt19937 random(11);
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        std::vector<std::pair<int, int>> next;
        for (auto [dx, dy] : { std::pair { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx >= 0 && ny >= 0 && nx < Columns && ny < Rows && !seen[size_t(ny * Columns + nx)])
                next.push_back({ nx, ny });
        }
        if (next.empty()) {
            stack.pop_back();
            continue;
        }
        auto [nx, ny] = next[random() % next.size()];
        seen[size_t(ny * Columns + nx)] = true;
        open(nx * Cell + 1, ny * Cell + 1, nx * Cell + Cell, ny * Cell + Cell);
        // The wall between the two cells.
        open(std::min(cx, nx) * Cell + 1, std::min(cy, ny) * Cell + 1, std::max(cx, nx) * Cell + Cell,
            std::max(cy, ny) * Cell + Cell);
        stack.push_back({ nx, ny });
    }
    return maze;
}

const std::vector<uint8_t>& maze()
{
    static const std::vector<uint8_t> made = makeMaze();
    return made;
}

void fillOurs(benchmark::State& state)
{
    title();
    vmPushInt(W);
    vmPushInt(H);
    vmPushInt(8);
    call(100001);
    const int32_t id = vmPopInt();
    CImage* bitmap = findBitmap(uint32_t(id));
    int64_t filled = 0;
    for (auto _ : state) {
        std::memcpy(bitmap->pixels, maze().data(), maze().size());
        vmPushInt(id);
        vmPushInt(1);
        vmPushInt(1);
        vmPushInt(7);
        call(100017);
        benchmark::DoNotOptimize(bitmap->pixels);
    }
    for (size_t i = 0; i < maze().size(); ++i)
        filled += bitmap->pixels[i] == 7;
    bitmapDestroy(uint32_t(id));
    state.counters["filled"] = double(filled);
}
BENCHMARK(fillOurs)->Unit(benchmark::kMillisecond);

void fillLeptonica(benchmark::State& state)
{
    // The open cells are the ON pixels; the seed fill clears the 4-connected component of (1, 1).
    PIX* open = pixCreate(W, H, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (maze()[size_t(y * W + x)] == 0)
                pixSetPixel(open, x, y, 1);
    PIX* work = pixCreate(W, H, 1);
    L_STACK* stack = lstackCreate(4096);
    for (auto _ : state) {
        pixCopy(work, open);
        pixSeedfill(work, stack, 1, 1, 4);
        benchmark::DoNotOptimize(pixGetData(work));
    }
    l_int32 before = 0, after = 0;
    pixCountPixels(open, &before, nullptr);
    pixCountPixels(work, &after, nullptr);
    state.counters["filled"] = double(before - after);
    lstackDestroy(&stack, TRUE);
    pixDestroy(&work);
    pixDestroy(&open);
}
BENCHMARK(fillLeptonica)->Unit(benchmark::kMillisecond);

// A font of 95 glyphs (codes 32..126), each a 9 × 16 picture of random ink (index 1) on the key 0,
// with advance widths 6..9; the same pictures as INDEX8 surfaces with the key 0 for SDL.
struct Font {
    std::vector<uint8_t> can;
    std::vector<int32_t> widths = std::vector<int32_t>(256, 0);
    std::vector<SDL_Surface*> surfaces = std::vector<SDL_Surface*>(256, nullptr);
    Font()
    {
        std::mt19937 random(5);
        cangen::CanFileSpec spec;
        spec.palettes = { cangen::CanPalette {} };
        cangen::CanAnimationSpec animation;
        animation.right = 9;
        animation.bottom = GlyphHeight;
        animation.layerIds = { 1 };
        animation.layerPalettes = { 0 };
        for (int code = 1; code < 256; ++code) {
            const bool printable = code >= 32 && code < 127;
            cangen::CanPicture cel { 9, GlyphHeight, false, {} };
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 9, GlyphHeight, 8, SDL_PIXELFORMAT_INDEX8);
            for (int y = 0; y < GlyphHeight; ++y)
                for (int x = 0; x < 9; ++x) {
                    const uint8_t v = printable && random() % 3 == 0 ? 1 : 0;
                    cel.pixels.push_back(v);
                    static_cast<uint8_t*>(surface->pixels)[y * surface->pitch + x] = v;
                }
            SDL_SetColorKey(surface, SDL_TRUE, 0);
            surfaces[size_t(code)] = surface;
            widths[size_t(code)] = printable ? 6 + int32_t(random() % 4) : 0;
            spec.cels.push_back(cel);
            animation.frames.push_back(cangen::CanFrame { { { uint32_t(code - 1), 0, 0 } }, {}, {} });
        }
        spec.animations = { animation };
        can = cangen::writeCan(spec);
    }
};

Font& font()
{
    static Font made;
    return made;
}

// 80 lines of 25 printable characters, separated by carriage returns.
std::string benchText()
{
    std::mt19937 random(6);
    std::string text;
    for (int line = 0; line < Lines; ++line) {
        if (line)
            text += '\r';
        for (int i = 0; i < LineLength; ++i)
            text += char(32 + random() % 95);
    }
    return text;
}

void textOurs(benchmark::State& state)
{
    title();
    static bool made = false;
    if (!made) {
        made = true;
        cacheLump(FontAsset, font().can, LUMP_CAN);
    }
    const uint32_t widths = vmPushArray(VESKO_INT32, font().widths.data() + 1, 255); // index c holds code c's width
    vmPopRaw();
    vmLockArray(widths, 1);
    const std::string text = benchText();
    int32_t id = 0;
    for (auto _ : state) {
        vmPushInt(id); // the previous bitmap goes
        vmPushString(text.c_str());
        vmPushInt(int32_t(FontAsset));
        vmPushValue(VESKO_ARRAY_BIT | VESKO_INT32, widths);
        vmPushInt(GlyphHeight);
        vmPushInt(0);
        vmPushInt(0x00FF00);
        vmPushInt(100000);
        vmPushInt(0);
        vmPushInt(0);
        call(100010);
        id = vmPopInt();
    }
    CImage* bitmap = findBitmap(uint32_t(id));
    state.counters["width"] = bitmap ? bitmap->buffer.width : 0;
    state.counters["height"] = bitmap ? bitmap->buffer.height : 0;
    bitmapDestroy(uint32_t(id));
    vmLockArray(widths, 0);
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(textOurs)->Unit(benchmark::kMicrosecond);

void textSdl(benchmark::State& state)
{
    const std::string text = benchText();
    // The places newText gives: left-aligned lines one glyph height apart.
    struct Place {
        SDL_Surface* glyph;
        SDL_Rect at;
    };
    std::vector<Place> places;
    int width = 0, x = 0, y = 0;
    for (unsigned char c : text) {
        if (c == '\r') {
            x = 0;
            y += GlyphHeight;
            continue;
        }
        places.push_back({ font().surfaces[c], SDL_Rect { x, y, 9, GlyphHeight } });
        x += font().widths[c];
        width = std::max(width, x);
    }
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, width, Lines * GlyphHeight, 8, SDL_PIXELFORMAT_INDEX8);
    for (auto _ : state) {
        SDL_FillRect(target, nullptr, 0);
        for (Place& p : places) {
            SDL_Rect at = p.at;
            SDL_BlitSurface(p.glyph, nullptr, target, &at);
        }
        benchmark::DoNotOptimize(target->pixels);
    }
    SDL_FreeSurface(target);
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(textSdl)->Unit(benchmark::kMicrosecond);

constexpr TimeRatio kRatios[] = {
    { "Bitmap:fill of a 1024 x 768 maze / pixSeedfill", "fillOurs", "fillLeptonica", 2.0 },
    { "Bitmap:newText of 2,000 characters / SDL_BlitSurface", "textOurs", "textSdl", 1.5 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}
