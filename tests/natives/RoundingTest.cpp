// Rounding half away from zero and toward zero, held to the 32-bit range.
#include "natives/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Rounding, HalfAwayFromZeroAndTowardZeroHeldToTheIntegerRange)
{
    struct Case {
        double value;
        int32_t rounded;
        int32_t truncated;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { 2.5, 3, 2 },
        { -2.5, -3, -2 },
        { 0.4, 0, 0 },
        { -0.4, 0, 0 },
        { 0.5, 1, 0 },
        { -0.5, -1, 0 },
        { 0.0, 0, 0 },
        { -0.0, 0, 0 },
        // A half added in floating point would carry these over.
        { 0.49999997f, 0, 0 },
        { -0.49999997f, 0, 0 },
        { 0.49999999999999994, 0, 0 },
        { 8388607.5f, 8388608, 8388607 },
        { 16777217.0, 16777217, 16777217 },
        { 2147483520.0f, 2147483520, 2147483520 },
        { 2147483646.5, 2147483647, 2147483646 },
        { -2147483648.0, INT32_MIN, INT32_MIN },
        { -2147483648.4, INT32_MIN, INT32_MIN },
        // Past the 32-bit range: the nearest end, never the other sign; not-a-number 0.
        { 2147483647.5, INT32_MAX, INT32_MAX },
        { 2147483648.0f, INT32_MAX, INT32_MAX },
        { 3e9, INT32_MAX, INT32_MAX },
        { 4294967301.0, INT32_MAX, INT32_MAX },
        { -2147483648.5, INT32_MIN, INT32_MIN },
        { -1e19, INT32_MIN, INT32_MIN },
        { infinity, INT32_MAX, INT32_MAX },
        { -infinity, INT32_MIN, INT32_MIN },
        { std::numeric_limits<double>::quiet_NaN(), 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundHalfAwayFromZero(c.value), c.rounded) << c.value;
        EXPECT_EQ(truncatedToInt(c.value), c.truncated) << c.value;
    }
}

}
