// Decoding a full-screen XRL8 cel onto a 5-6-5 target against SDL's colour-keyed blit of the same
// picture as an INDEX8 surface. The last benchmark times both in one run and reports SDL's time
// over the decoder's (above 1: the decoder is faster).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <random>
#include <vector>

#include "cangen/CanWriter.h"
#include "pixels/blit/CelDecoders.h"

namespace {

// The frame is 800 × 600 = 480,000 pixels, the count both rate counters multiply the iterations
// by.
constexpr int width = 800;
constexpr int height = 600;
// Index 0 marks transparency on both sides: the picture's surround uses it, the encoder is told
// it, and SDL's colour key is set to it, so both skip the same pixels.
constexpr uint8_t key = 0;

// Sprite-like art: a transparent surround, flat areas of colour and noisy detail.
struct Scene {
    cangen::CanPicture picture { width, height, false, {} };
    std::vector<uint8_t> cel;
    std::vector<uint32_t> palette = std::vector<uint32_t>(256);
    // Both sides write into this one array: buffer wraps it, and the constructor makes destination
    // from its pixels without copying them.
    std::vector<uint16_t> target = std::vector<uint16_t>(size_t(width) * height, 0x1234);
    // The pitch is width * 2 bytes because each 5-6-5 pixel takes two bytes.
    PixelBuffer buffer { reinterpret_cast<uint8_t*>(target.data()), width * 2, width, height, 0x8001 };
    SDL_Surface* source = nullptr;
    SDL_Surface* destination = nullptr;

    Scene()
    {
        // The fixed seed gives the same noisy detail on every run.
        std::mt19937 rng(5);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int dx = x - width / 2, dy = y - height / 2;
                const int r2 = dx * dx + dy * dy;
                uint16_t v = key;
                // Within radius 120 the indices are random in 1..200. The ring out to 250 has flat
                // bands 40 columns wide in 10..17; for example x = 440 gives 10 + 11 % 8 = 13.
                // Everything else is the key.
                if (r2 < 250 * 250)
                    v = r2 < 120 * 120 ? uint16_t(1 + (rng() % 200)) : uint16_t(10 + (x / 40) % 8);
                picture.pixels.push_back(v);
            }
        cel = cangen::encodeCel(picture, key);
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            // SDL's palette and the decoder's 5-6-5 palette come from the same colours, keeping
            // the top 5, 6 and 5 bits. For i = 1 the colour (3, 254, 7) packs to 0x07E0.
            colours[i] = SDL_Color { uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), 255 };
            palette[size_t(i)] = uint32_t((colours[i].r & 0xF8) << 8 | (colours[i].g & 0xFC) << 3 | colours[i].b >> 3);
        }
        source = SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_SetPaletteColors(source->format->palette, colours, 0, 256);
        // The copy steps by the surface's pitch, since SDL's rows may be padded past width.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                static_cast<uint8_t*>(source->pixels)[y * source->pitch + x] = uint8_t(picture.pixels[size_t(y * width + x)]);
        SDL_SetColorKey(source, SDL_TRUE, key);
        destination = SDL_CreateRGBSurfaceWithFormatFrom(target.data(), width, height, 16, width * 2, SDL_PIXELFORMAT_RGB565);
    }
    ~Scene()
    {
        SDL_FreeSurface(destination);
        SDL_FreeSurface(source);
    }
    const CelDecoder decoder
        = findCelDecoder(CelKind::Xrl8, PixelFormatRgb565, BlitKind::Transparent, BlitMirror::None);
    void decode()
    {
        decoder(CelBlitInfo {
            &buffer, RECT { 0, 0, width, height }, 0, 0, cel.data() + 16, width, height, key, palette.data() });
    }
    void blit()
    {
        SDL_Rect at { 0, 0, 0, 0 };
        SDL_BlitSurface(source, nullptr, destination, &at);
    }
};

Scene& scene()
{
    // The scene is built on first use and shared by all three benchmarks.
    static Scene s;
    return s;
}

void CelDecodeXrl8To565(benchmark::State& state)
{
    for (auto _ : state) {
        scene().decode();
        // Keeps the compiler from treating the stores to target as dead.
        benchmark::ClobberMemory();
    }
    // kIsRate divides the count by the elapsed time, giving iterations × 480,000 pixels per
    // second.
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * width * height, benchmark::Counter::kIsRate);
}
BENCHMARK(CelDecodeXrl8To565);

void SdlColourKeyedBlitIndex8To565(benchmark::State& state)
{
    for (auto _ : state) {
        scene().blit();
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * width * height, benchmark::Counter::kIsRate);
}
BENCHMARK(SdlColourKeyedBlitIndex8To565);

// Both in one run, alternating, so that machine noise falls on both alike.
void SdlTimeOverDecoderTime(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration decoder {}, sdl {};
    for (auto _ : state) {
        const auto start = Clock::now();
        scene().decode();
        benchmark::ClobberMemory();
        // This timestamp splits each iteration: the decode comes before it, the SDL blit after.
        const auto middle = Clock::now();
        scene().blit();
        benchmark::ClobberMemory();
        decoder += middle - start;
        sdl += Clock::now() - middle;
    }
    // This is a ratio of totals; for example 3 ms of SDL against 2 ms of decoding reports 1.5.
    state.counters["sdl/decoder"] = double(sdl.count()) / double(decoder.count());
}
BENCHMARK(SdlTimeOverDecoderTime);

}
