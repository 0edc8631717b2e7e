// Speed of the fills and the copy that the pixel code runs in its inner loops, over a screen of
// 800 x 600 16-bit pixels.
#include "foundation/Memory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int screenPixels = 800 * 600;

void fill16Screen(benchmark::State& state)
{
    std::vector<unsigned short> screen(screenPixels);
    for (auto _ : state) {
        fill16(screen.data(), screenPixels, 0x7C1F);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * screenPixels * 2);
}
BENCHMARK(fill16Screen);

void fill32Screen(benchmark::State& state)
{
    std::vector<unsigned> screen(screenPixels / 2);
    for (auto _ : state) {
        fill32(screen.data(), screenPixels / 2, 0x7C1F7C1F);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * screenPixels * 2);
}
BENCHMARK(fill32Screen);

void copyScreen(benchmark::State& state)
{
    std::vector<unsigned short> source(screenPixels, 0x1234), target(screenPixels);
    for (auto _ : state) {
        copyBytes(target.data(), source.data(), screenPixels * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * screenPixels * 2);
}
BENCHMARK(copyScreen);

}
