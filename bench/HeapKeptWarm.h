// For benchmarks that time many small objects made and freed: the process keeps the memory it
// frees, so that no timed run pays the page faults of growing the heap again, which cost far more
// on some machines than the work measured.
#pragma once

#include <malloc.h>

// Freed memory stays in the heap: no block is mapped on its own, the heap's top is not given back.
inline void keepFreedMemoryInTheHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
