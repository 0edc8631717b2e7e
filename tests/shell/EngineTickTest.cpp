// The frame tick: the order in which it calls its neighbours, its frame arithmetic without a frame
// period or a heap budget, and the debug keys. The per-frame hooks of the native families, the
// network and the sound housekeeping are replaced here by recording versions.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <vector>

#include "debugger/EngineDebugger.h"
#include "natives/EngineHooks.h"
#include "net/NetworkPump.h"
#include "shell/Engine.h"
#include "sound/ResourceSounds.h"
#include "support/EngineStubs.h"
#include "support/ScriptWorld.h"
#include "vm/SyscallTable.h"

namespace {

// Budgets and spare times recorded by the replacement hooks below; the fixture clears them before
// each test.
std::vector<int> pumpBudgets;
std::vector<int> pollBudgets;
std::vector<int> spareTimes;

// The same number is written literally in the script's syscall instruction.
constexpr int kRecordVmNative = 990050;

// Logs "vm", so each pass of the script shows up in the recorded call order.
void recordVm()
{
    neighbourCalls.push_back("vm");
}

}

// Replaces the real pump: it records the millisecond budget the tick passes and logs its name.
void networkPump(int ms)
{
    pumpBudgets.push_back(ms);
    neighbourCalls.push_back("networkPump");
}

void networkPoll(int ms)
{
    pollBudgets.push_back(ms);
    neighbourCalls.push_back("networkPoll");
}

void deliverInputEvents() { neighbourCalls.push_back("deliverInputEvents"); }

// Always reports a frame start of 0.
unsigned stampFrameStart()
{
    neighbourCalls.push_back("stampFrameStart");
    return 0;
}

void setFrameSpareTime(int ms)
{
    spareTimes.push_back(ms);
    neighbourCalls.push_back("setFrameSpareTime");
}

void countTileMapFrame() { neighbourCalls.push_back("countTileMapFrame"); }
void updateSprites() { neighbourCalls.push_back("updateSprites"); }
void updateResourceSounds() { neighbourCalls.push_back("updateResourceSounds"); }

namespace {

// Each test builds a fresh engine named "t", empties the recorders and turns off the frame number
// display. The script world is declared before the engine, so it is constructed first and
// destroyed after the engine.
class EngineTickTest : public testing::Test {
protected:
    EngineTickTest()
        : engine("t")
    {
        pumpBudgets.clear();
        pollBudgets.clear();
        spareTimes.clear();
        getEngine()->showFrameNumber = false;
    }

    CEngine& e() { return *getEngine(); }

    ScriptWorld world;
    EngineForTest engine;
};

// The script loops through syscall, breakhere and jump, so each tick runs exactly one pass and
// logs "vm" once.
TEST_F(EngineTickTest, CallsItsNeighboursInFrameOrder)
{
    registerSyscall(kRecordVmNative, recordVm);
    world.load(R"(
.class Ticker
.method run()V script static
again:
  syscall 990050
  breakhere
  jump again
)", "Ticker");
    world.start("Ticker", "run()V");

    RecordingDisplay& display = installDisplay<RecordingDisplay>();
    RecordingSink sink;
    e().debugger = std::make_unique<CEngineDebugger>();
    e().debugger->attachSink(&sink);
    e().debugger->enabled = 1;
    e().primaryLayer.setBuffer(display.displayBuffer());
    // Worked: the dirty rect from (1,1) to (3,2) is presented as "1,1 2x1", width 3-1 and height
    // 2-1; presenting empties the target.
    e().primaryLayer.target.addRect(1, 1, 3, 2);
    neighbourCalls.clear();

    e().tick();
    const std::vector<std::string> expected { "networkPump", "deliverInputEvents", "stampFrameStart", "vm",
        "countTileMapFrame", "idle", "updateSprites", "updateResourceSounds", "present 1,1 2x1", "networkPoll",
        "setFrameSpareTime" };
    EXPECT_EQ(neighbourCalls, expected);
    EXPECT_TRUE(e().primaryLayer.target.empty());

    // Without a display the frame still runs the scripts, but draws nothing.
    e().closeDisplayDevice();
    neighbourCalls.clear();
    e().tick();
    EXPECT_EQ(neighbourCalls, (std::vector<std::string> { "networkPump", "deliverInputEvents", "stampFrameStart", "vm",
                                  "countTileMapFrame", "idle", "networkPoll", "setFrameSpareTime" }));
    // The debugger is dropped while the local sink it holds still exists.
    e().debugger.reset();
}

// Worked: with framePeriod 0 the tick returns 0, the pump gets 1, and the poll and the spare time
// get 0. With framePeriod 1000 the tick returns a value in (0, 1000], the pump gets 50 and the
// spare time is positive; after two ticks frameCounter is 2.
TEST_F(EngineTickTest, FrameArithmeticWithoutAFramePeriodOrAHeapBudget)
{
    installDisplay<RecordingDisplay>();
    e().performanceBar = true;

    e().framePeriod = 0;
    e().heapSize = 0;
    EXPECT_EQ(e().tick(), 0);
    EXPECT_EQ(pumpBudgets.back(), 1);
    EXPECT_EQ(pollBudgets.back(), 0);
    EXPECT_EQ(spareTimes.back(), 0);

    e().framePeriod = 1000;
    const int left = e().tick();
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 1000);
    EXPECT_EQ(pumpBudgets.back(), 50);
    EXPECT_GT(spareTimes.back(), 0);
    EXPECT_EQ(e().frameCounter, 2);
}

// While paused the tick returns 0 and frameCounter stays put; key 211 lets exactly one more frame
// run, and a key pushed while paused is taken without reaching anything.
TEST_F(EngineTickTest, DebugKeysPauseStepAndDropKeys)
{
    e().debugKeys = true;
    e().tick();
    ASSERT_EQ(e().frameCounter, 1);

    e().pushKey(210); // F1 pauses
    EXPECT_EQ(e().tick(), 0);
    EXPECT_EQ(e().frameCounter, 1);
    e().tick();
    e().tick();
    EXPECT_EQ(e().frameCounter, 1);

    e().pushKey(211); // F2 runs one frame
    e().tick();
    EXPECT_EQ(e().frameCounter, 2);
    e().tick();
    EXPECT_EQ(e().frameCounter, 2);

    e().pushKey('x'); // lost while paused
    e().tick();
    EXPECT_FALSE(e().hasKey());
    EXPECT_EQ(e().frameCounter, 2);

    e().pushKey(210); // F1 again resumes
    e().tick();
    EXPECT_EQ(e().frameCounter, 3);
}

// The key steps take only the keys they act on: keys queued in one frame reach the scripts in the
// order they were pressed, with the debug keys off or on, behind a memory-report or debug key too.
TEST_F(EngineTickTest, KeysOfOneFrameKeepTheirOrder)
{
    struct Case {
        bool debugKeys;
        std::vector<uint8_t> pressed;
        std::deque<uint8_t> left;
    };
    const Case cases[] = {
        { false, { 'a', 'b' }, { 'a', 'b' } },
        { false, { 'a', 200, 'b' }, { 'a', 200, 'b' } },
        { true, { 'a', 200, 'b' }, { 'a', 200, 'b' } },
        { true, { 217, 'a', 'b' }, { 'a', 'b' } }, // F8 toggles the bar and is taken
        { false, { 0, 'a', 'b' }, { 'a', 'b' } },
    };
    BoxCapture boxes;
    // Each case starts from an empty queue, and one tick must leave exactly the keys in left. Key
    // 200 survives with debug keys off or on, 217 is taken only with debug keys on, and a leading
    // 0 is dropped.
    for (const Case& c : cases) {
        e().debugKeys = c.debugKeys;
        e().keyQueue.clear();
        for (uint8_t key : c.pressed)
            e().pushKey(key);
        e().tick();
        EXPECT_EQ(e().keyQueue, c.left) << "debug keys " << c.debugKeys << ", first " << int(c.pressed[0]);
    }
    // With debug keys off, 215 still shows one box and is taken, and the keys behind it stay in
    // order.
    e().keyQueue = { 215, 'a', 'b' }; // F6: the report, then the keys as they were
    e().debugKeys = false;
    e().tick();
    EXPECT_EQ(BoxCapture::boxes.size(), 1u);
    EXPECT_EQ(e().keyQueue, (std::deque<uint8_t> { 'a', 'b' }));
}

// Key 215 alone opens one "Info" box and is then removed from the queue.
TEST_F(EngineTickTest, F6ShowsTheMemoryReportWithoutDebugKeys)
{
    BoxCapture boxes;
    e().pushKey(215);
    e().tick();
    ASSERT_EQ(BoxCapture::boxes.size(), 1u);
    EXPECT_EQ(BoxCapture::boxes[0].caption, "Info");
    // rfind with position 0 checks that the text starts with "TotalRam=".
    EXPECT_EQ(BoxCapture::boxes[0].text.rfind("TotalRam=", 0), 0u);
    EXPECT_NE(BoxCapture::boxes[0].text.find("MaxCacheSize=1.91M"), std::string::npos);
    EXPECT_FALSE(e().hasKey());
}

// Key 216 is pressed before the first tick and again before the third, and the files are named
// after the app "t": the first two ticks write 000000 and 000001, and the third writes nothing.
// Capturing leaves no lock held on the buffer.
TEST_F(EngineTickTest, F7CapturesFramesNumberedFromTheCounter)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tick-capture";
    std::filesystem::create_directories(folder);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    RecordingDisplay& display = installDisplay<RecordingDisplay>();
    e().debugKeys = true;
    e().pushKey(216);
    e().tick();
    e().tick();
    e().pushKey(216);
    e().tick();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(folder / "t-000000.bmp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "t-000001.bmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "t-000002.bmp"));
    EXPECT_EQ(display.buffer.locks, 0);
}

}
