// The integer rules of the arithmetic, bit and comparison opcodes, wherever they run (handlers or
// the plain loop's inline rows). Payloads are worked on as uint32_t, so sums, differences,
// products, negations and the one quotient that does not fit (-2147483648 / -1) wrap modulo 2^32
// instead of overflowing; comparisons read them as signed. b is the operand popped first, a the
// one below it.
#pragma once

#include "vm/VeskoValue.h"

#include <cstdint>

namespace integerOperations {

inline int32_t asSigned(uint32_t payload)
{
    return static_cast<int32_t>(payload);
}

}

// The type words the bit operations, shifts, minimum, maximum, negation and absolute value take
// (NONE to INT32, the word read as a signed number); the result has a's type.
inline bool isIntegerType(uint32_t type)
{
    return integerOperations::asSigned(type) >= 0 && integerOperations::asSigned(type) <= int32_t(VESKO_INT32);
}

inline uint32_t addIntegers(uint32_t a, uint32_t b)
{
    return a + b;
}

inline uint32_t subtractIntegers(uint32_t a, uint32_t b)
{
    return a - b;
}

inline uint32_t multiplyIntegers(uint32_t a, uint32_t b)
{
    return a * b;
}

// A divisor of 0 counts as 1; -2147483648 / -1 gives -2147483648.
inline uint32_t divideIntegers(uint32_t a, uint32_t b)
{
    using integerOperations::asSigned;
    constexpr uint32_t INT32_MIN_BITS = 0x80000000u;
    if (b == 0)
        b = 1;
    if (a == INT32_MIN_BITS && asSigned(b) == -1)
        return INT32_MIN_BITS;
    return static_cast<uint32_t>(asSigned(a) / asSigned(b));
}

// The remainder with a's sign. A divisor of 0 counts as 1 and -1 gives 0 (so -2147483648 mod -1
// does not trap): both give 0.
inline uint32_t moduloIntegers(uint32_t a, uint32_t b)
{
    using integerOperations::asSigned;
    return b == 0 || asSigned(b) == -1 ? 0u : static_cast<uint32_t>(asSigned(a) % asSigned(b));
}

inline uint32_t andIntegers(uint32_t a, uint32_t b)
{
    return a & b;
}

inline uint32_t orIntegers(uint32_t a, uint32_t b)
{
    return a | b;
}

inline uint32_t notInteger(uint32_t a)
{
    return ~a;
}

// Shifts by the low five bits of b; the right shift keeps a's sign.
inline uint32_t shiftIntegerLeft(uint32_t a, uint32_t b)
{
    return a << (b & 31);
}

inline uint32_t shiftIntegerRight(uint32_t a, uint32_t b)
{
    return static_cast<uint32_t>(integerOperations::asSigned(a) >> (b & 31));
}

inline uint32_t negateInteger(uint32_t a)
{
    return 0u - a;
}

inline uint32_t absoluteInteger(uint32_t a)
{
    return integerOperations::asSigned(a) < 0 ? 0u - a : a;
}

inline uint32_t smallerInteger(uint32_t a, uint32_t b)
{
    return integerOperations::asSigned(a) < integerOperations::asSigned(b) ? a : b;
}

inline uint32_t largerInteger(uint32_t a, uint32_t b)
{
    return integerOperations::asSigned(a) > integerOperations::asSigned(b) ? a : b;
}

// The comparisons: 1 when a stands so to b, else 0.
inline uint32_t integersLess(uint32_t a, uint32_t b)
{
    return integerOperations::asSigned(a) < integerOperations::asSigned(b);
}

inline uint32_t integersGreater(uint32_t a, uint32_t b)
{
    return integerOperations::asSigned(a) > integerOperations::asSigned(b);
}

inline uint32_t integersLessOrEqual(uint32_t a, uint32_t b)
{
    return integerOperations::asSigned(a) <= integerOperations::asSigned(b);
}

inline uint32_t integersGreaterOrEqual(uint32_t a, uint32_t b)
{
    return integerOperations::asSigned(a) >= integerOperations::asSigned(b);
}

inline uint32_t integersEqual(uint32_t a, uint32_t b)
{
    return a == b;
}

inline uint32_t integersDiffer(uint32_t a, uint32_t b)
{
    return a != b;
}
