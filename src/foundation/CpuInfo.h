// CCpuInfo: what the processor says about itself (identification leaves) and its clock rate,
// measured once on first use.
#pragma once

class CCpuInfo {
public:
    // The description of this machine's processor, measured on the first call from /proc/cpuinfo.
    static const CCpuInfo& processor();
    // A new description: identification from the processor itself, the clock rate from the first
    // "cpu MHz" line of the kernel's processor listing at cpuinfoPath, or, where that file gives
    // none, from a short time-stamp-counter measurement. Only the clock comes from the file: the
    // kernel's "model name" may differ from the processor's own brand string (virtual machines).
    static CCpuInfo describe(const char* cpuinfoPath);

    // Snaps a measured rate to the nearest of the round values x00, x20, x33, x50, x60, x66, x80,
    // x90 (ties go up): 448 gives 450, 305 gives 300, 310 gives 320.
    static unsigned snapMegahertz(unsigned mhz);
    // 1 for family 4, 2 for 5, 3 for 6, 0 for any other.
    static int classOfFamily(unsigned family);
    // The model text of an Intel processor signature.
    static const char* intelModelName(unsigned family, unsigned model, unsigned cpuType);

    bool initialised = false;
    unsigned featureFlags = 0;
    unsigned mhz = 0;
    float counterFrequency = 1.0f;
    float secondsPerCycle = 1.0f;
    unsigned maxLeaf = 0;
    char vendor[13] = {};
    char modelName[49] = {};
    unsigned cpuType = 0;
    unsigned family = 0;
    unsigned model = 0;

private:
    void identify();
    void measureClock(const char* cpuinfoPath);
};
