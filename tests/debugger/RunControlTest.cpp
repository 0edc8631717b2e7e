// Run control through the engine's debugger and a recording front-end, on real scripts: breaks,
// stepping, step over, tracing, frame breaks, quitting, asserts, the runaway-loop warning,
// breakpoints and the break key. Each pause is answered from another thread through a call
// posted to the main thread, as the terminal front-end answers.
#include "support/DebugFrontEnd.h"

#include "debugger/EngineDebugger.h"
#include "foundation/PostedCalls.h"
#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoScheduler.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Offsets: helper 0..7, run 8..34, spin 35..49 (its loop body at 40), checked 50..65, each line
// index the record's place in the trace.
const char* const STEPS = R"(
.class Steps
.static count INT32 0
.static turns INT32 3
.method helper()V static
  push_int8 5
  pop_static count
  end
.method run()V script static
  push_int8 1
  pop_static count
  push_int8 2
  pop_static count
  call_static helper()V
  push_int8 3
  pop_static count
  end
.method spin()V script static
  push_static turns
top:
  push_int8 1
  sub_int
  iftop_eq top
  pop
  end
.method checked()V script static
  push_string "x must be set"
  push_int8 0
  assert
  push_int8 4
  pop_static count
  end
.trace
$steps.vsk
#1#0#helper: count = 5
#2#8#run: count = 1
#3#15#count = 2
#4#22#helper()
#5#27#count = 3
#6#34#end
#7#35#spin
#8#40#loop
#9#48#after the loop
#10#50#checked
#11#58#count = 4
#12#65#end
#13#200#
%
.endtrace
)";

constexpr int STEPS_CLASS = 2000001;

int32_t staticCount()
{
    return int32_t(vmClassTable[1].cls->StaticVars[1].payload);
}

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override { d.world.load(STEPS, "Steps"); }

    DebuggedWorld d;
};

TEST_F(RunControlTest, ABreakRequestedAtStartStopsBeforeTheFirstOpcodeAndContinueRunsToTheEnd)
{
    d.debugger.state = DEBUG_BREAK_REQUEST; // the -b switch
    d.frontEnd.answer("step");
    d.frontEnd.answer("run");
    d.world.start("Steps", "run()V");
    // Before the first slice no line is shown; the step stops at the first line.
    EXPECT_EQ(d.pausedLines(), (std::vector<int> { -1, 1 }));
    EXPECT_EQ(d.frontEnd.pauses[1].first, STEPS_CLASS);
    EXPECT_EQ(staticCount(), 3);
    EXPECT_EQ(d.frontEnd.resumes, 1);
    EXPECT_EQ(d.frontEnd.locations.back(), std::make_pair(-1, -1));
    EXPECT_EQ(d.debugger.state, 0u);
}

TEST_F(RunControlTest, StepStopsAtEveryLineAndGoesIntoCalls)
{
    d.debugger.state = DEBUG_BREAK_REQUEST;
    for (int i = 0; i < 7; ++i)
        d.frontEnd.answer("s");
    d.world.start("Steps", "run()V");
    EXPECT_EQ(d.pausedLines(), (std::vector<int> { -1, 1, 2, 3, 0, 4, 5 }));
}

TEST_F(RunControlTest, StepOverRunsACallThroughAndStopsAtTheCallersNextLine)
{
    d.debugger.state = DEBUG_BREAK_REQUEST;
    d.frontEnd.answer("step");
    d.frontEnd.answer("step");
    d.frontEnd.answer("step");
    d.frontEnd.answer([](CEngineDebugger& debugger) { debugger.runControl(RUN_STEP_OVER); });
    d.frontEnd.answer([](CEngineDebugger& debugger) { debugger.runControl(RUN_STEP_OVER); });
    d.frontEnd.answer("run");
    d.world.start("Steps", "run()V");
    EXPECT_EQ(d.pausedLines(), (std::vector<int> { -1, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(staticCount(), 3);
}

TEST(RunControl, TraceRunsToTheNextFrameAndPrintsOpcodesOnlyWhileOpcodeTracingIsOn)
{
    for (bool opcodes : { false, true }) {
        SCOPED_TRACE(opcodes ? "opcodes on" : "opcodes off");
        DebuggedWorld traced;
        traced.world.load(STEPS, "Steps");
        if (opcodes)
            traced.debugger.command("opcodes");
        traced.debugger.state = DEBUG_BREAK_REQUEST;
        traced.frontEnd.answer("trace");
        traced.frontEnd.answer("run");
        traced.world.start("Steps", "run()V");
        EXPECT_EQ(staticCount(), 3);
        std::string highlighted;
        for (const RecordingFrontEnd::Write& write : traced.frontEnd.writes)
            if (write.colour == 0x640000)
                highlighted += write.text;
        if (opcodes)
            EXPECT_NE(highlighted.find("0022: call_static"), std::string::npos) << highlighted;
        else
            EXPECT_EQ(highlighted, "");
        // The trace ends at the next frame, which breaks.
        CVeskoScheduler::runFrame();
        ASSERT_EQ(traced.frontEnd.pauses.size(), 2u);
        ASSERT_FALSE(traced.world.traces().empty());
        EXPECT_NE(traced.world.traces().back().find("Break before frame"), std::string::npos);
        if (opcodes)
            traced.debugger.command("opcodes");
    }
}

TEST_F(RunControlTest, FrameBreaksBeforeEveryFrameUntilContinue)
{
    d.frontEnd.answer("frame");
    d.frontEnd.answer("f");
    d.frontEnd.answer("r");
    d.debugger.runControl(RUN_FRAME);
    for (int frame = 0; frame < 5; ++frame)
        CVeskoScheduler::runFrame();
    EXPECT_EQ(d.frontEnd.pauses.size(), 3u);
    EXPECT_EQ(d.debugger.state & DEBUG_BREAK_FRAME, 0u);
}

TEST_F(RunControlTest, QuitEndsTheApplicationWithCodeZero)
{
    d.debugger.state = DEBUG_BREAK_REQUEST;
    d.frontEnd.answer("quit");
    d.world.start("Steps", "run()V");
    EXPECT_EQ(d.world.logger.quitCodes, std::vector<int> { 0 });
}

// An error after the quit (on the way out, in unboot()V) has no pause to hold it at: it ends the
// title with status 1 at once, as the quit typed at it would.
TEST_F(RunControlTest, AnErrorAfterQuitEndsTheApplicationWithTheErrorStatusWithoutAPause)
{
    d.debugger.state = DEBUG_BREAK_REQUEST;
    d.frontEnd.answer("quit");
    d.world.start("Steps", "run()V");
    const size_t pauses = d.frontEnd.pauses.size();
    d.debugger.error("%s", "Array handle 0 out of range");
    EXPECT_EQ(d.world.logger.quitCodes, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(d.frontEnd.pauses.size(), pauses);
    EXPECT_EQ(d.frontEnd.console.find("Can't continue"), std::string::npos) << d.frontEnd.console;
}

TEST_F(RunControlTest, AFailedAssertPrintsItsTextAndBreaks)
{
    d.frontEnd.answer("step"); // at once to the next line, though the script ran unwatched so far
    d.frontEnd.answer("run");
    d.world.start("Steps", "checked()V");
    EXPECT_EQ(d.pausedLines(), (std::vector<int> { 9, 10 }));
    EXPECT_EQ(d.frontEnd.pauses[0].first, STEPS_CLASS);
    EXPECT_EQ(staticCount(), 4);
    ASSERT_FALSE(d.frontEnd.writes.empty());
    EXPECT_EQ(d.frontEnd.writes[0].colour, 0x8000u);
    EXPECT_EQ(d.frontEnd.writes[0].text, "Assert: x must be set\n");
}

TEST_F(RunControlTest, AThreadRunningAMillionOpcodesInOnePassIsWarnedAbout)
{
    vmClassTable[1].cls->StaticVars[2].payload = 400000; // three opcodes a turn
    d.world.start("Steps", "spin()V");
    ASSERT_FALSE(d.frontEnd.writes.empty());
    EXPECT_EQ(d.frontEnd.writes[0].colour, 0x8080u);
    EXPECT_EQ(d.frontEnd.writes[0].text, "Warning: Possible infinite loop\n");
    EXPECT_TRUE(d.frontEnd.pauses.empty());
}

TEST_F(RunControlTest, ABreakpointBreaksOnceWhenItsLineIsReachedAndNotWhileStepping)
{
    d.debugger.addBreakpoint(STEPS_CLASS, 1); // two opcodes
    d.debugger.addBreakpoint(STEPS_CLASS, 2); // reached by a step: one pause, not two
    d.debugger.addBreakpoint(STEPS_CLASS, 4); // where the helper returns to
    d.debugger.addBreakpoint(STEPS_CLASS, 7); // the loop's body, run three times in a row
    d.frontEnd.answer("run");
    d.frontEnd.answer("step");
    d.frontEnd.answer("step");
    d.frontEnd.answer("step");
    d.frontEnd.answer("run");
    d.frontEnd.answer("run");
    d.world.start("Steps", "run()V");
    EXPECT_EQ(d.pausedLines(), (std::vector<int> { 1, 2, 3, 0, 4 }));

    d.frontEnd.answer("run");
    d.world.start("Steps", "spin()V");
    EXPECT_EQ(d.pausedLines(), (std::vector<int> { 1, 2, 3, 0, 4, 7 }));
}

TEST_F(RunControlTest, TheBreakKeyBreaksAtTheNextPollAndStepsWhilePaused)
{
    vmClassTable[1].cls->StaticVars[2].payload = 100000;
    d.frontEnd.answer([](CEngineDebugger& debugger) { debugger.breakKey(); });
    d.frontEnd.answer("run");
    d.debugger.breakKey();
    EXPECT_EQ(d.debugger.breakRequest, 1);
    d.world.start("Steps", "spin()V");
    // The key stops the loop where it runs; while paused it steps, to the line after the loop.
    EXPECT_EQ(d.pausedLines(), (std::vector<int> { 7, 8 }));
}

// Quitting from there ends the title as its error ends it without a debugger: with status 1.
TEST_F(RunControlTest, AnErrorHoldsTheScriptUntilQuitWhichEndsWithTheErrorStatus)
{
    d.frontEnd.answer("run");
    d.frontEnd.answer("run");
    d.frontEnd.answer("quit");
    d.debugger.error("%s", "Divide by zero");
    EXPECT_EQ(d.frontEnd.console,
        "Error: Divide by zero\nCan't continue after an error\nCan't continue after an error\n");
    EXPECT_EQ(d.frontEnd.writes[0].colour, 200u);
    EXPECT_EQ(d.frontEnd.pauses.size(), 3u);
    EXPECT_EQ(d.world.logger.quitCodes, std::vector<int> { 1 });
}

TEST_F(RunControlTest, ACollectionAskedForWhilePausedWaitsForTheNextPass)
{
    d.debugger.state = DEBUG_BREAK_REQUEST;
    std::string consoleAtPause;
    d.frontEnd.answer("step");
    d.frontEnd.answer([&](CEngineDebugger& debugger) {
        debugger.command("garbage");
        consoleAtPause = d.frontEnd.console;
        debugger.runControl(RUN_CONTINUE);
    });
    d.world.start("Steps", "run()V");
    EXPECT_EQ(consoleAtPause.find("Start Garbage collecting"), std::string::npos);
    EXPECT_EQ(d.debugger.state & DEBUG_GC_TRACE, 0u);
    CVeskoScheduler::runFrame();
    EXPECT_NE(d.frontEnd.console.find("Start Garbage collecting"), std::string::npos);
    EXPECT_EQ(d.debugger.state & DEBUG_GC_TRACE, 0u);
}

// Each command's change of the state word and the calls it makes to the front-end.
TEST(RunControl, CommandsChangeTheStateWordAsTabulated)
{
    struct Case {
        int command;
        uint32_t before;
        int opcodeTracing;
        uint32_t after;
        int resumes;
    };
    constexpr uint32_t ALL = DEBUG_OPCODE_TRACE | DEBUG_BREAK_REQUEST | DEBUG_BREAK_FRAME | DEBUG_LINE_TRACK
        | DEBUG_STEP | DEBUG_PAUSED | DEBUG_GC_TRACE | DEBUG_STEP_OVER;
    const Case cases[] = {
        { RUN_BREAK, 0, 0, DEBUG_BREAK_REQUEST, 0 },
        { RUN_CONTINUE, ALL, 0, DEBUG_BREAK_REQUEST | DEBUG_GC_TRACE | DEBUG_STEP_OVER, 1 },
        { RUN_CONTINUE, DEBUG_PAUSED | DEBUG_STEP_OVER, 1, DEBUG_STEP_OVER, 1 },
        { RUN_TRACE, DEBUG_PAUSED | DEBUG_STEP, 0, DEBUG_BREAK_FRAME, 0 },
        { RUN_TRACE, DEBUG_PAUSED | DEBUG_STEP, 1, DEBUG_BREAK_FRAME | DEBUG_OPCODE_TRACE, 0 },
        { RUN_FRAME, ALL, 0, DEBUG_BREAK_REQUEST | DEBUG_BREAK_FRAME | DEBUG_GC_TRACE | DEBUG_STEP_OVER, 1 },
        { RUN_STEP, DEBUG_PAUSED, 0, DEBUG_STEP, 0 },
        { RUN_STEP, DEBUG_PAUSED, 1, DEBUG_STEP | DEBUG_OPCODE_TRACE, 0 },
        { RUN_STEP_OVER, DEBUG_PAUSED | DEBUG_STEP | DEBUG_OPCODE_TRACE, 0, DEBUG_STEP_OVER | DEBUG_OPCODE_TRACE, 0 },
        { RUN_STEP_OVER, DEBUG_PAUSED | DEBUG_STEP | DEBUG_OPCODE_TRACE, 1, DEBUG_STEP_OVER, 0 },
        { 0, ALL, 1, ALL, 0 },
        { 8, ALL, 1, ALL, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " from 0x" << std::hex << c.before);
        DebuggedWorld d;
        opcodeTracingEnabled = c.opcodeTracing;
        d.debugger.state = c.before;
        d.debugger.runControl(c.command);
        EXPECT_EQ(d.debugger.state, c.after);
        EXPECT_EQ(d.frontEnd.resumes, c.resumes);
        if (c.resumes) {
            EXPECT_EQ(d.frontEnd.locations, (std::vector<std::pair<int, int>> { { -1, -1 } }));
        }
        opcodeTracingEnabled = 0;
    }
}

TEST(RunControl, WithoutAFrontEndABreakStillWaitsAndTheBreakKeyStepsIt)
{
    ScriptWorld world;
    CEngineDebugger debugger;
    debugger.enabled = 1;
    // Nothing can resume a break without a front-end but the break key, which a window would
    // deliver; here it comes as a posted call.
    std::thread key([&] {
        postToMainThread([](void* target) { static_cast<CEngineDebugger*>(target)->breakKey(); }, &debugger);
    });
    debugger.breakHere();
    key.join();
    EXPECT_EQ(debugger.state & DEBUG_PAUSED, 0u);
    EXPECT_NE(debugger.state & DEBUG_STEP, 0u);
    debugger.enabled = 0;
}

}
