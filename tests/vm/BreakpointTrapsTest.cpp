// With breakpoints set, the debugger's loop runs stretches of the plain loop on dispatch copies
// that trap the breakpoint lines, and calls made at once inside them. Every program here runs
// that way and with every instruction looked up by the debug loop itself (the reference); both
// must stop at the same lines at the same call depths, in the same order, and leave the same
// values and reports: loops inside one line and over several, recursion deeper than a stretch,
// calls of another class, fused runs across line starts, lines that begin inside an instruction,
// breakpoints moved while paused.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/InterpreterLoops.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoStack.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Other: a loop of several lines and one inside a single line, called from Main.
// Main: nested loops, recursion (fib), calls of Other's methods (made at once after the first),
// fused runs (push_local, push_int8, add_int ...).
const char* const PROGRAM = R"(
.class Other
.static seen INT32 0
.method twice(I)I static
.locals INT32 INT32
.args 1
  push_int8 0
  pop_local 2
again:
  push_local 2
  push_int8 1
  add_int
  pop_local 2
  push_static seen
  push_local 1
  add_int
  pop_static seen
  push_local 2
  push_int8 3
  lt_int
  if_eq again
  push_local 1
  push_local 1
  add_int
  return
.method spin(I)I static
.locals INT32
.args 1
tight:
  push_local 1
  push_int8 1
  sub_int
  dup
  pop_local 1
  if_eq tight
  push_static seen
  return
.class Main
.static total INT32 0
.method fib(I)I static
.locals INT32
.args 1
  push_local 1
  push_int8 2
  lt_int
  if_eq small
  push_local 1
  push_int8 1
  sub_int
  call_static fib(I)I
  push_local 1
  push_int8 2
  sub_int
  call_static fib(I)I
  add_int
  return
small:
  push_local 1
  return
.method run()V script static
.locals INT32 INT32
  push_int8 0
  pop_local 1
outer:
  push_local 1
  push_int8 1
  add_int
  pop_local 1
  push_int8 0
  pop_local 2
inner:
  push_local 2
  push_int8 1
  add_int
  dup
  pop_local 2
  push_int8 12
  lt_int
  if_eq inner
  push_local 1
  call_static Other.twice(I)I
  syscall 990001
  push_local 1
  push_int8 6
  lt_int
  if_eq outer
  push_int8 11
  call_static fib(I)I
  syscall 990001
  push_int8 40
  call_static Other.spin(I)I
  syscall 990001
  push_static Other.seen
  syscall 990001
  end
)";

// Recursion to the nesting limit, reported.
const char* const DEEP = R"(
.class Main
.method deep(I)I static
.locals INT32
.args 1
  push_local 1
  push_int8 1
  add_int
  call_static deep(I)I
  return
.method run()V script static
  push_int8 0
  call_static deep(I)I
  syscall 990001
  end
)";

struct Stop {
    int classHandle;
    int line;
    int callDepth;
    bool operator==(const Stop&) const = default;
};

void PrintTo(const Stop& stop, std::ostream* out)
{
    *out << "{" << stop.classHandle << ", line " << stop.line << ", depth " << stop.callDepth << "}";
}

// Records where each break stops; onStop may change the breakpoints while paused there.
class StopRecorder : public RecordingDebugger {
public:
    void breakHere() override
    {
        CVeskoMethod* frame = vmCurrentMethod;
        stops.push_back({ frame->classHandle, frame->cls->traceIndexOfOffset(frame->pcOffset - 1), vmCallDepth });
        if (onStop)
            onStop(*this, stops.size());
    }

    std::vector<Stop> stops;
    std::function<void(StopRecorder&, size_t)> onStop;
};

struct Breakpoints {
    std::vector<std::pair<const char*, int>> lines; // class name, line index
    // At this stop (1 on), the breakpoint stopped at is moved to the class and line of moveTo.
    size_t moveAt = 0;
    std::pair<const char*, int> moveTo { "", 0 };
};

struct Outcome {
    std::vector<Stop> stops;
    std::vector<int32_t> values;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

int handleOf(const char* name)
{
    for (size_t i = 1; i < vmClassTable.size(); ++i)
        if (vmClassTable[i].cls && vmClassTable[i].cls->name == name)
            return vmClassTable[i].cls->ClassHandle;
    return 0;
}

// A trace line every `step` code bytes, so that lines may begin inside an instruction.
void giveTrace(const char* name, int step)
{
    CVeskoClass* cls = classOfHandle(handleOf(name));
    ASSERT_NE(cls, nullptr);
    cls->traceRecords.clear();
    for (int32_t offset = 0, line = 1; offset < cls->codeSize; offset += step, ++line)
        cls->traceRecords.push_back({ line, offset, "" });
}

Outcome runProgram(const Breakpoints& breakpoints, int traceStep, bool everyInstruction, const char* program = PROGRAM)
{
    StopRecorder recorder;
    ScriptWorld world;
    registerTestNatives();
    recordedValues.clear();
    world.load(program, "Main");
    giveTrace("Main", traceStep);
    if (handleOf("Other"))
        giveTrace("Other", traceStep + 2);
    recorder.enabled = 1;
    vmInit(&recorder);
    resetInterpreterLocations();
    for (const auto& [name, line] : breakpoints.lines)
        recorder.addBreakpoint(handleOf(name), line);
    recorder.onStop = [&](StopRecorder& debugger, size_t stop) {
        if (stop != breakpoints.moveAt)
            return;
        const Stop& here = debugger.stops.back();
        debugger.removeBreakpoint(here.classHandle, here.line);
        debugger.addBreakpoint(handleOf(breakpoints.moveTo.first), breakpoints.moveTo.second);
    };
    debugLoopWatchesEveryInstruction = everyInstruction;
    world.start("Main", "run()V");
    debugLoopWatchesEveryInstruction = false;
    recorder.enabled = 0;
    Outcome outcome { recorder.stops, recordedInts(), world.errors(), recorder.warnings };
    vmInit(nullptr);
    return outcome;
}

void expectSameRun(const Breakpoints& breakpoints, int traceStep)
{
    const Outcome trapped = runProgram(breakpoints, traceStep, false);
    const Outcome reference = runProgram(breakpoints, traceStep, true);
    EXPECT_EQ(trapped.stops, reference.stops);
    EXPECT_EQ(trapped.values, reference.values);
    EXPECT_EQ(trapped.errors, reference.errors);
    EXPECT_EQ(trapped.warnings, reference.warnings);
    EXPECT_TRUE(reference.errors.empty());
    EXPECT_EQ(reference.values.size(), 9u);
}

TEST(BreakpointTraps, ABreakpointInARecursiveMethodStopsAtEveryCallThatReachesItsLine)
{
    // With a line per code byte, fib's first line (offset 0) is reached once per call, 287 times
    // for fib(11), its "small" branch (offset 41) fib(12) = 144 times, at call depths up to 11.
    for (bool everyInstruction : { false, true }) {
        SCOPED_TRACE(everyInstruction ? "every instruction looked up" : "trapped");
        Breakpoints small;
        small.lines = { { "Main", 41 }, { "Main", 0 } };
        const Outcome outcome = runProgram(small, 1, everyInstruction);
        int firstLines = 0, smallLines = 0, deepest = 0;
        for (const Stop& stop : outcome.stops) {
            ++(stop.line == 0 ? firstLines : smallLines);
            deepest = std::max(deepest, stop.callDepth);
        }
        EXPECT_EQ(firstLines, 287);
        EXPECT_EQ(smallLines, 144);
        EXPECT_EQ(deepest, 11);
        ASSERT_EQ(outcome.values.size(), 9u);
        EXPECT_EQ(outcome.values[6], 89);
    }
}

TEST(BreakpointTraps, TrappedStretchesStopWhereEveryInstructionLookedUpStops)
{
    std::mt19937 random(33);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const classes[] = { "Main", "Other" };
    for (int traceStep : { 3, 4, 7 }) {
        for (int round = 0; round < 12; ++round) {
            Breakpoints breakpoints;
            const int count = 1 + pick(10);
            for (int i = 0; i < count; ++i)
                breakpoints.lines.push_back({ classes[pick(2)], pick(45) });
            if (round % 3 == 2) {
                breakpoints.moveAt = 1 + static_cast<size_t>(pick(4));
                breakpoints.moveTo = { classes[pick(2)], pick(45) };
            }
            SCOPED_TRACE(testing::Message() << "trace step " << traceStep << ", round " << round);
            expectSameRun(breakpoints, traceStep);
        }
    }
}

// Every frame of a recursion to the nesting limit stops at its first line: the trapped stretches
// hand each callee to a debug loop of its own, as deep as the calls go.
TEST(BreakpointTraps, ARecursionToTheNestingLimitStopsInEveryFrame)
{
    Breakpoints first;
    first.lines = { { "Main", 0 } };
    const Outcome trapped = runProgram(first, 1, false, DEEP);
    const Outcome reference = runProgram(first, 1, true, DEEP);
    EXPECT_EQ(trapped.stops, reference.stops);
    EXPECT_EQ(trapped.errors, reference.errors);
    EXPECT_EQ(trapped.values, reference.values);
    EXPECT_GT(reference.stops.size(), 400u);
    ASSERT_FALSE(reference.errors.empty());
    EXPECT_EQ(reference.errors[0], "Method calls nested too deep");
}

}
