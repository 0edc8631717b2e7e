// How fast a frame's dirty rectangles reach the screen: sixteen 64 × 64 presents of a 5-5-5 back
// buffer to an 800 × 600 window, and the same on the full-screen device, which scales to the
// desktop. SDL's dummy video driver stands in for the display.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "render/DirectDrawDisplay.h"
#include "render/GdiDisplay.h"

namespace {

void presentRectangles(benchmark::State& state, PDisplayDevice& device)
{
    PDisplayBuffer* buffer = device.displayBuffer();
    buffer->fill(0x336699);
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            const int32_t x = (i % 4) * 200;
            const int32_t y = (i / 4) * 150;
            buffer->present(x, y, RECT { x, y, x + 64, y + 64 }, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
}

void BM_WindowPresents(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    PGdiDisplay device;
    if (!device.open("bench", PixelFormatRgb555, false, 0, 0, 800, 600, false)) {
        state.SkipWithError("no display");
        return;
    }
    presentRectangles(state, device);
}
BENCHMARK(BM_WindowPresents);

void BM_FullScreenPresents(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    PDirectDrawDisplay device;
    if (!device.open("bench", 800, 600, PixelFormatRgb555)) {
        state.SkipWithError("no display");
        return;
    }
    presentRectangles(state, device);
}
BENCHMARK(BM_FullScreenPresents);

}
