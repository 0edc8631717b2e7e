// Shared main of the benchmarks that compare their times with a reference run in the same
// process: runs every benchmark, prints Google Benchmark's table, then each listed time ratio
// ours / reference with its goal. The two benchmarks of a ratio use the same time unit.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct TimeRatio {
    const char* what;
    const char* ours;      // benchmark names
    const char* reference;
    double goal;
};

class TimeRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios(const std::vector<TimeRatio>& ratios) const
    {
        std::printf("\n%-56s %8s %8s\n", "time ratio", "ratio", "goal");
        for (const TimeRatio& r : ratios) {
            auto a = m_times.find(r.ours), b = m_times.find(r.reference);
            if (a != m_times.end() && b != m_times.end() && b->second > 0)
                std::printf("%-56s %8.2f %8.2f\n", r.what, a->second / b->second, r.goal);
        }
    }

private:
    std::map<std::string, double> m_times;
};

inline int runWithTimeRatios(int argc, char** argv, const std::vector<TimeRatio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    TimeRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(ratios);
    benchmark::Shutdown();
    return 0;
}
