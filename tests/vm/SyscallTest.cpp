// The native registry and native calls: first registration wins, a syscall resolves once and is
// rewritten into its fast form, unregistered numbers are reported every time, and a fast form
// carried in a class file can only name a registered handler.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/ClassTable.h"
#include "vm/DispatchCode.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoClass.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

int firstCalls = 0;
int secondCalls = 0;
// Two distinct handlers, so lookupSyscall shows which of two registrations of one number was kept.
void firstHandler() { ++firstCalls; }
void secondHandler() { ++secondCalls; }

class SyscallTest : public testing::Test {
protected:
    // registerTestNatives runs before each test, so 990003, whose calls countedCalls counts,
    // resolves.
    void SetUp() override { registerTestNatives(); }

    ScriptWorld world;
};

TEST_F(SyscallTest, TheFirstRegistrationOfANumberWins)
{
    registerSyscall(990050, firstHandler);
    // The count is read between the two registrations: a repeated number must neither add an
    // entry, nor replace the handler, nor report anything.
    int count = syscallCount();
    registerSyscall(990050, secondHandler);
    EXPECT_EQ(syscallCount(), count);
    EXPECT_EQ(lookupSyscall(990050), &firstHandler);
    EXPECT_EQ(world.errors(), std::vector<std::string> {});

    // Unlike the repeated registration, looking up a number nobody registered returns nullptr and
    // reports it.
    EXPECT_EQ(lookupSyscall(990051), nullptr);
    EXPECT_EQ(world.errors(), std::vector<std::string> { "Illegal syscall: 990051\n" });
}

TEST_F(SyscallTest, ACallResolvesOnceAndRunsRewrittenAfterwards)
{
    struct Case {
        const char* mnemonic;
        uint8_t rewritten;
    };
    for (const Case& c : { Case { "syscall", 182 }, Case { "fsyscall", 183 } }) {
        // countedCalls is shared across both passes, so it is reset for each mnemonic.
        countedCalls = 0;
        std::string name = std::string("Native_") + c.mnemonic;
        // Each mnemonic gets its own class, so a rewrite made in the first pass cannot reach the
        // second.
        int handle = world.load(".class " + name + "\n.method run()V script static\n  " + c.mnemonic
                + " 990003\n  end\n",
            name.c_str());
        CVeskoClass* cls = classOfHandle(handle);
        // A reference, not a copy, so reading it after the run shows the byte the call rewrote in
        // place.
        const std::vector<uint8_t>& code = cls->code;
        world.start(name.c_str(), "run()V");
        // The first run resolves 990003, calls its handler once and replaces the opcode at offset
        // 0 with its fast form.
        EXPECT_EQ(countedCalls, 1);
        EXPECT_EQ(code[0], c.rewritten);
        // The plain loop, which built its dispatch copy before the call, sees the fast form too.
        EXPECT_EQ(dispatchCodeOf(cls)[0], c.rewritten);

        // A second run under opcode tracing must show the fast form at offset 0000 and still call
        // the handler, so the rewritten instruction runs without a new lookup.
        RecordingDebugger& debugger = world.attachDebugger();
        debugger.state = DEBUG_OPCODE_TRACE;
        debugger.highlight.clear();
        world.start(name.c_str(), "run()V");
        // Clearing vmDebugger detaches the recorder before the next pass or test.
        vmDebugger = nullptr;
        EXPECT_EQ(countedCalls, 2);
        EXPECT_NE(debugger.highlight.find(std::string("0000: fast_") + c.mnemonic), std::string::npos)
            << debugger.highlight;
    }
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(SyscallTest, AnInstructionIsRewrittenOnlyWhereItLiesInsideTheCode)
{
    int handle
        = world.load(".class Rewritten\n.method run()V script static\n  push_int32 7\n  pop\n  end\n", "Rewritten");
    CVeskoClass* cls = classOfHandle(handle);
    // push_int32 7 takes 5 bytes, pop and end one each, giving 7 bytes with instructions at
    // offsets 0, 5 and 6.
    ASSERT_EQ(cls->codeSize, 7);
    const uint16_t* dispatch = dispatchCodeOf(cls);
    struct Case {
        int32_t offset;
        bool rewritten;
    };
    // Offset 2 lies inside the push_int32 of a proven method, whose code changes only instruction
    // for instruction (MethodProof.h).
    for (const Case& c : { Case { -1, false }, Case { 3, false }, Case { 7, false }, Case { INT32_MAX, false },
             Case { 2, false }, Case { 0, true } }) {
        // Code and dispatch copy are captured for each offset, so a refused rewrite is shown to
        // leave both untouched: -1, 7 and INT32_MAX lie outside the code, 2 and 3 inside
        // push_int32.
        const std::vector<uint8_t> before = cls->code;
        const std::vector<uint16_t> dispatchBefore(dispatch, dispatch + cls->code.size());
        // The word 0x04030201 lands little-endian as bytes 1, 2, 3, 4 after the new opcode, and
        // the dispatch entry at that offset takes the opcode too.
        EXPECT_EQ(cls->rewriteInstruction(c.offset, 182, 0x04030201), c.rewritten) << c.offset;
        if (!c.rewritten) {
            EXPECT_EQ(cls->code, before) << c.offset;
            EXPECT_EQ(std::vector<uint16_t>(dispatch, dispatch + cls->code.size()), dispatchBefore) << c.offset;
            continue;
        }
        const uint8_t* instruction = cls->code.data() + c.offset;
        EXPECT_EQ(std::vector<uint8_t>(instruction, instruction + 5), (std::vector<uint8_t> { 182, 1, 2, 3, 4 }));
        EXPECT_EQ(dispatch[c.offset], 182);
    }
}

TEST_F(SyscallTest, AnUnregisteredNumberIsReportedEveryTimeAndNeverRewritten)
{
    // Two runs give two reports: a number that fails to resolve is looked up again each time, and
    // byte 0 keeps its assembled opcode.
    int handle = world.load(".class Unknown\n.method run()V script static\n  syscall 990099\n  end\n", "Unknown");
    world.start("Unknown", "run()V");
    world.start("Unknown", "run()V");
    EXPECT_EQ(world.errors(), (std::vector<std::string> { "Illegal syscall: 990099\n", "Illegal syscall: 990099\n" }));
    EXPECT_EQ(classOfHandle(handle)->code[0], 62);
}

TEST_F(SyscallTest, ARewrittenCallFromAClassFileReachesOnlyRegisteredHandlers)
{
    // Each word follows byte 182, the fast form of syscall, so the class file itself carries an
    // already rewritten call with a raw handler index.
    for (const char* index : { "0x7FFFFFFF", "0xFFFFFFFF", "0x00100000" }) {
        world.clearReports();
        countedCalls = 0;
        // The class name is built from the index's value, for example Forged1048576 for
        // 0x00100000, so each pass loads a distinct class.
        std::string name = std::string("Forged") + std::to_string(std::strtoul(index, nullptr, 16));
        std::string text = ".class " + name + "\n.method run()V script static\n  .byte 182\n  .word " + index
            + "\n  end\n";
        int handle = world.files.loadText(text, name.c_str());
        // The loader may refuse the class (handle 0) or run it; either way no counted handler may
        // run and at least one report must appear.
        if (handle != 0)
            world.start(name.c_str(), "run()V");
        EXPECT_EQ(countedCalls, 0) << index;
        EXPECT_FALSE(world.errors().empty()) << index;
    }
}

}
