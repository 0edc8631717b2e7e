// Literal and stack-shape opcodes run from script code: constants as the instruction holds them,
// strings copied from the class's string table at every run, bad string indexes, and pop, swap
// and dup including their stack faults.
#include "support/MethodRunner.h"
#include "support/OpcodeCalls.h"

#include "vm/VeskoArray.h"
#include "vm/VeskoClass.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

namespace {

class LiteralOpcodesTest : public testing::Test {
protected:
    // Returns "<no string>" for a handle that is not a live array or has no text, so such a handle
    // never matches an expected text, not even "".
    static std::string textOf(uint32_t handle)
    {
        CVeskoArray* array = isLiveArrayHandle(handle) ? vmArrayPtr(handle) : nullptr;
        const char* text = array ? array->stringText() : nullptr;
        return text ? text : "<no string>";
    }

    MethodRunner runner;
};

TEST_F(LiteralOpcodesTest, ConstantsAsTheInstructionHoldsThem)
{
    struct Case {
        const char* body;
        CVeskoValue expected;
    };
    // push_int8 reads its operand as an unsigned byte, so 200 and 255 push positive values;
    // push_int32 0xFFFFFFFF comes out as -1; push_float keeps the exact bits, including negative
    // zero and NaN payloads.
    const Case cases[] = {
        { "push_int8 200", intValue(200) },
        { "push_int8 255", intValue(255) }, // the byte 0xFF: zero-extended
        { "push_int32 -2147483648", intValue(INT32_MIN) },
        { "push_int32 0xFFFFFFFF", intValue(-1) },
        { "push_float 1.5", floatValue(1.5f) },
        { "push_float -0.0", { VESKO_FLOAT, 0x80000000 } },
        { "push_float 0x7F800001", { VESKO_FLOAT, 0x7F800001 } }, // a signalling NaN keeps its bits
        { "push_float 0xFFC00123", { VESKO_FLOAT, 0xFFC00123 } },
    };
    for (const Case& c : cases) {
        // Bodies are written as instructions separated by "|", and the trailing syscall 990001
        // records what the instruction left on the stack.
        MethodOutcome outcome = runner.run("", "", std::string(c.body) + "|syscall 990001");
        EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { c.expected }) << c.body;
        EXPECT_EQ(outcome.errors, std::vector<std::string> {}) << c.body;
    }
}

TEST_F(LiteralOpcodesTest, PushStringCopiesTheTableEntryAtEveryRun)
{
    MethodOutcome outcome
        = runner.run("", "", "push_string \"hello\"|push_string \"hello\"|dup|syscall 990001|syscall 990001|syscall 990001");
    // Three values come back: both copies made by dup and the first push_string's result.
    ASSERT_EQ(outcome.values.size(), 3u);
    for (const CVeskoValue& value : outcome.values) {
        EXPECT_EQ(value.type, uint32_t(VESKO_STRING));
        EXPECT_EQ(textOf(value.payload), "hello");
    }
    EXPECT_EQ(outcome.values[0].payload, outcome.values[1].payload); // dup: the same handle
    EXPECT_NE(outcome.values[1].payload, outcome.values[2].payload); // two runs: two strings
    EXPECT_EQ(outcome.errors, std::vector<std::string> {});
}

TEST_F(LiteralOpcodesTest, BadStringIndexesAreReportedAndPushTheEmptyString)
{
    // This empty run exists only to name a class whose string count can be read; every later run's
    // class has the same string table.
    runner.run("", "", "");
    int count = vmClassPtr(vmFindClass(runner.lastClass().c_str()))->StringCount;
    // Valid indexes are 1..count, so 0, a negative value, one past the end and INT32_MAX each fall
    // outside it.
    for (int index : { 0, -1, count + 1, INT32_MAX }) {
        MethodOutcome outcome = runner.run("", "", "push_string " + std::to_string(index) + "|syscall 990001");
        // Each run's class has the same strings as the first one.
        EXPECT_EQ(outcome.errors, std::vector<std::string> { "String index " + std::to_string(index) + " out of range (1.."
                                      + std::to_string(count) + ")\n" });
        ASSERT_EQ(outcome.values.size(), 1u);
        EXPECT_EQ(outcome.values[0].type, uint32_t(VESKO_STRING));
        // The bad index still pushes a live STRING handle with empty text, not a null handle.
        EXPECT_EQ(textOf(outcome.values[0].payload), "");
    }
}

TEST_F(LiteralOpcodesTest, StackShape)
{
    struct Case {
        const char* body;
        std::vector<CVeskoValue> recorded; // top first
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        { "push_int8 1|push_float 2.0|swap|syscall 990001|syscall 990001", { intValue(1), floatValue(2.0f) }, {} },
        { "push_int8 1|push_int8 2|pop|syscall 990001", { intValue(1) }, {} },
        { "push_float 3.0|dup|syscall 990001|syscall 990001", { floatValue(3.0f), floatValue(3.0f) }, {} },
        { "pop", {}, { "Stack underflow" } },
        { "dup", {}, { "Stack underflow" } },
        { "push_int8 4|swap|syscall 990001|syscall 990001", { { 0, 0 }, intValue(4) }, { "Stack underflow" } },
    };
    for (const Case& c : cases) {
        MethodOutcome outcome = runner.run("", "", c.body);
        EXPECT_EQ(outcome.values, c.recorded) << c.body;
        EXPECT_EQ(outcome.errors, c.errors) << c.body;
        // The stack is back at depth 0 after every body, including those that fault.
        EXPECT_EQ(vmStackDepth(), 0) << c.body;
    }
}

}
