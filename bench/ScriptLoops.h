// What the benchmarks share that time natives as a title calls them, from a script loop: the text
// of a loop over the elements of an array oldest first, and the timing of a class's run()V,
// assembled at run time, with one untimed run before.
#pragma once

#include <benchmark/benchmark.h>

#include <set>
#include <string>

#include "../tests/support/InMemoryTitle.h"
#include "vm/VeskoScheduler.h"

// The loops below count in local 2 of the method (an INT32) from count down to 1.
//
// The text that pushes the index count + 1 - counter: 1 to count, oldest first.
inline std::string oldestFirstIndex(int count)
{
    return "  push_int32 " + std::to_string(count) + "\n  push_int8 1\n  add_int\n  push_local 2\n  sub_int\n";
}

// The text that runs body count times (at least once), behind the label.
inline std::string countedLoop(const std::string& label, int count, const std::string& body)
{
    return "  push_int32 " + std::to_string(count) + "\n  pop_local 2\n" + label + ":\n" + body
        + "  push_local 2\n  push_int8 1\n  sub_int\n  dup\n  pop_local 2\n  if_eq " + label + "\n";
}

// Times run()V of the class name, assembled from text the first time: then loaded and run once
// untimed (the first run grows the process's heap to the run's objects). after(), when given, is
// called untimed after every run and may fail the benchmark.
inline void timeScriptRuns(benchmark::State& state, const std::string& name, const std::string& text,
    void (*after)(benchmark::State&) = nullptr)
{
    static std::set<std::string> loaded;
    if (loaded.insert(name).second) {
        loadScriptClass(text, name);
        CVeskoScheduler::startStatic(name.c_str(), "run()V");
        if (after)
            after(state);
    }
    for (auto _ : state) {
        CVeskoScheduler::startStatic(name.c_str(), "run()V");
        if (after) {
            state.PauseTiming();
            after(state);
            state.ResumeTiming();
        }
    }
}
