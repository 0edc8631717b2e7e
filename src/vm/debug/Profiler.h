// The method profiler: per script method (class handle, code index) the wall-clock milliseconds
// the interpreter spent running it, inclusive of the synchronous calls it made. The interpreter
// times each run of a frame while the profiler's switch (vmProfilerOn) is on and hands the time to
// profilerAddTime; the "profile" page starts, stops and shows it.
#pragma once

#include "vm/debug/DebugPageWriter.h"

#include <cstdint>
#include <vector>

struct ProfileRecord {
    int32_t classHandle;
    int32_t codeIndex;
    // Inclusive milliseconds; 64 bits, so that a long session of nested methods cannot overflow.
    int64_t totalMilliseconds;
};

// Adds milliseconds to the record of the method, appending a record when it has none.
void profilerAddTime(int classHandle, int codeIndex, int milliseconds);
// Empties the records and switches profiling on.
void profilerStart();
// Switches profiling off and forgets the records (the script machine's reset).
void profilerReset();
// Switches profiling off; the records stay.
void profilerStop();
// Sorts the records by total time, longest first; equal totals keep their order.
void profilerSortRecords();
// The records, in insertion order until sorted.
const std::vector<ProfileRecord>& profileRecords();

// The page "profile" (vesko://profile(n)): 1 offers to start, 2 starts, 3 stops and shows the
// methods sorted by time.
void profilerPage(CDebugPageWriter* writer, int* args);
