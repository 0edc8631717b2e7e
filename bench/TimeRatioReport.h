// Benchmarks that compare our code with a reference run in the same process: the console report,
// then the ratio of our time to the reference's for each listed pair, with its goal.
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
    double goal;           // the ratio to stay at or below
};

class TimeRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit TimeRatioReporter(std::vector<TimeRatio> ratios)
        : m_ratios(std::move(ratios))
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::printf("\n%-56s %8s %8s\n", "time ratio", "ratio", "goal");
        for (const TimeRatio& r : m_ratios) {
            auto a = m_times.find(r.ours), b = m_times.find(r.reference);
            if (a != m_times.end() && b != m_times.end() && b->second > 0)
                std::printf("%-56s %8.2f %8.2f\n", r.what, a->second / b->second, r.goal);
        }
    }

private:
    std::vector<TimeRatio> m_ratios;
    std::map<std::string, double> m_times;
};

// The body of such a benchmark's main.
inline int runWithTimeRatios(int argc, char** argv, std::vector<TimeRatio> ratios)
{
    benchmark::Initialize(&argc, argv);
    TimeRatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
