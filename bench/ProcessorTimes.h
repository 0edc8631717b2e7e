// Shared by the benchmarks that time their runs themselves: the processor time of this process
// and of this thread, and the median of the times of several runs.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

// This process's processor time in seconds.
inline double processorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// This thread's processor time in seconds.
inline double threadProcessorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The median of values (the upper one of an even count); 0 when there are none.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
