// Two heavy inputs of the TileMapData fuzz target (bench/seeds/TileMapData/: out of its corpus, since
// every mutation of one takes up to a second), run through the target's own entry
// (fuzz/TileMapData.cpp, linked in) as libFuzzer runs it. Both make a map of 512 × 512 sections
// (4096 × 4096 pixels in sections of 8 × 8) and add a polygon of 2,048 vertices spread over the
// whole map. polygon-2048-vertices-262144-sections then asks what lies at a point and how to get
// out of it, renders the map, removes the polygon and destroys the map: nearly all of its time is
// the polygon's binning, whose cost follows the edges and the sections they cross; the map's making
// and destruction (its 500 pool sprites) is the rest.
// polygon-2048-vertices-16-segments-across-262144-sections asks instead where 16 segments across
// the whole map first meet the polygon, which every section between their ends holds: each query
// tests the polygon once, not once a section.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Seed(benchmark::State& state, const char* name)
{
    const std::string path = std::string(TILEMAPDATA_SEEDS) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> input { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    if (input.empty()) {
        state.SkipWithError(("cannot read the seed " + path).c_str());
        return;
    }
    LLVMFuzzerTestOneInput(input.data(), input.size()); // the harness's engine is made once, untimed
    for (auto _ : state)
        LLVMFuzzerTestOneInput(input.data(), input.size());
}
BENCHMARK_CAPTURE(Seed, SlowPolygon, "polygon-2048-vertices-262144-sections")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Seed, SegmentsAcrossPolygon, "polygon-2048-vertices-16-segments-across-262144-sections")
    ->Unit(benchmark::kMillisecond);

}
