// The cost of the debugger on running scripts: the VM workloads of bench_VeskoVsLua (bench/vesko)
// run in this process without a debugger, with the engine's debugger attached and no
// breakpoints, and with 10 breakpoints on lines the workload never reaches. Each workload's class
// gets a trace of one line per instruction pair, as a compiled title's classes have, so that the
// breakpoint lines are real ones. The table shows the processor time of each run (the best of the
// runs asked for) and the ratios against the run without a debugger; every run must compute the
// workload's checksum. The breakpoints are set twice: in a class the workload never runs, and in
// the workload's own class on lines past its code (its code then runs on a copy of its dispatch
// rows that traps those lines).
//
//   bench_DebuggerOverhead [runs]     (1 run of each by default)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ProcessorTimes.h"
#include "VeskoPrograms.h"
#include "debugger/EngineDebugger.h"
#include "host/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

const char* const WORKLOADS[] = { "loop", "intmix", "float", "fib", "methods", "strings", "arrays" };
constexpr int CHECKSUM_NATIVE = 990001;
constexpr int TRACE_STEP = 4; // code bytes per synthetic trace line

int32_t checksum = 0;

enum Mode { PLAIN, ATTACHED, BREAKPOINTS_ELSEWHERE, BREAKPOINTS_HERE, MODES };

void giveTrace(CVeskoClass* cls)
{
    cls->traceRecords.clear();
    for (int32_t offset = 0, line = 1; offset < cls->codeSize; offset += TRACE_STEP, ++line)
        cls->traceRecords.push_back({ line, offset, "" });
}

// The processor seconds of one run, or -1 when it failed.
double runOnce(const std::vector<char>& classFile, Mode mode, int32_t& result)
{
    vmReset();
    registerSyscall(CHECKSUM_NATIVE, [] { checksum = vmPopInt(); });
    std::unique_ptr<CEngineDebugger> debugger;
    if (mode != PLAIN) {
        debugger = std::make_unique<CEngineDebugger>();
        debugger->enabled = 1;
    }
    vmInit(debugger.get());
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(classFile.data(), int(classFile.size()));
    const int handle = RawLoadClass(std::move(stream), "Bench");
    if (handle == 0)
        return -1;
    CVeskoClass* cls = vmClassTable[size_t(handle - CLASS_HANDLE_BASE)].cls;
    giveTrace(cls);
    const int otherClass = CLASS_HANDLE_BASE + int(vmClassTable.size()); // a handle no class has yet
    for (int i = 0; i < BREAKPOINT_SLOTS && mode >= BREAKPOINTS_ELSEWHERE; ++i)
        debugger->addBreakpoint(mode == BREAKPOINTS_HERE ? handle : otherClass, int(cls->traceRecords.size()) + 100 + i);
    checksum = 0;
    const double start = processorSeconds();
    if (CVeskoScheduler::startStatic("Bench", "main()V") < 0)
        return -1;
    while (CVeskoScheduler::runFrame()) {
    }
    const double seconds = processorSeconds() - start;
    result = checksum;
    if (debugger)
        debugger->enabled = 0; // leaves breakpoints.info alone
    vmInit(nullptr);
    debugger.reset();
    return vmErrorFlag ? -1 : seconds;
}

}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::printf("%-9s %9s %9s %9s %9s %8s %8s %8s\n", "workload", "plain s", "attached", "bps else", "bps here", "ratio",
        "else", "here");
    double worst[MODES] = {};
    for (const char* name : WORKLOADS) {
        const std::vector<char> classFile = readVeskoProgram(name);
        if (classFile.empty())
            return 1;
        double best[MODES] = { 1e9, 1e9, 1e9, 1e9 };
        int32_t sums[MODES] = {};
        for (int run = 0; run < runs; ++run) {
            for (int mode = PLAIN; mode < MODES; ++mode) {
                const double seconds = runOnce(classFile, Mode(mode), sums[mode]);
                if (seconds < 0 || sums[mode] != sums[PLAIN]) {
                    std::fprintf(stderr, "%s failed or computed another checksum\n", name);
                    return 1;
                }
                best[mode] = std::min(best[mode], seconds);
            }
        }
        double ratio[MODES];
        for (int mode = ATTACHED; mode < MODES; ++mode) {
            ratio[mode] = best[mode] / best[PLAIN];
            worst[mode] = std::max(worst[mode], ratio[mode]);
        }
        std::printf("%-9s %9.3f %9.3f %9.3f %9.3f %8.2f %8.2f %8.2f\n", name, best[PLAIN], best[ATTACHED],
            best[BREAKPOINTS_ELSEWHERE], best[BREAKPOINTS_HERE], ratio[ATTACHED], ratio[BREAKPOINTS_ELSEWHERE],
            ratio[BREAKPOINTS_HERE]);
    }
    std::printf("worst ratios: attached %.2f (target 2.00 or less); 10 breakpoints elsewhere %.2f, in the workload's "
                "class %.2f (target 2.50 or less)\n",
        worst[ATTACHED], worst[BREAKPOINTS_ELSEWHERE], worst[BREAKPOINTS_HERE]);
    return 0;
}
