// Shared main of the blitter benchmarks: runs every benchmark, prints Google Benchmark's table,
// then pixels per second of each case for our code and its peer, the ratio ours / peer and the
// time ratio peer / ours (our time over the peer's; the medians when the runs are repeated). Benchmarks are named "<case>/ours" and "<case>/<peer>";
// items are pixels.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class BlitRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // One run, or the median of repeated runs.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto found = run.counters.find("items_per_second");
            if (found == run.counters.end() || !(single || median))
                continue;
            const std::string name = run.run_name.str();
            const size_t slash = name.rfind('/');
            m_rates[name.substr(0, slash)][name.substr(slash + 1)] = found->second.value;
        }
    }

    void printRatios() const
    {
        std::printf("\n%-34s %14s %-10s %14s %8s %10s\n", "case", "ours px/s", "peer", "peer px/s", "ratio",
            "time ratio");
        for (const auto& [caseName, rates] : m_rates) {
            const auto ours = rates.find("ours");
            if (ours == rates.end())
                continue;
            for (const auto& [peer, rate] : rates) {
                if (peer == "ours")
                    continue;
                std::printf("%-34s %14.3e %-10s %14.3e %8.2f %10.2f\n", caseName.c_str(), ours->second, peer.c_str(),
                    rate, ours->second / rate, rate / ours->second);
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_rates;
};

inline int runBlitBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BlitRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
