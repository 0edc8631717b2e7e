// Clock, message pump, memory size and the processor description.
#include "foundation/Clock.h"
#include "foundation/CpuInfo.h"
#include "foundation/SystemServices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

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

TEST(Clock, CountsMillisecondsForward)
{
    unsigned before = getMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    unsigned after = vmGetMilliseconds();
    EXPECT_GE(after - before, 29u);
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

TEST(CpuInfo, DescribesThisProcessorLikeTheKernelDoes)
{
    const CCpuInfo& cpu = CCpuInfo::processor();
    EXPECT_TRUE(cpu.initialised);
    EXPECT_EQ(std::string(cpu.vendor), procField("/proc/cpuinfo", "vendor_id"));
    std::string family = procField("/proc/cpuinfo", "cpu family");
    if (!family.empty() && std::stoi(family) < 15) {
        EXPECT_EQ(cpu.family, static_cast<unsigned>(std::stoi(family)));
    }
    if (std::string(cpu.vendor) == "AuthenticAMD") {
        std::string name(cpu.modelName);
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_EQ(name, procField("/proc/cpuinfo", "model name"));
    }
    EXPECT_EQ(getCpuClass(), CCpuInfo::classOfFamily(cpu.family));
    EXPECT_GT(getCpuMHz(), 0);
    EXPECT_EQ(CCpuInfo::snapMegahertz(static_cast<unsigned>(getCpuMHz())), static_cast<unsigned>(getCpuMHz()));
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
