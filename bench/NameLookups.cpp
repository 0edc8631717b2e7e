// What a title pays for the names its scripts look up as classes grow and as more classes are
// loaded. Three Vesko loops, each timed at two sizes ten times apart:
//   - 10^5 reads of a static of another class (push_static Shared.s<N>), whose class declares 300
//     or 3,000 statics; the class file gives no index for it, so every read finds it by name;
//   - 10^4 call_callback of a static script method by its name on a class of 1,000 or 10,000
//     methods;
//   - 10^5 classname_handle of a loaded class's name (in other letter case) with 100 or 1,000
//     classes loaded.
// A name is found at a cost that does not grow with the class or the class table: ten times the
// size may cost at most 2 times the time.
// Prints the ratios of processor times with that goal; for steady figures run
//   bench_NameLookups --benchmark_repetitions=5
// (the ratios are then of the medians). Not interleaved: the classes loaded for 1,000 stay loaded,
// so the smaller table is timed first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "ScriptLoops.h"
#include "TimeRatioReport.h"
#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr int kStaticReads = 100000;
constexpr int kCallbacks = 10000;
constexpr int kClassNameLookups = 100000;

// The payload of static 1 of the class name; 0 while it is not loaded.
uint32_t firstStaticOf(const std::string& name)
{
    const int handle = findOrLoadClass(name.c_str(), 0);
    return isValidClassHandle(handle) ? classOfHandle(handle)->StaticVars[1].payload : 0;
}

std::string upperCase(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Shared<N> declares the statics s1..sN (sk holds k); run()V of StaticReads<N> reads the last one,
// keeping it in its own static last.
void staticReads(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string shared = "Shared" + std::to_string(count);
    const std::string name = "StaticReads" + std::to_string(count);
    std::string text = ".class " + name + "\n.static last INT32 0\n.method run()V script static\n.locals INT32 INT32\n";
    text += countedLoop(
        "read", kStaticReads, "  push_static " + shared + ".s" + std::to_string(count) + "\n  pop_static last\n");
    text += "  end\n.class " + shared + "\n";
    for (int k = 1; k <= count; ++k)
        text += ".static s" + std::to_string(k) + " INT32 " + std::to_string(k) + "\n";
    static int expected;
    expected = count;
    timeScriptRuns(state, name, text, [](benchmark::State& s) {
        if (firstStaticOf("StaticReads" + std::to_string(expected)) != uint32_t(expected))
            s.SkipWithError("the static read is not the last one");
    });
    state.SetItemsProcessed(state.iterations() * kStaticReads);
}

// Callbacks<N> declares the static script methods m1()V..mN()V; mN()V counts its runs in the
// class's static count. run()V of CallbackCaller<N> starts mN()V by its name through
// call_callback on the class.
void callbacksByName(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string target = "Callbacks" + std::to_string(count);
    const std::string name = "CallbackCaller" + std::to_string(count);
    std::string text = ".class " + name + "\n.method run()V script static\n.locals CHAR[] INT32\n";
    text += "  push_string \"m" + std::to_string(count) + "()V\"\n  pop_local 1\n";
    text += countedLoop("call", kCallbacks, "  class_handle " + target + "\n  push_local 1\n  call_callback\n");
    text += "  end\n.class " + target + "\n.static count INT32 0\n";
    for (int k = 1; k < count; ++k)
        text += ".method m" + std::to_string(k) + "()V script static\n  end\n";
    text += ".method m" + std::to_string(count) + "()V script static\n";
    text += "  push_static count\n  push_int8 1\n  add_int\n  pop_static count\n  end\n";
    static std::string counted;
    counted = target;
    static uint32_t runsBefore;
    runsBefore = firstStaticOf(counted);
    timeScriptRuns(state, name, text, [](benchmark::State& s) {
        const uint32_t runs = firstStaticOf(counted);
        if (runs - runsBefore != uint32_t(kCallbacks))
            s.SkipWithError("the callback did not run once per call");
        runsBefore = runs;
    });
    state.SetItemsProcessed(state.iterations() * kCallbacks);
}

// With count classes loaded in all, the last of them named NameFill<N>_<k>: run()V of
// ClassNames<N> looks that name up in upper case and keeps the handle in its static found.
void classNameHandles(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string name = "ClassNames" + std::to_string(count);
    // The loop's own class and the fillers bring the table to count classes when the loop is first
    // loaded.
    static std::map<int, int> fillersOf;
    const int loaded = vmClassTable.empty() ? 0 : int(vmClassTable.size()) - 1;
    const int fillers = fillersOf.try_emplace(count, std::max(1, count - loaded - 1)).first->second;
    const std::string wanted = "NameFill" + std::to_string(count) + "_" + std::to_string(fillers);
    std::string text
        = ".class " + name + "\n.static found INT32 0\n.method run()V script static\n.locals CHAR[] INT32\n";
    text += "  push_string \"" + upperCase(wanted) + "\"\n  pop_local 1\n";
    text += countedLoop("find", kClassNameLookups, "  push_local 1\n  classname_handle\n  pop_static found\n");
    text += "  end\n";
    for (int k = 1; k <= fillers; ++k)
        text += ".class NameFill" + std::to_string(count) + "_" + std::to_string(k) + "\n";
    static std::string looked, lookedUp;
    looked = name;
    lookedUp = wanted;
    timeScriptRuns(state, name, text, [](benchmark::State& s) {
        if (firstStaticOf(looked) != uint32_t(findOrLoadClass(lookedUp.c_str(), 0)))
            s.SkipWithError("classname_handle did not find the class");
    });
    state.counters["classes"] = double(vmClassTable.size() - 1);
    state.SetItemsProcessed(state.iterations() * kClassNameLookups);
}

BENCHMARK(staticReads)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
// Every callback starts a thread, and a machine hands out 2 * 10^6 thread handles: a fixed number of
// runs keeps five repetitions of both sizes within them.
BENCHMARK(callbacksByName)->Arg(1000)->Arg(10000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(classNameHandles)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

constexpr TimeRatio kRatios[] = {
    { "static of another class: 3,000 / 300 statics", "staticReads/3000", "staticReads/300", 2 },
    { "call_callback by name: 10,000 / 1,000 methods", "callbacksByName/10000/iterations:15",
        "callbacksByName/1000/iterations:15", 2 },
    { "classname_handle: 1,000 / 100 classes loaded", "classNameHandles/1000", "classNameHandles/100", 2 },
};

}

int main(int argc, char** argv)
{
    // One script machine for the whole run: the loops need no engine.
    vmReset();
    vmInit(nullptr);
    return runWithTimeRatios(argc, argv, kRatios);
}
