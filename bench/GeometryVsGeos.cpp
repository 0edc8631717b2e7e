// The integer plane geometry against GEOS on the same inputs: 10^6 point tests in a 200-vertex
// polygon against GEOSPreparedContains (GEOS's points made beforehand, 10^4 of them asked 100
// times over, and the same points on our side), and 10^5 polygon overlaps of 4- to 24-vertex
// polygons against GEOSIntersects. After Google Benchmark's table it prints, per case, the time
// of one whole run on each side (the least of five repetitions: the machine may be shared) and the
// ratio ours / GEOS (1.0 or less: we are at least as fast).
#include "../tests/support/GeosPeer.h"
#include "natives/PlaneGeometry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Points = std::vector<int32_t>;

constexpr int DISTINCT_POINTS = 10000;
constexpr int POINT_ROUNDS = 100;
constexpr int OVERLAP_PAIRS = 100000;

GeosPeer geos;

struct PointScene {
    Points polygon;
    GeosPeer::Geometry polygonGeometry;
    GeosPeer::Prepared prepared;
    Points probes;
    std::vector<GeosPeer::Geometry> probeGeometries;

    PointScene()
    {
        std::mt19937 random(200);
        polygon = geos.randomPolygon(random, 200, 0, 0, 10000);
        polygonGeometry = geos.polygon(polygon);
        prepared = geos.prepare(polygonGeometry.get());
        // Points over the polygon's box, so that no side answers from the box alone.
        const PolygonBox box = polygonBounds(polygon.data(), int32_t(polygon.size() / 2));
        std::uniform_int_distribution<int32_t> xs(box.minX, box.maxX), ys(box.minY, box.maxY);
        for (int i = 0; i < DISTINCT_POINTS; ++i) {
            probes.push_back(xs(random));
            probes.push_back(ys(random));
            probeGeometries.push_back(geos.point(probes[2 * i] + 0.5, probes[2 * i + 1] + 0.5));
        }
    }
};

struct OverlapScene {
    std::vector<Points> polygons;
    std::vector<GeosPeer::Geometry> geometries;
    std::vector<std::pair<int, int>> pairs;

    OverlapScene()
    {
        std::mt19937 random(300);
        std::uniform_real_distribution<double> place(0.0, 1000.0), size(20.0, 150.0);
        for (int i = 0; i < 1000; ++i) {
            polygons.push_back(
                geos.randomPolygon(random, 4 + int(random() % 21), place(random), place(random), size(random)));
            geometries.push_back(geos.polygon(polygons.back()));
        }
        for (int i = 0; i < OVERLAP_PAIRS; ++i)
            pairs.emplace_back(int(random() % polygons.size()), int(random() % polygons.size()));
    }
};

PointScene& pointScene()
{
    static PointScene scene;
    return scene;
}

OverlapScene& overlapScene()
{
    static OverlapScene scene;
    return scene;
}

void pointsOurs(benchmark::State& state)
{
    const PointScene& scene = pointScene();
    const int32_t n = int32_t(scene.polygon.size() / 2);
    for (auto _ : state) {
        int inside = 0;
        for (int round = 0; round < POINT_ROUNDS; ++round)
            for (int i = 0; i < DISTINCT_POINTS; ++i)
                inside += pointInPolygon(scene.polygon.data(), n, scene.probes[2 * i], scene.probes[2 * i + 1]);
        benchmark::DoNotOptimize(inside);
    }
}

void pointsGeos(benchmark::State& state)
{
    const PointScene& scene = pointScene();
    for (auto _ : state) {
        int inside = 0;
        for (int round = 0; round < POINT_ROUNDS; ++round)
            for (const auto& probe : scene.probeGeometries)
                inside += geos.preparedContains(scene.prepared.get(), probe.get());
        benchmark::DoNotOptimize(inside);
    }
}

void overlapsOurs(benchmark::State& state)
{
    const OverlapScene& scene = overlapScene();
    for (auto _ : state) {
        int overlapping = 0;
        for (const auto& [a, b] : scene.pairs) {
            const Points& first = scene.polygons[size_t(a)];
            const Points& second = scene.polygons[size_t(b)];
            overlapping
                += polygonsOverlap(first.data(), int32_t(first.size() / 2), second.data(), int32_t(second.size() / 2));
        }
        benchmark::DoNotOptimize(overlapping);
    }
}

void overlapsGeos(benchmark::State& state)
{
    const OverlapScene& scene = overlapScene();
    for (auto _ : state) {
        int overlapping = 0;
        for (const auto& [a, b] : scene.pairs)
            overlapping += geos.intersects(scene.geometries[size_t(a)].get(), scene.geometries[size_t(b)].get());
        benchmark::DoNotOptimize(overlapping);
    }
}

// Google Benchmark's table, then each case's ours / GEOS time, each the least of its repetitions.
class TimeRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [entry, added] = m_seconds[name.substr(0, slash)].emplace(
                name.substr(slash + 1, name.find('/', slash + 1) - slash - 1), seconds);
            if (!added)
                entry->second = std::min(entry->second, seconds);
        }
    }

    void printRatios() const
    {
        std::printf("\n%-22s %12s %12s %8s\n", "case", "ours (s)", "GEOS (s)", "ratio");
        for (const auto& [caseName, sides] : m_seconds) {
            const auto ours = sides.find("ours"), peer = sides.find("GEOS");
            if (ours != sides.end() && peer != sides.end())
                std::printf("%-22s %12.4f %12.4f %8.2f\n", caseName.c_str(), ours->second, peer->second,
                    ours->second / peer->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_seconds;
};

}

BENCHMARK(pointsOurs)->Name("pointInPolygon200/ours")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(pointsGeos)->Name("pointInPolygon200/GEOS")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(overlapsOurs)->Name("polygonsOverlap/ours")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(overlapsGeos)->Name("polygonsOverlap/GEOS")->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
