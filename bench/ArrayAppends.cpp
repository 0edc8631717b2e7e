// What appending to a string costs as it grows: 10^5 and then 10^6 characters appended one at a
// time, in three ways a title does it:
//   - appendChar: one call of zfkstring:appendChar with the count, on an empty string;
//   - insert_upper: the workload "appends" of bench/vesko, a script loop of insert_upper on a
//     string (run in this process, the count handed to it by a native);
//   - strcat: the workload "strcats", a script loop appending a one-character string with strcat
//     (a string's +=).
// Appends cost amortised constant time, so ten times the count may cost at most 15 times the
// time. The table shows the median processor time of each count and the ratio; every run must
// leave a string of exactly the count's length.
//
// A second table grows a string at both ends in turn, 2,000 insertLower and insertUpper (what
// insert_lower and insert_upper do), once on a string of half of 268,432,256 characters and once
// on one of 268,432,256, 3,200 places short of the array cap, where each end's spare room is what
// the cap leaves. The spare room is re-laid inside the string's block, so near the cap the same
// growth may cost at most 15 times what it costs at half the size.
//
//   bench_ArrayAppends [runs]     (5 runs of each by default)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// The characters of the strings grown at both ends: 3,200 places short of the cap, and half that.
constexpr int64_t END_GROWTH_LENGTHS[] = { (MAX_ARRAY_BYTES - 3200) / 2, MAX_ARRAY_BYTES - 3200 };
constexpr int END_GROWTH_INSERTS = 2000;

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

// Seconds of one run of a script loop; -1 when it failed or built another length.
double scriptOnce(const std::vector<char>& classFile)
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

// Seconds of END_GROWTH_INSERTS inserts at the lower and the upper end in turn on a string of
// characters characters; -1 when the string did not end as it should.
double endGrowthOnce(int64_t characters)
{
    CVeskoArray* text = CVeskoArray::createString(characters);
    if (!text)
        return -1;
    std::memset(text->elements(), 'x', size_t(characters));
    const double start = processorSeconds();
    for (int i = 0; i < END_GROWTH_INSERTS / 2; ++i) {
        text->insertLower('<');
        text->insertUpper('>');
    }
    const double seconds = processorSeconds() - start;
    const bool grown = text->elementCount() == characters + 1 + END_GROWTH_INSERTS &&
        text->get(text->lo()) == '<' && text->get(text->hi() - 1) == '>' && text->get(text->hi()) == 0;
    freeArray(text->handle());
    return grown && !vmErrorFlag ? seconds : -1;
}

// The median seconds of runs of once(); -1 when one of them failed.
template <typename Once>
double medianSeconds(int runs, Once once)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double seconds = once();
        if (seconds < 0)
            return -1;
        times.push_back(seconds);
    }
    return median(times);
}

}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Workload {
        const char* name;
        const char* program; // null: the appendChar native
    };
    const Workload workloads[] = {
        { "appendChar", nullptr },
        { "insert_upper", "appends" },
        { "strcat", "strcats" },
    };
    std::printf("%-13s %12s %12s %8s\n", "appends", "10^5 ms", "10^6 ms", "ratio");
    double worst = 0;
    for (const Workload& workload : workloads) {
        std::vector<char> classFile;
        if (workload.program) {
            classFile = readVeskoProgram(workload.program);
            if (classFile.empty())
                return 1;
        }
        double medians[2];
        for (int c = 0; c < 2; ++c) {
            count = COUNTS[c];
            startMachine();
            medians[c] = medianSeconds(runs, [&] { return workload.program ? scriptOnce(classFile) : appendCharOnce(); });
            if (medians[c] < 0) {
                std::fprintf(stderr, "%s of %d failed or built another length\n", workload.name, count);
                return 1;
            }
        }
        const double ratio = medians[1] / medians[0];
        worst = std::max(worst, ratio);
        std::printf("%-13s %12.3f %12.3f %8.2f\n", workload.name, medians[0] * 1e3, medians[1] * 1e3, ratio);
    }
    std::printf("worst ratio 10^6 / 10^5 appends: %.2f (target %.2f or less)\n", worst, TARGET_RATIO);

    std::printf("\n%-13s %12s %12s %8s\n", "both ends", "half ms", "near cap ms", "ratio");
    startMachine();
    double endMedians[2];
    for (int c = 0; c < 2; ++c) {
        endMedians[c] = medianSeconds(runs, [&] { return endGrowthOnce(END_GROWTH_LENGTHS[c]); });
        if (endMedians[c] < 0) {
            std::fprintf(stderr, "%d inserts at both ends of a string of %lld characters failed\n", END_GROWTH_INSERTS,
                static_cast<long long>(END_GROWTH_LENGTHS[c]));
            return 1;
        }
    }
    const double endRatio = endMedians[1] / endMedians[0];
    std::printf("%-13s %12.3f %12.3f %8.2f (target %.2f or less)\n", "2,000 inserts", endMedians[0] * 1e3,
        endMedians[1] * 1e3, endRatio, TARGET_RATIO);
    return worst <= TARGET_RATIO && endRatio <= TARGET_RATIO ? 0 : 1;
}
