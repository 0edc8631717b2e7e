// Comparison, logic and range-test opcodes: signed integer comparisons against a 64-bit reference,
// the float comparison matrix with its NaN rule, multi-word equality read from its operand byte,
// logic that always pops both operands, and the two range tests.
#include "support/MethodRunner.h"
#include "support/OpcodeCalls.h"
#include "support/ScriptReports.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

// Collects the reports made while the opcodes run, so each test can check that there were none.
class ComparisonOpcodesTest : public testing::Test {
protected:
    ScriptReports reports;
};

// Comparison results are the int values 1 and 0.
CVeskoValue truth(bool value)
{
    return intValue(value ? 1 : 0);
}

TEST_F(ComparisonOpcodesTest, IntegerComparisonsAreSigned)
{
    // The pairs include ones whose difference overflows int32, such as INT_MIN against INT_MAX.
    // The int64 comparisons give the true order, so an opcode that compared by subtracting would
    // fail here.
    const int32_t values[] = { INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX };
    for (int32_t a : values)
        for (int32_t b : values) {
            const std::pair<OpcodeFunc, bool> cases[] = { { op_eq_int, int64_t(a) == int64_t(b) },
                { op_neq_int, int64_t(a) != int64_t(b) }, { op_leq_int, int64_t(a) <= int64_t(b) },
                { op_geq_int, int64_t(a) >= int64_t(b) }, { op_lt_int, int64_t(a) < int64_t(b) },
                { op_gt_int, int64_t(a) > int64_t(b) } };
            // callOpcode takes the stack from bottom to top and returns it after the opcode, so a,
            // pushed first, is the left operand.
            for (auto [handler, expected] : cases)
                EXPECT_EQ(callOpcode(handler, { intValue(a), intValue(b) }), std::vector<CVeskoValue> { truth(expected) })
                    << a << " " << b;
        }
    // No type word is looked at.
    EXPECT_EQ(callOpcode(op_lt_int, { floatValue(-1.0f), { VESKO_STRING, 1 } }), std::vector<CVeskoValue> { truth(true) });
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

TEST_F(ComparisonOpcodesTest, FloatComparisonMatrix)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float a;
        float b;
        // eq, neq, leq, geq, lt, gt
        int results[6];
    };
    // 0.0 and -0.0 compare equal. 1e-45f, the smallest positive float, is still above -1.
    const Case cases[] = {
        { 1.0f, 2.0f, { 0, 1, 1, 0, 1, 0 } },
        { 2.0f, 1.0f, { 0, 1, 0, 1, 0, 1 } },
        { 1.5f, 1.5f, { 1, 0, 1, 1, 0, 0 } },
        { 0.0f, -0.0f, { 1, 0, 1, 1, 0, 0 } },
        { -inf, inf, { 0, 1, 1, 0, 1, 0 } },
        { inf, inf, { 1, 0, 1, 1, 0, 0 } },
        { -1.0f, 1e-45f, { 0, 1, 1, 0, 1, 0 } },
        // A NaN on either side counts as less and equal.
        { nan, 1.0f, { 1, 0, 1, 0, 1, 0 } },
        { 1.0f, nan, { 1, 0, 1, 0, 1, 0 } },
        { nan, nan, { 1, 0, 1, 0, 1, 0 } },
        { -nan, -inf, { 1, 0, 1, 0, 1, 0 } },
        { inf, nan, { 1, 0, 1, 0, 1, 0 } },
    };
    const OpcodeFunc handlers[6] = { op_eq_float, op_neq_float, op_leq_float, op_geq_float, op_lt_float, op_gt_float };
    const char* names[6] = { "eq_float", "neq_float", "leq_float", "geq_float", "lt_float", "gt_float" };
    for (const Case& c : cases)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(callOpcode(handlers[i], { floatValue(c.a), floatValue(c.b) }),
                std::vector<CVeskoValue> { intValue(c.results[i]) })
                << names[i] << " " << c.a << " " << c.b;
    // A NaN payload with any bits, also under another type word.
    EXPECT_EQ(callOpcode(op_gt_float, { intValue(0x7F800001), intValue(0) }), std::vector<CVeskoValue> { truth(false) });
    EXPECT_EQ(callOpcode(op_lt_float, { intValue(0), { VESKO_OBJECT, 0xFFFFFFFF } }), std::vector<CVeskoValue> { truth(true) });
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

TEST_F(ComparisonOpcodesTest, LogicPopsBothOperands)
{
    struct Case {
        OpcodeFunc handler;
        uint32_t a;
        uint32_t b;
        int32_t expected;
    };
    // Results are normalised to 1 or 0 whatever the nonzero payloads are. 0x80000000 and 2 share
    // no bit, yet and gives 1, so the test is on truth rather than on bits.
    const Case cases[] = {
        { op_and, 0, 5, 0 }, { op_and, 5, 0, 0 }, { op_and, 0x80000000, 2, 1 }, { op_and, 0, 0, 0 },
        { op_or, 0, 0, 0 }, { op_or, 7, 0, 1 }, { op_or, 0, 0x80000000, 1 }, { op_or, 1, 1, 1 },
    };
    // below sits under the operands and must come back unchanged, which shows that each logic
    // opcode pops exactly two values.
    const CVeskoValue below = intValue(99);
    for (const Case& c : cases)
        EXPECT_EQ(callOpcode(c.handler, { below, { VESKO_FLOAT, c.a }, { VESKO_OBJECT, c.b } }),
            (std::vector<CVeskoValue> { below, intValue(c.expected) }));
    // not looks only at the payload. -0.0f has payload 0x80000000, which is nonzero, so the result
    // is 0; a string with handle 0 gives 1.
    EXPECT_EQ(callOpcode(op_not_int, { below, floatValue(-0.0f) }), (std::vector<CVeskoValue> { below, truth(false) }));
    EXPECT_EQ(callOpcode(op_not_int, { below, { VESKO_STRING, 0 } }), (std::vector<CVeskoValue> { below, truth(true) }));
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

TEST_F(ComparisonOpcodesTest, RangeTests)
{
    struct IntCase {
        int32_t v, lo, hi;
        int32_t expected;
    };
    // Both bounds are inclusive, and a range whose lo is above hi holds no value.
    const IntCase intCases[] = {
        { 5, 1, 10, 1 }, { 1, 5, 10, 0 }, { 1, 1, 10, 1 }, { 10, 1, 10, 1 }, { 11, 1, 10, 0 },
        { -1, INT_MIN, 0, 1 }, { INT_MIN, -1, INT_MAX, 0 }, { 5, 10, 1, 0 },
    };
    for (const IntCase& c : intCases)
        EXPECT_EQ(callOpcode(op_between_int, { intValue(c.v), intValue(c.lo), intValue(c.hi) }),
            std::vector<CVeskoValue> { intValue(c.expected) })
            << c.v << " in " << c.lo << ".." << c.hi;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct FloatCase {
        float v, lo, hi;
        float expected;
    };
    // -0.0 counts as inside 0..1 because it compares equal to 0.0. A NaN as the value or as either
    // bound makes the result 0, and the float test answers with a float 1.0 or 0.0.
    const FloatCase floatCases[] = {
        { 0.5f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 1.0f, 1.0f }, { -0.0f, 0.0f, 1.0f, 1.0f }, { 1.5f, 0.0f, 1.0f, 0.0f },
        { nan, 0.0f, 1.0f, 0.0f }, { 0.5f, nan, 1.0f, 0.0f }, { 0.5f, 0.0f, nan, 0.0f },
    };
    for (const FloatCase& c : floatCases)
        EXPECT_EQ(callOpcode(op_between_float, { floatValue(c.v), floatValue(c.lo), floatValue(c.hi) }),
            std::vector<CVeskoValue> { floatValue(c.expected) })
            << c.v << " in " << c.lo << ".." << c.hi;
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

// eq_struct n and neq_struct n compare the top n words with the n below them and replace all 2n
// words with one int. syscall 990001 pops the top value and records it.
TEST(StructEqualityOpcodes, CompareWordByWordFromTheOperandByte)
{
    MethodRunner runner;
    struct Case {
        const char* body;
        std::vector<CVeskoValue> recorded;
    };
    // In the type-word case, 1.0f and 0x3F800000 have the same payload, so they are equal, and the
    // 7 below survives to be recorded second. With n = 0, two empty values compare equal.
    const Case cases[] = {
        { "push_int8 1|push_int8 2|push_int8 1|push_int8 2|eq_struct 2|syscall 990001", { intValue(1) } },
        { "push_int8 1|push_int8 2|push_int8 2|push_int8 1|eq_struct 2|syscall 990001", { intValue(0) } },
        { "push_int8 1|push_int8 2|push_int8 2|push_int8 1|neq_struct 2|syscall 990001", { intValue(1) } },
        { "push_int8 1|push_int8 2|push_int8 1|push_int8 2|neq_struct 2|syscall 990001", { intValue(0) } },
        // Type words are ignored; only the n words are popped.
        { "push_int8 7|push_float 1.0|push_int32 0x3F800000|eq_struct 1|syscall 990001|syscall 990001",
            { intValue(1), intValue(7) } },
        // n = 0 pops nothing.
        { "push_int8 7|eq_struct 0|syscall 990001|neq_struct 0|syscall 990001|syscall 990001",
            { intValue(1), intValue(0), intValue(7) } },
    };
    for (const Case& c : cases) {
        MethodOutcome outcome = runner.run("", "", c.body);
        EXPECT_EQ(outcome.values, c.recorded) << c.body;
        EXPECT_EQ(outcome.errors, std::vector<std::string> {}) << c.body;
    }
}

TEST(StructEqualityOpcodes, TheWidestValuesHave255Words)
{
    MethodRunner runner;
    std::string body;
    // Word k of each copy is k * 7919, so the 255 words of a value all differ from one another
    // while the two copies are equal.
    for (int copy = 0; copy < 2; ++copy)
        for (int word = 0; word < 255; ++word)
            body += "push_int32 " + std::to_string(word * 7919) + "|";
    MethodOutcome same = runner.run("", "", body + "eq_struct 255|syscall 990001");
    EXPECT_EQ(same.values, std::vector<CVeskoValue> { intValue(1) });
    // The first word of the first value differs.
    MethodOutcome differs = runner.run("", "", "push_int8 1|" + body.substr(body.find('|') + 1) + "neq_struct 255|syscall 990001");
    EXPECT_EQ(differs.values, std::vector<CVeskoValue> { intValue(1) });
    EXPECT_EQ(differs.errors, std::vector<std::string> {});
}

}
