// What a title pays to find and take out tile-map records one by one as their count grows. A
// Vesko loop makes a TileMap object and its map, then N records on it through the natives, each
// uid kept in an array, and takes them out again oldest first:
//   - features (of 16 templates): TileMap:addFeature of each, TileMap:featureTemplate of each (a
//     lookup by uid), TileMap:removeFeature of each;
//   - map polygons (squares of 24 pixels, each in one to four sections): TileMap:addPolygon of
//     each, TileMap:removePolygon of each;
//   - sound triggers: TileMap:addSoundTrigger of each, TileMap:removeSoundTrigger of each.
// The features and polygons lie on a 32768-pixel square map in sections of 256 pixels, either row
// by row over the map, as a title placing them from its level data in a loop does, or at places
// drawn by the script's rand_int; a trigger's place does not decide where the map keeps it, so the
// triggers are laid out one way. Each record is found by its uid at a cost that does not grow with
// the count: at 10^4 and 10^5 records, ten times the records may cost at most 15 times the time.
// Records at random places are also timed at 10^6: 10^4 of them spread over the sections still sit
// in the processor's caches, 10^5 no longer do, so from 10^4 to 10^5 each step of the loop starts
// to wait on memory for the section and the records it touches; from 10^5 to 10^6, both out of the
// caches, the cost of a step stays as it was.
// One untimed run of each count comes first; it grows the process's heap to the count's records,
// and the heap keeps the memory freed, so that no timed run pays the page faults of growing it
// again.
// Prints the ratios of processor times with that goal; for steady figures run
//   bench_TileMapRemovals --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// (the ratios are then of the medians).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "../tests/support/TileMapClasses.h"
#include "ScriptLoops.h"
#include "HeapKeptWarm.h"
#include "TimeRatioReport.h"
#include "engine/IdTables.h"
#include "foundation/IdRanges.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNatives.h"
#include "shell/Engine.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr int32_t Tile = 32, Grid = 1024, Section = 256, Templates = 16, Square = 24;
constexpr int32_t MapPixels = Tile * Grid;
// The largest coordinate of a record's place: a polygon's square stays on the map.
constexpr int32_t LastPlace = MapPixels - Square - 1;

// The engine without a display, with the TileMap natives and classes, made once.
void startTitle()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    vmReset();
    vmInit(nullptr);
    createInstance("tilemapremovals");
    registerIdRange(2, 20000000, 29999999);
    resizeSpriteTable(128);
    registerTileMapNatives();
    loadScriptClass(std::string(TILE_MAP_CLASS_TEXT) + TILE_MAP_CAMERA_CLASS_TEXT + TILE_MAP_FEATURE_CLASS_TEXT,
        "TileMap");
}

// How one kind of record is made, looked up and taken out, in the assembler's words. make finds
// the map's handle in local 4, the place in locals 7 and 8, and leaves the uid; lookUp (none when
// empty) and remove take the handle and the uid, lookUp leaving one value.
struct Kind {
    const char* name;
    const char* make;
    const char* lookUp;
    const char* remove;
};

constexpr Kind kFeatures { "Features",
    "  push_local 4\n  push_local 2\n  push_int8 16\n  mod\n  push_int8 1\n  add_int\n  push_local[] 5\n"
    "  push_local 7\n  push_local 8\n  push_int8 0\n  push_int8 0\n  syscall 180004\n",
    "syscall 180026", "syscall 180005" };
constexpr Kind kPolygons { "Polygons",
    "  push_local 7\n  push_int8 1\n  pop_local[] 6\n  push_local 8\n  push_int8 2\n  pop_local[] 6\n"
    "  push_local 7\n  push_int8 24\n  add_int\n  push_int8 3\n  pop_local[] 6\n  push_local 8\n  push_int8 4\n"
    "  pop_local[] 6\n  push_local 7\n  push_int8 24\n  add_int\n  push_int8 5\n  pop_local[] 6\n  push_local 8\n"
    "  push_int8 24\n  add_int\n  push_int8 6\n  pop_local[] 6\n  push_local 7\n  push_int8 7\n  pop_local[] 6\n"
    "  push_local 8\n  push_int8 24\n  add_int\n  push_int8 8\n  pop_local[] 6\n"
    "  push_local 4\n  push_local 6\n  push_int8 1\n  syscall 180006\n",
    "", "syscall 180009" };
constexpr Kind kSoundTriggers { "SoundTriggers",
    "  push_local 4\n  push_local 7\n  push_local 8\n  push_int8 100\n  push_int8 100\n  push_int8 0\n"
    "  syscall 180014\n",
    "", "syscall 180015" };
static_assert(Templates == 16 && Square == 24, "the texts above spell them out");

// Where the records go: row by row over the map, as a title placing them from its level data in a
// loop does, or at random places.
enum class Layout { Rows, Random };

// The text that sets locals 7 and 8 to the place of record count + 1 - counter: with perRow
// records a row, each spacing pixels from the last; or drawn from 0 to LastPlace.
std::string placeText(Layout layout, int count)
{
    if (layout == Layout::Random) {
        const std::string draw = "  push_int8 0\n  push_int32 " + std::to_string(LastPlace) + "\n  rand_int\n";
        return draw + "  pop_local 7\n" + draw + "  pop_local 8\n";
    }
    const int32_t perRow = int32_t(std::ceil(std::sqrt(double(count))));
    const std::string row = std::to_string(perRow), spacing = std::to_string((MapPixels - Square) / perRow);
    return oldestFirstIndex(count) + "  push_int8 1\n  sub_int\n  dup\n  push_int32 " + row + "\n  mod\n  push_int32 "
        + spacing + "\n  mul_int\n  pop_local 7\n  push_int32 " + row + "\n  div_int\n  push_int32 " + spacing
        + "\n  mul_int\n  pop_local 8\n";
}

// run()V of the class: a TileMap object and its map (handle 1: no other map is open); count
// records made into uids[1..count]; each looked up, oldest first; each taken out, oldest first.
// The empty map is left open for the check after the run.
// Locals: 1 the uids, 2 the loop counter, 3 the TileMap object, 4 the map's handle, 5 the feature
// templates, 6 a polygon's corners, 7 and 8 a record's place.
std::string classText(const Kind& kind, Layout layout, const std::string& name, int count)
{
    std::string text = ".class " + name + "\n.method run()V script static\n"
        + ".locals INT32[] INT32 OBJECT INT32 OBJECT[] INT32[] INT32 INT32\n";
    text += "  push_int32 " + std::to_string(count) + "\n  push_local 1\n  dim[]\n  pop_local 1\n";
    text += "  new TileMap\n  pop_local 3\n";
    const std::pair<const char*, int32_t> sizes[] = { { "m_tileWidth", Tile }, { "m_tileHeight", Tile },
        { "m_mapGridWidth", Grid }, { "m_mapGridHeight", Grid }, { "m_sectionWidth", Section },
        { "m_sectionHeight", Section } };
    for (const auto& [member, value] : sizes)
        text += "  push_int32 " + std::to_string(value) + "\n  push_local 3\n  pop_member TileMap." + member + "\n";
    text += "  push_local 3\n  syscall 180001\n  pop_local 4\n";
    text += "  push_int8 16\n  push_local 5\n  dim[]\n  pop_local 5\n";
    text += countedLoop("templates", Templates, "  new TileMapFeature\n  push_local 2\n  pop_local[] 5\n");
    text += "  push_int8 8\n  push_local 6\n  dim[]\n  pop_local 6\n";
    const std::string element = oldestFirstIndex(count) + "  push_local[] 1\n";
    text += countedLoop("make", count, placeText(layout, count) + kind.make + oldestFirstIndex(count) + "  pop_local[] 1\n");
    if (*kind.lookUp)
        text += countedLoop("lookUp", count, "  push_local 4\n" + element + "  " + kind.lookUp + "\n  pop\n");
    text += countedLoop("remove", count, "  push_local 4\n" + element + "  " + kind.remove + "\n");
    return text + "  end\n";
}

// After each run: map 1 is open and holds no record (else the run fails); it is destroyed.
void checkAndDestroyMap(benchmark::State& state)
{
    const CTileMap* map = findMap(1);
    size_t features = 0;
    if (map)
        map->forEachFeature([&](const auto*) { ++features; });
    if (!map || findMap(2) || features != 0 || map->polygonCount() != 0 || !map->soundTriggers().empty())
        state.SkipWithError("the run left no map, another map, or records on it");
    if (map) {
        vmPushInt(1);
        lookupSyscall(180002)();
    }
}

void runKind(benchmark::State& state, const Kind& kind, Layout layout)
{
    startTitle();
    const int count = int(state.range(0));
    const std::string name
        = std::string(kind.name) + (layout == Layout::Rows ? "Rows" : "Random") + std::to_string(count);
    timeScriptRuns(state, name, classText(kind, layout, name, count), checkAndDestroyMap);
    state.SetItemsProcessed(state.iterations() * count);
}

void featuresRows(benchmark::State& state)
{
    runKind(state, kFeatures, Layout::Rows);
}
void featuresRandom(benchmark::State& state)
{
    runKind(state, kFeatures, Layout::Random);
}
void polygonsRows(benchmark::State& state)
{
    runKind(state, kPolygons, Layout::Rows);
}
void polygonsRandom(benchmark::State& state)
{
    runKind(state, kPolygons, Layout::Random);
}
void soundTriggers(benchmark::State& state)
{
    runKind(state, kSoundTriggers, Layout::Random);
}
BENCHMARK(featuresRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(featuresRandom)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(polygonsRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(polygonsRandom)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(soundTriggers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr TimeRatio kRatios[] = {
    { "features, rows: 10^5 / 10^4", "featuresRows/100000", "featuresRows/10000", 15 },
    { "features, random places: 10^5 / 10^4", "featuresRandom/100000", "featuresRandom/10000", 15 },
    { "features, random places: 10^6 / 10^5", "featuresRandom/1000000", "featuresRandom/100000", 15 },
    { "polygons, rows: 10^5 / 10^4", "polygonsRows/100000", "polygonsRows/10000", 15 },
    { "polygons, random places: 10^5 / 10^4", "polygonsRandom/100000", "polygonsRandom/10000", 15 },
    { "polygons, random places: 10^6 / 10^5", "polygonsRandom/1000000", "polygonsRandom/100000", 15 },
    { "sound triggers: 10^5 / 10^4", "soundTriggers/100000", "soundTriggers/10000", 15 },
};

}

int main(int argc, char** argv)
{
    keepFreedMemoryInTheHeap();
    return runWithTimeRatios(argc, argv, kRatios);
}
