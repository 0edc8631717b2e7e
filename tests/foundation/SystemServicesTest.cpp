// Clock, message pump, memory size and the processor description.
#include "foundation/Clock.h"
#include "foundation/CpuInfo.h"
#include "foundation/SystemServices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kData = std::string(GORVAX_SOURCE_DIR) + "/tests/foundation/data/";

// The value of the first "key : value" line of a /proc file, or "".
std::string procField(const char* file, const std::string& key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::size_t colon = line.find(':');
        std::size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

// The precise clock counts a sleep of 30 ms as at least 30 ms. The script machine's clock is the
// time of the kernel's last timekeeping update: never ahead of the precise clock, and it catches
// up with it. How far it lags is the machine's (a tick, or more when a virtual machine's timer
// interrupt comes late), so it is given seconds to come level.
TEST(Clock, CountsMillisecondsForward)
{
    const unsigned before = getMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const unsigned after = getMilliseconds();
    EXPECT_GE(after - before, 30u);
    EXPECT_LE(after - before, 30000u);

    ASSERT_GE(vmMillisecondClockResolution(), 1u);
    const unsigned start = getMilliseconds();
    unsigned coarse = vmGetMilliseconds();
    for (;;) {
        const unsigned precise = getMilliseconds();
        EXPECT_LE(static_cast<int>(coarse - precise), 0) << "the coarse clock read ahead";
        if (static_cast<int>(coarse - start) >= 30 || precise - start >= 10000u)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        coarse = vmGetMilliseconds();
    }
    EXPECT_GE(static_cast<int>(coarse - start), 30) << "the coarse clock stood still for 10 s";
}

TEST(CpuInfo, SnapsToRoundRates)
{
    const unsigned cases[][2] = { { 448, 450 }, { 465, 466 }, { 497, 500 }, { 299, 300 },
        { 305, 300 }, { 310, 320 }, { 996, 1000 }, { 1005, 1000 }, { 1015, 1020 }, { 2999, 3000 },
        { 341, 333 }, { 343, 350 }, { 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(CCpuInfo::snapMegahertz(c[0]), c[1]) << c[0];
}

TEST(CpuInfo, ClassOfFamily)
{
    const int cases[][2] = { { 4, 1 }, { 5, 2 }, { 6, 3 }, { 15, 0 }, { 3, 0 }, { 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(CCpuInfo::classOfFamily(static_cast<unsigned>(c[0])), c[1]) << c[0];
}

TEST(CpuInfo, IntelModelNames)
{
    struct Case {
        unsigned family, model, cpuType;
        const char* text;
    };
    const Case cases[] = {
        { 4, 4, 0, "486(TM) SL processor" },
        { 4, 7, 0, "Write-Back Enhanced DX2(TM) processor" },
        { 4, 8, 0, "DX4(TM) processor" },
        { 4, 8, 1, "DX4(TM) OverDrive(R) processor" },
        { 4, 2, 0, "Unknown processor" },
        { 5, 2, 0, "Pentium(R) processor" },
        { 5, 4, 1, "Pentium(R) OverDrive(R) processor" },
        { 5, 3, 1, "Pentium(R) processor" },
        { 5, 9, 0, "Unknown processor" },
        { 6, 1, 0, "Pentium(R) Pro processor" },
        { 6, 3, 0, "Pentium(R) II OverDrive(R) processor" },
        { 6, 5, 0, "Pentium(R) II processor" },
        { 6, 6, 0, "Celeron(TM) processor" },
        { 6, 8, 0, "Pentium(R) III processor" },
        { 6, 10, 0, "Pentium(R) III Xeon processor" },
        { 6, 15, 0, "Pentium(R) processor" },
        { 15, 2, 0, "Unknown processor" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CCpuInfo::intelModelName(c.family, c.model, c.cpuType), c.text)
            << c.family << "/" << c.model << "/" << c.cpuType;
}

// A processor listing written for one test: the recorded one with its "cpu MHz" line replaced.
std::string listingWithClockLine(const std::string& replacement)
{
    std::ifstream in(kData + "cpuinfo-virtual-epyc.txt");
    std::string path = testing::TempDir() + "cpuinfo-" + std::to_string(std::hash<std::string> {}(replacement));
    std::ofstream out(path);
    std::string line;
    while (std::getline(in, line))
        out << (line.rfind("cpu MHz", 0) == 0 ? replacement : line) << "\n";
    return path;
}

bool printable(const char* text)
{
    for (; *text; ++text)
        if (*text < 0x20 || *text > 0x7e)
            return false;
    return true;
}

// The identification comes from the processor alone, whatever the kernel's listing says (a
// virtual machine's kernel may name it otherwise: the recorded listing says "AMD EPYC" where the
// processor's brand string is "Oxide Virtual Turin-like Processor"); the clock comes from the
// listing's "cpu MHz" when it has one, else from a measurement.
TEST(CpuInfo, IdentifiesTheProcessorItselfAndTakesTheClockFromTheListing)
{
    struct Case {
        std::string listing;
        unsigned mhz; // 0: measured, so only its form can be checked
    };
    const Case cases[] = {
        { kData + "cpuinfo-virtual-epyc.txt", 2100 },
        { listingWithClockLine("cpu MHz\t\t: 448.7"), 450 },
        { listingWithClockLine("cpu MHz\t\t: 3311"), 3320 },
        { listingWithClockLine("cpu MHz\t\t: unknown"), 0 },
        { listingWithClockLine("cpu MHz\t\t: -5"), 0 },
        { listingWithClockLine(""), 0 },
        { testing::TempDir() + "no-such-cpuinfo", 0 },
        { "/proc/cpuinfo", 0 },
    };
    const CCpuInfo& self = CCpuInfo::processor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        CCpuInfo cpu = CCpuInfo::describe(c.listing.c_str());
        EXPECT_TRUE(cpu.initialised);
        EXPECT_STREQ(cpu.vendor, self.vendor);
        EXPECT_STREQ(cpu.modelName, self.modelName);
        EXPECT_EQ(cpu.family, self.family);
        EXPECT_EQ(cpu.model, self.model);
        EXPECT_EQ(cpu.cpuType, self.cpuType);
        EXPECT_EQ(cpu.featureFlags, self.featureFlags);
        EXPECT_EQ(cpu.maxLeaf, self.maxLeaf);

        EXPECT_TRUE(std::strlen(cpu.vendor) == 12 || cpu.vendor[0] == '\0') << cpu.vendor;
        EXPECT_TRUE(printable(cpu.vendor));
        EXPECT_TRUE(printable(cpu.modelName)) << cpu.modelName;
        if (std::string(cpu.vendor) == "GenuineIntel") {
            EXPECT_STREQ(cpu.modelName, CCpuInfo::intelModelName(cpu.family, cpu.model, cpu.cpuType));
        }
        EXPECT_LE(cpu.family, 15u);
        EXPECT_LE(cpu.model, 15u);
        EXPECT_LE(cpu.cpuType, 3u);

        if (c.mhz != 0) {
            EXPECT_EQ(cpu.mhz, c.mhz);
        } else {
            EXPECT_GT(cpu.mhz, 0u);
            EXPECT_EQ(CCpuInfo::snapMegahertz(cpu.mhz), cpu.mhz);
        }
        EXPECT_FLOAT_EQ(cpu.secondsPerCycle, static_cast<float>(1.0 / (cpu.mhz * 1e6)));
        EXPECT_EQ(cpu.counterFrequency, 1e9f);
    }
    EXPECT_EQ(getCpuClass(), CCpuInfo::classOfFamily(self.family));
    EXPECT_EQ(getCpuMHz(), static_cast<int>(self.mhz));
    for (const Case& c : cases)
        if (c.listing.rfind(testing::TempDir(), 0) == 0)
            std::remove(c.listing.c_str());
}

TEST(SystemServices, MemorySizeInUnitsOf1046512Bytes)
{
    std::string total = procField("/proc/meminfo", "MemTotal");
    ASSERT_FALSE(total.empty());
    long long bytes = std::stoll(total) * 1024;
    EXPECT_EQ(getFreeMemoryMB(), static_cast<int>(bytes / 1046512));
}

std::vector<Uint32> dispatched;
void recordEvent(const SDL_Event& event) { dispatched.push_back(event.type); }

TEST(SystemServices, PumpWithoutVideoHasNothingToDo)
{
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    EXPECT_TRUE(pumpMessages());
}

TEST(SystemServices, PumpDispatchesEveryEventAndReportsQuit)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    setEventDispatcher(recordEvent);
    pumpMessages();
    dispatched.clear();
    EXPECT_TRUE(pumpMessages());
    EXPECT_TRUE(dispatched.empty());

    Uint32 userEvent = SDL_RegisterEvents(1);
    SDL_Event event {};
    event.type = userEvent;
    SDL_PushEvent(&event);
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    event.type = userEvent;
    SDL_PushEvent(&event);
    EXPECT_FALSE(pumpMessages());
    EXPECT_EQ(dispatched, (std::vector<Uint32> { userEvent, SDL_QUIT, userEvent }));
    EXPECT_TRUE(pumpMessages());

    setEventDispatcher(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}
