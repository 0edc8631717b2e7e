// Shared by the benchmarks that time two or more sides in rounds of their own: every round runs
// each side once, in an order that turns from round to round, so that all sides see the same
// machine load; the figures compared are the medians of the rounds, printed at the end as ratios
// with their goals.
#pragma once

#include "ProcessorTimes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The processor seconds that body (giving an optional result) takes on this thread; nothing when
// it gives nothing.
template <class Body>
std::optional<double> timedSeconds(Body body)
{
    const double start = threadProcessorSeconds();
    const auto result = body();
    const double seconds = threadProcessorSeconds() - start;
    if (!result)
        return std::nullopt;
    benchmark::DoNotOptimize(*result);
    return seconds;
}

// Runs rounds of the sides: round r runs side (r + k) mod n as its k-th. A side gives its figure,
// or nothing when it failed; then the rounds stop and the failing side's index is returned.
template <class Figure>
std::optional<size_t> runInterleaved(
    int rounds, const std::vector<std::function<std::optional<Figure>()>>& sides, std::vector<std::vector<Figure>>& figures)
{
    figures.assign(sides.size(), {});
    for (int round = 0; round < rounds; ++round)
        for (size_t turn = 0; turn < sides.size(); ++turn) {
            const size_t side = (size_t(round) + turn) % sides.size();
            std::optional<Figure> figure = sides[side]();
            if (!figure)
                return side;
            figures[side].push_back(*figure);
        }
    return std::nullopt;
}

// The ratios of medians, ours over a reference, printed after Google Benchmark's table; a goal of
// 0 marks a ratio shown for information.
class MedianRatioTable {
public:
    void add(std::string what, double ours, double reference, double goal)
    {
        if (reference > 0)
            m_rows.push_back({ std::move(what), ours / reference, goal });
    }

    void print() const
    {
        std::printf("\n%-60s %8s %8s\n", "ratio of medians", "ratio", "goal");
        for (const Row& row : m_rows) {
            if (row.goal > 0)
                std::printf("%-60s %8.2f %8.2f\n", row.what.c_str(), row.ratio, row.goal);
            else
                std::printf("%-60s %8.2f %8s\n", row.what.c_str(), row.ratio, "-");
        }
    }

private:
    struct Row {
        std::string what;
        double ratio;
        double goal;
    };
    std::vector<Row> m_rows;
};

// The main of these benchmarks: runs them, then prints Google Benchmark's table and the ratios.
inline int runWithMedianRatios(int argc, char** argv, const MedianRatioTable& ratios)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ratios.print();
    benchmark::Shutdown();
    return 0;
}
