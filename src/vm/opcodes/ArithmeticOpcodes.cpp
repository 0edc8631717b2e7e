// Arithmetic, logic and comparison. Integer operands are untyped pops; sums, differences and
// products wrap modulo 2^32. b is the operand popped first, a the one below it.
#include "vm/Interpreter.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"

namespace {

template <typename Operation>
void integerOperation(Operation operation)
{
    uint32_t b = vmPopRaw().payload;
    uint32_t a = vmPopRaw().payload;
    vmPushValue(VESKO_INT32, operation(a, b));
}

int32_t asSigned(uint32_t value)
{
    return static_cast<int32_t>(value);
}

}

void op_add_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return a + b; });
}

void op_sub_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return a - b; });
}

void op_mul_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return a * b; });
}

void op_eq_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return uint32_t(a == b); });
}

void op_neq_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return uint32_t(a != b); });
}

void op_leq_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return uint32_t(asSigned(a) <= asSigned(b)); });
}

void op_geq_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return uint32_t(asSigned(a) >= asSigned(b)); });
}

void op_lt_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return uint32_t(asSigned(a) < asSigned(b)); });
}

void op_gt_int()
{
    integerOperation([](uint32_t a, uint32_t b) { return uint32_t(asSigned(a) > asSigned(b)); });
}

VESKO_UNIMPLEMENTED_OPCODE(div_int)
VESKO_UNIMPLEMENTED_OPCODE(neg_int)
VESKO_UNIMPLEMENTED_OPCODE(and)
VESKO_UNIMPLEMENTED_OPCODE(or)
VESKO_UNIMPLEMENTED_OPCODE(mod)
VESKO_UNIMPLEMENTED_OPCODE(rand_int)
VESKO_UNIMPLEMENTED_OPCODE(not_int)
VESKO_UNIMPLEMENTED_OPCODE(band)
VESKO_UNIMPLEMENTED_OPCODE(bor)
VESKO_UNIMPLEMENTED_OPCODE(min_int)
VESKO_UNIMPLEMENTED_OPCODE(max_int)
VESKO_UNIMPLEMENTED_OPCODE(abs_int)
VESKO_UNIMPLEMENTED_OPCODE(add_float)
VESKO_UNIMPLEMENTED_OPCODE(sub_float)
VESKO_UNIMPLEMENTED_OPCODE(mul_float)
VESKO_UNIMPLEMENTED_OPCODE(div_float)
VESKO_UNIMPLEMENTED_OPCODE(neg_float)
VESKO_UNIMPLEMENTED_OPCODE(min_float)
VESKO_UNIMPLEMENTED_OPCODE(max2_float)
VESKO_UNIMPLEMENTED_OPCODE(abs_float)
VESKO_UNIMPLEMENTED_OPCODE(eq_float)
VESKO_UNIMPLEMENTED_OPCODE(neq_float)
VESKO_UNIMPLEMENTED_OPCODE(leq_float)
VESKO_UNIMPLEMENTED_OPCODE(geq_float)
VESKO_UNIMPLEMENTED_OPCODE(lt_float)
VESKO_UNIMPLEMENTED_OPCODE(gt_float)
VESKO_UNIMPLEMENTED_OPCODE(rand_float)
VESKO_UNIMPLEMENTED_OPCODE(bnot)
VESKO_UNIMPLEMENTED_OPCODE(eq_struct)
VESKO_UNIMPLEMENTED_OPCODE(neq_struct)
VESKO_UNIMPLEMENTED_OPCODE(lshf_int)
VESKO_UNIMPLEMENTED_OPCODE(rshf_int)
VESKO_UNIMPLEMENTED_OPCODE(between_float)
VESKO_UNIMPLEMENTED_OPCODE(between_int)
