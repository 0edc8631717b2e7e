// What a title pays to find and take out tile-map records one by one as their count grows: 10^4
// and then 10^5 features, map polygons and sound triggers on one map, each called through its
// native as a script calls it, oldest first:
//   - TileMap:featureTemplate of every feature, then TileMap:removeFeature of every feature;
//   - TileMap:removePolygon of every polygon;
//   - TileMap:removeSoundTrigger of every trigger.
// The features (of 16 templates) and the polygons (squares of 24 pixels, each in one to four
// sections) lie at random places of a 32768-pixel square map in sections of 256 pixels. Each
// record is found by its uid at constant cost, so ten times the count may cost at most 15 times
// the time: the ratios are printed with that goal. The records are made before each timed run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

// A new map holding count records of a kind, its handle and their uids oldest first.
int32_t mapWith(Records kind, int count, std::vector<int32_t>& uids)
{
    Title& t = title();
    vmPushValue(VESKO_OBJECT, t.mapObject);
    lookupSyscall(180001)();
    const int32_t handle = vmPopInt();
    CTileMap* map = findMap(handle);
    std::mt19937 random(4242);
    std::uniform_int_distribution<int32_t> place(0, MapPixels - Square - 1);
    uids.clear();
    for (int i = 0; i < count; ++i) {
        const int32_t x = place(random), y = place(random);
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

// Calls the native with (map, uid) for every uid; pops an INT32 result when it pushes one.
void callForEach(int32_t native, int32_t handle, const std::vector<int32_t>& uids, bool pushesResult)
{
    for (const int32_t uid : uids) {
        vmPushInt(handle);
        vmPushInt(uid);
        lookupSyscall(native)();
        if (pushesResult)
            benchmark::DoNotOptimize(vmPopInt());
    }
}

// Times the native called for every record of a new map of state.range(0) records; the map is
// made and destroyed untimed.
void perRecord(benchmark::State& state, Records kind, int32_t native, bool pushesResult)
{
    std::vector<int32_t> uids;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t handle = mapWith(kind, int(state.range(0)), uids);
        state.ResumeTiming();
        callForEach(native, handle, uids, pushesResult);
        state.PauseTiming();
        vmPushInt(handle);
        lookupSyscall(180002)();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void featureTemplates(benchmark::State& state)
{
    perRecord(state, Records::Features, 180026, true);
}
void removeFeatures(benchmark::State& state)
{
    perRecord(state, Records::Features, 180005, false);
}
void removePolygons(benchmark::State& state)
{
    perRecord(state, Records::Polygons, 180009, false);
}
void removeSoundTriggers(benchmark::State& state)
{
    perRecord(state, Records::SoundTriggers, 180015, false);
}
BENCHMARK(featureTemplates)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(removeFeatures)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(removePolygons)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(removeSoundTriggers)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr TimeRatio kRatios[] = {
    { "featureTemplate, 10^5 features / 10^4", "featureTemplates/100000/iterations:3",
        "featureTemplates/10000/iterations:3", 15.0 },
    { "removeFeature, 10^5 features / 10^4", "removeFeatures/100000/iterations:3", "removeFeatures/10000/iterations:3",
        15.0 },
    { "removePolygon, 10^5 polygons / 10^4", "removePolygons/100000/iterations:3", "removePolygons/10000/iterations:3",
        15.0 },
    { "removeSoundTrigger, 10^5 triggers / 10^4", "removeSoundTriggers/100000/iterations:3",
        "removeSoundTriggers/10000/iterations:3", 15.0 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}
