// Comparisons, multi-word (STRUCT) equality, logic and range tests. None tests a type word; each
// pushes INT32 1 or 0, except between_float, which pushes FLOAT 1.0 or 0.0. b is the operand
// popped first, a the one below it.
//
// Float comparisons follow IEEE ordering for ordered pairs (0.0 equals -0.0); a pair with a NaN
// counts as both less and equal, so lt, leq and eq give 1 and gt, geq and neq give 0.
#include "vm/Interpreter.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/IntegerOperations.h"
#include "vm/opcodes/OpcodeTable.h"

#include <cmath>

namespace {

// Words of the largest STRUCT value an eq_struct operand can name.
constexpr int MAX_STRUCT_WORDS = 255;

using integerOperations::asSigned;

void pushTruth(bool truth)
{
    vmDefaultStack.push(VESKO_INT32, truth ? 1u : 0u);
}

template <uint32_t (*comparison)(uint32_t, uint32_t)>
void compareIntegers()
{
    uint32_t b = vmDefaultStack.pop().payload;
    uint32_t a = vmDefaultStack.pop().payload;
    vmDefaultStack.push(VESKO_INT32, comparison(a, b));
}

// test sees ordered pairs only; unordered pairs give unorderedResult.
template <typename Test>
void compareFloats(Test test, bool unorderedResult)
{
    float b = floatOfPayload(vmDefaultStack.pop().payload);
    float a = floatOfPayload(vmDefaultStack.pop().payload);
    pushTruth(std::isnan(a) || std::isnan(b) ? unorderedResult : test(a, b));
}

// True when the two n-word values on the top of the stack are equal word by word.
bool structWordsEqual(int words)
{
    uint32_t second[MAX_STRUCT_WORDS];
    for (int i = 0; i < words; ++i)
        second[i] = vmDefaultStack.pop().payload;
    bool equal = true;
    for (int i = 0; i < words; ++i)
        equal = vmDefaultStack.pop().payload == second[i] && equal;
    return equal;
}

}

void op_eq_int()
{
    compareIntegers<integersEqual>();
}

void op_neq_int()
{
    compareIntegers<integersDiffer>();
}

void op_leq_int()
{
    compareIntegers<integersLessOrEqual>();
}

void op_geq_int()
{
    compareIntegers<integersGreaterOrEqual>();
}

void op_lt_int()
{
    compareIntegers<integersLess>();
}

void op_gt_int()
{
    compareIntegers<integersGreater>();
}

void op_eq_float()
{
    compareFloats([](float a, float b) { return a == b; }, true);
}

void op_neq_float()
{
    compareFloats([](float a, float b) { return a != b; }, false);
}

void op_leq_float()
{
    compareFloats([](float a, float b) { return a <= b; }, true);
}

void op_geq_float()
{
    compareFloats([](float a, float b) { return a >= b; }, false);
}

void op_lt_float()
{
    compareFloats([](float a, float b) { return a < b; }, true);
}

void op_gt_float()
{
    compareFloats([](float a, float b) { return a > b; }, false);
}

void op_eq_struct()
{
    pushTruth(structWordsEqual(takeOperandByte()));
}

void op_neq_struct()
{
    pushTruth(!structWordsEqual(takeOperandByte()));
}

void op_not_int()
{
    pushTruth(vmDefaultStack.pop().payload == 0);
}

void op_and()
{
    uint32_t b = vmDefaultStack.pop().payload;
    uint32_t a = vmDefaultStack.pop().payload;
    pushTruth(a != 0 && b != 0);
}

void op_or()
{
    uint32_t b = vmDefaultStack.pop().payload;
    uint32_t a = vmDefaultStack.pop().payload;
    pushTruth(a != 0 || b != 0);
}

void op_between_int()
{
    int32_t hi = asSigned(vmDefaultStack.pop().payload);
    int32_t lo = asSigned(vmDefaultStack.pop().payload);
    int32_t value = asSigned(vmDefaultStack.pop().payload);
    pushTruth(lo <= value && value <= hi);
}

void op_between_float()
{
    float hi = floatOfPayload(vmDefaultStack.pop().payload);
    float lo = floatOfPayload(vmDefaultStack.pop().payload);
    float value = floatOfPayload(vmDefaultStack.pop().payload);
    vmPushFloat(lo <= value && value <= hi ? 1.0f : 0.0f);
}
