// What a title pays to find and take out tile-map records one by one as their count grows: 10^4
// and then 10^5 features, map polygons and sound triggers on one map, each called through its
// native as a script calls it, oldest first:
//   - TileMap:featureTemplate of every feature (a lookup by uid);
//   - TileMap:removeFeature of every feature;
//   - TileMap:removePolygon of every polygon;
//   - TileMap:removeSoundTrigger of every trigger.
// The features (of 16 templates) and the polygons (squares of 24 pixels, each in one to four
// sections) lie on a 32768-pixel square map in sections of 256 pixels, either row by row over the
// map, as a title placing them from its level data in a loop does, or at random places. Each
// record is found by its uid at a cost that does not grow with the count, so ten times the count
// may cost at most 15 times the time: the ratios of the medians of 5 runs are printed with that
// goal. The records are made, and the processor's caches emptied, before each timed run. What a
// step touches besides the index (the record, its sections, the entry moved into its place) lies
// scattered over memory: for 10^4 records it stays in the processor's caches once reached, for
// 10^5 it does not, and a step then waits on memory two to three times as long.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/TileMapClasses.h"
#include "TimeRatioReport.h"
#include "assembler/CAssembler.h"
#include "engine/IdTables.h"
#include "foundation/IdRanges.h"
#include "host/MemoryCodeStream.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNatives.h"
#include "shell/Engine.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr int32_t Tile = 32, Grid = 1024, Section = 256, Templates = 16, Square = 24;
constexpr int32_t MapPixels = Tile * Grid;

// The engine without a display, the TileMap natives and classes, the TileMap object and the
// feature templates, made once.
struct Title {
    uint32_t mapObject = 0;
    std::vector<uint32_t> templates;
    uint32_t square = 0; // an INT32 array of 8, refilled for each polygon (the map copies it)
    Title()
    {
        vmReset();
        vmInit(nullptr);
        createInstance("tilemapremovals");
        registerIdRange(2, 20000000, 29999999);
        resizeSpriteTable(128);
        registerTileMapNatives();
        std::vector<uint8_t> bytes;
        CAssembler assembler;
        const std::string text
            = std::string(TILE_MAP_CLASS_TEXT) + TILE_MAP_CAMERA_CLASS_TEXT + TILE_MAP_FEATURE_CLASS_TEXT;
        if (!assembler.assemble(text.c_str(), bytes)) {
            std::fprintf(stderr, "the benchmark's classes do not assemble\n");
            std::exit(1);
        }
        auto stream = std::make_unique<CMemoryCodeStream>();
        auto* kept = new std::vector<uint8_t>(std::move(bytes)); // the stream reads it in place
        stream->setBuffer(kept->data(), int(kept->size()));
        vmLoadClasses(std::move(stream), "TileMap");
        mapObject = vmNewObject(vmFindClass("TileMap"), nullptr);
        vmLockObject(mapObject, 1);
        const std::pair<const char*, int32_t> layout[]
            = { { "m_tileWidth", Tile }, { "m_tileHeight", Tile }, { "m_mapGridWidth", Grid },
                  { "m_mapGridHeight", Grid }, { "m_sectionWidth", Section }, { "m_sectionHeight", Section } };
        for (const auto& [name, value] : layout)
            *vmMemberSlot(mapObject, name) = uint32_t(value);
        for (int i = 0; i < Templates; ++i) {
            templates.push_back(vmNewObject(vmFindClass("TileMapFeature"), nullptr));
            vmLockObject(templates.back(), 1);
        }
        square = vmNewArray(VESKO_INT32, 1, 8).handle;
        vmLockArray(square, 1);
    }
};

Title& title()
{
    static Title made;
    return made;
}

enum class Records { Features, Polygons, SoundTriggers };

// Where the records go: row by row over the map, as a title placing them from its level data in a
// loop does, or at random places.
enum class Layout { Rows, Random };

// A new map holding count records of a kind laid out so, its handle and their uids oldest first.
int32_t mapWith(Records kind, Layout layout, int count, std::vector<int32_t>& uids)
{
    Title& t = title();
    vmPushValue(VESKO_OBJECT, t.mapObject);
    lookupSyscall(180001)();
    const int32_t handle = vmPopInt();
    CTileMap* map = findMap(handle);
    std::mt19937 random(4242);
    std::uniform_int_distribution<int32_t> place(0, MapPixels - Square - 1);
    const int32_t perRow = int32_t(std::ceil(std::sqrt(double(count))));
    const int32_t spacing = (MapPixels - Square) / perRow;
    uids.clear();
    for (int i = 0; i < count; ++i) {
        int32_t x = i % perRow * spacing, y = i / perRow * spacing;
        if (layout == Layout::Random) {
            x = place(random);
            y = place(random);
        }
        switch (kind) {
        case Records::Features:
            uids.push_back(int32_t(map->addFeature(t.templates[size_t(i % Templates)], x, y, 0, 0)));
            break;
        case Records::Polygons: {
            const int32_t corners[8] = { x, y, x + Square, y, x + Square, y + Square, x, y + Square };
            for (int k = 0; k < 8; ++k)
                vmArraySet(t.square, k + 1, uint32_t(corners[k]));
            uids.push_back(int32_t(map->addPolygon(t.square, 1)));
            break;
        }
        case Records::SoundTriggers:
            uids.push_back(int32_t(map->addSoundTrigger(x, y, 100, 100, 0)));
            break;
        }
    }
    return handle;
}

// Writes over a buffer larger than the processor's caches, so that a timed run finds none of the
// records there: a map of 10^4 records just made would otherwise sit in them, one of 10^5 not.
void emptyCaches()
{
    static std::vector<uint8_t> buffer(size_t(128) << 20);
    static uint8_t fill = 0;
    std::memset(buffer.data(), ++fill, buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
}

// Times the native called with (map, uid) for every record of a new map of state.range(0)
// records, oldest first, popping the INT32 it pushes when it pushes one; the map is made and
// destroyed untimed.
void perRecord(benchmark::State& state, Records kind, Layout layout, int32_t native, bool pushesResult)
{
    std::vector<int32_t> uids;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t handle = mapWith(kind, layout, int(state.range(0)), uids);
        emptyCaches();
        state.ResumeTiming();
        for (const int32_t uid : uids) {
            vmPushInt(handle);
            vmPushInt(uid);
            lookupSyscall(native)();
            if (pushesResult)
                benchmark::DoNotOptimize(vmPopInt());
        }
        state.PauseTiming();
        vmPushInt(handle);
        lookupSyscall(180002)();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define PER_RECORD(name, ...)                       \
    BENCHMARK_CAPTURE(perRecord, name, __VA_ARGS__) \
        ->Arg(10000)                                \
        ->Arg(100000)                               \
        ->Iterations(3)                             \
        ->Repetitions(5)                            \
        ->ReportAggregatesOnly()                    \
        ->Unit(benchmark::kMillisecond)
PER_RECORD(featureTemplate_rows, Records::Features, Layout::Rows, 180026, true);
PER_RECORD(featureTemplate_random, Records::Features, Layout::Random, 180026, true);
PER_RECORD(removeFeature_rows, Records::Features, Layout::Rows, 180005, false);
PER_RECORD(removeFeature_random, Records::Features, Layout::Random, 180005, false);
PER_RECORD(removePolygon_rows, Records::Polygons, Layout::Rows, 180009, false);
PER_RECORD(removePolygon_random, Records::Polygons, Layout::Random, 180009, false);
PER_RECORD(removeSoundTrigger, Records::SoundTriggers, Layout::Random, 180015, false);

constexpr TimeRatio kRatios[] = {
    { "featureTemplate, rows, 10^5 / 10^4", "perRecord/featureTemplate_rows/100000/iterations:3/repeats:5",
        "perRecord/featureTemplate_rows/10000/iterations:3/repeats:5", 15.0 },
    { "featureTemplate, random, 10^5 / 10^4", "perRecord/featureTemplate_random/100000/iterations:3/repeats:5",
        "perRecord/featureTemplate_random/10000/iterations:3/repeats:5", 15.0 },
    { "removeFeature, rows, 10^5 / 10^4", "perRecord/removeFeature_rows/100000/iterations:3/repeats:5",
        "perRecord/removeFeature_rows/10000/iterations:3/repeats:5", 15.0 },
    { "removeFeature, random, 10^5 / 10^4", "perRecord/removeFeature_random/100000/iterations:3/repeats:5",
        "perRecord/removeFeature_random/10000/iterations:3/repeats:5", 15.0 },
    { "removePolygon, rows, 10^5 / 10^4", "perRecord/removePolygon_rows/100000/iterations:3/repeats:5",
        "perRecord/removePolygon_rows/10000/iterations:3/repeats:5", 15.0 },
    { "removePolygon, random, 10^5 / 10^4", "perRecord/removePolygon_random/100000/iterations:3/repeats:5",
        "perRecord/removePolygon_random/10000/iterations:3/repeats:5", 15.0 },
    { "removeSoundTrigger, 10^5 / 10^4", "perRecord/removeSoundTrigger/100000/iterations:3/repeats:5",
        "perRecord/removeSoundTrigger/10000/iterations:3/repeats:5", 15.0 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}
