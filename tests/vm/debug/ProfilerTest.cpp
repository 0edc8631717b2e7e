// The method profiler on real scripts, its millisecond clock replaced by one that each reading
// advances by 50: inclusive times, the same times however the calls run, the record list, the
// stable sort and the "profile" page as html5lib reads it.
#include "support/DebugFrontEnd.h"
#include "support/PageTables.h"

#include "debugger/EngineDebugger.h"
#include "engine/HtmlPageWriter.h"
#include "foundation/Clock.h"
#include "vm/GarbageCollector.h"
#include "vm/Interpreter.h"
#include "vm/SyscallTable.h"
#include "vm/debug/Profiler.h"

#include <gtest/gtest.h>

namespace {

// Runs the CALLS methods with the profiler on and checks the time kept per method, with the VM's
// millisecond clock replaced by steppingClock. SetUp registers syscall 990101 so late()V can start
// profiling mid-run, and resets fakeNow so readings start at 50. TearDown stops profiling so it
// stays off for later tests. Records are keyed by class handle and code index, which follow method
// order in CALLS: leaf 1, twice 2, run 3. page(n) calls profilerPage with n as its only nonzero
// argument.
constexpr int NATIVE_START_PROFILING = 990101;

unsigned fakeNow = 0;
// Each reading is 50 above the last, so a run's time is 50 times the readings taken after its
// start up to its end: a leaf run's two back-to-back readings give 50.
unsigned steppingClock()
{
    fakeNow += 50;
    return fakeNow;
}

void startProfilingNative()
{
    profilerStart();
}

const char* const CALLS = R"(
.class Prof
.method leaf()V static
  end
.method twice()V script static
  call_static leaf()V
  call_static leaf()V
  end
.method run()V script static
  call_static leaf()V
  call_static leaf()V
  call_static leaf()V
  call_static leaf()V
  call_static leaf()V
  call_static leaf()V
  call_static leaf()V
  call_static leaf()V
  call_static leaf()V
  call_static leaf()V
  end
.method late()V script static
  call_static leaf()V
  syscall 990101
  call_static leaf()V
  end
)";

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSyscall(NATIVE_START_PROFILING, startProfilingNative);
        fakeNow = 0;
        setVmMillisecondClock(steppingClock);
        d.world.load(CALLS, "Prof");
    }
    void TearDown() override { profilerStop(); }

    std::string page(int n)
    {
        CHtmlPageWriter writer;
        std::vector<int> args(DEBUG_PAGE_ARGS, 0);
        args[0] = n;
        profilerPage(&writer, args.data());
        return writer.html();
    }

    DebuggedWorld d;
};

TEST_F(ProfilerTest, TenCallsOfFiftyMillisecondsTotal500AndTheCallerIncludesThem)
{
    profilerStart();
    d.world.start("Prof", "run()V");
    profilerStop();
    EXPECT_TRUE(d.world.errors().empty());
    // One record per method: the ten leaf runs add into a single record.
    ASSERT_EQ(profileRecords().size(), 2u);
    EXPECT_EQ(profileRecords()[0].codeIndex, 1); // leaf's run ends first
    EXPECT_EQ(profileRecords()[0].totalMilliseconds, 500);
    // run reads the clock once at each end and contains the ten calls' twenty readings.
    EXPECT_EQ(profileRecords()[1].totalMilliseconds, 21 * 50);
}

// Calls run in place of their callers by the plain loop while the debugger is idle, through the
// general path when a collection precedes each call, and in the debug loop while opcodes are
// traced: the profile is the same.
TEST_F(ProfilerTest, EveryWayOfRunningCallsGivesTheSameProfile)
{
    struct Case {
        const char* name;
        int gcInterval;
        uint32_t debuggerState;
    };
    // gcInterval -2 and the trace state select the other two paths; both are put back to 0 after
    // each case.
    const Case cases[] = { { "in place", 0, 0 }, { "general path", -2, 0 }, { "debug loop", 0, DEBUG_OPCODE_TRACE } };
    for (const Case& c : cases) {
        // The clock and the list restart with each case, so every case must give the same totals.
        fakeNow = 0;
        vmGcInterval = c.gcInterval;
        d.debugger.state = c.debuggerState;
        profilerStart();
        d.world.start("Prof", "twice()V");
        d.world.start("Prof", "run()V");
        profilerStop();
        vmGcInterval = 0;
        d.debugger.state = 0;
        EXPECT_TRUE(d.world.errors().empty()) << c.name;
        std::vector<std::pair<int, int64_t>> totals;
        for (const ProfileRecord& record : profileRecords())
            totals.emplace_back(record.codeIndex, record.totalMilliseconds);
        // leaf: 12 runs of 2 readings; twice: 5 readings; run: 21 readings.
        EXPECT_EQ(totals, (std::vector<std::pair<int, int64_t>> { { 1, 600 }, { 2, 250 }, { 3, 1050 } })) << c.name;
    }
}

TEST_F(ProfilerTest, ARunThatBeganBeforeProfilingAddsNothing)
{
    // late()V starts profiling between its two leaf calls, so only the second leaf run is
    // recorded, and late's own run, begun while off, adds nothing.
    d.world.start("Prof", "late()V");
    profilerStop();
    ASSERT_EQ(profileRecords().size(), 1u);
    EXPECT_EQ(profileRecords()[0].codeIndex, 1);
    EXPECT_EQ(profileRecords()[0].totalMilliseconds, 50);
}

TEST_F(ProfilerTest, NothingIsTimedWhileOffAndStartEmptiesTheList)
{
    d.world.start("Prof", "run()V");
    EXPECT_TRUE(profileRecords().empty());
    // A time added while off is dropped too.
    profilerAddTime(2000001, 1, 5);
    profilerStart();
    EXPECT_TRUE(profileRecords().empty());
    EXPECT_TRUE(vmProfilerOn);
}

TEST_F(ProfilerTest, TheSortIsStableLongestFirst)
{
    profilerStart();
    // Method 1 is added twice and its times sum to 15, while the two 30s keep the order they were
    // added in.
    const ProfileRecord added[] = { { 2000001, 1, 10 }, { 2000001, 2, 30 }, { 2000001, 3, 10 }, { 2000001, 4, 30 },
        { 2000001, 5, 20 }, { 2000001, 1, 5 } };
    for (const ProfileRecord& record : added)
        profilerAddTime(record.classHandle, record.codeIndex, int(record.totalMilliseconds));
    profilerSortRecords();
    std::vector<std::pair<int, int64_t>> order;
    for (const ProfileRecord& record : profileRecords())
        order.emplace_back(record.codeIndex, record.totalMilliseconds);
    EXPECT_EQ(order, (std::vector<std::pair<int, int64_t>> { { 2, 30 }, { 4, 30 }, { 5, 20 }, { 1, 15 }, { 3, 10 } }));
}

TEST_F(ProfilerTest, ThePageStartsStopsAndShowsTheMethodsSortedAsHtml5libReadsThem)
{
    // Only pages 1 to 3 render; -2 gives the link line, and the other numbers give nothing.
    EXPECT_EQ(page(-1), "");
    EXPECT_EQ(page(-2), "&nbsp&nbsp<a href='vesko://profile(1)'>Start Method Profiling</a><br>\n");
    EXPECT_EQ(page(4), "");
    EXPECT_EQ(page(0), "");

    // Page 1 offers a start, page 2 starts, and page 3 stops and lists the sorted records.
    const std::string offer = page(1);
    const std::string started = page(2);
    EXPECT_TRUE(vmProfilerOn);
    d.world.start("Prof", "twice()V");
    d.world.start("Prof", "run()V");
    const std::string stopped = page(3);
    EXPECT_FALSE(vmProfilerOn);
    const std::string again = page(3);
    EXPECT_EQ(again, stopped) << "page 3 keeps the records";

    const std::vector<ParsedPage> pages = parsePages({ offer, started, stopped });
    EXPECT_EQ(pages[0].title, "Method Profiler");
    EXPECT_NE(pages[0].text.find("Click HERE to begin profiling Vesko methods."), std::string::npos);
    EXPECT_EQ(pages[1].title, "Method Profiler Started");
    EXPECT_NE(pages[1].text.find("otherwise profiling will start over."), std::string::npos);
    EXPECT_NE(started.find("<a href='vesko://profile(3)'>Click HERE to stop profiling Vesko methods.</a>"),
        std::string::npos);
    EXPECT_EQ(pages[2].title, "Method Profiler Stopped");
    ASSERT_EQ(pages[2].tables.size(), 1u);
    // twice: 5 readings (250), leaf: 2 + 10 runs (600), run: 21 readings (1050).
    EXPECT_EQ(pages[2].tables[0], (std::vector<std::vector<std::string>> { { "Method", "Time Spent (ms)" },
                                      { "Prof:run()V", "1050" }, { "Prof:leaf()V", "600" }, { "Prof:twice()V", "250" } }));
    EXPECT_EQ(cellMissingFromTerminalText(pages[2], stopped), "");
    EXPECT_NE(stopped.find("vesko://profile(2)"), std::string::npos) << "the start link again";
}

TEST_F(ProfilerTest, StoppingWithoutStartingShowsAnEmptyTable)
{
    profilerStop();
    const ParsedPage stopped = parsePage(page(3));
    ASSERT_EQ(stopped.tables.size(), 1u);
    // The table keeps its header row when there are no records.
    EXPECT_EQ(stopped.tables[0], (std::vector<std::vector<std::string>> { { "Method", "Time Spent (ms)" } }));
}

TEST_F(ProfilerTest, AMethodThatNoRefNamesShowsAsUnknown)
{
    profilerStart();
    // Code index 99 names no method of Prof, and handle 2999999 names no class, so those names
    // fall back to (unknown).
    profilerAddTime(2000001, 99, 7);
    profilerAddTime(2999999, 1, 3);
    const ParsedPage stopped = parsePage(page(3));
    ASSERT_EQ(stopped.tables.size(), 1u);
    EXPECT_EQ(stopped.tables[0], (std::vector<std::vector<std::string>> { { "Method", "Time Spent (ms)" },
                                     { "Prof:(unknown)", "7" }, { "(unknown):(unknown)", "3" } }));
}

}
