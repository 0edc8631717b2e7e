// The TileMapData fuzz target's slowest seed, run through the target's own entry (fuzz/TileMapData.cpp,
// linked in) as libFuzzer runs it: polygon-2048-vertices-262144-sections makes a map of 512 × 512
// sections (4096 × 4096 pixels in sections of 8 × 8), adds a polygon of 2,048 vertices spread over
// the whole map, asks what lies at a point and how to get out of it, renders the map, removes the
// polygon and destroys the map. Nearly all of its time is the polygon's binning, whose cost follows
// the edges and the sections they cross; the map's making and destruction (its 500 pool sprites)
// is the rest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void SlowPolygonSeed(benchmark::State& state)
{
    std::ifstream file(TILEMAPDATA_SEED, std::ios::binary);
    const std::vector<uint8_t> input { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    if (input.empty()) {
        state.SkipWithError("cannot read the seed " TILEMAPDATA_SEED);
        return;
    }
    LLVMFuzzerTestOneInput(input.data(), input.size()); // the harness's engine is made once, untimed
    for (auto _ : state)
        LLVMFuzzerTestOneInput(input.data(), input.size());
}
BENCHMARK(SlowPolygonSeed)->Unit(benchmark::kMillisecond);

}
