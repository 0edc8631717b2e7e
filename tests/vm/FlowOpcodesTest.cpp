// Control-flow and call opcodes: the conditional jumps on payloads, jumps to their own opcode,
// debugprint's forms, the start modes, callbacks (and the method a callback by name takes), null
// receivers and the unimplemented rows.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

namespace {

// A method of the declaration (signature and flags) that records the number.
std::string recordingMethod(const std::string& declaration, int number)
{
    // Each method body pushes the number and hands it to the recording native, so `recordedInts()`
    // shows which of several methods sharing a name actually ran.
    return ".method " + declaration + "\n  push_int8 " + std::to_string(number) + "\n  syscall 990001\n  end\n";
}

// Each test loads its scripts into a fresh `ScriptWorld` and checks the recorded values, the
// probes and the reported errors that the runs leave behind.
class FlowOpcodesTest : public testing::Test {
protected:
    // The test natives are registered before any script runs, because every method below calls
    // them through `syscall`.
    void SetUp() override { registerTestNatives(); }

    ScriptWorld world;
};

TEST_F(FlowOpcodesTest, ConditionalJumpsTestThePayloadAlone)
{
    std::string text = ".class Jumps\n";
    // Every generated method has the same shape. It takes the supplied value, jumps on it, probes
    // the stack depth, and records 0 on the fall-through path or 1 at the `taken_` label. The
    // recorded value alone shows whether the jump was taken.
    for (const char* mnemonic : { "if_eq", "if_neq", "iftop_eq", "iftop_neq" })
        text += std::string(".method ") + mnemonic + "()V script static\n  syscall 990004\n  " + mnemonic
            + " taken_" + mnemonic + "\n  syscall 990002\n  push_int8 0\n  syscall 990001\n  end\ntaken_" + mnemonic
            + ":\n  syscall 990002\n"
              "  push_int8 1\n  syscall 990001\n  end\n";
    world.load(text, "Jumps");
    struct Case {
        const char* method;
        CVeskoValue tested;
        int32_t jumped;
        int depthAfter;
    };
    // Only the payload decides the jump, never the type. `if_eq` jumps on a nonzero payload and
    // `if_neq` on a zero one, so float 0x80000000 jumps like int 5. The `if_` forms pop the tested
    // value (depth 0), while the `iftop_` forms leave it on the stack (depth 1).
    const Case cases[] = {
        { "if_eq()V", { VESKO_FLOAT, 0x00000000 }, 0, 0 },
        { "if_eq()V", { VESKO_FLOAT, 0x80000000 }, 1, 0 }, // -0.0 has a payload
        { "if_eq()V", { VESKO_INT32, 5 }, 1, 0 },
        { "if_neq()V", { VESKO_INT32, 0 }, 1, 0 },
        { "if_neq()V", { VESKO_OBJECT, 3000001 }, 0, 0 },
        { "iftop_eq()V", { VESKO_INT32, 0 }, 0, 1 },
        { "iftop_eq()V", { VESKO_INT32, 2 }, 1, 1 },
        { "iftop_neq()V", { VESKO_INT32, 0 }, 1, 1 },
        { "iftop_neq()V", { VESKO_INT32, 2 }, 0, 1 },
    };
    // The recorded values and probes are cleared on every pass, so each case sees only its own
    // run.
    for (const Case& c : cases) {
        recordedValues.clear();
        probes.clear();
        valuesToSupply = { c.tested };
        world.start("Jumps", c.method);
        // An `iftop_` case leaves its tested value on the default stack, so the stack is emptied
        // before the next case.
        vmDefaultStack.clear();
        EXPECT_EQ(recordedInts(), std::vector<int32_t> { c.jumped }) << c.method << " " << c.tested.payload;
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].stackDepth, c.depthAfter) << c.method;
    }
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(FlowOpcodesTest, AJumpByZeroLandsOnItsOwnOpcode)
{
    // The first `if_eq` pops the 1 and jumps by 0 back onto itself. The second pass pops the 0 and
    // falls through, so the method still reaches the probe and records 3.
    world.load(R"(
.class Self
.method run()V script static
  push_int8 0
  push_int8 1
  if_eq 0
  syscall 990002
  push_int8 3
  syscall 990001
  end
)", "Self");
    world.start("Self", "run()V");
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 3 });
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].stackDepth, 0); // the second test consumed the 0
}

TEST_F(FlowOpcodesTest, DebugprintForms)
{
    world.load(".class Print\n.method run()V script static\n  syscall 990004\n  debugprint\n  end\n", "Print");
    // The string is deliberately given a `%d` so the test can check that `debugprint` prints it
    // literally and does not treat it as a format.
    uint32_t text = vmNewStringFrom("50%d done").handle;
    uint32_t numbers = vmNewArray(VESKO_INT32, 1, 3).handle;
    struct Case {
        CVeskoValue value;
        std::string expected;
    };
    // Only byte and int16 values print bare. Int32 and float are both tagged `(UNKNOWN)` with
    // their raw payload, so float 1.0 prints its bits as 1065353216. Arrays and objects print a
    // tag followed by the handle.
    const Case cases[] = {
        { { VESKO_INT32, 5 }, "(UNKNOWN)5" },
        { { VESKO_BYTE, 5 }, "5" },
        { { VESKO_INT16, static_cast<uint32_t>(-4) }, "-4" },
        { { VESKO_STRING, text }, "50%d done" },
        { { VESKO_ARRAY_BIT | VESKO_INT32, numbers }, "(ARRAY)" + std::to_string(numbers) },
        { { VESKO_OBJECT, 3000001 }, "(OBJECT)3000001" },
        { { VESKO_FLOAT, 0x3F800000 }, "(UNKNOWN)1065353216" },
    };
    // Reports are cleared on each pass so that `traces()` holds exactly the one line this run
    // printed.
    for (const Case& c : cases) {
        world.clearReports();
        valuesToSupply = { c.value };
        world.start("Print", "run()V");
        EXPECT_EQ(world.traces(), std::vector<std::string> { c.expected });
    }
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(FlowOpcodesTest, StartModesCallbacksAndNullReceivers)
{
    // `quick` finishes at once. `slow` halts at `breakhere`, so starting it leaves a script that
    // is still running.
    world.load(R"(
.class Calls
.method quick()V script static
  push_int8 1
  syscall 990001
  end
.method slow()V script static
  breakhere
  end
.method work()V
  end
.method mode2()V script static
  start_static 2 quick()V
  syscall 990001
  start_static 2 slow()V
  syscall 990001
  end
.method callbacks()V script static
  class_handle Calls
  push_string "quick()V"
  call_callback
  syscall 990002
  push_int32 12345
  push_string "quick()V"
  start_callback
  end
.method nulls()V script static
  push_int8 0
  call_method work()V
  push_int8 0
  start_method 1 quick()V
  end
)", "Calls");
    // Each `start_static` with mode 2 leaves a value that the following `syscall` records. It
    // leaves 0 after `quick`, which ran to its end, and 5000003 after `slow`, which stopped at
    // `breakhere`. The leading 1 is recorded by `quick` itself.
    world.start("Calls", "mode2()V");
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 1, 0, 5000003 }));

    recordedValues.clear();
    // A class handle is accepted as callback scope and runs `quick`, which records the 1. The
    // following `start_callback` is given an int32 scope, which is refused with the one error
    // checked below. The probe taken between the two shows that `call_callback` consumed both the
    // scope and the name.
    world.start("Calls", "callbacks()V");
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 1 });
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].stackDepth, 0);
    EXPECT_EQ(world.errors(), std::vector<std::string> { "callback scope not a object or class" });

    world.clearReports();
    // Both opcodes receive a 0 receiver. Each one reports on its own, so a failed call does not
    // stop the script before the start.
    world.start("Calls", "nulls()V");
    std::vector<std::string> errors = world.errors();
    // More reports than these two may follow, so only the first error and the presence of the
    // second are checked.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors.front(), "calling method from NULL object");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "starting script from NULL object"), errors.end());
}

// Each name's first own Method ref has no code (a ref to the method ahead of its body): a callback
// by name takes the first own ref of the name with code, in the class of its scope or else in the
// nearest ancestor that has one.
TEST_F(FlowOpcodesTest, ACallbackByNameTakesTheFirstOwnMethodOfTheNameWithCode)
{
    // `Child` gives `own()V` two bodies, recording 3 and then 5. The expected 3 shows that the
    // first body wins. `inherited` and `acted` have refs in `Child` but no code there, so they
    // must come from `Base`.
    const std::string classes = ".class Base\n.ref method inherited()V script static\n.ref method acted()V script\n"
        + recordingMethod("inherited()V script static", 1) + recordingMethod("acted()V script", 2)
        + ".class Child\n.parent Base\n.ref method inherited()V script static\n.ref method acted()V script\n"
          ".ref method own()V script static\n.ref method ownActed()V script\n"
        + recordingMethod("own()V script static", 3) + recordingMethod("ownActed()V script", 4)
        + recordingMethod("own()V script static", 5);
    struct Case {
        const char* scope; // pushes the class handle or an object
        const char* name;
        int32_t ran;
    };
    const Case cases[] = {
        { "class_handle Child", "own()V", 3 },
        { "new Child", "ownActed()V", 4 },
        { "class_handle Child", "inherited()V", 1 },
        { "new Child", "acted()V", 2 },
        { "class_handle Base", "inherited()V", 1 },
        { "new Base", "acted()V", 2 },
    };
    std::string text = classes + ".class Callbacks\n";
    // Two script methods are generated for each case, one for `call_callback` and one for
    // `start_callback`. They are named by mnemonic and case index so the loop below can start them
    // by name.
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const char* mnemonic : { "call_callback", "start_callback" })
            text += ".method " + std::string(mnemonic) + std::to_string(i) + "()V script static\n  " + cases[i].scope
                + "\n  push_string \"" + cases[i].name + "\"\n  " + mnemonic + "\n  end\n";
    world.load(text, "Callbacks");
    // This checks the premise of the test: in both classes, the first ref found for `inherited()V`
    // is nonzero and has `dataI` 0, meaning it carries no code.
    for (const char* name : { "Base", "Child" }) {
        CVeskoClass* cls = classOfHandle(findLoadedClass(name));
        ASSERT_NE(cls, nullptr);
        const int first = cls->findMethodRef("inherited()V");
        ASSERT_NE(first, 0) << name;
        EXPECT_EQ(cls->refs[size_t(first)].dataI, 0) << name;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (const char* mnemonic : { "call_callback", "start_callback" }) {
            SCOPED_TRACE(std::string(mnemonic) + " " + cases[i].scope + " " + cases[i].name);
            recordedValues.clear();
            // The same expected number is used for both opcodes, so starting a callback resolves
            // the name exactly as calling it does.
            world.start("Callbacks", (mnemonic + std::to_string(i) + "()V").c_str());
            EXPECT_EQ(recordedInts(), std::vector<int32_t> { cases[i].ran });
        }
    }
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(FlowOpcodesTest, TheTwoUnimplementedRowsNameThemselves)
{
    // Each unimplemented row reports its own error and execution continues to the next opcode.
    // That is why there are two errors and the highlight holds both names joined.
    world.load(".class Odd\n.method run()V script static\n  ?call_static_me?\n  ?start_static_me?\n  end\n", "Odd");
    RecordingDebugger& debugger = world.attachDebugger();
    world.start("Odd", "run()V");
    EXPECT_EQ(debugger.highlight, "?call_static_me??start_static_me?");
    EXPECT_EQ(world.errors(), (std::vector<std::string> { "Unimplemented opcode", "Unimplemented opcode" }));
}

}
