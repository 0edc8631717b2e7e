// Arithmetic opcodes: integer operations against a 64-bit reference on boundary values (wrapping,
// division by 0 and by -1, shift counts taken modulo 32), float arithmetic at single precision
// with its divisor rule, the type requirements and their reports, result types, and the random
// opcodes' ranges and seeds.
#include "support/OpcodeCalls.h"
#include "support/ScriptReports.h"

#include "vm/VeskoRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Every binary case below runs on each ordered pair of these 18 values (324 calls per opcode).
// They sit at the wrap points, at both signs of small divisors, and at shift counts on either side
// of 32.
const int32_t BOUNDARY_VALUES[] = { INT_MIN, INT_MIN + 1, -33, -32, -8, -7, -2, -1, 0, 1, 2, 7, 31, 32, 33,
    0x40000000, INT_MAX - 1, INT_MAX };

// Returns the low 32 bits of a 64-bit reference result, read as signed, which is what the opcodes'
// wrapping gives. For example, INT_MAX + 1 = 0x80000000 comes back as INT_MIN.
int32_t wrapped(int64_t value)
{
    // Going through unsigned types makes each narrowing step modular. The int64 becomes a uint64,
    // the uint32 cast keeps the low 32 bits, and the last cast reads them back as signed:
    // 0x100020001 becomes 0x20001.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// The shift count as the remainder of b divided by 32, always 0..31.
int64_t shiftCount(int64_t b)
{
    // C++ % keeps the dividend's sign, so -1 % 32 is -1. Adding 32 and reducing again maps it to
    // 31. Likewise 33 gives 1 and -33 gives 31.
    return ((b % 32) + 32) % 32;
}

// Pairs one opcode handler with a reference computed at 64 bits. The name only labels failure
// messages.
struct BinaryCase {
    const char* name;
    OpcodeFunc handler;
    // Taking int64 operands means that no sum, difference or product of two int32 values can
    // overflow the reference; the largest magnitude is INT_MIN * INT_MIN = 2^62.
    std::function<int64_t(int64_t, int64_t)> reference;
};

// Every test reads reports.errors() after its opcode calls, to compare the script reports against
// the expected list.
class ArithmeticOpcodesTest : public testing::Test {
protected:
    ScriptReports reports;
};

TEST_F(ArithmeticOpcodesTest, IntegerOperationsMatchA64BitReferenceOnBoundaryValues)
{
    // div and mod substitute 1 for a 0 divisor, so x / 0 gives x and x % 0 gives 0. INT_MIN / -1
    // is 2^31 at 64 bits and wraps back to INT_MIN. lshf shifts as unsigned to stay defined, then
    // wrapped keeps the low 32 bits. rshf shifts the sign-extended int64, which matches a 32-bit
    // arithmetic shift for counts 0..31.
    const BinaryCase cases[] = {
        { "add_int", op_add_int, [](int64_t a, int64_t b) { return a + b; } },
        { "sub_int", op_sub_int, [](int64_t a, int64_t b) { return a - b; } },
        { "mul_int", op_mul_int, [](int64_t a, int64_t b) { return a * b; } },
        { "div_int", op_div_int, [](int64_t a, int64_t b) { return a / (b == 0 ? 1 : b); } },
        { "mod", op_mod, [](int64_t a, int64_t b) { return a % (b == 0 ? 1 : b); } },
        { "lshf_int", op_lshf_int,
            [](int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) << shiftCount(b)); } },
        { "rshf_int", op_rshf_int, [](int64_t a, int64_t b) { return a >> shiftCount(b); } },
        { "band", op_band, [](int64_t a, int64_t b) { return a & b; } },
        { "bor", op_bor, [](int64_t a, int64_t b) { return a | b; } },
        { "min_int", op_min_int, [](int64_t a, int64_t b) { return std::min(a, b); } },
        { "max_int", op_max_int, [](int64_t a, int64_t b) { return std::max(a, b); } },
    };
    // Eleven opcodes times 324 pairs. Each call starts from exactly the two operands, a pushed
    // first and b on top.
    for (const BinaryCase& c : cases)
        for (int32_t a : BOUNDARY_VALUES)
            for (int32_t b : BOUNDARY_VALUES) {
                // callOpcode returns the whole stack after the opcode runs. That stack must hold
                // exactly the one result, with both operands consumed.
                std::vector<CVeskoValue> stack = callOpcode(c.handler, { intValue(a), intValue(b) });
                EXPECT_EQ(stack, std::vector<CVeskoValue> { intValue(wrapped(c.reference(a, b))) })
                    << c.name << " " << a << ", " << b;
            }
    // No pair reports anything, including a zero divisor or INT_MIN / -1; those cases are silent
    // and only change the result.
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

TEST_F(ArithmeticOpcodesTest, UnaryIntegerOperationsMatchA64BitReference)
{
    // Same scheme with one operand. At 64 bits, -INT_MIN and |INT_MIN| are 2^31, which wraps to
    // INT_MIN, and the low 32 bits of ~a equal the 32-bit complement.
    struct UnaryCase {
        const char* name;
        OpcodeFunc handler;
        std::function<int64_t(int64_t)> reference;
    };
    const UnaryCase cases[] = {
        { "neg_int", op_neg_int, [](int64_t a) { return -a; } },
        { "abs_int", op_abs_int, [](int64_t a) { return a < 0 ? -a : a; } },
        { "bnot", op_bnot, [](int64_t a) { return ~a; } },
    };
    for (const UnaryCase& c : cases)
        for (int32_t a : BOUNDARY_VALUES)
            EXPECT_EQ(callOpcode(c.handler, { intValue(a) }), std::vector<CVeskoValue> { intValue(wrapped(c.reference(a))) })
                << c.name << " " << a;
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

// Fixed expectations that spell out the rules the reference lambdas encode.
TEST_F(ArithmeticOpcodesTest, IntegerEdgeCases)
{
    struct Case {
        const char* name;
        OpcodeFunc handler;
        int32_t a;
        int32_t b;
        int32_t expected;
    };
    // Division truncates toward zero (-7 / 2 = -3), and the remainder takes the dividend's sign
    // (-7 % 2 = -1, 7 % -2 = 1). 0x10001 squared is 0x100020001, of which 0x20001 remains. Shift
    // counts reduce mod 32: 33 becomes 1, 32 becomes 0, and -1 becomes 31, so 1 << 31 = INT_MIN.
    // rshf is arithmetic, so INT_MIN >> 31 = -1.
    const Case cases[] = {
        { "div_int 7 by 0", op_div_int, 7, 0, 7 },
        { "mod 7 by 0", op_mod, 7, 0, 0 },
        { "div_int -7 by 2", op_div_int, -7, 2, -3 },
        { "mod -7 by 2", op_mod, -7, 2, -1 },
        { "mod 7 by -2", op_mod, 7, -2, 1 },
        { "div_int INT_MIN by -1", op_div_int, INT_MIN, -1, INT_MIN },
        { "mod INT_MIN by -1", op_mod, INT_MIN, -1, 0 },
        { "add_int wraps", op_add_int, INT_MAX, 1, INT_MIN },
        { "mul_int keeps the low 32 bits", op_mul_int, 0x10001, 0x10001, 0x20001 },
        { "lshf_int 1 by 33", op_lshf_int, 1, 33, 2 },
        { "lshf_int 1 by 32", op_lshf_int, 1, 32, 1 },
        { "lshf_int 1 by -1", op_lshf_int, 1, -1, INT_MIN },
        { "rshf_int -8 by 1", op_rshf_int, -8, 1, -4 },
        { "rshf_int INT_MIN by 31", op_rshf_int, INT_MIN, 31, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(callOpcode(c.handler, { intValue(c.a), intValue(c.b) }), std::vector<CVeskoValue> { intValue(c.expected) })
            << c.name;
    // Negating or taking the absolute value of INT_MIN wraps back to INT_MIN, with no report
    // expected.
    EXPECT_EQ(callOpcode(op_neg_int, { intValue(INT_MIN) }), std::vector<CVeskoValue> { intValue(INT_MIN) });
    EXPECT_EQ(callOpcode(op_abs_int, { intValue(INT_MIN) }), std::vector<CVeskoValue> { intValue(INT_MIN) });
}

TEST_F(ArithmeticOpcodesTest, ResultTypes)
{
    const CVeskoValue character { VESKO_CHAR, 0x41 };
    const CVeskoValue byte { VESKO_BYTE, 0xF0 };
    struct Case {
        const char* name;
        OpcodeFunc handler;
        std::initializer_list<CVeskoValue> operands;
        CVeskoValue expected;
    };
    // 0x41 + 0x41 = 0x82, typed INT32. The float opcodes act on the payload bits: neg_float flips
    // bit 31 of the payload 1, giving 0x80000001, and abs_float clears it in 0xFFFFFFFF. For the
    // integer-only ones, 0x41 & 0x0F = 0x01 stays CHAR, and ~0xF0 = 0xFFFFFF0F stays BYTE. min_int
    // compares payloads as signed values, 240 against -1, and keeps -1 under a's BYTE type.
    const Case cases[] = {
        // Plain arithmetic always gives INT32 or FLOAT.
        { "add_int of CHARs", op_add_int, { character, character }, intValue(0x82) },
        { "add_float of INT32 payloads", op_add_float, { intValue(0), intValue(0) }, floatValue(0.0f) },
        { "neg_float of an INT32", op_neg_float, { intValue(1) }, { VESKO_FLOAT, 0x80000001 } },
        { "abs_float of an INT32", op_abs_float, { intValue(-1) }, { VESKO_FLOAT, 0x7FFFFFFF } },
        // Integer-only operations keep a's type.
        { "band CHAR, INT32", op_band, { character, intValue(0x0F) }, { VESKO_CHAR, 0x01 } },
        { "bor INT32, CHAR", op_bor, { intValue(0x100), character }, intValue(0x141) },
        { "bnot BYTE", op_bnot, { byte }, { VESKO_BYTE, 0xFFFFFF0F } },
        { "min_int BYTE, INT32", op_min_int, { byte, intValue(-1) }, { VESKO_BYTE, 0xFFFFFFFF } },
        { "lshf_int NONE", op_lshf_int, { { VESKO_NONE, 1 }, intValue(4) }, { VESKO_NONE, 16 } },
        { "neg_int INT16", op_neg_int, { { VESKO_INT16, 5 } }, { VESKO_INT16, 0xFFFFFFFB } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(callOpcode(c.handler, c.operands), std::vector<CVeskoValue> { c.expected }) << c.name;
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

// Operand types that fail the opcode's requirement are reported, but the opcode still computes on
// the raw payloads and keeps a's type word.
TEST_F(ArithmeticOpcodesTest, TypeRequirementsReportAndComputeAllTheSame)
{
    const CVeskoValue one = floatValue(1.0f); // payload 0x3F800000
    const CVeskoValue string { VESKO_STRING, 4000001 };
    // A type word with bit 31 set. The report names it as shown in the expectation.
    const CVeskoValue negativeType { 0x80000003, 1 };
    struct Case {
        const char* name;
        OpcodeFunc handler;
        std::initializer_list<CVeskoValue> operands;
        CVeskoValue expected;
        std::vector<std::string> errors;
    };
    // Expected report text, spelled exactly as the opcodes produce it.
    const std::string prefix = "Can't preform computations on ";
    // min_int compares 0x3F800000 with 5, keeps 5 and leaves FLOAT as the type. band reports b's
    // type before a's and ANDs the two payloads. abs_int on -1.0f negates the payload 0xBF800000,
    // giving 0x40800000. min_float reads payload 2 as a tiny denormal below 1.0, so a is kept.
    // max2_float reads CHAR 0 as 0.0, so a is kept. rand_int reports each FLOAT bound once.
    const Case cases[] = {
        { "min_int FLOAT, INT32", op_min_int, { one, intValue(5) }, { VESKO_FLOAT, 5 }, { prefix + "FLOAT variables" } },
        { "max_int INT32, FLOAT", op_max_int, { intValue(5), one }, intValue(0x3F800000),
            { prefix + "FLOAT variables" } },
        { "band reports b before a", op_band, { string, one }, { VESKO_STRING, 4000001 & 0x3F800000 },
            { prefix + "FLOAT variables", prefix + "CHAR[] variables" } },
        { "a negative type word is no integer type", op_bor, { negativeType, intValue(2) }, { 0x80000003, 3 },
            { prefix + "INT4 variables" } },
        { "ANY is no integer type", op_lshf_int, { { VESKO_ANY, 1 }, intValue(1) }, { VESKO_ANY, 2 },
            { prefix + "UNKNOWN variables" } },
        { "bnot FLOAT", op_bnot, { one }, { VESKO_FLOAT, ~0x3F800000u }, { prefix + "FLOAT variables" } },
        { "abs_int FLOAT", op_abs_int, { floatValue(-1.0f) }, { VESKO_FLOAT, 0x40800000 },
            { prefix + "FLOAT variables" } },
        { "min_float INT32, FLOAT", op_min_float, { intValue(2), one }, intValue(2), { prefix + "INT32 variables" } },
        { "max2_float FLOAT, CHAR", op_max2_float, { one, { VESKO_CHAR, 0 } }, one, { prefix + "CHAR variables" } },
        { "rand_int FLOAT bounds", op_rand_int, { floatValue(0.0f), floatValue(0.0f) }, { VESKO_FLOAT, 0 },
            { prefix + "FLOAT variables", prefix + "FLOAT variables" } },
    };
    for (const Case& c : cases) {
        // Each case has its own expected reports, so earlier cases' reports are dropped first.
        reports.clear();
        std::vector<CVeskoValue> stack = callOpcode(c.handler, c.operands);
        // rand_int's value depends on the generator state, so for that case only the single result
        // is checked.
        if (c.handler != op_rand_int)
            EXPECT_EQ(stack, std::vector<CVeskoValue> { c.expected }) << c.name;
        else
            EXPECT_EQ(stack.size(), 1u);
        EXPECT_EQ(reports.errors(), c.errors) << c.name;
    }
}

TEST_F(ArithmeticOpcodesTest, FloatArithmeticWorksAtSinglePrecision)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        OpcodeFunc handler;
        float a;
        float b;
        float expected;
    };
    // A divisor of 0, -0 or NaN leaves a unchanged, while a denormal or infinite divisor really
    // divides. 2^24 + 1 is not representable in single precision and rounds to 2^24. 3e38 * 10
    // overflows to infinity and 1e-60 underflows to 0. An unordered pair keeps a for min_float but
    // gives b for max2_float. -0 and 0 compare equal, so max2_float returns b.
    const Case cases[] = {
        { "div_float 1 by 0", op_div_float, 1.0f, 0.0f, 1.0f },
        { "div_float 1 by -0", op_div_float, 1.0f, -0.0f, 1.0f },
        { "div_float 1 by NaN", op_div_float, 1.0f, nan, 1.0f },
        { "div_float 1 by 3", op_div_float, 1.0f, 3.0f, 1.0f / 3.0f },
        { "div_float by a denormal divides", op_div_float, 1e-38f, 1e-45f, 1e-38f / 1e-45f },
        { "div_float by infinity", op_div_float, 1.0f, -inf, -0.0f },
        { "add_float rounds to single", op_add_float, 16777216.0f, 1.0f, 16777216.0f },
        { "add_float 0.1 + 0.2", op_add_float, 0.1f, 0.2f, 0.3f },
        { "sub_float", op_sub_float, 1.0f, 0.75f, 0.25f },
        { "mul_float overflows to infinity", op_mul_float, 3e38f, 10.0f, inf },
        { "mul_float underflows to zero", op_mul_float, 1e-30f, 1e-30f, 0.0f },
        { "min_float", op_min_float, 1.0f, 2.0f, 1.0f },
        { "min_float picks b", op_min_float, 2.0f, 1.0f, 1.0f },
        { "min_float keeps a for unordered pairs", op_min_float, 2.0f, nan, 2.0f },
        { "max2_float", op_max2_float, 2.0f, 1.0f, 2.0f },
        { "max2_float picks b for unordered pairs", op_max2_float, 2.0f, nan, nan },
        { "max2_float of -0 and 0 picks b", op_max2_float, -0.0f, 0.0f, 0.0f },
    };
    for (const Case& c : cases) {
        std::vector<CVeskoValue> stack = callOpcode(c.handler, { floatValue(c.a), floatValue(c.b) });
        EXPECT_EQ(stack, std::vector<CVeskoValue> { floatValue(c.expected) }) << c.name;
    }
    // NaN a with unordered min keeps a's exact bits.
    CVeskoValue payloadNan { VESKO_FLOAT, 0x7FC01234 };
    EXPECT_EQ(callOpcode(op_min_float, { payloadNan, floatValue(1.0f) }), std::vector<CVeskoValue> { payloadNan });
    // Negation and absolute value only touch the sign bit, NaN included.
    EXPECT_EQ(callOpcode(op_neg_float, { payloadNan }), (std::vector<CVeskoValue> { { VESKO_FLOAT, 0xFFC01234 } }));
    EXPECT_EQ(callOpcode(op_abs_float, { { VESKO_FLOAT, 0xFFC01234 } }), std::vector<CVeskoValue> { payloadNan });
    // 0.0f negates to -0.0f, whose payload 0x80000000 differs from 0.
    EXPECT_EQ(callOpcode(op_neg_float, { floatValue(0.0f) }), std::vector<CVeskoValue> { floatValue(-0.0f) });
    EXPECT_EQ(callOpcode(op_abs_float, { floatValue(-inf) }), std::vector<CVeskoValue> { floatValue(inf) });
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

// A NaN operand of add_float, sub_float and mul_float is the result, quieted; when both are NaNs,
// the first one (a, below b on the stack).
TEST_F(ArithmeticOpcodesTest, FloatArithmeticPassesOnTheFirstNan)
{
    // Payload words are given directly, so NaN sign and mantissa bits can be checked exactly.
    struct Case {
        uint32_t a;
        uint32_t b;
        uint32_t expected;
    };
    // 0xFFFFFFF6 and 0xFFFFFFFF are both quiet NaNs, and whichever is a wins. 0x7F800001 is
    // signalling; it comes out with bit 22 set (0x7FC00001) from either side. In the last case the
    // NaN wins over an infinity operand.
    const Case cases[] = {
        { 0xFFFFFFF6, 0xFFFFFFFF, 0xFFFFFFF6 },
        { 0xFFFFFFFF, 0xFFFFFFF6, 0xFFFFFFFF },
        { 0x3F800000, 0x7F800001, 0x7FC00001 }, // 1.0 and a signalling NaN
        { 0x7F800001, 0x3F800000, 0x7FC00001 },
        { 0x7FC01234, 0xFF800000, 0x7FC01234 }, // NaN and -infinity
    };
    // All three opcodes share the same NaN rule.
    for (OpcodeFunc handler : { op_add_float, op_sub_float, op_mul_float })
        for (const Case& c : cases)
            EXPECT_EQ(callOpcode(handler, { { VESKO_FLOAT, c.a }, { VESKO_FLOAT, c.b } }),
                (std::vector<CVeskoValue> { { VESKO_FLOAT, c.expected } }))
                << std::hex << c.a << " " << c.b;
}

TEST_F(ArithmeticOpcodesTest, RandIntDrawsBetweenTheBoundsInEitherOrder)
{
    // Expects one value per draw. If the stack comes back empty, a default value is returned so
    // the loop keeps going.
    auto draw = [](CVeskoValue a, CVeskoValue b) {
        std::vector<CVeskoValue> stack = callOpcode(op_rand_int, { a, b });
        EXPECT_EQ(stack.size(), 1u);
        return stack.empty() ? CVeskoValue {} : stack[0];
    };
    // Indexed directly by the drawn value 1..10; element 0 stays unused.
    bool seen[11] = {};
    // 4000 draws, half with the bounds reversed. Every result must lie in 1..10, and each of the
    // ten values must turn up at least once.
    for (int i = 0; i < 2000; ++i) {
        for (auto [a, b] : { std::pair { 10, 1 }, std::pair { 1, 10 } }) {
            CVeskoValue value = draw(intValue(a), intValue(b));
            auto n = static_cast<int32_t>(value.payload);
            ASSERT_TRUE(n >= 1 && n <= 10) << n;
            seen[n] = true;
        }
    }
    for (int n = 1; n <= 10; ++n)
        EXPECT_TRUE(seen[n]) << n;
    // The widest span, and bounds at the ends of the range.
    for (int i = 0; i < 100; ++i) {
        // The widest span, 2^32 values, must still leave a single result on the stack.
        EXPECT_GE(static_cast<int32_t>(draw(intValue(INT_MAX), intValue(INT_MIN)).payload), INT_MIN);
        // Equal non-negative bounds always give that bound.
        EXPECT_EQ(draw(intValue(INT_MAX), intValue(INT_MAX)), intValue(INT_MAX));
        EXPECT_EQ(draw(intValue(INT_MIN), intValue(INT_MIN)).payload, 0x80000000u); // seeds with 2^31
    }
    // a's type word.
    EXPECT_EQ(draw({ VESKO_CHAR, 3 }, intValue(3)).type, uint32_t(VESKO_CHAR));

    // (-n, -n) seeds the generator (whichever opcode asks): the draws after it repeat.
    auto drawsAfterSeed = [&]() {
        // Equal bounds -7 return 7 and set the seed, so the five draws that follow start from the
        // same state on each call of this lambda.
        EXPECT_EQ(draw(intValue(-7), intValue(-7)), intValue(7));
        std::vector<CVeskoValue> values;
        for (int i = 0; i < 5; ++i)
            values.push_back(draw(intValue(0), intValue(1000000)));
        return values;
    };
    // Both calls re-seed with 7 first, so their draw sequences must match element for element.
    EXPECT_EQ(drawsAfterSeed(), drawsAfterSeed());
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

TEST_F(ArithmeticOpcodesTest, RandFloatOrdersThePayloadsAsIntegers)
{
    // Equal negative bounds are the seeding form shown in the rand_int test. Here they fix the
    // generator state before the draws.
    randomRange(-3, -3);
    for (int i = 0; i < 500; ++i) {
        // Payloads are ordered as integers: 1.0f is 0x3F800000 and 2.0f is 0x40000000. Either
        // order yields [1, 2), with the upper bound excluded.
        for (auto [a, b] : { std::pair { 1.0f, 2.0f }, std::pair { 2.0f, 1.0f } }) {
            std::vector<CVeskoValue> stack = callOpcode(op_rand_float, { floatValue(a), floatValue(b) });
            ASSERT_EQ(stack.size(), 1u);
            EXPECT_EQ(stack[0].type, uint32_t(VESKO_FLOAT));
            float value = floatOf(stack[0]);
            EXPECT_TRUE(value >= 1.0f && value < 2.0f) << value;
        }
        // Negative floats order backwards as integers: -1.0 comes first, so the draws lie in (-2, -1].
        std::vector<CVeskoValue> stack = callOpcode(op_rand_float, { floatValue(-2.0f), floatValue(-1.0f) });
        ASSERT_EQ(stack.size(), 1u);
        float value = floatOf(stack[0]);
        EXPECT_TRUE(value > -2.0f && value <= -1.0f) << value;
    }
    // a's type word is kept.
    std::vector<CVeskoValue> stack = callOpcode(op_rand_float, { intValue(0), floatValue(0.0f) });
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].type, uint32_t(VESKO_INT32));
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

TEST_F(ArithmeticOpcodesTest, StackUnderflowIsReportedAndComputedOnZeros)
{
    // Only one operand for a two-operand opcode gives one underflow report and leaves a single 0
    // on the stack.
    EXPECT_EQ(callOpcode(op_div_int, { intValue(5) }), std::vector<CVeskoValue> { intValue(0) });
    EXPECT_EQ(reports.errors(), std::vector<std::string> { "Stack underflow" });
}

}
