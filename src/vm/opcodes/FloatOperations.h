// The float arithmetic of add_float, sub_float, mul_float and div_float, wherever it runs
// (handlers or the plain loop's inline rows): single precision, rounded to nearest. An operand
// that is a NaN gives the result that NaN, quieted, the first operand's when both are; left to
// the processor, which NaN comes out would depend on the order the compiler happened to put the
// operands in.
#pragma once

#include "vm/VeskoValue.h"

#include <cstdint>

namespace floatOperations {

constexpr uint32_t QUIET_BIT = 0x00400000;

// A NaN result comes from a NaN operand or from an invalid operation (such as infinity minus
// infinity), which gives the processor's default NaN.
template <typename Operation>
inline float withNanRule(float a, float b, Operation operation)
{
    const float result = operation(a, b);
    if (result == result) [[likely]]
        return result;
    if (a != a)
        return floatOfPayload(payloadOfFloat(a) | QUIET_BIT);
    if (b != b)
        return floatOfPayload(payloadOfFloat(b) | QUIET_BIT);
    return result;
}

}

inline float addFloats(float a, float b)
{
    return floatOperations::withNanRule(a, b, [](float x, float y) { return x + y; });
}

inline float subtractFloats(float a, float b)
{
    return floatOperations::withNanRule(a, b, [](float x, float y) { return x - y; });
}

inline float multiplyFloats(float a, float b)
{
    return floatOperations::withNanRule(a, b, [](float x, float y) { return x * y; });
}

// 0.0, -0.0 and NaN divisors count as 1.0, so only the dividend can be a NaN operand.
inline float divideFloats(float a, float b)
{
    return a / (b == 0.0f || b != b ? 1.0f : b);
}
