// The cost of the method profiler on call-heavy scripts: the workloads "fib" (recursive static
// calls) and "methods" (10^7 object method calls) of bench/vesko run in this process with the
// engine's debugger attached, once with the profiler off and once with it on (every call then
// reads the script machine's millisecond clock twice and adds its time to a record), the two taking
// turns. The table shows the median processor time of each and the ratio on/off; the profiler may
// cost at most 2x. Both runs must compute the workload's checksum, and the profiled run must have
// recorded the workload's methods.
//
//   bench_ProfilerOverhead [runs]     (11 runs of each by default)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ProcessorTimes.h"
#include "VeskoPrograms.h"
#include "debugger/EngineDebugger.h"
#include "foundation/Clock.h"
#include "host/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"
#include "vm/debug/Profiler.h"

namespace {

const char* const WORKLOADS[] = { "fib", "methods" };
constexpr int CHECKSUM_NATIVE = 990001;
constexpr double TARGET_RATIO = 2.0;

int32_t checksum = 0;

struct Run {
    double seconds = -1;
    int32_t checksum = 0;
    size_t records = 0;
};

Run runOnce(const std::vector<char>& classFile, bool profiling)
{
    vmReset();
    registerSyscall(CHECKSUM_NATIVE, [] { checksum = vmPopInt(); });
    CEngineDebugger debugger;
    debugger.enabled = 1;
    vmInit(&debugger);
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(classFile.data(), int(classFile.size()));
    Run run;
    if (RawLoadClass(std::move(stream), "Bench") == 0)
        return run;
    if (profiling)
        profilerStart();
    checksum = 0;
    const double start = processorSeconds();
    if (CVeskoScheduler::startStatic("Bench", "main()V") >= 0) {
        while (CVeskoScheduler::runFrame()) {
        }
        run.seconds = processorSeconds() - start;
    }
    profilerStop();
    run.checksum = checksum;
    run.records = profileRecords().size();
    if (vmErrorFlag)
        run.seconds = -1;
    debugger.enabled = 0; // leaves breakpoints.info alone
    vmInit(nullptr);
    return run;
}

}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::printf("the profiler's clock moves in steps of %u ms\n", vmMillisecondClockResolution());
    std::printf("%-9s %10s %10s %8s %8s\n", "workload", "off s", "on s", "ratio", "records");
    double worst = 0;
    for (const char* name : WORKLOADS) {
        const std::vector<char> classFile = readVeskoProgram(name);
        if (classFile.empty())
            return 1;
        std::vector<double> times[2];
        size_t records = 0;
        for (int i = 0; i < runs; ++i) {
            const Run off = runOnce(classFile, false);
            const Run on = runOnce(classFile, true);
            if (off.seconds < 0 || on.seconds < 0 || on.checksum != off.checksum || on.records < 2) {
                std::fprintf(stderr, "%s failed, computed another checksum or recorded no methods\n", name);
                return 1;
            }
            times[0].push_back(off.seconds);
            times[1].push_back(on.seconds);
            records = on.records;
        }
        const double off = median(times[0]), on = median(times[1]);
        const double ratio = on / off;
        worst = std::max(worst, ratio);
        std::printf("%-9s %10.3f %10.3f %8.2f %8zu\n", name, off, on, ratio, records);
    }
    std::printf("worst ratio profiling on/off: %.2f (target %.2f or less)\n", worst, TARGET_RATIO);
    return worst <= TARGET_RATIO ? 0 : 1;
}
