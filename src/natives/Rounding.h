// Rounding of the natives' float results to integers: half away from zero (0.5 added to a value
// above 0, taken from one of 0 or below, then truncated), through the VM's float-to-integer rule,
// so that not-a-number, infinities and huge values have defined results.
#pragma once

#include "vm/opcodes/FloatToInt.h"

#include <cmath>
#include <cstdint>

inline int32_t roundHalfAwayFromZero(float value)
{
    // In double precision the half is added exactly (0.49999997 stays below 1); the truncated
    // value is a float again: below 2^23 it is a small integer, from 2^23 on value itself.
    const double shifted = value > 0 ? double(value) + 0.5 : double(value) - 0.5;
    return veskoFloatToInt(static_cast<float>(std::trunc(shifted)));
}
