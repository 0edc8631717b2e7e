// What the text natives cost against the C library in the same process:
//   - find: zfkstring:find of a pattern at the end of a 1 MB string, called as a title calls it,
//     against memmem over the same bytes (goal: 1.5 or less).
// Prints the ratios with their goals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "natives/StringNatives.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr size_t kTextSize = 1 << 20;
constexpr char kPattern[] = "needle";

// The VM with the string natives and a 1 MB string of random letters ending in the pattern.
struct Texts {
    Texts()
    {
        vmReset();
        vmInit(nullptr);
        registerStringNatives();
        std::mt19937 random(9);
        text.resize(kTextSize);
        for (char& c : text)
            c = char('a' + random() % 26);
        std::memcpy(text.data() + kTextSize - sizeof kPattern + 1, kPattern, sizeof kPattern - 1);
        textHandle = vmNewStringFrom(text.c_str()).handle;
        patternHandle = vmNewStringFrom(kPattern).handle;
    }
    std::string text;
    uint32_t textHandle;
    uint32_t patternHandle;
};

Texts& texts()
{
    static Texts made;
    return made;
}

void findOurs(benchmark::State& state)
{
    Texts& t = texts();
    const SyscallFunc find = lookupSyscall(140009);
    for (auto _ : state) {
        vmPushValue(VESKO_STRING, t.textHandle);
        vmPushInt(1);
        vmPushValue(VESKO_STRING, t.patternHandle);
        find();
        benchmark::DoNotOptimize(vmPopInt());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
}
BENCHMARK(findOurs)->Unit(benchmark::kMicrosecond);

void findMemmem(benchmark::State& state)
{
    Texts& t = texts();
    for (auto _ : state) {
        const void* hit = memmem(t.text.data(), t.text.size(), kPattern, sizeof kPattern - 1);
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
}
BENCHMARK(findMemmem)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        struct Ratio {
            const char* what;
            const char* ours;
            const char* reference;
            double goal;
        };
        const Ratio ratios[] = {
            { "zfkstring:find on 1 MB / memmem", "findOurs", "findMemmem", 1.5 },
        };
        std::printf("\n%-56s %8s %8s\n", "time ratio", "ratio", "goal");
        for (const Ratio& r : ratios) {
            auto a = times.find(r.ours), b = times.find(r.reference);
            if (a != times.end() && b != times.end() && b->second > 0)
                std::printf("%-56s %8.2f %8.2f\n", r.what, a->second / b->second, r.goal);
        }
    }

private:
    std::map<std::string, double> times;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
