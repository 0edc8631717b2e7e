// CCpuInfo: processor identification through cpuid and the clock rate from /proc/cpuinfo, or,
// where that does not say, from a short time-stamp-counter measurement.
#include "foundation/CpuInfo.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>

namespace {

struct Leaf {
    // answered is false when __get_cpuid refuses the leaf because it lies beyond the highest leaf
    // the processor reports; the registers then stay 0.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    bool answered = false;
};

// A leaf the processor does not offer reads as zeros.
Leaf readLeaf(unsigned leaf)
{
    Leaf result;
    result.answered = __get_cpuid(leaf, &result.eax, &result.ebx, &result.ecx, &result.edx) != 0;
    return result;
}

// "cpu MHz : 2999.998" of the first processor listed, whole megahertz; 0 when absent.
unsigned megahertzFromCpuinfo(const char* path)
{
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return 0;
    char line[512];
    unsigned mhz = 0;
    while (std::fgets(line, sizeof line, file)) {
        // Only the first "cpu MHz" line is used: the break after it stops at the first processor
        // even when its value is unusable.
        if (std::strncmp(line, "cpu MHz", 7) != 0)
            continue;
        const char* colon = std::strchr(line, ':');
        double value = colon ? std::strtod(colon + 1, nullptr) : 0.0;
        // A value outside 0 to 1e6 leaves mhz at 0, so the caller falls back to measuring.
        if (value > 0.0 && value < 1e6)
            mhz = static_cast<unsigned>(value);
        break;
    }
    std::fclose(file);
    return mhz;
}

long long nanosecondsNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Counter cycles over 20 ms of the monotonic clock.
unsigned megahertzFromTimeStampCounter()
{
    // 20 ms in nanoseconds.
    constexpr long long span = 20000000;
    long long start = nanosecondsNow();
    unsigned long long cyclesAtStart = __rdtsc();
    long long elapsed = 0;
    // Busy-waits so the span ends as soon as 20 ms have passed; elapsed keeps the span actually
    // measured, at least 20 ms.
    while ((elapsed = nanosecondsNow() - start) < span) { }
    unsigned long long cycles = __rdtsc() - cyclesAtStart;
    // Cycles per microsecond are megahertz: 60 000 000 cycles over 20 000 000 ns give 60 000 000 *
    // 1000 / 20 000 000 = 3000.
    return static_cast<unsigned>(cycles * 1000ULL / static_cast<unsigned long long>(elapsed));
}

}

const CCpuInfo& CCpuInfo::processor()
{
    // A function-local static: measured once on the first call, including the 20 ms wait when the
    // file gives no rate; later calls return the same object.
    static const CCpuInfo measured = describe("/proc/cpuinfo");
    return measured;
}

CCpuInfo CCpuInfo::describe(const char* cpuinfoPath)
{
    CCpuInfo info;
    info.identify();
    info.measureClock(cpuinfoPath);
    // Set even when identify found nothing, since identify may return early.
    info.initialised = true;
    return info;
}

void CCpuInfo::identify()
{
    // Leaf 0 gives the highest standard leaf in eax and the vendor text in ebx, edx, ecx, in that
    // order.
    Leaf zero = readLeaf(0);
    if (!zero.answered)
        return;
    maxLeaf = zero.eax;
    std::memcpy(vendor, &zero.ebx, 4);
    std::memcpy(vendor + 4, &zero.edx, 4);
    std::memcpy(vendor + 8, &zero.ecx, 4);
    vendor[12] = '\0';

    bool intel = std::strcmp(vendor, "GenuineIntel") == 0;
    bool amd = std::strcmp(vendor, "AuthenticAMD") == 0;
    // Other vendors keep only the vendor text and maxLeaf; family, model, flags and model name
    // stay zero.
    if (!intel && !amd)
        return;
    Leaf one = readLeaf(1);
    // Fields of leaf 1's eax: type in bits 12-13, family in bits 8-11, model in bits 4-7.
    cpuType = (one.eax >> 12) & 3;
    family = (one.eax >> 8) & 15;
    model = (one.eax >> 4) & 15;
    featureFlags = one.edx;
    if (intel) {
        std::snprintf(modelName, sizeof modelName, "%s", intelModelName(family, model, cpuType));
        return;
    }
    // For AMD, leaf 0x80000000 reports the extended range; when it answers 0, modelName stays
    // empty and featureFlags keeps leaf 1's edx.
    if (readLeaf(0x80000000).eax == 0)
        return;
    // Replaces leaf 1's edx with the extended feature bits.
    featureFlags = readLeaf(0x80000001).edx;
    // Leaves 0x80000002 to 0x80000004 give 16 bytes of brand text each, in eax, ebx, ecx, edx
    // order, filling modelName[0..47].
    for (unsigned i = 0; i < 3; ++i) {
        Leaf text = readLeaf(0x80000002 + i);
        std::memcpy(modelName + 16 * i, &text.eax, 4);
        std::memcpy(modelName + 16 * i + 4, &text.ebx, 4);
        std::memcpy(modelName + 16 * i + 8, &text.ecx, 4);
        std::memcpy(modelName + 16 * i + 12, &text.edx, 4);
    }
    modelName[48] = '\0';
}

// The monotonic clock counts nanoseconds.
void CCpuInfo::measureClock(const char* cpuinfoPath)
{
    // A counter frequency of 1e9 per second matches the nanosecond monotonic clock.
    counterFrequency = 1e9f;
    unsigned measured = megahertzFromCpuinfo(cpuinfoPath);
    if (measured == 0)
        measured = megahertzFromTimeStampCounter();
    // A listing saying 2999.998 gives 2999, whose rest 99 lies in [90,100): 1 up against 9 down,
    // so 3000.
    mhz = snapMegahertz(measured);
    if (mhz > 0)
        secondsPerCycle = static_cast<float>(1.0 / (static_cast<double>(mhz) * 1000000.0));
}

unsigned CCpuInfo::snapMegahertz(unsigned mhz)
{
    // Neighbouring pairs bracket the last two digits; 100 stands for the next hundred, so rounding
    // up can carry into it.
    static const unsigned steps[] = { 0, 20, 33, 50, 60, 66, 80, 90, 100 };
    unsigned rest = mhz % 100;
    for (unsigned i = 0; i + 1 < sizeof steps / sizeof steps[0]; ++i) {
        unsigned lower = steps[i], upper = steps[i + 1];
        if (rest >= lower && rest < upper)
            return upper - rest <= rest - lower ? mhz + (upper - rest) : mhz - (rest - lower);
    }
    return mhz;
}

int CCpuInfo::classOfFamily(unsigned family)
{
    switch (family) {
    case 4:
        return 1;
    case 5:
        return 2;
    case 6:
        return 3;
    default:
        return 0;
    }
}

const char* CCpuInfo::intelModelName(unsigned family, unsigned model, unsigned cpuType)
{
    const char* unknown = "Unknown processor";
    switch (family) {
    case 4:
        switch (model) {
        case 4:
            return "486(TM) SL processor";
        case 7:
            return "Write-Back Enhanced DX2(TM) processor";
        case 8:
            return cpuType == 1 ? "DX4(TM) OverDrive(R) processor" : "DX4(TM) processor";
        default:
            return unknown;
        }
    case 5:
        switch (model) {
        case 1:
        case 2:
        case 4:
            return cpuType == 1 ? "Pentium(R) OverDrive(R) processor" : "Pentium(R) processor";
        case 3:
            return "Pentium(R) processor";
        default:
            return unknown;
        }
    case 6:
        switch (model) {
        case 1:
            return "Pentium(R) Pro processor";
        case 3:
            return "Pentium(R) II OverDrive(R) processor";
        case 5:
            return "Pentium(R) II processor";
        case 6:
            return "Celeron(TM) processor";
        case 7:
        case 8:
            return "Pentium(R) III processor";
        case 10:
            return "Pentium(R) III Xeon processor";
        default:
            return "Pentium(R) processor";
        }
    default:
        return unknown;
    }
}
