// Conversion and formatting opcodes run from script code: the stack shape of each, new strings
// at every run, strings that yield no characters, and format_string's argument order, counts
// and string arguments.
#include "support/MethodRunner.h"
#include "support/OpcodeCalls.h"

#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class ConversionOpcodesTest : public testing::Test {
protected:
    // The text of a recorded string value.
    static std::string textOf(const CVeskoValue& value)
    {
        EXPECT_EQ(value.type, uint32_t(VESKO_STRING));
        // Only a live array handle is dereferenced. Any other payload yields <no string>, which
        // fails the comparison instead of reading a dead array.
        CVeskoArray* array = isLiveArrayHandle(value.payload) ? vmArrayPtr(value.payload) : nullptr;
        const char* text = array ? array->stringText() : nullptr;
        return text ? text : "<no string>";
    }

    MethodRunner runner;
};

TEST_F(ConversionOpcodesTest, NumbersAndTexts)
{
    struct Case {
        const char* body;
        CVeskoValue expected;
    };
    // ftoi truncates toward zero and gives 0 for NaN; 3e9 is expected to come out as the int32
    // reading of 3000000000. 16777217 is above 2^24, the last integer a float holds exactly, so
    // itof rounds it to 16777216. stoi skips leading spaces and stops at the first non-digit.
    // push_float 1.0 has payload 0x3F800000 = 1065353216, which itof converts as an integer.
    const Case cases[] = {
        { "push_float 2.9|ftoi", intValue(2) },
        { "push_float -2.9|ftoi", intValue(-2) },
        { "push_float nan|ftoi", intValue(0) },
        { "push_float 3e9|ftoi", intValue(static_cast<int32_t>(3000000000u)) },
        { "push_int32 16777217|itof", floatValue(16777216.0f) },
        { "push_string \"1e3\"|stof", floatValue(1000.0f) },
        { "push_string \"  42abc\"|stoi", intValue(42) },
        { "push_string \"abc\"|stoi", intValue(0) },
        { "push_string \"-7.5e-1x\"|stof", floatValue(-0.75f) },
        // No type word is tested: the payload is what counts.
        { "push_float 1.0|itof", floatValue(1065353216.0f) },
        { "push_int32 0x40400000|ftoi", intValue(3) },
    };
    for (const Case& c : cases) {
        MethodOutcome outcome = runner.run("", "", std::string(c.body) + "|syscall 990001");
        EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { c.expected }) << c.body;
        EXPECT_EQ(outcome.errors, std::vector<std::string> {}) << c.body;
    }

    struct TextCase {
        const char* body;
        const char* expected;
    };
    // ftos prints six decimals, so 1e-7 shows as 0.000000, and itos prints INT_MIN in full.
    const TextCase textCases[] = {
        { "push_int32 -5|itos", "-5" },
        { "push_int32 -2147483648|itos", "-2147483648" },
        { "push_float 0.1|ftos", "0.100000" },
        { "push_float -inf|ftos", "-inf" },
        { "push_float 1e-7|ftos", "0.000000" },
    };
    for (const TextCase& c : textCases) {
        MethodOutcome outcome = runner.run("", "", std::string(c.body) + "|syscall 990001");
        ASSERT_EQ(outcome.values.size(), 1u) << c.body;
        EXPECT_EQ(textOf(outcome.values[0]), c.expected) << c.body;
    }
}

TEST_F(ConversionOpcodesTest, EveryRunMakesANewString)
{
    // Each body runs twice in one method. The two recorded strings must have different handles and
    // the same text.
    for (const char* body : { "push_int8 7|itos", "push_float 7.0|ftos", "push_int8 0|push_string \"same\"|format_string" }) {
        MethodOutcome outcome = runner.run("", "", std::string(body) + "|syscall 990001|" + body + "|syscall 990001");
        ASSERT_EQ(outcome.values.size(), 2u) << body;
        EXPECT_NE(outcome.values[0].payload, outcome.values[1].payload) << body;
        EXPECT_EQ(textOf(outcome.values[0]), textOf(outcome.values[1])) << body;
    }
}

TEST_F(ConversionOpcodesTest, StringsWithoutCharactersGiveZero)
{
    // Three operands that are not readable strings: an int array, a freed string, and a char array
    // whose three cells are all '7', leaving no end marker.
    uint32_t numbers = vmNewArray(VESKO_INT32, 1, 2).handle;
    uint32_t deleted = vmNewStringFrom("5").handle;
    freeArray(deleted);
    CVeskoArray* unterminated = CVeskoArray::create(VESKO_CHAR, 1, 3);
    for (int32_t i = 1; i <= 3; ++i)
        unterminated->set(i, '7');
    struct Case {
        CVeskoValue operand;
        std::string error; // the report's beginning
    };
    const Case cases[] = {
        { { VESKO_STRING, 0 }, "Array handle 0 out of range (4000000.." },
        { { VESKO_STRING, deleted }, "Array handle " + std::to_string(deleted) + " was deleted" },
        { { VESKO_INT32, 12 }, "Array handle 12 out of range (4000000.." },
        { { VESKO_STRING, numbers }, "Array " + std::to_string(numbers) + " is not a string" },
        { { VESKO_STRING, unterminated->handle() }, "No EOS on string " + std::to_string(unterminated->handle()) },
    };
    for (const Case& c : cases) {
        // syscall 990004 pushes the next supplied value, so each operand is supplied twice, once
        // for stoi and once for stof. Each conversion reports once and yields zero.
        MethodOutcome outcome = runner.run("", "", "syscall 990004|stoi|syscall 990001|syscall 990004|stof|syscall 990001",
            { c.operand, c.operand });
        EXPECT_EQ(outcome.values, (std::vector<CVeskoValue> { intValue(0), floatValue(0.0f) })) << c.error;
        ASSERT_EQ(outcome.errors.size(), 2u) << c.error;
        for (const std::string& error : outcome.errors)
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

TEST_F(ConversionOpcodesTest, FormatStringTakesItsArgumentsInPushOrder)
{
    struct Case {
        std::string body;
        std::vector<CVeskoValue> supplied;
        std::string expected;
        std::vector<std::string> errors;
    };
    const CVeskoValue nullString { VESKO_STRING, 0 };
    std::string twentyOne;
    for (int i = 1; i <= 21; ++i)
        twentyOne += "push_int8 " + std::to_string(i) + "|";
    // The stack holds the arguments in push order, then their count, then the format on top: "x",
    // 7, count 2 and "%s=%d" give x=7. %x prints a float's payload bits, and %c takes the low byte
    // of 0x263. With count 3 over a single 5, the pops underflow and both missing arguments print
    // as 0. %n is left as text.
    const Case cases[] = {
        { "push_string \"x\"|push_int8 7|push_int8 2|push_string \"%s=%d\"", {}, "x=7", {} },
        { "push_int8 1|push_int8 2|push_int8 3|push_int8 3|push_string \"%d%d%d\"", {}, "123", {} },
        { "syscall 990004|push_int8 1|push_string \"[%s]\"", { nullString }, "[(null)]", {} },
        { "push_int8 0|push_string \"100%% plain\"", {}, "100% plain", {} },
        { "push_float 1.0|push_string \"ab\"|push_int8 2|push_string \"%x %s\"", {}, "3f800000 ab", {} },
        { "push_int32 0x263|push_int8 1|push_string \"%c\"", {}, "c", {} },
        // Only the first 20 arguments fill slots.
        { twentyOne + "push_int8 21|push_string \"%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\"", {},
            "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", { "Format argument count 21 out of range (0..20)" } },
        { "push_int8 5|push_int8 3|push_string \"%d,%d,%d\"", {}, "5,0,0",
            { "Stack underflow", "Format argument 2 is missing", "Format argument 3 is missing" } },
        { "push_int32 -1|push_string \"%d\"", {}, "0",
            { "Format argument count -1 out of range (0..20)", "Format argument 1 is missing" } },
        { "push_int8 0|push_string \"%n%d\"", {}, "%n0", { "Format %n is not supported", "Format argument 1 is missing" } },
    };
    for (const Case& c : cases) {
        MethodOutcome outcome = runner.run("", "", c.body + "|format_string|syscall 990001", c.supplied);
        ASSERT_EQ(outcome.values.size(), 1u) << c.body;
        EXPECT_EQ(textOf(outcome.values[0]), c.expected) << c.body;
        EXPECT_EQ(outcome.errors, c.errors) << c.body;
        // Every case leaves the stack empty, including those that report.
        EXPECT_EQ(vmStackDepth(), 0) << c.body;
    }
    // A null format is reported by the array lookup and formats as the empty text.
    MethodOutcome outcome = runner.run("", "", "push_int8 0|push_int8 0|format_string|syscall 990001");
    ASSERT_EQ(outcome.values.size(), 1u);
    EXPECT_EQ(textOf(outcome.values[0]), "");
    ASSERT_EQ(outcome.errors.size(), 1u);
    // Only the beginning of the report is checked.
    EXPECT_EQ(outcome.errors[0].rfind("Array handle 0 out of range", 0), 0u);
}

}
