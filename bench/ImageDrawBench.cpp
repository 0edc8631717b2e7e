// Drawing many small images through CImage (clipping, the choice of blitter and the row loop)
// against SDL_BlitSurface of the same pictures as surfaces: 192 sprites of 32 × 32 spread over a
// 640 × 480 5-6-5 target (and, for 8-bit images drawn opaque, an 8-bit target with their palette),
// some cut by its edges, per iteration. Small pictures make the cost of each call show next to the
// pixel loop. Run with --benchmark_repetitions=11 --benchmark_enable_random_interleaving=true for
// ratios of the medians of interleaved runs.
#include <SDL.h>

#include <algorithm>
#include <random>
#include <vector>

#include "BlitRatioReport.h"
#include "assets/Image.h"

namespace {

// Sixteen columns by twelve rows gives the 192 sprites drawn per iteration, placed 42 pixels
// apart.
constexpr int Width = 640, Height = 480, Side = 32;
constexpr int Columns = 16, Rows = 12;
// Opaque 8-bit pixels are drawn from 0 to 199, so Key8 = 200 marks only the transparent ones.
constexpr uint16_t Key16 = 0x8010;
constexpr uint8_t Key8 = 200;

// Where the sprites land: a grid whose last column and row hang over the target's edges.
SDL_Point placement(int i)
{
    // Example: i = 0 lands at (-8, -8), so the first row and column are cut by the top and left
    // edges too; i = 15 lands at x = 622, running to 654 past the 640 edge; row 11 lands at y =
    // 454, running to 486 past 480.
    return SDL_Point { (i % Columns) * 42 - 8, (i / Columns) * 42 - 8 };
}

// Each SDL surface is made over the pixel memory of the matching PixelBuffer or CImage, so both
// sides read the same pictures and write into the same targets; the destructor frees the surfaces
// before that memory goes.
struct Scene {
    std::vector<uint16_t> targetPixels = std::vector<uint16_t>(size_t(Width) * Height);
    // The pitch is in bytes: two per 5-6-5 pixel.
    PixelBuffer target { reinterpret_cast<uint8_t*>(targetPixels.data()), Width * 2, Width, Height, PixelFormatRgb565 };
    SDL_Surface* targetSurface = nullptr;
    // An 8-bit target with the sprites' palette, where both sides copy indices.
    std::vector<uint8_t> target8Pixels = std::vector<uint8_t>(size_t(Width) * Height);
    PixelBuffer target8 { target8Pixels.data(), Width, Width, Height, PixelFormatIndexed8 };
    SDL_Surface* target8Surface = nullptr;
    CImage image16;
    CImage image8;
    CImage image8onto8;
    SDL_Surface* surface16 = nullptr;
    SDL_Surface* surface8 = nullptr;

    Scene()
    {
        std::mt19937 random(3);
        image16.create(Side, Side, PixelFormatRgb565, Key16);
        image8.create(Side, Side, PixelFormatIndexed8, Key8);
        uint32_t palette[256];
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = SDL_Color { Uint8(i * 7), Uint8(255 - i), Uint8(i * 3), 255 };
            // The same colours packed as 0xAARRGGBB, so CImage and SDL turn each index into the
            // same colour.
            palette[i] = 0xFF000000u | uint32_t(colours[i].r) << 16 | uint32_t(colours[i].g) << 8 | colours[i].b;
        }
        image8.setPalette(palette);
        // A quarter of the pixels are transparent.
        uint16_t* pixels16 = reinterpret_cast<uint16_t*>(image16.pixels);
        for (int i = 0; i < Side * Side; ++i) {
            // Side is a multiple of 4, so i % 4 is the column mod 4: row 0 clears columns 0, 4,
            // 8…, row 1 clears columns 1, 5, 9…, one pixel in four.
            const bool clear = i % 4 == (i / Side) % 4;
            pixels16[i] = clear ? Key16 : uint16_t(random());
            image8.pixels[i] = clear ? Key8 : uint8_t(random() % 200);
        }
        image16.setTarget(&target);
        // Drawn onto the 5-6-5 target, this image's indices go through its palette.
        image8.setTarget(&target);
        image8onto8.copyFrom(image8);
        image8onto8.setTarget(&target8);
        targetSurface = SDL_CreateRGBSurfaceWithFormatFrom(
            targetPixels.data(), Width, Height, 16, Width * 2, SDL_PIXELFORMAT_RGB565);
        surface16
            = SDL_CreateRGBSurfaceWithFormatFrom(image16.pixels, Side, Side, 16, Side * 2, SDL_PIXELFORMAT_RGB565);
        surface8 = SDL_CreateRGBSurfaceWithFormatFrom(image8.pixels, Side, Side, 8, Side, SDL_PIXELFORMAT_INDEX8);
        // Without these colours, SDL's index-to-5-6-5 conversion would not match image8's palette.
        SDL_SetPaletteColors(surface8->format->palette, colours, 0, 256);
        target8Surface
            = SDL_CreateRGBSurfaceWithFormatFrom(target8Pixels.data(), Width, Height, 8, Width, SDL_PIXELFORMAT_INDEX8);
        SDL_SetPaletteColors(target8Surface->format->palette, colours, 0, 256);
    }
    ~Scene()
    {
        SDL_FreeSurface(target8Surface);
        SDL_FreeSurface(surface8);
        SDL_FreeSurface(surface16);
        SDL_FreeSurface(targetSurface);
    }
};

Scene& scene()
{
    // Made on the first call, during registration and outside any timing; every benchmark lambda
    // holds a reference to this one instance.
    static Scene s;
    return s;
}

// Pixels of the sprites that land inside the target.
int64_t visiblePixels(int side)
{
    int64_t total = 0;
    for (int i = 0; i < Columns * Rows; ++i) {
        const SDL_Point p = placement(i);
        // Example with side 32: at x = -8, min(24, 640) - max(-8, 0) = 24 columns; at x = 622,
        // min(654, 640) - 622 = 18.
        const int64_t w = std::min(p.x + side, Width) - std::max(p.x, 0);
        const int64_t h = std::min(p.y + side, Height) - std::max(p.y, 0);
        total += w > 0 && h > 0 ? w * h : 0;
    }
    return total;
}

template <class Body>
void add(const char* name, int64_t pixels, Body body)
{
    benchmark::RegisterBenchmark(name, [=](benchmark::State& state) mutable {
        for (auto _ : state) {
            for (int i = 0; i < Columns * Rows; ++i)
                body(placement(i));
            // Keeps the writes into the targets from being treated as unused.
            benchmark::ClobberMemory();
        }
        // Items are the visible pixels, so the reported rate is pixels per second and does not
        // count the parts that were cut away.
        state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
    });
}

// SDL_BlitSurface clips the rectangle it is given; each call gets a fresh one.
void sdlBlit(SDL_Surface* source, SDL_Surface* target, SDL_Point at)
{
    // SDL_BlitSurface writes the clipped rectangle back into `to`, so a reused rectangle would
    // shrink later blits.
    SDL_Rect to { at.x, at.y, Side, Side };
    SDL_BlitSurface(source, nullptr, target, &to);
}

void registerAll()
{
    Scene& s = scene();
    // The whole picture as the source, given as left, top, right, bottom.
    const RECT whole { 0, 0, Side, Side };
    const int64_t pixels = visiblePixels(Side);

    add("sprites/opaque16/ours", pixels, [&s, whole](SDL_Point p) { s.image16.renderOpaque(p.x, p.y, whole); });
    add("sprites/opaque16/SDL", pixels, [&s](SDL_Point p) {
        // surface16 is shared with the keyed and blended benchmarks, so each call sets the key
        // state it needs; this call stays inside SDL's timing.
        SDL_SetColorKey(s.surface16, SDL_FALSE, 0);
        sdlBlit(s.surface16, s.targetSurface, p);
    });

    add("sprites/opaqueIndexed/ours", pixels, [&s, whole](SDL_Point p) { s.image8.renderOpaque(p.x, p.y, whole); });
    add("sprites/opaqueIndexed/SDL", pixels, [&s](SDL_Point p) {
        SDL_SetColorKey(s.surface8, SDL_FALSE, 0);
        sdlBlit(s.surface8, s.targetSurface, p);
    });

    add("sprites/opaque8onto8/ours", pixels,
        [&s, whole](SDL_Point p) { s.image8onto8.renderOpaque(p.x, p.y, whole); });
    add("sprites/opaque8onto8/SDL", pixels, [&s](SDL_Point p) {
        SDL_SetColorKey(s.surface8, SDL_FALSE, 0);
        sdlBlit(s.surface8, s.target8Surface, p);
    });

    add("sprites/keyed16/ours", pixels, [&s, whole](SDL_Point p) { s.image16.renderTransparent(p.x, p.y, whole); });
    add("sprites/keyed16/SDL", pixels, [&s](SDL_Point p) {
        SDL_SetColorKey(s.surface16, SDL_TRUE, Key16);
        sdlBlit(s.surface16, s.targetSurface, p);
    });

    add("sprites/keyedIndexed/ours", pixels, [&s, whole](SDL_Point p) { s.image8.renderTransparent(p.x, p.y, whole); });
    add("sprites/keyedIndexed/SDL", pixels, [&s](SDL_Point p) {
        SDL_SetColorKey(s.surface8, SDL_TRUE, Key8);
        sdlBlit(s.surface8, s.targetSurface, p);
    });

    add("sprites/mirroredKeyed16/ours", pixels, [&s, whole](SDL_Point p) {
        // flipX is set and cleared around each draw so the other benchmarks see an unmirrored
        // image; the SDL side draws the picture without mirroring.
        s.image16.flipX = 1;
        s.image16.renderTransparent(p.x, p.y, whole);
        s.image16.flipX = 0;
    });
    add("sprites/mirroredKeyed16/SDLplain", pixels, [&s](SDL_Point p) {
        SDL_SetColorKey(s.surface16, SDL_TRUE, Key16);
        sdlBlit(s.surface16, s.targetSurface, p);
    });

    add("sprites/alpha16/ours", pixels,
        [&s, whole](SDL_Point p) { s.image16.renderBlended(p.x, p.y, whole, 0.5f, BlendAlphaMode); });
    add("sprites/alpha16/SDL", pixels, [&s](SDL_Point p) {
        SDL_SetColorKey(s.surface16, SDL_TRUE, Key16);
        SDL_SetSurfaceBlendMode(s.surface16, SDL_BLENDMODE_BLEND);
        // A surface alpha of 128 matches the 0.5 of ours; the alpha and blend mode are reset
        // afterwards so the opaque and keyed SDL runs copy without blending.
        SDL_SetSurfaceAlphaMod(s.surface16, 128);
        sdlBlit(s.surface16, s.targetSurface, p);
        SDL_SetSurfaceAlphaMod(s.surface16, 255);
        SDL_SetSurfaceBlendMode(s.surface16, SDL_BLENDMODE_NONE);
    });

    // Doubled sprites are 64 pixels wide at 42-pixel spacing, so they overlap their neighbours and
    // more of them hang over the edges.
    const int64_t doubled = visiblePixels(2 * Side);
    add("sprites/scaled16/ours", doubled, [&s, whole](SDL_Point p) {
        s.image16.renderScaled(RECT { p.x, p.y, p.x + 2 * Side, p.y + 2 * Side }, whole);
    });
    add("sprites/scaled16/SDL", doubled, [&s](SDL_Point p) {
        SDL_SetColorKey(s.surface16, SDL_FALSE, 0);
        SDL_Rect to { p.x, p.y, 2 * Side, 2 * Side };
        SDL_BlitScaled(s.surface16, nullptr, s.targetSurface, &to);
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Benchmarks must be registered, and the scene built, before the runner starts.
    registerAll();
    return runBlitBenchmarks(argc, argv);
}
