// The integer plane geometry against GEOS on the same inputs, GEOS's geometries prepared
// beforehand (outside the timing) wherever GEOS allows:
//   - 10^6 point tests in a 200-vertex polygon (10^4 points asked 100 times over) against
//     GEOSPreparedContains. GEOS is asked about the pixel centre (x + 0.5, y + 0.5) of each point
//     (x, y), the point that the crossing rule decides for;
//   - 10^5 overlaps of pairs among 1,000 polygons of 4 to 24 vertices against
//     GEOSPreparedIntersects of the first polygon's prepared geometry with the second.
// Both sides' answers are compared once before the timing, and the pairs that differ are counted
// by cause: the crossing rule never tests the second polygon's points inside the first, so a
// second polygon wholly inside the first overlaps for GEOS only; points and edges within a unit
// of the other outline may fall either way. Each round times every side once (processor time), in
// an order that turns every round; the ratios are of the medians (1.0 or less: at least as fast).
#include "../tests/support/GeosPeer.h"
#include "natives/PlaneGeometry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "InterleavedRounds.h"

namespace {

using Points = std::vector<int32_t>;

constexpr int DISTINCT_POINTS = 10000;
constexpr int POINT_ROUNDS = 100;
constexpr int OVERLAP_PAIRS = 100000;
constexpr int ROUNDS = 11;

GeosPeer geos;

int32_t countOf(const Points& points)
{
    return int32_t(points.size() / 2);
}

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
        const PolygonBox box = polygonBounds(polygon.data(), countOf(polygon));
        std::uniform_int_distribution<int32_t> xs(box.minX, box.maxX), ys(box.minY, box.maxY);
        for (int i = 0; i < DISTINCT_POINTS; ++i) {
            probes.push_back(xs(random));
            probes.push_back(ys(random));
            probeGeometries.push_back(geos.point(probes[2 * i] + 0.5, probes[2 * i + 1] + 0.5));
        }
    }

    bool ours(int i) const { return pointInPolygon(polygon.data(), countOf(polygon), probes[2 * i], probes[2 * i + 1]) == 1; }
    bool theirs(int i) const { return geos.preparedContains(prepared.get(), probeGeometries[size_t(i)].get()); }
};

struct OverlapScene {
    std::vector<Points> polygons;
    std::vector<GeosPeer::Geometry> geometries;
    std::vector<GeosPeer::Prepared> prepared;
    std::vector<std::pair<int, int>> pairs;

    OverlapScene()
    {
        std::mt19937 random(300);
        std::uniform_real_distribution<double> place(0.0, 1000.0), size(20.0, 150.0);
        for (int i = 0; i < 1000; ++i) {
            polygons.push_back(
                geos.randomPolygon(random, 4 + int(random() % 21), place(random), place(random), size(random)));
            geometries.push_back(geos.polygon(polygons.back()));
            prepared.push_back(geos.prepare(geometries.back().get()));
        }
        for (int i = 0; i < OVERLAP_PAIRS; ++i)
            pairs.emplace_back(int(random() % polygons.size()), int(random() % polygons.size()));
    }

    bool ours(int a, int b) const
    {
        const Points& first = polygons[size_t(a)];
        const Points& second = polygons[size_t(b)];
        return polygonsOverlap(first.data(), countOf(first), second.data(), countOf(second)) == 1;
    }
    bool theirs(int a, int b) const { return geos.preparedIntersects(prepared[size_t(a)].get(), geometries[size_t(b)].get()); }
};

MedianRatioTable ratios;

void compareAnswers(benchmark::State& state, const PointScene& scene)
{
    int differ = 0;
    for (int i = 0; i < DISTINCT_POINTS; ++i)
        differ += scene.ours(i) != scene.theirs(i);
    state.counters["answers_differ"] = differ;
    std::printf("point tests: %d of %d answers differ (points within a unit of the outline)\n", differ, DISTINCT_POINTS);
}

void compareAnswers(benchmark::State& state, const OverlapScene& scene)
{
    int inside = 0, other = 0;
    for (const auto& [a, b] : scene.pairs) {
        if (scene.ours(a, b) == scene.theirs(a, b))
            continue;
        const bool secondInside = !scene.ours(a, b)
            && geos.contains(scene.geometries[size_t(a)].get(), scene.geometries[size_t(b)].get());
        (secondInside ? inside : other) += 1;
    }
    state.counters["answers_differ"] = inside + other;
    std::printf("overlaps: %d of %d answers differ: %d with the second polygon wholly inside the first, %d at a"
                " touching outline\n",
        inside + other, OVERLAP_PAIRS, inside, other);
}

void BM_PointInPolygon200(benchmark::State& state)
{
    const PointScene scene;
    compareAnswers(state, scene);
    const std::vector<std::function<std::optional<double>()>> sides = {
        [&] {
            return timedSeconds([&] {
                int inside = 0;
                for (int round = 0; round < POINT_ROUNDS; ++round)
                    for (int i = 0; i < DISTINCT_POINTS; ++i)
                        inside += scene.ours(i);
                return std::optional<int>(inside);
            });
        },
        [&] {
            return timedSeconds([&] {
                int inside = 0;
                for (int round = 0; round < POINT_ROUNDS; ++round)
                    for (int i = 0; i < DISTINCT_POINTS; ++i)
                        inside += scene.theirs(i);
                return std::optional<int>(inside);
            });
        },
    };
    std::vector<std::vector<double>> seconds;
    for (auto _ : state) {
        runInterleaved(ROUNDS, sides, seconds);
        state.SetIterationTime(median(seconds[0]));
    }
    ratios.add("10^6 points in a 200-gon: ours / GEOSPreparedContains", median(seconds[0]), median(seconds[1]), 1.0);
}

void BM_PolygonsOverlap(benchmark::State& state)
{
    const OverlapScene scene;
    compareAnswers(state, scene);
    const std::vector<std::function<std::optional<double>()>> sides = {
        [&] {
            return timedSeconds([&] {
                int overlapping = 0;
                for (const auto& [a, b] : scene.pairs)
                    overlapping += scene.ours(a, b);
                return std::optional<int>(overlapping);
            });
        },
        [&] {
            return timedSeconds([&] {
                int overlapping = 0;
                for (const auto& [a, b] : scene.pairs)
                    overlapping += scene.theirs(a, b);
                return std::optional<int>(overlapping);
            });
        },
    };
    std::vector<std::vector<double>> seconds;
    for (auto _ : state) {
        runInterleaved(ROUNDS, sides, seconds);
        state.SetIterationTime(median(seconds[0]));
    }
    ratios.add("10^5 polygon overlaps: ours / GEOSPreparedIntersects", median(seconds[0]), median(seconds[1]), 1.0);
}

}

BENCHMARK(BM_PointInPolygon200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonsOverlap)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ratios.print();
    benchmark::Shutdown();
    return 0;
}
