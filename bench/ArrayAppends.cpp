// What appending to a string costs as it grows: 10^5 and then 10^6 characters appended one at a
// time, in two ways a title does it:
//   - appendChar: one call of zfkstring:appendChar with the count, on an empty string;
//   - insert_upper: the workload "appends" of bench/vesko, a script loop of insert_upper on a
//     string (run in this process, the count handed to it by a native).
// Appends cost amortised constant time, so ten times the count may cost at most 15 times the
// time. The table shows the median processor time of each count and the ratio; every run must
// leave a string of exactly the count's length.
//
//   bench_ArrayAppends [runs]     (5 runs of each by default)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ProcessorTimes.h"
#include "VeskoPrograms.h"
#include "host/MemoryCodeStream.h"
#include "natives/StringNatives.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr int32_t COUNTS[] = { 100000, 1000000 };
constexpr int CHECKSUM_NATIVE = 990001;
constexpr int COUNT_NATIVE = 990002;
constexpr int APPEND_CHAR_NATIVE = 140001;
constexpr double TARGET_RATIO = 15.0;

int32_t count = 0;
int32_t checksum = 0;

// The script machine with the string natives and the two natives the workload calls.
void startMachine()
{
    vmReset();
    vmInit(nullptr);
    registerStringNatives();
    registerSyscall(CHECKSUM_NATIVE, [] { checksum = vmPopInt(); });
    registerSyscall(COUNT_NATIVE, [] { vmPushInt(count); });
}

// Seconds of one zfkstring:appendChar of count characters; -1 when the string is not that long.
double appendCharOnce()
{
    const uint32_t text = vmNewStringFrom("").handle;
    vmPushValue(VESKO_STRING, text);
    vmPushInt(count);
    vmPushInt('x');
    const double start = processorSeconds();
    lookupSyscall(APPEND_CHAR_NATIVE)();
    const double seconds = processorSeconds() - start;
    const int32_t length = vmArrayPtr(text)->stringLength();
    freeArray(text);
    return length == count && !vmErrorFlag ? seconds : -1;
}

// Seconds of one run of the script loop; -1 when it failed or built another length.
double insertUpperOnce(const std::vector<char>& classFile)
{
    startMachine();
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(classFile.data(), int(classFile.size()));
    if (RawLoadClass(std::move(stream), "Bench") == 0)
        return -1;
    checksum = -1;
    const double start = processorSeconds();
    if (CVeskoScheduler::startStatic("Bench", "main()V") < 0)
        return -1;
    while (CVeskoScheduler::runFrame()) {
    }
    const double seconds = processorSeconds() - start;
    return checksum == count && !vmErrorFlag ? seconds : -1;
}

}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<char> classFile = readVeskoProgram("appends");
    if (classFile.empty())
        return 1;
    struct Workload {
        const char* name;
        double (*once)(const std::vector<char>&);
    };
    const Workload workloads[] = {
        { "appendChar", [](const std::vector<char>&) { return appendCharOnce(); } },
        { "insert_upper", insertUpperOnce },
    };
    std::printf("%-13s %12s %12s %8s\n", "appends", "10^5 ms", "10^6 ms", "ratio");
    double worst = 0;
    for (const Workload& workload : workloads) {
        double medians[2];
        for (int c = 0; c < 2; ++c) {
            count = COUNTS[c];
            startMachine();
            std::vector<double> times;
            for (int i = 0; i < runs; ++i) {
                const double seconds = workload.once(classFile);
                if (seconds < 0) {
                    std::fprintf(stderr, "%s of %d failed or built another length\n", workload.name, count);
                    return 1;
                }
                times.push_back(seconds);
            }
            medians[c] = median(times);
        }
        const double ratio = medians[1] / medians[0];
        worst = std::max(worst, ratio);
        std::printf("%-13s %12.3f %12.3f %8.2f\n", workload.name, medians[0] * 1e3, medians[1] * 1e3, ratio);
    }
    std::printf("worst ratio 10^6 / 10^5 appends: %.2f (target %.2f or less)\n", worst, TARGET_RATIO);
    return worst <= TARGET_RATIO ? 0 : 1;
}
