// Shared main of the benchmarks that set our time per run against a reference run in the same
// process: runs every benchmark, prints Google Benchmark's table, then each ratio of processor
// times (ours / reference) with its goal; a goal of 0 marks a ratio shown for information. With
// --benchmark_repetitions the ratio is of the medians (add --benchmark_enable_random_interleaving
// to interleave the runs).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <span>
#include <string>

struct TimeRatio {
    const char* what;
    const char* ours; // benchmark names as Google Benchmark prints them
    const char* reference;
    double goal;
};

class TimeRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                m_times[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios(std::span<const TimeRatio> ratios) const
    {
        std::printf("\n%-56s %8s %8s\n", "time ratio", "ratio", "goal");
        for (const TimeRatio& r : ratios) {
            const auto ours = m_times.find(r.ours), reference = m_times.find(r.reference);
            if (ours == m_times.end() || reference == m_times.end() || reference->second <= 0)
                continue;
            if (r.goal > 0)
                std::printf("%-56s %8.2f %8.2f\n", r.what, ours->second / reference->second, r.goal);
            else
                std::printf("%-56s %8.2f %8s\n", r.what, ours->second / reference->second, "-");
        }
    }

private:
    std::map<std::string, double> m_times;
};

inline int runWithTimeRatios(int argc, char** argv, std::span<const TimeRatio> ratios)
{
    benchmark::Initialize(&argc, argv);
    TimeRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(ratios);
    benchmark::Shutdown();
    return 0;
}
