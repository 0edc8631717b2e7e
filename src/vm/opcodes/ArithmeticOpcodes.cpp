// Arithmetic: integer and float arithmetic, bit operations and shifts, minimum, maximum, negation,
// absolute value and random numbers. b is the operand popped first, a the one below it; the
// result takes their place.
//
// The integer rules are IntegerOperations.h's, the float rules FloatOperations.h's. Operations with
// a type requirement report a failing type word and compute all the same.
#include "vm/ScriptError.h"
#include "vm/VeskoRandom.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/FloatOperations.h"
#include "vm/opcodes/IntegerOperations.h"
#include "vm/opcodes/OpcodeTable.h"

#include <cmath>
#include <utility>

namespace {

constexpr uint32_t SIGN_BIT = 0x80000000u;

using integerOperations::asSigned;
using IntegerOperation = uint32_t (*)(uint32_t, uint32_t);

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
    // b is on top, so a was pushed before it: after pushes of 7 then 2, a is 7 and b is 2.
    CVeskoValue b = vmDefaultStack.pop();
    CVeskoValue a = vmDefaultStack.pop();
    return Operands { a, b };
}

Operands popTwoRequiring(bool (*accepts)(uint32_t))
{
    Operands operands = popTwo();
    // b is checked before a, so when both are refused, b's report comes first.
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

template <IntegerOperation operation>
void integerArithmetic()
{
    Operands operands = popTwo();
    // No type test here, and the result is always INT32, unlike integerOnly, which keeps a's type.
    vmDefaultStack.push(VESKO_INT32, operation(operands.a.payload, operands.b.payload));
}

template <typename Operation>
void floatArithmetic(Operation operation)
{
    Operands operands = popTwo();
    // Payloads are taken as floats whatever their type word says; the result is always typed
    // FLOAT.
    float result = operation(floatOfPayload(operands.a.payload), floatOfPayload(operands.b.payload));
    vmDefaultStack.push(VESKO_FLOAT, payloadOfFloat(result));
}

// Both operands integer-typed; the result has a's type.
template <IntegerOperation operation>
void integerOnly()
{
    Operands operands = popTwoRequiring(isIntegerType);
    vmDefaultStack.push(operands.a.type, operation(operands.a.payload, operands.b.payload));
}

template <uint32_t (*operation)(uint32_t)>
void integerOnlyUnary()
{
    CVeskoValue a = popOneRequiring(isIntegerType);
    vmDefaultStack.push(a.type, operation(a.payload));
}

}

void op_add_int()
{
    integerArithmetic<addIntegers>();
}

void op_sub_int()
{
    integerArithmetic<subtractIntegers>();
}

void op_mul_int()
{
    integerArithmetic<multiplyIntegers>();
}

void op_div_int()
{
    integerArithmetic<divideIntegers>();
}

void op_mod()
{
    integerArithmetic<moduloIntegers>();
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
    floatArithmetic(divideFloats);
}

void op_neg_float()
{
    CVeskoValue a = vmDefaultStack.pop();
    // Any popped value is accepted and the result is typed FLOAT, whatever the operand's type was.
    vmDefaultStack.push(VESKO_FLOAT, a.payload ^ SIGN_BIT);
}

void op_abs_float()
{
    CVeskoValue a = vmDefaultStack.pop();
    vmDefaultStack.push(VESKO_FLOAT, a.payload & ~SIGN_BIT);
}

void op_rshf_int()
{
    integerOnly<shiftIntegerRight>();
}

void op_lshf_int()
{
    integerOnly<shiftIntegerLeft>();
}

void op_band()
{
    integerOnly<andIntegers>();
}

void op_bor()
{
    integerOnly<orIntegers>();
}

void op_bnot()
{
    integerOnlyUnary<notInteger>();
}

void op_min_int()
{
    integerOnly<smallerInteger>();
}

void op_max_int()
{
    integerOnly<largerInteger>();
}

void op_neg_int()
{
    integerOnlyUnary<negateInteger>();
}

void op_abs_int()
{
    integerOnlyUnary<absoluteInteger>();
}

void op_min_float()
{
    Operands operands = popTwoRequiring(isFloatType);
    float a = floatOfPayload(operands.a.payload);
    float b = floatOfPayload(operands.b.payload);
    // A NaN on either side keeps a, and equal values keep b: a = 2.0, b = 2.0 pushes b's payload;
    // a = -0.0, b = 0.0 pushes 0.0.
    bool keepA = a < b || std::isnan(a) || std::isnan(b);
    vmDefaultStack.push(operands.a.type, keepA ? operands.a.payload : operands.b.payload);
}

void op_max2_float()
{
    Operands operands = popTwoRequiring(isFloatType);
    // Only a strictly greater a is kept, so equal values or a NaN on either side push b.
    bool keepA = floatOfPayload(operands.a.payload) > floatOfPayload(operands.b.payload);
    vmDefaultStack.push(operands.a.type, keepA ? operands.a.payload : operands.b.payload);
}

void op_rand_int()
{
    Operands operands = popTwoRequiring(isIntegerType);
    int32_t a = asSigned(operands.a.payload);
    int32_t b = asSigned(operands.b.payload);
    // The smaller signed value goes first: a = 10, b = 3 calls randomRange(3, 10). Equal bounds
    // take the second branch with the same pair.
    int32_t drawn = a < b ? randomRange(a, b) : randomRange(b, a);
    // The drawn value carries a's type word, not a fixed INT32.
    vmDefaultStack.push(operands.a.type, static_cast<uint32_t>(drawn));
}

void op_rand_float()
{
    // The bounds are ordered by their payloads read as integers, not as floats.
    Operands operands = popTwo();
    uint32_t first = operands.a.payload;
    uint32_t second = operands.b.payload;
    // After the swap, first holds the smaller payload read as signed; equal payloads stay in
    // order.
    if (asSigned(second) < asSigned(first))
        std::swap(first, second);
    float drawn = randomFloat(floatOfPayload(first), floatOfPayload(second));
    // The drawn float carries a's type word, which is never tested here.
    vmDefaultStack.push(operands.a.type, payloadOfFloat(drawn));
}
