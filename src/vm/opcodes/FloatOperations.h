// The float arithmetic of add_float, sub_float and mul_float, wherever it runs (handlers or the
// plain loop's inline rows): single precision, rounded to nearest. An operand that is a NaN gives
// the result that NaN, quieted, the first operand's when both are; left to the processor, which
// NaN comes out would depend on the order the compiler happened to put the operands in.
#pragma once

#include "vm/VeskoValue.h"

#include <cstdint>

namespace floatOperations {

constexpr uint32_t QUIET_BIT = 0x00400000;

template <typename Operation>
inline float withNanRule(float a, float b, Operation operation)
{
    if (a != a) [[unlikely]]
        return floatOfPayload(payloadOfFloat(a) | QUIET_BIT);
    if (b != b) [[unlikely]]
        return floatOfPayload(payloadOfFloat(b) | QUIET_BIT);
    return operation(a, b);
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
