// Row blitters against their peers on the same 640 × 480 buffers: plain copies against memcpy,
// keyed and indexed copies against SDL_BlitSurface (the indexed ones on each vector path the
// processor runs), mirrored copies against SDL's plain copy of
// the same pixels and pixman's negative-scale transform, scaled copies against SDL_BlitScaled.
#include <SDL.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/PixmanLibrary.h"
#include "BlitRatioReport.h"
#include "foundation/VectorPaths.h"
#include "pixels/PixelFormat.h"
#include "pixels/blit/RowBlitters.h"

namespace {

constexpr int Width = 640, Height = 480;

// Pictures with a pitch a little wider than their rows, as surfaces and pixel buffers share them.
struct Picture {
    int width, height, pitch;
    std::vector<uint32_t> words;
    SDL_Surface* surface;
    // The pitch is the row bytes plus 64, rounded up to a multiple of 4 so that words covers every
    // byte. For example, 640 × 2 + 64 = 1,344 for source16, and 640 + 64 = 704 for source8.
    Picture(int w, int h, int bytesPerPixel, Uint32 sdlFormat)
        : width(w), height(h), pitch((w * bytesPerPixel + 64 + 3) & ~3), words(size_t(pitch * h / 4))
    {
        std::mt19937 random(5);
        for (uint32_t& word : words)
            word = random();
        // The surface wraps the words without owning them. SDL and our blitters therefore work on
        // the same bytes, and the destructor frees only the surface.
        surface = SDL_CreateRGBSurfaceWithFormatFrom(words.data(), w, h, bytesPerPixel * 8, pitch, sdlFormat);
    }
    ~Picture() { SDL_FreeSurface(surface); }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
    uint16_t* pixels16() { return reinterpret_cast<uint16_t*>(words.data()); }
};

struct Scene {
    Picture source16{Width, Height, 2, SDL_PIXELFORMAT_RGB565};
    Picture source8{Width, Height, 1, SDL_PIXELFORMAT_INDEX8};
    Picture small16{Width / 2, Height / 2, 2, SDL_PIXELFORMAT_RGB565};
    Picture target{Width, Height, 2, SDL_PIXELFORMAT_RGB565};
    Picture smallTarget{Width / 2, Height / 2, 2, SDL_PIXELFORMAT_RGB565};
    // Each palette index maps to the 5-6-5 packing of the same colour that SDL's palette gets, so
    // both indexed blits draw the same colours. The Uint8 casts wrap i * 7 and i * 3 modulo 256.
    uint32_t table[256];
    uint16_t key = 0x8010;

    Scene()
    {
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = SDL_Color{Uint8(i * 7), Uint8(255 - i), Uint8(i * 3), 255};
            table[i] = packColour(uint32_t(colours[i].r) << 16 | colours[i].g << 8 | colours[i].b, PixelFormatRgb565);
        }
        SDL_SetPaletteColors(source8.surface->format->palette, colours, 0, 256);
        // A quarter of the pixels are transparent.
        for (int y = 0; y < Height; ++y)
            for (int x = y % 4; x < Width; x += 4) {
                // The byte pitch is halved to index 16-bit pixels (1,344 / 2 = 672 per row).
                // Starting at y % 4 staggers the transparent pixels from row to row. Index 200 is
                // the key for the keyedIndexed cases.
                source16.pixels16()[y * source16.pitch / 2 + x] = key;
                source8.bytes()[y * source8.pitch + x] = 200;
            }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void countPixels(benchmark::State& state, int64_t perIteration)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * perIteration);
}

template <class Body>
void add(const char* name, int64_t pixels, Body body)
{
    // The outer lambda is mutable so that mutable bodies can be called. ClobberMemory after each
    // call keeps the writes to the target from being dropped.
    benchmark::RegisterBenchmark(name, [=](benchmark::State& state) mutable {
        for (auto _ : state) {
            body();
            benchmark::ClobberMemory();
        }
        countPixels(state, pixels);
    });
}

void registerAll()
{
    Scene& s = scene();
    // The scaled-down cases write only the 320 × 240 target, so they count a quarter of the
    // pixels.
    const int64_t full = int64_t(Width) * Height, quarter = full / 4;
    // The lambdas copy this rectangle into each call, because SDL_BlitSurface writes the clipped
    // rectangle back into its destination argument.
    SDL_Rect whole{0, 0, Width, Height};

    add("copy16/ours", full, [&s] {
        copyRows(s.target.bytes(), s.target.pitch, s.source16.bytes(), s.source16.pitch, Width * 2, Height);
    });
    add("copy16/memcpy", full, [&s] {
        for (int y = 0; y < Height; ++y)
            std::memcpy(s.target.bytes() + y * s.target.pitch, s.source16.bytes() + y * s.source16.pitch, Width * 2);
    });

    add("keyed16/ours", full, [&s] {
        blitKeyed16(s.target.pixels16(), s.target.pitch, s.source16.pixels16(), s.source16.pitch, Width, Height, s.key);
    });
    add("keyed16/SDL", full, [&s, whole]() mutable {
        // The key is set and cleared inside every iteration, so the timing includes both calls and
        // later SDL cases on this surface see no key.
        SDL_SetColorKey(s.source16.surface, SDL_TRUE, s.key);
        SDL_BlitSurface(s.source16.surface, &whole, s.target.surface, &whole);
        SDL_SetColorKey(s.source16.surface, SDL_FALSE, 0);
    });

    // The palette cases on each vector path this processor runs, so AVX-512 turned off as well as on.
    for (VectorPath path : {VectorPath::Avx512, VectorPath::Avx2, VectorPath::Plain}) {
        // Paths above what the processor reports are skipped, so only the paths it can run get
        // cases.
        if (path > processorVectorPath())
            continue;
        const std::string suffix = std::string("[") + vectorPathName(path) + "]";
        add(("indexed" + suffix + "/ours").c_str(), full, [&s, path] {
            // The path is set in every iteration, so each case runs on its own path whatever case
            // ran before it.
            limitVectorPath(path);
            blitIndexedTo16(s.target.pixels16(), s.target.pitch, s.source8.bytes(), s.source8.pitch, Width, Height,
                s.table);
        });
        // The SDL blit is the same on every path. It is registered once per path so that each
        // "/ours" case has a peer with the same suffix.
        add(("indexed" + suffix + "/SDL").c_str(), full, [&s, whole]() mutable {
            SDL_SetColorKey(s.source8.surface, SDL_FALSE, 0);
            SDL_BlitSurface(s.source8.surface, &whole, s.target.surface, &whole);
        });

        add(("keyedIndexed" + suffix + "/ours").c_str(), full, [&s, path] {
            limitVectorPath(path);
            blitKeyedIndexedTo16(s.target.pixels16(), s.target.pitch, s.source8.bytes(), s.source8.pitch, Width,
                Height, s.table, 200);
        });
        add(("keyedIndexed" + suffix + "/SDL").c_str(), full, [&s, whole]() mutable {
            SDL_SetColorKey(s.source8.surface, SDL_TRUE, 200);
            SDL_BlitSurface(s.source8.surface, &whole, s.target.surface, &whole);
            SDL_SetColorKey(s.source8.surface, SDL_FALSE, 0);
        });
    }

    add("mirrored16/ours", full, [&s] {
        blitFlip16(s.target.pixels16(), s.target.pitch, s.source16.pixels16(), s.source16.pitch, Width, Height, 1, 0);
    });
    // SDL has no mirrored blit, so its plain copy of the same pixels serves as the comparison.
    add("mirrored16/SDLplain", full, [&s, whole]() mutable {
        SDL_BlitSurface(s.source16.surface, &whole, s.target.surface, &whole);
    });
    if (const PixmanLibrary* pixman = PixmanLibrary::get()) {
        // Here the pixman images, transform and filter are made and released inside each
        // iteration, so their cost is part of the time.
        add("mirrored16/pixman", full, [&s, pixman] {
            PixmanLibrary::Image* source = pixman->createBits(PixmanLibrary::R5G6B5, Width, Height,
                s.source16.words.data(), s.source16.pitch);
            PixmanLibrary::Image* target = pixman->createBits(PixmanLibrary::R5G6B5, Width, Height,
                s.target.words.data(), s.target.pitch);
            const PixmanLibrary::Transform mirror = PixmanLibrary::mirror(Width, Height, true, false);
            pixman->setTransform(source, &mirror);
            // Nearest filtering copies whole pixels with no interpolation, as a mirrored copy
            // does.
            pixman->setFilter(source, PixmanLibrary::FilterNearest, nullptr, 0);
            pixman->composite32(PixmanLibrary::OpSrc, source, nullptr, target, 0, 0, 0, 0, 0, 0, Width, Height);
            pixman->unref(source);
            pixman->unref(target);
        });
    }

    // This doubles each axis, from the 320 × 240 picture to the whole 640 × 480 target.
    add("scaledUp16/ours", full, [&s] {
        blitScaled16(s.target.pixels16(), s.target.pitch, Width, Height, s.small16.pixels16(), s.small16.pitch,
            Width / 2, Height / 2);
    });
    add("scaledUp16/SDL", full, [&s, whole]() mutable {
        SDL_Rect from{0, 0, Width / 2, Height / 2};
        SDL_BlitScaled(s.small16.surface, &from, s.target.surface, &whole);
    });
    add("scaledDown16/ours", quarter, [&s] {
        blitScaled16(s.smallTarget.pixels16(), s.smallTarget.pitch, Width / 2, Height / 2, s.source16.pixels16(),
            s.source16.pitch, Width, Height);
    });
    add("scaledDown16/SDL", quarter, [&s, whole]() mutable {
        SDL_Rect to{0, 0, Width / 2, Height / 2};
        SDL_BlitScaled(s.source16.surface, &whole, s.smallTarget.surface, &to);
    });
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    return runBlitBenchmarks(argc, argv);
}
