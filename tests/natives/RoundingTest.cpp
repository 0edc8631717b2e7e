// Rounding half away from zero, with the VM's rule for values no integer holds.
#include "natives/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Rounding, HalfAwayFromZero)
{
    struct Case {
        float value;
        int32_t rounded;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 2.5f, 3 },
        { -2.5f, -3 },
        { 0.4f, 0 },
        { -0.4f, 0 },
        { 0.5f, 1 },
        { -0.5f, -1 },
        { 0.0f, 0 },
        { -0.0f, 0 },
        // A half added in single precision would carry these over.
        { 0.49999997f, 0 },
        { -0.49999997f, 0 },
        { 8388607.5f, 8388608 },
        { 2147483520.0f, 2147483520 },
        { -2147483648.0f, INT32_MIN },
        // Past the 32-bit range the VM's rule keeps the low 32 bits; past 2^63, and for
        // not-a-number and infinities, it gives 0.
        { 3e9f, int32_t(3000000000u) },
        { 1e19f, 0 },
        { -1e19f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { infinity, 0 },
        { -infinity, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundHalfAwayFromZero(c.value), c.rounded) << c.value;
}

}
