// What the benchmarks share that time natives as a title calls them, from a script loop: a class
// assembled at run time and loaded, the text of a loop over the elements of an array oldest
// first, and the timing of the class's run()V with one untimed run before.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assembler/CAssembler.h"
#include "host/MemoryCodeStream.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"

// Assembles the text and loads its classes under the name; a text that does not assemble ends the
// program.
inline void loadScriptClass(const std::string& text, const std::string& name)
{
    std::vector<uint8_t> bytes;
    CAssembler assembler;
    if (!assembler.assemble(text, bytes)) {
        std::fprintf(stderr, "the benchmark's class %s does not assemble\n", name.c_str());
        std::exit(1);
    }
    auto stream = std::make_unique<CMemoryCodeStream>();
    auto* kept = new std::vector<uint8_t>(std::move(bytes)); // the stream reads it in place
    stream->setBuffer(kept->data(), int(kept->size()));
    vmLoadClasses(std::move(stream), name.c_str());
}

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
