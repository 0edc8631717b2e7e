// What a preference store's names cost as a title adds many of them, called as a script calls
// the System:prefs natives, at 10^4 and 10^5 names:
//   - SetNames: System:prefsSet of that many names into one key of an empty store;
//   - GetNames: System:prefsGet of each of them again;
//   - SetEncodedNames: the same sets in encoded form (names compared byte for byte);
//   - SetKeys: one value in each of that many keys below one key;
//   - OpenText: System:prefsOpenText of the text of a store with that many names.
// A key finds its children by name in constant time, so ten times the names may cost at most 15
// times the time. Prints the ratios of processor times with that goal; for steady figures run
//   bench_PrefsNames --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// (the ratios are then of the medians). Every timed run is warm: the process keeps the memory it
// frees, so that no run pays the page faults of growing the heap again, which cost far more on
// some machines than the work measured.
#include <benchmark/benchmark.h>

#include "HeapKeptWarm.h"
#include "TimeRatioReport.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "natives/PrefsNatives.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

enum : int { NEW = 60029, SET = 60037, GET = 60036, DELETE = 60041, OPEN_TEXT = 60044 };
constexpr int kNoEncoding = 0, kEncoded = 1;

// Script strings, made once for each count and kept for the whole run.
struct Names {
    std::vector<uint32_t> names;  // "Player12345" ...
    std::vector<uint32_t> keys;   // "Scores/Level12345" ...
    uint32_t key = 0, value = 0, empty = 0, fileText = 0;
};

void startMachine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    vmReset();
    vmInit(nullptr);
    registerPrefsNatives();
}

uint32_t scriptString(const std::string& text)
{
    return vmNewStringFrom(text.c_str()).handle;
}

const Names& namesOf(int64_t count)
{
    static std::map<int64_t, Names> made;
    auto found = made.find(count);
    if (found != made.end())
        return found->second;
    startMachine();
    Names& n = made[count];
    std::string fileText = "[Scores]\r\n";
    for (int64_t i = 0; i < count; ++i) {
        const std::string name = "Player" + std::to_string(i);
        n.names.push_back(scriptString(name));
        n.keys.push_back(scriptString("Scores/Level" + std::to_string(i)));
        fileText += name + "=" + std::to_string(i) + "\r\n";
    }
    n.key = scriptString("Scores");
    n.value = scriptString("1234567");
    n.empty = scriptString("");
    n.fileText = scriptString(fileText);
    return n;
}

void call(int number)
{
    static std::map<int, SyscallFunc> natives;
    SyscallFunc& native = natives[number];
    if (!native)
        native = lookupSyscall(number);
    native();
}

// A new store read from a text, so that it is never written to a file.
int32_t newStore(uint32_t text)
{
    call(NEW);
    const int32_t store = vmPopInt();
    vmPushInt(store);
    vmPushValue(VESKO_STRING, text);
    call(OPEN_TEXT);
    return store;
}

void deleteStore(int32_t store)
{
    vmPushInt(store);
    call(DELETE);
}

void set(int32_t store, uint32_t key, uint32_t name, uint32_t value, int encoded)
{
    vmPushInt(store);
    vmPushValue(VESKO_STRING, key);
    vmPushValue(VESKO_STRING, name);
    vmPushValue(VESKO_STRING, value);
    vmPushInt(encoded);
    call(SET);
}

// The text System:prefsGet gives back, or "" for the null string.
std::string get(int32_t store, uint32_t key, uint32_t name, uint32_t fallback)
{
    vmPushInt(store);
    vmPushValue(VESKO_STRING, key);
    vmPushValue(VESKO_STRING, name);
    vmPushValue(VESKO_STRING, fallback);
    vmPushInt(kNoEncoding);
    call(GET);
    const uint32_t text = vmPopValue(VESKO_STRING);
    std::string chars = vmArrayText(text, "");
    if (text)
        freeArray(text);
    return chars;
}

void setAll(int32_t store, const Names& n, int encoded)
{
    for (uint32_t name : n.names)
        set(store, n.key, name, n.value, encoded);
}

// Runs the workload on a new store that is deleted again, once untimed first: the first run
// grows the process's heap, and the page faults of that say nothing about finding names.
template <typename Workload>
void onNewStores(benchmark::State& state, uint32_t text, Workload workload)
{
    const int32_t first = newStore(text);
    workload(first);
    deleteStore(first);
    for (auto _ : state) {
        const int32_t store = newStore(text);
        workload(store);
        state.PauseTiming();
        deleteStore(store);
        state.ResumeTiming();
    }
}

void SetNames(benchmark::State& state)
{
    const Names& n = namesOf(state.range(0));
    onNewStores(state, n.empty, [&](int32_t store) { setAll(store, n, kNoEncoding); });
}

void GetNames(benchmark::State& state)
{
    const Names& n = namesOf(state.range(0));
    const int32_t store = newStore(n.empty);
    setAll(store, n, kNoEncoding);
    for (auto _ : state)
        for (uint32_t name : n.names)
            if (get(store, n.key, name, n.empty) != "1234567")
                std::abort();
    deleteStore(store);
}

void SetEncodedNames(benchmark::State& state)
{
    const Names& n = namesOf(state.range(0));
    onNewStores(state, n.empty, [&](int32_t store) { setAll(store, n, kEncoded); });
}

void SetKeys(benchmark::State& state)
{
    const Names& n = namesOf(state.range(0));
    onNewStores(state, n.empty, [&](int32_t store) {
        for (uint32_t key : n.keys)
            set(store, key, n.key, n.value, kNoEncoding);
    });
}

void OpenText(benchmark::State& state)
{
    const Names& n = namesOf(state.range(0));
    const std::string last = std::to_string(state.range(0) - 1);
    onNewStores(state, n.fileText, [&](int32_t store) {
        if (get(store, n.key, n.names.back(), n.empty) != last)
            std::abort();
    });
}

BENCHMARK(SetNames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(GetNames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SetEncodedNames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SetKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr TimeRatio kRatios[] = {
    { "System:prefsSet of 10^5 / 10^4 names", "SetNames/100000", "SetNames/10000", 15 },
    { "System:prefsGet of 10^5 / 10^4 names", "GetNames/100000", "GetNames/10000", 15 },
    { "encoded System:prefsSet of 10^5 / 10^4 names", "SetEncodedNames/100000", "SetEncodedNames/10000", 15 },
    { "System:prefsSet in 10^5 / 10^4 keys", "SetKeys/100000", "SetKeys/10000", 15 },
    { "System:prefsOpenText of 10^5 / 10^4 names", "OpenText/100000", "OpenText/10000", 15 },
};

}

int main(int argc, char** argv)
{
    keepFreedMemoryInTheHeap();
    return runWithTimeRatios(argc, argv, kRatios);
}
