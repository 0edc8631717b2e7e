// The Math natives as scripts reach them: the family's numbers, the scalar functions against
// Python's IEEE doubles rounded to single precision (zeros of both signs, huge values, NaN and
// infinities, in both angle units), the geometry natives on the cases that pin their rules, the
// float-to-integer results of huge and non-finite input, the stepping and reflecting natives on
// degenerate walls and points, every failure report with what the native leaves, and a title's
// syscalls run by the VM.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/NativeArgs.h"
#include "natives/Angles.h"
#include "support/CommandOutput.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/FloatToInt.h"

namespace {

using Values = std::vector<CVeskoValue>;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float FLOAT_MAX = std::numeric_limits<float>::max();

CVeskoValue f(float value)
{
    return floatArg(value);
}

CVeskoValue i(int32_t value)
{
    return intArg(value);
}

CVeskoValue ints(uint32_t handle)
{
    return arrayArg(VESKO_INT32, handle);
}

float floatOf(const CVeskoValue& value)
{
    EXPECT_EQ(value.type, uint32_t(VESKO_FLOAT));
    return floatOfPayload(value.payload);
}

// A new INT32 array lo.. holding values.
uint32_t intArray(std::vector<int32_t> values, int32_t lo = 1)
{
    VeskoArrayInfo array = vmNewArray(VESKO_INT32, lo, lo + int32_t(values.size()) - 1);
    if (!values.empty())
        std::memcpy(array.data, values.data(), values.size() * sizeof(int32_t));
    return array.handle;
}

uint32_t floatArray(std::vector<float> values)
{
    VeskoArrayInfo array = vmNewArray(VESKO_FLOAT, 1, int32_t(values.size()));
    std::memcpy(array.data, values.data(), values.size() * sizeof(float));
    return array.handle;
}

std::vector<int32_t> intsOf(uint32_t handle)
{
    const VeskoArrayInfo array = vmGetArrayInfo(handle);
    std::vector<int32_t> values(size_t(array.hi - array.lo + 1));
    std::memcpy(values.data(), array.data, values.size() * sizeof(int32_t));
    return values;
}

// Distance in units of the last place between two floats of one sign (or zeros).
int64_t ulpsBetween(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if ((ia < 0) != (ib < 0))
        return INT64_MAX; // zeros of two signs too
    return std::llabs(int64_t(ia) - ib);
}

class MathNatives : public testing::Test {
protected:
    void SetUp() override { setAngleType(ANGLE_DEGREES); }
    void TearDown() override { setAngleType(ANGLE_DEGREES); }

    NativesWorld world { "math" };
};

TEST_F(MathNatives, RegisterExactlyTheFamilysNumbers)
{
    const std::vector<int> expected = { 110009, 110010, 110011, 110012, 110013, 110014, 110016, 110017, 110018, 110019,
        110020, 110021, 110022, 110026, 110027, 110028, 110029, 110031, 110032, 110033, 110034, 110035, 110036, 110038,
        110039, 110040, 110041, 110043, 110045, 110046, 110047 };
    EXPECT_EQ(registeredNumbersOf(11), expected);
    EXPECT_STREQ(nativeName(110009), "Math:sqrt");
    EXPECT_STREQ(nativeName(110036), "Math:reflect");
    EXPECT_STREQ(nativeName(110047), "Math:pow");
}

// The reference: each input line "function unit x y" (floats as their 32-bit patterns, unit 0
// degrees, 1 radians) answered by the pattern of the double result rounded to float32. Python's
// math where it answers; where it refuses (a domain error or an overflow) the IEEE double
// function of numpy, which gives the not-a-number or infinity the C library gives.
constexpr const char* kScalarReference = R"(
import math, struct, sys
import numpy
numpy.seterr(all='ignore')
TO_RADIANS = 0.017453292522222223
INVERSE_PI = 0.31830988614222805
def f32(bits):
    return struct.unpack('<f', struct.pack('<I', int(bits)))[0]
def angle_in(x, unit):
    return x * TO_RADIANS if unit == 0 else x
def angle_out(r, unit):
    return r * 180.0 * INVERSE_PI if unit == 0 else r
def call(name, x, y):
    plain = {'sqrt': 'sqrt', 'ln': 'log', 'log10': 'log10', 'sin': 'sin', 'cos': 'cos', 'tan': 'tan',
             'asin': 'asin', 'acos': 'acos', 'atan': 'atan'}
    numpy_names = {'sqrt': 'sqrt', 'log': 'log', 'log10': 'log10', 'sin': 'sin', 'cos': 'cos', 'tan': 'tan',
                   'asin': 'arcsin', 'acos': 'arccos', 'atan': 'arctan', 'pow': 'power'}
    fn = 'pow' if name == 'pow' else plain[name]
    args = (x, y) if name == 'pow' else (x,)
    try:
        return getattr(math, fn)(*args)
    except (ValueError, OverflowError):
        return float(getattr(numpy, numpy_names[fn])(*[numpy.float64(a) for a in args]))
for line in sys.stdin:
    name, unit, xb, yb = line.split()
    unit = int(unit)
    x, y = f32(xb), f32(yb)
    if name in ('sin', 'cos', 'tan'):
        r = call(name, angle_in(x, unit), 0.0)
    elif name in ('asin', 'acos', 'atan'):
        r = angle_out(call(name, x, 0.0), unit)
    else:
        r = call(name, x, y)
    print(struct.unpack('<I', numpy.float32(r).tobytes())[0])
)";

TEST_F(MathNatives, ScalarFunctionsAgainstPythonRoundedToSinglePrecision)
{
    struct Function {
        const char* name;
        int number;
        bool exact; // correctly rounded in IEEE arithmetic: no difference allowed
    };
    const Function functions[] = { { "sqrt", 110009, true }, { "sin", 110010, false }, { "cos", 110011, false },
        { "tan", 110012, false }, { "ln", 110013, false }, { "log10", 110014, false }, { "asin", 110020, false },
        { "acos", 110021, false }, { "atan", 110022, false } };
    const float inputs[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f, 45.0f, 90.0f, -90.0f, 180.0f, 270.0f, 360.0f,
        1e-7f, 1e-30f, 1e-45f, 3.14159265f, 1234.5678f, -98765.4f, 1e10f, -1e10f, 1e30f, -1e30f, FLOAT_MAX, -FLOAT_MAX,
        INF, -INF, NaN };
    const float powers[][2] = { { 2, 10 }, { 2, -1 }, { 0, -1 }, { -0.0f, -1 }, { 0, 0 }, { -8, 1.0f / 3 }, { -8, 3 },
        { 10, 40 }, { 10, -50 }, { 1e30f, 2 }, { 1, INF }, { 1, NaN }, { NaN, 0 }, { INF, -1 }, { -INF, 3 },
        { 0.5f, INF }, { 2, 0.5f }, { 1.5f, 2.5f } };

    struct Case {
        const char* name;
        int number;
        bool exact;
        int unit;
        float x, y;
    };
    std::vector<Case> cases;
    std::ostringstream input;
    for (int unit : { ANGLE_DEGREES, ANGLE_RADIANS }) {
        for (const Function& function : functions)
            for (float x : inputs)
                cases.push_back({ function.name, function.number, function.exact, unit, x, 0.0f });
        for (const auto& power : powers)
            cases.push_back({ "pow", 110047, false, unit, power[0], power[1] });
    }
    for (const Case& c : cases)
        input << c.name << ' ' << c.unit << ' ' << payloadOfFloat(c.x) << ' ' << payloadOfFloat(c.y) << '\n';
    std::istringstream reference(programOutput({ "/usr/bin/python3", "-c", kScalarReference }, input.str()));

    int mismatches = 0;
    for (const Case& c : cases) {
        uint32_t expectedBits = 0;
        ASSERT_TRUE(reference >> expectedBits) << "the Python reference answered too little";
        const float expected = floatOfPayload(expectedBits);
        callNative(110028, { i(c.unit) });
        Values args = { f(c.x) };
        if (c.number == 110047)
            args.push_back(f(c.y));
        const Values left = callNative(c.number, args);
        ASSERT_EQ(left.size(), 1u) << c.name;
        const float got = floatOf(left[0]);
        const bool same = std::isnan(expected) ? std::isnan(got) : ulpsBetween(got, expected) <= (c.exact ? 0 : 1);
        if (!same && mismatches++ < 10)
            ADD_FAILURE() << "Math:" << c.name << " unit " << c.unit << " of " << c.x << ", " << c.y << ": got "
                          << got << ", Python " << expected;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(world.reports.errors().empty()) << "results outside a domain are not reported";
}

TEST_F(MathNatives, AngleUnit)
{
    EXPECT_EQ(callForInt(110029, {}), ANGLE_DEGREES);
    EXPECT_NEAR(floatOf(callNative(110010, { f(90) })[0]), 1.0f, 1e-7);
    EXPECT_FLOAT_EQ(floatOf(callNative(110022, { f(1) })[0]), 45.0f);
    EXPECT_TRUE(std::isnan(floatOf(callNative(110020, { f(2) })[0])));

    callNative(110028, { i(ANGLE_RADIANS) });
    EXPECT_EQ(callForInt(110029, {}), ANGLE_RADIANS);
    EXPECT_FLOAT_EQ(floatOf(callNative(110010, { f(90) })[0]), float(std::sin(90.0)));

    for (int32_t refused : { 2, -1, INT_MIN }) {
        world.reports.clear();
        EXPECT_TRUE(callNative(110028, { i(refused) }).empty());
        EXPECT_EQ(world.reports.errors(),
            std::vector<std::string> { "Math:setAngleType - Invalid angle type " + std::to_string(refused) + "\n" });
        EXPECT_EQ(callForInt(110029, {}), ANGLE_RADIANS) << "the type stays as it was";
    }
}

TEST_F(MathNatives, AnglesOfLinesAndPolarOffsets)
{
    struct Case {
        int number;
        float x1, y1, x2, y2;
        float degrees;
    };
    const Case cases[] = {
        { 110035, 0, 0, 10, 0, 0 },
        { 110035, 0, 0, 0, 10, 90 },
        { 110035, 0, 0, -10, 0, 180 },
        { 110035, 0, 0, 0, -10, 270 },
        { 110035, 5, 5, 5, 5, 0 },
        { 110032, 0, 0, -10, 0, 0 },
        { 110032, 0, 0, -10, -10, -45 },
        { 110032, 0, 0, 10, 10, 45 },
        { 110032, 0, 0, -10, 10, 45 },
        { 110032, 10, 10, 0, 0, -45 }, // the points of 0, 0 to 10, 10 swapped: the sign changes
        { 110032, 3, 3, 3, 3, 0 },
    };
    for (const Case& c : cases) {
        const Values left = callNative(c.number, { f(c.x1), f(c.y1), f(c.x2), f(c.y2) });
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NEAR(floatOf(left[0]), c.degrees, 1e-4) << c.number << " case " << (&c - cases);
    }
    EXPECT_FLOAT_EQ(floatOf(callNative(110031, { f(1), f(2), f(4), f(6) })[0]), 5.0f);
    EXPECT_EQ(floatOf(callNative(110031, { f(0), f(0), f(FLOAT_MAX), f(FLOAT_MAX) })[0]), INF);

    Values polar = callNative(110033, { f(90), f(2) });
    ASSERT_EQ(polar.size(), 2u);
    EXPECT_NEAR(floatOf(polar[0]), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(floatOf(polar[1]), 2.0f);
    Values turned = callNative(110026, { f(10), f(0), f(90) });
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_NEAR(floatOf(turned[0]), 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(floatOf(turned[1]), 10.0f);
    callNative(110028, { i(ANGLE_RADIANS) });
    EXPECT_NEAR(floatOf(callNative(110035, { f(0), f(0), f(0), f(-10) })[0]), 6.2831855f - 1.5707964f, 1e-6);
    EXPECT_NEAR(floatOf(callNative(110032, { f(0), f(0), f(-10), f(-10) })[0]), -0.7853982f, 1e-6);
}

TEST_F(MathNatives, PointsAndSegments)
{
    const uint32_t square = intArray({ 0, 0, 10, 0, 10, 10, 0, 10 });
    struct Inside {
        int32_t x, y, result;
    };
    for (const Inside& c : { Inside { 5, 5, 1 }, Inside { 15, 5, 0 }, Inside { 0, 5, 1 }, Inside { 10, 5, 0 },
             Inside { 5, 0, 1 }, Inside { 5, 10, 0 } })
        EXPECT_EQ(callForInt(110016, { i(c.x), i(c.y), ints(square) }), c.result) << c.x << ", " << c.y;
    // A square whose array starts at index 0 reads the same.
    EXPECT_EQ(callForInt(110016, { i(5), i(5), ints(intArray({ 0, 0, 10, 0, 10, 10, 0, 10 }, 0)) }), 1);

    struct Segment {
        int32_t x1, y1, x2, y2, result;
    };
    // A segment along the right edge: its ends are outside and edges on its line do not meet it.
    for (const Segment& c : { Segment { 5, 5, 50, 50, 1 }, Segment { 50, 50, 5, 5, 1 }, Segment { -5, 5, 15, 5, 1 },
             Segment { 20, 0, 20, 10, 0 }, Segment { 10, 2, 10, 8, 0 }, Segment { 10, 2, 10, 10, 1 } })
        EXPECT_EQ(callForInt(110017, { i(c.x1), i(c.y1), i(c.x2), i(c.y2), ints(square) }), c.result);

    struct Pair {
        int32_t a[8];
        int32_t found, x, y;
        bool cross; // Math:segmentsCross: one meeting point only
    };
    const Pair pairs[] = {
        { { 0, 0, 10, 10, 0, 10, 10, 0 }, 1, 5, 5, true },
        { { 0, 0, 3, 1, 0, 1, 3, 0 }, 1, 2, 1, true },      // 1.5 and 0.5 rounded away from zero
        { { 0, 0, 10, 0, 10, 0, 10, 5 }, 1, 10, 0, true },  // touching at an end
        { { 4, 0, 10, 0, 3, 0, 20, 0 }, 1, 4, 0, false },    // collinear, overlapping: 1 and (x1, y1)
        { { 4, 0, 10, 0, 30, 0, 40, 0 }, 1, 4, 0, false },   // collinear, apart: the same
        { { 0, 0, 10, 0, 0, 5, 10, 5 }, 0, 0, 0, false },    // parallel
        { { 0, 0, 1, 1, 5, 0, 6, -3 }, 0, 0, 0, false },     // apart
        // Products past 32 bits are exact: the diagonals of the whole range meet at (-0.5, -0.5).
        { { INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN }, 1, -1, -1, true },
    };
    for (const Pair& c : pairs) {
        SCOPED_TRACE(testing::Message() << "pair " << (&c - pairs));
        Values args;
        for (int32_t v : c.a)
            args.push_back(i(v));
        EXPECT_EQ(callNative(110019, args), intArgs({ c.found, c.x, c.y }));
        EXPECT_EQ(callForInt(110018, args), c.cross ? 1 : 0);
    }

    struct OnLine {
        int32_t a[6];
        int32_t result;
    };
    for (const OnLine& c : { OnLine { { 0, 0, 10, 0, 5, 0 }, 2 }, OnLine { { 0, 0, 10, 0, -5, 0 }, 1 },
             OnLine { { 0, 0, 10, 0, 15, 0 }, 3 }, OnLine { { 0, 0, 10, 0, 5, 1 }, 0 },
             OnLine { { 3, 3, 3, 3, 3, 3 }, 2 }, OnLine { { 3, 3, 3, 3, 4, 3 }, 0 },
             // Less than a pixel off across the shorter axis is on the line: along y for a flat
             // line, along x for a steep one.
             OnLine { { 0, 0, 10, 3, 5, 2 }, 2 }, OnLine { { 0, 0, 10, 3, 5, 3 }, 0 },
             OnLine { { 0, 0, 3, 10, 2, 5 }, 2 }, OnLine { { 0, 0, 0, 10, 1, 5 }, 0 } })
        EXPECT_EQ(callForInt(110038, intArgs({ c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5] })), c.result);

    EXPECT_EQ(callNative(110039, intArgs({ 0, 0, 10, 0, 4, 7 })), intArgs({ 4, 0 }));
    EXPECT_EQ(callNative(110039, intArgs({ 0, 0, 10, 0, -4, 7 })), intArgs({ 0, 0 }));
    EXPECT_EQ(callNative(110039, intArgs({ 0, 0, 10, 0, 14, 7 })), intArgs({ 10, 0 }));
    EXPECT_EQ(callNative(110039, intArgs({ 3, 3, 3, 3, 9, 9 })), intArgs({ 3, 3 })) << "a segment of length 0";
}

TEST_F(MathNatives, PolygonHitsOverlapsAndBounds)
{
    const uint32_t square = intArray({ 0, 0, 10, 0, 10, 10, 0, 10 });
    EXPECT_EQ(callNative(110034, { i(-5), i(5), i(15), i(5), ints(square) }), intArgs({ 4, 0, 5 }));
    EXPECT_EQ(callNative(110034, { i(15), i(5), i(-5), i(5), ints(square) }), intArgs({ 2, 10, 5 }));
    EXPECT_EQ(callNative(110034, { i(20), i(0), i(30), i(10), ints(square) }), intArgs({ -1, 30, 10 }));
    EXPECT_EQ(callNative(110034, { i(0), i(0), i(9), i(9), ints(intArray({})) }), intArgs({ -1, 9, 9 }));

    const uint32_t overlapping = intArray({ 5, 5, 15, 5, 15, 15, 5, 15 });
    const uint32_t big = intArray({ 0, 0, 100, 0, 100, 100, 0, 100 });
    const uint32_t small = intArray({ 10, 10, 20, 10, 20, 20, 10, 20 });
    const uint32_t far = intArray({ 500, 500, 510, 500, 510, 510 });
    EXPECT_EQ(callForInt(110041, { ints(square), ints(overlapping) }), 1);
    EXPECT_EQ(callForInt(110041, { ints(big), ints(small) }), 0) << "B's points are never tested inside A";
    EXPECT_EQ(callForInt(110041, { ints(small), ints(big) }), 1);
    EXPECT_EQ(callForInt(110041, { ints(square), ints(far) }), 0);
    EXPECT_EQ(callForInt(110041, { ints(intArray({})), ints(square) }), 0);

    EXPECT_EQ(callNative(110043, { ints(intArray({ 3, -4, -7, 9, 12, 2 })) }), intArgs({ -7, -4, 12, 9 }));
    EXPECT_EQ(callNative(110043, { ints(intArray({ 3, -4 })) }), intArgs({ 3, -4, 3, -4 }));
    EXPECT_EQ(callNative(110043, { ints(intArray({})) }), intArgs({ 0, 0, 0, 0 }));
    // An odd element count: the unpaired value is not a point.
    EXPECT_EQ(callNative(110043, { ints(intArray({ 3, -4, 100 })) }), intArgs({ 3, -4, 3, -4 }));
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST_F(MathNatives, Reflections)
{
    const uint32_t wall = intArray({ 0, 10, 10, 10 });
    struct Case {
        int32_t x1, y1, x2, y2;
        float angle;
        int32_t hx, hy, ex, ey;
    };
    const Case cases[] = {
        { 20, 0, 20, 20, -1, 20, 20, 20, 20 }, // no wall on the way: the target twice
        { 5, 20, 5, 0, -90, 5, 10, 5, 0 },     // along the normal: its angle, the hit, the target
        { 5, 0, 5, 20, 0, 5, 10, 5, 0 },       // against it: reflected
        { 5, 0, 5, 10, 0, 5, 10, 5, 9 },       // ending on the wall: stepped off it
        { 5, 10, 5, 20, 0, 5, 10, 5, 0 },      // starting on the wall
        { 5, 10, 5, 10, -1, 5, 10, 5, 10 },    // a path of no length meets nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const Values left = callNative(110036, { i(c.x1), i(c.y1), i(c.x2), i(c.y2), ints(wall) });
        ASSERT_EQ(left.size(), 5u);
        EXPECT_NEAR(floatOf(left[0]), c.angle, 1e-4);
        EXPECT_EQ(Values(left.begin() + 1, left.end()), intArgs({ c.hx, c.hy, c.ex, c.ey }));
    }
    // Walls of no length, polygons of one point and none: never hit.
    for (const std::vector<int32_t>& degenerate :
        { std::vector<int32_t> { 5, 10, 5, 10 }, std::vector<int32_t> { 5, 10 }, std::vector<int32_t> {} }) {
        const Values left = callNative(110036, { i(5), i(0), i(5), i(20), ints(intArray(degenerate)) });
        ASSERT_EQ(left.size(), 5u);
        EXPECT_EQ(floatOf(left[0]), -1.0f);
        EXPECT_EQ(Values(left.begin() + 1, left.end()), intArgs({ 5, 20, 5, 20 }));
    }
    // Huge coordinates end, with integer results.
    const uint32_t widest = intArray({ INT_MIN, 0, INT_MAX, 0 });
    const Values left = callNative(110036, { i(0), i(-4000), i(0), i(INT_MAX), ints(widest) });
    ASSERT_EQ(left.size(), 5u);
    EXPECT_EQ(floatOf(left[0]), 0.0f);
    EXPECT_EQ(left[1], i(0));
    EXPECT_EQ(left[2], i(0));
    EXPECT_EQ(left[4].type, uint32_t(VESKO_INT32));
    EXPECT_LT(static_cast<int32_t>(left[4].payload), 0) << "reflected back below the wall";
}

TEST_F(MathNatives, StepsEndAndRoundAsTheRuleGives)
{
    EXPECT_EQ(callNative(110045, intArgs({ 0, 0, 10, 0 })), intArgs({ 1, 0 }));
    EXPECT_EQ(callNative(110045, intArgs({ 0, 0, 0, 0 })), intArgs({ 0, 0 }));
    EXPECT_EQ(callNative(110045, intArgs({ 0, 0, -10, -10 })), intArgs({ -1, -1 }));
    EXPECT_EQ(callNative(110045, intArgs({ 0, 0, 3, -4 })), intArgs({ 1, -1 })); // 0.6, -0.8
    EXPECT_EQ(world.reports.warnings().back(), " move to 0.600000, -0.800000 (1, -1)");
    // Past 2^24 a single-precision position is a multiple of 2 or more: the step rounds there, and
    // at the end of the range it is held there (2147483647 is 2^31 in single precision).
    EXPECT_EQ(callNative(110045, intArgs({ INT_MAX, INT_MAX, INT_MIN, INT_MIN })), intArgs({ INT_MAX, INT_MAX }));
    EXPECT_EQ(callNative(110045, intArgs({ INT_MIN, 0, INT_MAX, 0 })), intArgs({ INT_MIN, 0 }));
    EXPECT_EQ(callNative(110045, intArgs({ 100000001, 7, 100000001, 7 })), intArgs({ 100000000, 7 }))
        << "equal points: p in single precision, 100000001 held as 100000000";
}

TEST_F(MathNatives, RotatingPointArrays)
{
    // Lower bound 1, a quarter turn about the origin: (10, 0) becomes (0, 10).
    uint32_t source = intArray({ 10, 0, 3, 4 }), destination = intArray({ 0, 0, 0, 0 });
    EXPECT_TRUE(callNative(110027, { ints(source), ints(destination), i(0), i(0), f(90), i(0) }).empty());
    EXPECT_EQ(intsOf(destination), (std::vector<int32_t> { 0, 10, -4, 3 }));
    // About a centre, in place, in radians.
    callNative(110028, { i(ANGLE_RADIANS) });
    source = intArray({ 12, 5 });
    callNative(110027, { ints(source), ints(source), i(10), i(5), f(3.14159265f), i(0) });
    EXPECT_EQ(intsOf(source), (std::vector<int32_t> { 8, 5 }));
    callNative(110028, { i(ANGLE_DEGREES) });

    // Floats unrounded.
    const uint32_t floats = floatArray({ 1.5f, 0.0f }), floatsOut = floatArray({ 0, 0 });
    callNative(110027, { arrayArg(VESKO_FLOAT, floats), arrayArg(VESKO_FLOAT, floatsOut), f(0.5f), f(0.0f), f(180),
                           i(1) });
    const VeskoArrayInfo out = vmGetArrayInfo(floatsOut);
    EXPECT_NEAR(reinterpret_cast<const float*>(out.data)[0], -0.5f, 1e-6);
    EXPECT_NEAR(reinterpret_cast<const float*>(out.data)[1], 0.0f, 1e-6);

    EXPECT_TRUE(world.reports.errors().empty());
}

// Whole-number coordinates are turned in double precision: every INT32 comes back from a turn by
// 0 (single precision held 16777217 as 16777216), and results past the INT32 range are held at
// its ends instead of wrapping round to the other sign; not-a-number gives 0. Run from a title.
TEST_F(MathNatives, RotatingWholeNumbersKeepsEveryDigitAndHoldsResultsToTheIntegerRange)
{
    MethodRunner runner;
    struct Case {
        std::vector<int32_t> source;
        int32_t cx, cy;
        float angle;
        std::vector<int32_t> turned;
    };
    const Case cases[] = {
        { { 16777217, 0, -16777217, 33554435 }, 0, 0, 0, { 16777217, 0, -16777217, 33554435 } },
        { { INT_MAX, INT_MIN, INT_MIN, INT_MAX }, 0, 0, 0, { INT_MAX, INT_MIN, INT_MIN, INT_MAX } },
        // About a centre at the far end of the range: the offsets take 33 bits.
        { { INT_MIN, INT_MIN }, INT_MAX, INT_MAX, 0, { INT_MIN, INT_MIN } },
        { { 100000001, 5 }, 100000000, 5, 90, { 100000000, 6 } },
        // About 3.037e9 and -3.037e9: the ends of the range, not their low 32 bits.
        { { INT_MAX, INT_MAX, INT_MIN, INT_MIN }, 0, 0, 45, { 0, INT_MAX, 0, INT_MIN } },
        { { 1, 1 }, 0, 0, NaN, { 0, 0 } },
        { { 1, 1 }, 0, 0, INF, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const uint32_t destination = intArray(std::vector<int32_t>(c.source.size(), 7));
        EXPECT_EQ(callFromTitle(runner, 110027,
                      { ints(intArray(c.source)), ints(destination), i(c.cx), i(c.cy), f(c.angle), i(0) }, 0),
            Values {});
        EXPECT_EQ(intsOf(destination), c.turned);
    }
}

// The last argument chooses the types of the others: the centre is checked as INT32s only when it
// is 0, the arrays as INT32 or FLOAT arrays; reports come in the order the arguments are popped.
TEST_F(MathNatives, RotatingPointArraysChecksTheTypesTheLastArgumentChooses)
{
    const std::string floatToInt = "Popped wrong type FLOAT, expected INT32";
    const std::string floatsToInts = "Popped wrong type FLOAT[], expected INT32[]";
    const std::string intsToFloats = "Popped wrong type INT32[], expected FLOAT[]";
    struct Case {
        bool floatArrays;
        CVeskoValue cx, cy;
        int32_t floats;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        { true, f(0.5f), f(1.5f), 0, { floatToInt, floatToInt, floatsToInts, floatsToInts } },
        { false, f(0.5f), i(0), 0, { floatToInt } },
        { true, i(3), i(4), 1, {} },
        { false, f(0.5f), f(1.5f), 1, { intsToFloats, intsToFloats } },
        { false, i(3), i(4), 0, {} },
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(n);
        world.reports.clear();
        const CVeskoValue source = c.floatArrays ? arrayArg(VESKO_FLOAT, floatArray({ 1, 2 })) : ints(intArray({ 1, 2 }));
        const CVeskoValue destination = c.floatArrays ? arrayArg(VESKO_FLOAT, floatArray({ 0, 0 })) : ints(intArray({ 0, 0 }));
        EXPECT_TRUE(callNative(110027, { source, destination, c.cx, c.cy, f(90), i(c.floats) }).empty());
        EXPECT_EQ(world.reports.errors(), c.reports);
    }
}

TEST_F(MathNatives, SegmentsAgainstCircles)
{
    struct Case {
        float a[7];
        int32_t found;
        float x1, y1, x2, y2;
    };
    const Case cases[] = {
        { { -10, 0, 10, 0, 0, 0, 5 }, 1, -5, 0, 5, 0 },
        { { 0, 0, 10, 0, 0, 0, 5 }, 1, 5, 0, 0, 0 },   // from the centre: only the exit point
        { { -10, 5, 10, 5, 0, 0, 5 }, 1, 0, 5, 0, 0 }, // a tangent
        { { -10, 6, 10, 6, 0, 0, 5 }, 0, 0, 0, 0, 0 },
        { { 6, 0, 10, 0, 0, 0, 5 }, 0, 0, 0, 0, 0 },   // beyond the circle
        { { 3, 3, 3, 3, 0, 0, 5 }, 0, 0, 0, 0, 0 },    // a segment of no length
        { { -10, 0, 10, 0, 0, 0, -5 }, 1, -5, 0, 5, 0 }, // a negative radius: its size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        Values args;
        for (float v : c.a)
            args.push_back(f(v));
        const Values left = callNative(110046, args);
        ASSERT_EQ(left.size(), 5u);
        EXPECT_EQ(left[0], i(c.found));
        const float expected[4] = { c.x1, c.y1, c.x2, c.y2 };
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(floatOf(left[size_t(k) + 1]), expected[k], 1e-5) << k;
    }
}

TEST_F(MathNatives, VectorOperations)
{
    struct Case {
        int32_t operation;
        float u[3], v[3];
        std::vector<float> results;
    };
    const Case cases[] = {
        { 1, { 1, 2, 3 }, { 4, 5, 6 }, { 5, 7, 9 } },
        { 2, { 1, 2, 3 }, { 4, 5, 6 }, { -3, -3, -3 } },
        { 3, { 1, 2, 3 }, { 2, 99, 99 }, { 2, 4, 6 } },
        { 4, { 1, 2, 3 }, { 4, 5, 6 }, { 32 } },
        { 5, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } },
        { 6, { 90, 2, 0 }, { 0, 0, 0 }, { 0, 2, 0 } },
        { 7, { 3, 4, 0 }, { 0, 0, 0 }, { 0.6f, 0.8f, 0 } },
        { 7, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
        { 8, { 1, -1, 0 }, { 0, 1, 0 }, { 1, 1, 0 } },
        { 9, { 1, 2, 3 }, { 4, 5, 6 }, { 0 } },
        { 10, { 3, 4, 12 }, { 0, 0, 0 }, { 13 } },
        { 11, { 1, 2, 3 }, { 4, 5, 6 }, {} },
        { 0, { 1, 2, 3 }, { 4, 5, 6 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const Values left
            = callNative(110040, { i(c.operation), f(c.u[0]), f(c.u[1]), f(c.u[2]), f(c.v[0]), f(c.v[1]), f(c.v[2]) });
        ASSERT_EQ(left.size(), c.results.size());
        for (size_t k = 0; k < left.size(); ++k)
            EXPECT_NEAR(floatOf(left[k]), c.results[k], 1e-6);
    }
}

// Every report of the natives that check their arrays, with what each leaves on the stack.
TEST_F(MathNatives, FailureReportsAndNeutralResults)
{
    const uint32_t odd = intArray({ 0, 0, 10, 0, 10 });
    const uint32_t twoD = CVeskoArray::create(VESKO_INT32, 1, 2, 1, 2)->handle();
    // 2-D destinations whose column bounds match the source's element count: without rows they
    // have no storage at all.
    const uint32_t noRows = CVeskoArray::create(VESKO_INT32, 1, 0, 1, 4)->handle();
    const uint32_t oneRow = CVeskoArray::create(VESKO_INT32, 1, 1, 1, 4)->handle();
    const uint32_t fourOut = intArray({ 1, 2, 3, 4 }), six = intArray({ 1, 2, 3, 4, 5, 6 });
    // A handle that named an array once.
    const uint32_t freed = intArray({ 0, 0 });
    freeArray(freed);
    const int32_t notArray = 12345;
    struct Case {
        int number;
        Values args;
        Values left;
        std::string report;
    };
    const std::vector<Case> cases = {
        { 110016, { i(1), i(2), ints(uint32_t(notArray)) }, intArgs({ 0 }),
            "Math:pointInPoly - array handle 12345 does not contain an array\n" },
        { 110016, { i(1), i(2), ints(freed) }, intArgs({ 0 }),
            "Math:pointInPoly - array handle " + std::to_string(freed) + " does not contain an array\n" },
        { 110017, { i(1), i(2), i(3), i(4), ints(0) }, intArgs({ 0 }),
            "Math:pointInPoly - array handle 0 does not contain an array\n" },
        { 110016, { i(1), i(2), ints(twoD) }, intArgs({ 0 }),
            "Math:pointInPoly - array " + std::to_string(twoD)
                + " must be single dimensioned, instead it had 2 dimensions\n" },
        { 110017, { i(1), i(2), i(3), i(4), ints(odd) }, intArgs({ 0 }),
            "Math:pointInPoly - array " + std::to_string(odd)
                + " must contain an even number of elements (ie x,y pairs) to be parsed, but counted 5 elements\n" },
        { 110027, { ints(uint32_t(notArray)), ints(six), i(0), i(0), f(90), i(0) }, {},
            "Math:rotatePoints - array handle 12345 does not contain an array\n" },
        { 110027, { ints(six), ints(0), i(0), i(0), f(90), i(0) }, {},
            "Math:rotatePoints - array handle 0 does not contain an array\n" },
        { 110027, { ints(twoD), ints(six), i(0), i(0), f(90), i(0) }, {},
            "Math:rotatePoints - array " + std::to_string(twoD)
                + " must be single dimensioned, instead it had 2 dimensions\n" },
        { 110027, { ints(odd), ints(six), i(0), i(0), f(90), i(0) }, {},
            "Math:rotatePoints - array " + std::to_string(odd)
                + " must contain an even number of elements (ie x,y pairs) to be parsed, but counted 5 elements\n" },
        { 110027, { ints(fourOut), ints(six), i(0), i(0), f(90), i(0) }, {},
            "Math:rotatePoints - dest array " + std::to_string(six) + " is not the same size as source - dest has 6, "
                                                                      "src has 4\n" },
        { 110027, { ints(fourOut), ints(noRows), i(0), i(0), f(90), i(0) }, {},
            "Math:rotatePoints - array " + std::to_string(noRows)
                + " must be single dimensioned, instead it had 2 dimensions\n" },
        { 110027, { ints(fourOut), ints(oneRow), i(0), i(0), f(90), i(0) }, {},
            "Math:rotatePoints - array " + std::to_string(oneRow)
                + " must be single dimensioned, instead it had 2 dimensions\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        world.reports.clear();
        EXPECT_EQ(callNative(c.number, c.args), c.left);
        EXPECT_EQ(world.reports.errors(), std::vector<std::string> { c.report });
    }
    EXPECT_EQ(intsOf(six), (std::vector<int32_t> { 1, 2, 3, 4, 5, 6 })) << "no element written after a report";
    EXPECT_EQ(intsOf(fourOut), (std::vector<int32_t> { 1, 2, 3, 4 }));
    EXPECT_EQ(vmGetArrayInfo(oneRow).data[0], 0) << "nor into a 2-D destination";
}

// What the rows say a title meets at the limits of single precision and of the engine's pi, run
// from a title: the poles of the tangent, distances past 3.4e38, directions just short of a whole
// turn, and angles of many turns rounded to single precision in radians.
TEST_F(MathNatives, RowsAtTheLimitsOfSinglePrecisionHoldFromATitle)
{
    MethodRunner runner;
    auto one = [&](int number, const Values& args) {
        const Values left = callFromTitle(runner, number, args, 1);
        return left.size() == 1 ? floatOf(left[0]) : NaN;
    };
    // The engine's pi lies above pi: 90 degrees is just past the pole, unlike in C.
    struct Pole {
        int32_t unit;
        float angle, tangent;
    };
    for (const Pole& c : { Pole { ANGLE_DEGREES, 90, -4875589120.0f }, Pole { ANGLE_DEGREES, -90, 4875589120.0f },
             Pole { ANGLE_DEGREES, 270, -1625196288.0f }, Pole { ANGLE_RADIANS, 1.5707964f, -22877332.0f } }) {
        setAngleType(c.unit);
        const float tangent = one(110012, { f(c.angle) });
        EXPECT_NEAR(tangent / c.tangent, 1.0, 1e-5) << c.angle << " gives " << tangent;
    }
    setAngleType(ANGLE_DEGREES);
    EXPECT_GT(std::tan(90.0 * M_PI / 180.0), 0.0) << "C's sign";

    // Distances past 3.4e38 are infinite: the rise over them is 0.
    struct Direction {
        int number;
        float x2, y2, angle;
    };
    const Direction directions[] = {
        { 110032, 2.5e38f, 2.5e38f, 0 },
        { 110032, 2.5e37f, 2.5e37f, 45 },
        { 110035, 2.5e38f, 2.5e38f, 0 },
        { 110035, -2.5e38f, 2.5e38f, 180 },
        { 110035, 2.5e38f, -2.5e38f, 360 },
        { 110035, -2.5e38f, -2.5e38f, 180 },
        { 110035, 2.5e37f, 2.5e37f, 45 },
        // Just short of a whole turn: 2 pi rounded to single precision.
        { 110035, 10000000, -1, 360 },
        { 110035, 1000000, -1, 359.99997f },
    };
    for (const Direction& c : directions)
        EXPECT_EQ(one(c.number, { f(0), f(0), f(c.x2), f(c.y2) }), c.angle)
            << c.number << " to " << c.x2 << ", " << c.y2;
    setAngleType(ANGLE_RADIANS);
    EXPECT_EQ(one(110035, { f(0), f(0), f(10000000), f(-1) }), 6.2831855f);
    setAngleType(ANGLE_DEGREES);

    EXPECT_EQ(callFromTitle(runner, 110040, { i(7), f(2.5e38f), f(2.5e38f), f(0), f(0), f(0), f(0) }, 3),
        (Values { f(0), f(0), f(0) }));
    const Values unit = callFromTitle(runner, 110040, { i(7), f(2.5e37f), f(2.5e37f), f(0), f(0), f(0), f(0) }, 3);
    ASSERT_EQ(unit.size(), 3u);
    EXPECT_NEAR(floatOf(unit[0]), 0.70710677f, 1e-7);

    // The angle is rounded to single precision in radians: many turns drift, up to 6e-5 radians.
    for (float degrees : { 10000.0f, 58672.0f, 99999.0f, 100000.0f }) {
        const double exact = degrees * 0.017453292522222223;
        const double rounded = static_cast<float>(exact);
        const Values polar = callFromTitle(runner, 110033, { f(degrees), f(1) }, 2);
        const Values vector = callFromTitle(runner, 110040, { i(6), f(degrees), f(1), f(0), f(0), f(0), f(0) }, 3);
        ASSERT_EQ(polar.size(), 2u);
        ASSERT_EQ(vector.size(), 3u);
        EXPECT_EQ(floatOf(polar[0]), static_cast<float>(std::cos(rounded))) << degrees;
        EXPECT_EQ(floatOf(polar[1]), static_cast<float>(std::sin(rounded))) << degrees;
        EXPECT_EQ(floatOf(vector[0]), floatOf(polar[0]));
        EXPECT_LE(std::fabs(rounded - exact), 6.2e-5) << degrees;
    }
    EXPECT_GT(std::fabs(double(one(110033, { f(100000), f(1) })) - std::cos(100000 * 0.017453292522222223)), 2e-5)
        << "100000 degrees drifts";
}

// Math:polygonsOverlap as its row says, from a title: the null array reported and read as no
// points, a 2-D array read as its first row (Math:polygonBounds too), an unpaired last value left
// out, edges on one line that do not meet.
TEST_F(MathNatives, PolygonOverlapsOfEveryArrayFromATitle)
{
    MethodRunner runner;
    const CVeskoValue b = ints(intArray({ 10, 0, 20, 0, 20, 10, 10, 10 }));
    auto overlap = [&](CVeskoValue first, CVeskoValue second) {
        const Values left = callFromTitle(runner, 110041, { first, second }, 1);
        return left.size() == 1 ? static_cast<int32_t>(left[0].payload) : -1;
    };
    // An A of two points along B's right edge: edges on one line do not meet, and a point on a right
    // edge is outside; nor does any corner of B lie in A. A third point off the line gives A edges
    // whose ends touch B's edge, which counts.
    const CVeskoValue along = ints(intArray({ 20, 2, 20, 8 }));
    EXPECT_EQ(overlap(along, b), 0);
    EXPECT_EQ(overlap(b, along), 0);
    EXPECT_EQ(overlap(ints(intArray({ 20, 2, 20, 8, 30, 5 })), b), 1);
    // The unpaired last value is no point: (15, 5) would lie inside B.
    EXPECT_EQ(overlap(ints(intArray({ 0, 0, 5, 0, 5, 5, 15 })), b), 0);
    EXPECT_EQ(overlap(ints(intArray({ 0, 0, 5, 0, 5, 5, 15, 5 })), b), 1);
    // A 2-D array: its first row is the polygon, whatever the other rows hold.
    CVeskoArray* twoD = CVeskoArray::create(VESKO_INT32, 1, 2, 1, 4);
    int32_t* cells = reinterpret_cast<int32_t*>(twoD->elements());
    const int32_t inFirstRow[8] = { 12, 2, 14, 2, 0, 0, 0, 0 }, inSecondRow[8] = { 50, 50, 60, 60, 12, 2, 14, 2 };
    std::memcpy(cells, inFirstRow, sizeof inFirstRow);
    EXPECT_EQ(overlap(ints(twoD->handle()), b), 1);
    std::memcpy(cells, inSecondRow, sizeof inSecondRow);
    EXPECT_EQ(overlap(ints(twoD->handle()), b), 0);
    EXPECT_EQ(callFromTitle(runner, 110043, { ints(twoD->handle()) }, 4), intArgs({ 50, 50, 60, 60 }));
    // The null array is reported and has no points.
    const MethodOutcome nulls
        = runner.run("", "", "syscall 990004|syscall 990004|syscall 110041|syscall 990001", { ints(0), b });
    EXPECT_EQ(nulls.values, intArgs({ 0 }));
    ASSERT_EQ(nulls.errors.size(), 1u);
    EXPECT_EQ(nulls.errors[0].rfind("Array handle 0 out of range (4000000..", 0), 0u) << nulls.errors[0];
    const MethodOutcome nullBounds = runner.run("", "",
        "syscall 990004|syscall 110043|syscall 990001|syscall 990001|syscall 990001|syscall 990001", { ints(0) });
    EXPECT_EQ(nullBounds.values, intArgs({ 0, 0, 0, 0 }));
    EXPECT_EQ(nullBounds.errors.size(), 1u);
}

// Arrays of another element type, from a title: the argument check reports them and the title goes
// on (as it does under the debugger without a front-end); the natives then read BYTE elements as 0
// to 255, FLOAT elements as the integers of their bits and records of more than one field as 0,
// and write the low 8 bits of each result into BYTE elements and nothing into records.
TEST_F(MathNatives, ArraysOfOtherElementTypesAreReportedThenReadByTheirSize)
{
    MethodRunner runner;
    auto bytes = [](std::vector<uint8_t> values) {
        VeskoArrayInfo array = vmNewArray(VESKO_BYTE, 1, int32_t(values.size()));
        std::memcpy(array.data, values.data(), values.size());
        return arrayArg(VESKO_BYTE, array.handle);
    };
    const uint32_t recordType = veskoStructType(2);
    auto records = [&](std::vector<uint32_t> words) {
        CVeskoArray* array = CVeskoArray::create(recordType, 1, int32_t(words.size() / 2));
        std::memcpy(array->elements(), words.data(), words.size() * 4);
        return arrayArg(recordType, array->handle());
    };
    const std::string byteReport = "Popped wrong type BYTE[], expected INT32[]";
    const std::string floatReport = "Popped wrong type FLOAT[], expected INT32[]";
    struct Case {
        int number;
        Values args;
        size_t results;
        Values left;
        std::vector<std::string> reports;
    };
    const CVeskoValue byteSquare = bytes({ 0, 0, 10, 0, 10, 10, 0, 10 });
    const std::vector<Case> cases = {
        { 110043, { bytes({ 200, 3, 10, 250 }) }, 4, intArgs({ 10, 3, 200, 250 }), { byteReport } },
        { 110043, { arrayArg(VESKO_FLOAT, floatArray({ 10.0f, 1.0f })) }, 4,
            intArgs({ 1092616192, 1065353216, 1092616192, 1065353216 }), { floatReport } },
        { 110016, { i(5), i(5), byteSquare }, 1, intArgs({ 1 }), { byteReport } },
        { 110017, { i(20), i(5), i(-5), i(5), byteSquare }, 1, intArgs({ 1 }), { byteReport } },
        { 110034, { i(-5), i(5), i(15), i(5), byteSquare }, 3, intArgs({ 4, 0, 5 }), { byteReport } },
        { 110041, { byteSquare, ints(intArray({ 5, 5, 15, 5, 15, 15 })) }, 1, intArgs({ 1 }), { byteReport } },
        // Records of two fields read as 0: no box but the origin.
        { 110043, { records({ 7, 7, 8, 8 }) }, 4, intArgs({ 0, 0, 0, 0 }),
            { "Popped wrong type STRUCT[], expected INT32[]" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const SentinelCall call = callAroundSentinel(runner, c.number, c.args, c.results);
        EXPECT_EQ(call.results, c.left);
        EXPECT_EQ(call.errors, c.reports);
    }

    // Math:rotatePoints: the low 8 bits of each result into BYTE elements (0, 200 turned by 90
    // degrees gives -200, stored as 56; as floats the byte 200 is read as the bits of 2.8e-43 and the
    // result's low byte, of -2.8e-43, is 200 again); records left as they are.
    struct Rotation {
        CVeskoValue source, destination;
        int32_t floats;
        std::string expected;
    };
    const CVeskoValue byteOut = bytes({ 7, 7 }), byteFloatOut = bytes({ 7, 7 });
    const CVeskoValue recordOut = records({ 1, 2, 3, 4 }), recordFloatOut = records({ 1, 2, 3, 4 });
    for (const Rotation& r : { Rotation { bytes({ 0, 200 }), byteOut, 0, "BYTE[], expected INT32[]" },
             Rotation { bytes({ 0, 200 }), byteFloatOut, 1, "BYTE[], expected FLOAT[]" },
             Rotation { records({ 0, 0, 0, 200 }), recordOut, 0, "STRUCT[], expected INT32[]" },
             Rotation { records({ 0, 0, 0, 200 }), recordFloatOut, 1, "STRUCT[], expected FLOAT[]" } }) {
        const MethodOutcome outcome = runner.run("", "",
            "syscall 990004|syscall 990004|push_int32 0|push_int32 0|push_float 0x42b40000|push_int32 "
                + std::to_string(r.floats) + "|syscall 110027",
            { r.source, r.destination });
        EXPECT_EQ(outcome.errors, std::vector<std::string>(2, "Popped wrong type " + r.expected));
    }
    const VeskoArrayInfo turned = vmGetArrayInfo(byteOut.payload);
    EXPECT_EQ(turned.data[0], 56);
    EXPECT_EQ(turned.data[1], 0);
    const VeskoArrayInfo turnedFloats = vmGetArrayInfo(byteFloatOut.payload);
    EXPECT_EQ(turnedFloats.data[0], 200);
    EXPECT_EQ(turnedFloats.data[1], 0);
    for (const CVeskoValue& out : { recordOut, recordFloatOut }) {
        std::vector<uint32_t> words(4);
        std::memcpy(words.data(), vmGetArrayInfo(out.payload).data, 16);
        EXPECT_EQ(words, (std::vector<uint32_t> { 1, 2, 3, 4 }));
    }
}

// Every native from a title leaves what its direct call leaves: the syscall, the order of the
// arguments on the stack and the results pushed are what titles depend on.
TEST_F(MathNatives, EveryNativeFromATitleAsWhenCalledDirectly)
{
    MethodRunner runner; // the machine starts over here: arrays are made after it
    const CVeskoValue square = ints(intArray({ 0, 0, 10, 0, 10, 10, 0, 10 }));
    const CVeskoValue wall = ints(intArray({ 0, 10, 10, 10 }));
    const CVeskoValue other = ints(intArray({ 5, 5, 15, 5, 15, 15, 5, 15 }));
    struct Case {
        int number;
        Values args;
    };
    const Case cases[] = {
        { 110009, { f(2) } },
        { 110010, { f(30) } },
        { 110011, { f(30) } },
        { 110012, { f(30) } },
        { 110013, { f(10) } },
        { 110014, { f(1000) } },
        { 110016, { i(5), i(3), square } },
        { 110017, { i(-5), i(5), i(15), i(6), square } },
        { 110018, intArgs({ 0, 0, 10, 10, 0, 10, 10, 0 }) },
        { 110019, intArgs({ 0, 0, 3, 1, 0, 1, 3, 0 }) },
        { 110020, { f(0.5f) } },
        { 110021, { f(0.5f) } },
        { 110022, { f(-1) } },
        { 110026, { f(3), f(4), f(30) } },
        { 110029, {} },
        { 110031, { f(1), f(2), f(4), f(6) } },
        { 110032, { f(0), f(0), f(-3), f(4) } },
        { 110033, { f(60), f(2) } },
        { 110034, { i(-5), i(5), i(15), i(6), square } },
        { 110035, { f(1), f(1), f(-3), f(4) } },
        { 110036, { i(0), i(0), i(10), i(20), wall } },
        { 110038, intArgs({ 0, 0, 10, 5, 20, 10 }) },
        { 110039, intArgs({ 0, 0, 10, 5, 3, 9 }) },
        { 110040, { i(5), f(1), f(2), f(3), f(4), f(5), f(6) } },
        { 110041, { square, other } },
        { 110043, { other } },
        { 110045, intArgs({ 2, 3, -7, 9 }) },
        { 110046, { f(-10), f(1), f(10), f(1), f(0), f(0), f(5) } },
        { 110047, { f(2), f(0.5f) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const Values direct = callNative(c.number, c.args);
        EXPECT_FALSE(direct.empty());
        EXPECT_EQ(callFromTitle(runner, c.number, c.args, direct.size()), direct);
    }

    // The natives that change state: the angle unit and a destination array.
    const CVeskoValue source = ints(intArray({ 10, 0, 3, 4 })), destination = ints(intArray({ 0, 0, 0, 0 }));
    EXPECT_EQ(callFromTitle(runner, 110027, { source, destination, i(0), i(0), f(90), i(0) }, 0), Values {});
    EXPECT_EQ(intsOf(destination.payload), (std::vector<int32_t> { 0, 10, -4, 3 }));
    EXPECT_EQ(callFromTitle(runner, 110028, { i(ANGLE_RADIANS) }, 0), Values {});
    EXPECT_EQ(angleType(), ANGLE_RADIANS);
}
}
