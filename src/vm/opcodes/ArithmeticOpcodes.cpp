// Arithmetic: integer and float arithmetic, bit operations and shifts, minimum, maximum, negation,
// absolute value and random numbers. b is the operand popped first, a the one below it; the
// result takes their place.
//
// Integer payloads are worked on as uint32_t, so sums, differences, products, negations and the
// one quotient that does not fit (-2147483648 / -1) wrap modulo 2^32 instead of overflowing.
// Operations with a type requirement report a failing type word and compute all the same.
#include "vm/ScriptError.h"
#include "vm/VeskoRandom.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/FloatOperations.h"
#include "vm/opcodes/OpcodeTable.h"

#include <cmath>
#include <utility>

namespace {

constexpr uint32_t SIGN_BIT = 0x80000000u;
constexpr uint32_t INT32_MIN_BITS = 0x80000000u;

int32_t asSigned(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// NONE .. INT32, the type word read as a signed number.
bool isIntegerType(uint32_t type)
{
    return asSigned(type) >= 0 && asSigned(type) <= static_cast<int32_t>(VESKO_INT32);
}

bool isFloatType(uint32_t type)
{
    return type == VESKO_FLOAT;
}

void requireType(const CVeskoValue& value, bool (*accepts)(uint32_t))
{
    if (!accepts(value.type))
        scriptError("Can't preform computations on %s variables", veskoTypeName(value.type));
}

struct Operands {
    CVeskoValue a;
    CVeskoValue b;
};

Operands popTwo()
{
    CVeskoValue b = vmDefaultStack.pop();
    CVeskoValue a = vmDefaultStack.pop();
    return Operands { a, b };
}

Operands popTwoRequiring(bool (*accepts)(uint32_t))
{
    Operands operands = popTwo();
    requireType(operands.b, accepts);
    requireType(operands.a, accepts);
    return operands;
}

CVeskoValue popOneRequiring(bool (*accepts)(uint32_t))
{
    CVeskoValue a = vmDefaultStack.pop();
    requireType(a, accepts);
    return a;
}

template <typename Operation>
void integerArithmetic(Operation operation)
{
    Operands operands = popTwo();
    vmDefaultStack.push(VESKO_INT32, operation(operands.a.payload, operands.b.payload));
}

template <typename Operation>
void floatArithmetic(Operation operation)
{
    Operands operands = popTwo();
    float result = operation(floatOfPayload(operands.a.payload), floatOfPayload(operands.b.payload));
    vmDefaultStack.push(VESKO_FLOAT, payloadOfFloat(result));
}

// Both operands integer-typed; the result has a's type.
template <typename Operation>
void integerOnly(Operation operation)
{
    Operands operands = popTwoRequiring(isIntegerType);
    vmDefaultStack.push(operands.a.type, operation(operands.a.payload, operands.b.payload));
}

template <typename Operation>
void integerOnlyUnary(Operation operation)
{
    CVeskoValue a = popOneRequiring(isIntegerType);
    vmDefaultStack.push(a.type, operation(a.payload));
}

// A divisor of 0 counts as 1.
uint32_t divisor(uint32_t b)
{
    return b == 0 ? 1 : b;
}

}

void op_add_int()
{
    integerArithmetic([](uint32_t a, uint32_t b) { return a + b; });
}

void op_sub_int()
{
    integerArithmetic([](uint32_t a, uint32_t b) { return a - b; });
}

void op_mul_int()
{
    integerArithmetic([](uint32_t a, uint32_t b) { return a * b; });
}

void op_div_int()
{
    integerArithmetic([](uint32_t a, uint32_t b) {
        b = divisor(b);
        if (a == INT32_MIN_BITS && asSigned(b) == -1)
            return INT32_MIN_BITS;
        return static_cast<uint32_t>(asSigned(a) / asSigned(b));
    });
}

void op_mod()
{
    integerArithmetic([](uint32_t a, uint32_t b) {
        b = divisor(b);
        if (asSigned(b) == -1)
            return 0u;
        return static_cast<uint32_t>(asSigned(a) % asSigned(b));
    });
}

void op_add_float()
{
    floatArithmetic(addFloats);
}

void op_sub_float()
{
    floatArithmetic(subtractFloats);
}

void op_mul_float()
{
    floatArithmetic(multiplyFloats);
}

void op_div_float()
{
    // 0.0, -0.0 and NaN divisors count as 1.0.
    floatArithmetic([](float a, float b) { return a / (b == 0.0f || std::isnan(b) ? 1.0f : b); });
}

void op_neg_float()
{
    CVeskoValue a = vmDefaultStack.pop();
    vmDefaultStack.push(VESKO_FLOAT, a.payload ^ SIGN_BIT);
}

void op_abs_float()
{
    CVeskoValue a = vmDefaultStack.pop();
    vmDefaultStack.push(VESKO_FLOAT, a.payload & ~SIGN_BIT);
}

void op_rshf_int()
{
    integerOnly([](uint32_t a, uint32_t b) { return static_cast<uint32_t>(asSigned(a) >> (b & 31)); });
}

void op_lshf_int()
{
    integerOnly([](uint32_t a, uint32_t b) { return a << (b & 31); });
}

void op_band()
{
    integerOnly([](uint32_t a, uint32_t b) { return a & b; });
}

void op_bor()
{
    integerOnly([](uint32_t a, uint32_t b) { return a | b; });
}

void op_bnot()
{
    integerOnlyUnary([](uint32_t a) { return ~a; });
}

void op_min_int()
{
    integerOnly([](uint32_t a, uint32_t b) { return asSigned(a) < asSigned(b) ? a : b; });
}

void op_max_int()
{
    integerOnly([](uint32_t a, uint32_t b) { return asSigned(a) > asSigned(b) ? a : b; });
}

void op_neg_int()
{
    integerOnlyUnary([](uint32_t a) { return 0u - a; });
}

void op_abs_int()
{
    integerOnlyUnary([](uint32_t a) { return asSigned(a) < 0 ? 0u - a : a; });
}

void op_min_float()
{
    Operands operands = popTwoRequiring(isFloatType);
    float a = floatOfPayload(operands.a.payload);
    float b = floatOfPayload(operands.b.payload);
    bool keepA = a < b || std::isnan(a) || std::isnan(b);
    vmDefaultStack.push(operands.a.type, keepA ? operands.a.payload : operands.b.payload);
}

void op_max2_float()
{
    Operands operands = popTwoRequiring(isFloatType);
    bool keepA = floatOfPayload(operands.a.payload) > floatOfPayload(operands.b.payload);
    vmDefaultStack.push(operands.a.type, keepA ? operands.a.payload : operands.b.payload);
}

void op_rand_int()
{
    Operands operands = popTwoRequiring(isIntegerType);
    int32_t a = asSigned(operands.a.payload);
    int32_t b = asSigned(operands.b.payload);
    int32_t drawn = a < b ? randomRange(a, b) : randomRange(b, a);
    vmDefaultStack.push(operands.a.type, static_cast<uint32_t>(drawn));
}

void op_rand_float()
{
    // The bounds are ordered by their payloads read as integers, not as floats.
    Operands operands = popTwo();
    uint32_t first = operands.a.payload;
    uint32_t second = operands.b.payload;
    if (asSigned(second) < asSigned(first))
        std::swap(first, second);
    float drawn = randomFloat(floatOfPayload(first), floatOfPayload(second));
    vmDefaultStack.push(operands.a.type, payloadOfFloat(drawn));
}
