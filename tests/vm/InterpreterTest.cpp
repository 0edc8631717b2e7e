// Frames and the interpreter loop: local storage, argument binding, yields, synchronous calls,
// the debug loop's warning, polls and trace lines, method names, and the pc kept inside the code.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Looks up the method ref for signature in the class behind classHandle and returns that ref's
// dataI, which the tests pass as the code index when they build a CVeskoMethod frame directly.
int codeIndexOf(int classHandle, const char* signature)
{
    CVeskoClass* cls = classOfHandle(classHandle);
    return cls->refs[static_cast<size_t>(cls->findMethodRef(signature))].dataI;
}

// Builds a ".locals" directive with count INT32 slots, so a count of 0 gives ".locals\n" and 3
// gives ".locals INT32 INT32 INT32\n".
std::string localsOf(int count)
{
    std::string text = ".locals";
    for (int i = 0; i < count; ++i)
        text += " INT32";
    return text + "\n";
}

class InterpreterTest : public testing::Test {
protected:
    void SetUp() override { registerTestNatives(); }

    ScriptWorld world;
};

// The frame's table holds one slot beyond the declared locals, so 48 declared makes 49 slots and
// stays inline, while 49 declared makes 50 slots and moves to the heap.
TEST_F(InterpreterTest, LocalTablesOfFiftyAndMoreLiveOnTheHeap)
{
    struct Case {
        int declared;
        bool inlineStorage;
    };
    // Declaring 0 and 60 checks that the cases just below and well above the boundary behave like
    // 48 and 49.
    const Case cases[] = { { 0, true }, { 48, true }, { 49, false }, { 60, false } };
    std::string text = ".class Frames\n";
    for (const Case& c : cases)
        text += ".method m" + std::to_string(c.declared) + "()V script static\n" + localsOf(c.declared)
            + "  syscall 990002\n  end\n";
    world.load(text, "Frames");
    for (const Case& c : cases) {
        // Each method calls syscall 990002 once, so clearing first leaves exactly one probe for
        // this method to inspect.
        probes.clear();
        world.start("Frames", ("m" + std::to_string(c.declared) + "()V").c_str());
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].inlineLocals, c.inlineStorage) << c.declared;
        // The count is declared + 1 because slot 0 comes before the declared locals; for example
        // 60 declared gives 61.
        EXPECT_EQ(probes[0].localCount, c.declared + 1);
    }
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(InterpreterTest, ArgumentsBindByTheStoreRule)
{
    int cls = world.load(R"(
.class Bind
.method takeFloat(F)V static
.locals FLOAT
.args 1
  end
.method takeInt(I)V static
.locals INT32
.args 1
  end
.method takeObject(O)V static
.locals OBJECT
.args 1
  end
)", "Bind");
    struct Case {
        const char* method;
        CVeskoValue argument;
        uint32_t bound;
        const char* error;
    };
    // An INT32 0 may bind to FLOAT, but a nonzero INT32 is reported and binds 0; FLOAT 0 passes
    // into OBJECT, but FLOAT bits 0x3FC00000 are refused; OBJECT, INT16 and ANY arguments keep
    // their payloads.
    const Case cases[] = {
        { "takeFloat(F)V", { VESKO_INT32, 5 }, 0, "Can't convert from INT32 to FLOAT" },
        { "takeFloat(F)V", { VESKO_INT32, 0 }, 0, nullptr },
        { "takeObject(O)V", { VESKO_FLOAT, 0 }, 0, nullptr },
        { "takeInt(I)V", { VESKO_OBJECT, 3000005 }, 3000005, nullptr },
        { "takeObject(O)V", { VESKO_INT16, 7 }, 7, nullptr },
        { "takeObject(O)V", { VESKO_FLOAT, 0x3FC00000 }, 0, "Can't convert from FLOAT to OBJECT" },
        { "takeInt(I)V", { VESKO_ANY, 0x3FC00000 }, 0x3FC00000, nullptr },
    };
    for (const Case& c : cases) {
        // Reports are cleared for each case so the error comparison below sees only this binding.
        world.clearReports();
        // The argument goes onto the VM stack first; building the frame must take it off, which
        // the depth check of 0 confirms.
        vmPushValue(c.argument.type, c.argument.payload);
        CVeskoMethod frame(cls, 0, codeIndexOf(cls, c.method));
        ASSERT_TRUE(frame.valid());
        EXPECT_EQ(vmStackDepth(), 0);
        // Slot 1 holds the first argument, and a refused conversion leaves 0 there rather than the
        // pushed bits.
        EXPECT_EQ(frame.locals[1].payload, c.bound) << c.method;
        // Slot 0 of even a static method's frame is typed OBJECT.
        EXPECT_EQ(frame.locals[0].type, uint32_t(VESKO_OBJECT));
        std::vector<std::string> expected;
        if (c.error)
            expected.push_back(c.error);
        EXPECT_EQ(world.errors(), expected) << c.method;
    }
}

TEST_F(InterpreterTest, FramesThatFailTheirChecksDoNotRun)
{
    int cls = world.load(".class Checks\n.method run()V script static\n  syscall 990003\n  end\n", "Checks");
    struct Case {
        int classHandle;
        int codeIndex;
        const char* error;
    };
    // Only one class and one method are loaded, so the class handle must be 2000001 and the code
    // index 1, and both sides of each range are tried.
    const Case cases[] = {
        { 2000000, 1, "Class handle 2000000 out of range (2000001..2000001)" },
        { cls, 0, "Code index 0 out of range (0..1)" },
        { cls, 2, "Code index 2 out of range (0..1)" },
    };
    for (const Case& c : cases) {
        world.clearReports();
        CVeskoMethod frame(c.classHandle, 0, c.codeIndex);
        EXPECT_FALSE(frame.valid());
        EXPECT_EQ(world.errors(), std::vector<std::string> { c.error });
        // The thread exists only to be passed to run, which must return FRAME_RETURNED at once for
        // an invalid frame.
        CVeskoThread thread(5999999);
        EXPECT_EQ(frame.run(&thread), FRAME_RETURNED);
    }
    // syscall 990003 counts calls, so 0 proves that none of the invalid frames executed its body.
    EXPECT_EQ(countedCalls, 0);
}

TEST_F(InterpreterTest, BreakhereYieldsAndResumesAfterTheInstruction)
{
    world.load(R"(
.class Yield
.method run()V script static
  push_int8 1
  syscall 990001
  breakhere
  push_int8 2
  syscall 990001
  end
)", "Yield");
    // A nonzero result means the thread is still alive after yielding at breakhere.
    EXPECT_NE(world.start("Yield", "run()V"), 0);
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 1 });
    // The saved pc offset is past the start, so the next slice resumes after breakhere instead of
    // running the method again.
    EXPECT_TRUE(CVeskoScheduler::head()->method->pcOffset > 0);
    // The second slice records 2 and runs to end.
    EXPECT_FALSE(CVeskoScheduler::runFrame());
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 1, 2 }));
}

TEST_F(InterpreterTest, AYieldEndsASynchronousCallAndTheCallerGoesOn)
{
    world.load(R"(
.class Nested
.method callee()V static
  push_int8 1
  syscall 990001
  breakhere
  push_int8 99
  syscall 990001
  end
.method run()V script static
  call_static callee()V
  push_int8 2
  syscall 990001
  end
)", "Nested");
    // The call runs synchronously inside a non-script method, so breakhere there is reported and
    // ends the callee without recording 99; run then records 2 and finishes, so start returns 0.
    EXPECT_EQ(world.start("Nested", "run()V"), 0);
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(world.errors(), std::vector<std::string> { "Non script method did a breakhere" });
    // The call depth is back to 0 after the callee is cut short, so the early end does not leave a
    // level behind.
    EXPECT_EQ(vmCallDepth, 0);
}

TEST_F(InterpreterTest, SynchronousCallsStopAtTheNestingLimit)
{
    // down counts each entry with syscall 990003 before calling itself again, so the count shows
    // how many levels ran before the limit stopped it.
    world.load(R"(
.class Deep
.method down()V static
  syscall 990003
  call_static down()V
  end
.method run()V script static
  call_static down()V
  end
)", "Deep");
    world.start("Deep", "run()V");
    // The thread's first slice is one level of the 500; the calls take the other 499.
    EXPECT_EQ(countedCalls, 499);
    // The limit is reported once, not at each level as the chain unwinds.
    EXPECT_EQ(world.errors(), std::vector<std::string> { "Method calls nested too deep" });
    // Both depth counters unwind to 0 after the failed chain.
    EXPECT_EQ(vmCallDepth, 0);
    EXPECT_EQ(vmNestingDepth, 0);
}

TEST_F(InterpreterTest, TheDebugLoopWarnsAfterAMillionInstructionsOfOnePass)
{
    struct Case {
        int nops;
        size_t warnings;
    };
    // 2 + nops + 6 * 166666 + 1 instructions: 1,000,001 and 1,000,002.
    for (const Case& c : { Case { 2, 0 }, Case { 3, 1 } }) {
        std::string text = ".class Loop" + std::to_string(c.nops) + "\n.method run()V script static\n.locals INT32\n"
            + "  push_int32 166666\n  pop_local 1\n";
        for (int i = 0; i < c.nops; ++i)
            text += "  nop\n";
        // Each loop pass runs six instructions, and the 166666 passes supply 999996 of the total.
        text += "again:\n  push_local 1\n  push_int8 1\n  sub_int\n  dup\n  pop_local 1\n  if_eq again\n  end\n";
        std::string name = "Loop" + std::to_string(c.nops);
        world.load(text, name.c_str());
        RecordingDebugger& debugger = world.attachDebugger();
        // The debugger is attached again for each case, so its earlier warnings are cleared to
        // count only this run.
        debugger.warnings.clear();
        CVeskoScheduler::runFrame(); // a pass starts the count afresh
        world.start(name.c_str(), "run()V");
        EXPECT_EQ(debugger.warnings.size(), c.warnings) << c.nops;
        if (c.warnings) {
            EXPECT_EQ(debugger.warnings[0], "Possible infinite loop");
        }
    }
}

// A budget kept by the debugger's poll (the fuzz harnesses' instruction budget) must see a script
// whose every slice ends long before a stretch of plain running would.
TEST_F(InterpreterTest, EverySliceIsPolledHoweverShort)
{
    // This debugger counts every poll and returns 0 from each one.
    struct CountingDebugger final : RecordingDebugger {
        int poll() override { return ++polls, 0; }
        int polls = 0;
    };
    // The loop yields on each pass, so every slice runs only breakhere and jump before it ends.
    world.load(".class Short\n.method run()V script static\nagain:\n  breakhere\n  jump again\n  end\n", "Short");
    CountingDebugger debugger;
    debugger.enabled = 1;
    vmInit(&debugger);
    world.start("Short", "run()V");
    const int polledAtStart = debugger.polls;
    // The slice run by start is polled once.
    EXPECT_EQ(polledAtStart, 1);
    // Each extra runFrame runs one short slice, which must add exactly one poll.
    for (int pass = 0; pass < 10; ++pass)
        CVeskoScheduler::runFrame();
    EXPECT_EQ(debugger.polls - polledAtStart, 10);
}

TEST_F(InterpreterTest, OpcodeTraceLinesAreIndentedByTheCallDepth)
{
    std::string text = ".class Traced\n.method callee()V static\n";
    // Twelve one-byte nops put push_int32 at offset 12 of callee.
    for (int i = 0; i < 12; ++i)
        text += "  nop\n";
    // callee ends at offset 18 (push_int32 takes 12..16, pop 17 and end 18), so run's call_static
    // is traced at 0019: offsets count from the start of the class's shared code.
    text += "  push_int32 7\n  pop\n  end\n.method run()V script static\n  call_static callee()V\n  end\n";
    world.load(text, "Traced");
    RecordingDebugger& debugger = world.attachDebugger();
    debugger.state = DEBUG_OPCODE_TRACE;
    world.start("Traced", "run()V");
    // callee runs at call depth 1, so its line gets one extra leading space compared with run's
    // line.
    EXPECT_NE(debugger.highlight.find(" 0012:  push_int32 #7 \n"), std::string::npos) << debugger.highlight;
    EXPECT_NE(debugger.highlight.find("0019: call_static @"), std::string::npos) << debugger.highlight;
    // No line for push_int32 appears without that indentation.
    EXPECT_EQ(debugger.highlight.find("0012: push"), std::string::npos);
}

TEST_F(InterpreterTest, LineFollowingAndStepOverTalkToTheDebugger)
{
    world.load(R"(
.class Lines
.method callee()V static
  nop
  end
.method run()V script static
  breakhere
  call_static callee()V
  end
.trace
$lines.vsk
#1#0#callee
#2#3#run
%
.endtrace
)", "Lines");
    // The first slice runs to breakhere before the debugger is attached, so line tracking sees
    // only the resumed slice.
    world.start("Lines", "run()V");
    RecordingDebugger& debugger = world.attachDebugger();
    debugger.state = DEBUG_LINE_TRACK | DEBUG_STEP_OVER;
    CVeskoScheduler::runFrame();
    // The call's line was shown; the callee ran through without line reports (step over clears
    // line tracking for it) and a break was requested once it returned.
    EXPECT_EQ(debugger.locations, (std::vector<std::pair<int, int>> { { 2000001, 1 } }));
    EXPECT_EQ(debugger.commands, std::vector<int> { RUN_BREAK });
}

TEST_F(InterpreterTest, AnInheritedMethodIsNamedAsItsAncestorDeclaresIt)
{
    world.load(R"(
.class Ancestor
.method speak()V
  syscall 990002
  end
.class Heir
.parent Ancestor
.inherit speak()V
.method run()V script static
  new Heir
  call_method speak()V
  end
)", "Heir");
    // Heir inherits speak from Ancestor, and the probe taken inside it must carry the ancestor's
    // signature.
    world.start("Heir", "run()V");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].methodName, "speak()V");
    // speak is reached by call_method from run, so the probe sees one level of call depth.
    EXPECT_EQ(probes[0].callDepth, 1);
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(InterpreterTest, ThePcStaysInsideTheCode)
{
    struct Case {
        const char* body;
        std::vector<int32_t> recorded;
        const char* errorStart; // null: no error
    };
    const Case cases[] = {
        // Running off the end of the code is reported; nothing past it is read. (The assembler
        // refuses such a method written in instructions alone: its first instruction is written raw.)
        { "  .byte 6 1 ; push_int8 1\n  syscall 990001\n", { 1 }, "Code ptr " },
        // An unassigned byte is reported when reached and the loop goes on after it.
        { "  .byte 22\n  push_int8 4\n  syscall 990001\n  end\n", { 4 }, "Illegal opcode" },
        // A jump may land on the last byte of the code.
        { "  push_int8 5\n  syscall 990001\n  jump last\n  nop\nlast:\n  end\n", { 5 }, nullptr },
        // The pc offset keeps in step with vmPc across operands and jumps.
        { "  push_int32 5\n  syscall 990001\n  jump on\n  nop\non:\n  syscall 990002\n  end\n", { 5 }, nullptr },
    };
    // Each case gets its own class name so that loading it does not collide with an earlier case.
    int index = 0;
    for (const Case& c : cases) {
        std::string name = "Bounds" + std::to_string(index++);
        world.clearReports();
        // recordedValues is cleared so that recordedInts compares only this case's values.
        recordedValues.clear();
        world.load(".class " + name + "\n.method run()V script static\n" + c.body, name.c_str());
        // start returns 0 in every case, even those that report errors, because the thread does
        // not survive any of these faults.
        EXPECT_EQ(world.start(name.c_str(), "run()V"), 0) << name;
        EXPECT_EQ(recordedInts(), c.recorded) << name;
        std::vector<std::string> errors = world.errors();
        if (c.errorStart) {
            ASSERT_EQ(errors.size(), 1u) << name;
            // rfind with position 0 checks that the single error starts with the expected prefix;
            // the rest of the message is not compared.
            EXPECT_EQ(errors[0].rfind(c.errorStart, 0), 0u) << errors[0];
        } else {
            EXPECT_EQ(errors, std::vector<std::string> {}) << name;
        }
    }
    // Only the fourth case calls syscall 990002, so there is exactly one probe, and it checks that
    // the pc offset agreed with vmPc after push_int32's operand and the jump.
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_TRUE(probes[0].pcInStep);
}

}
