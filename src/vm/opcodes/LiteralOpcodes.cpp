// Literals, stack shuffling, strings and dimensioning.
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"

void op_push_int8()
{
    vmPushValue(VESKO_INT32, takeOperandByte());
}

void op_push_int32()
{
    vmPushValue(VESKO_INT32, static_cast<uint32_t>(takeOperandInt()));
}

void op_push_float()
{
    vmPushFloat(takeOperandFloat());
}

void op_push_string()
{
    int index = takeOperandInt();
    CVeskoClass* cls = vmCurrentMethod->cls;
    const char* text = cls->stringAt(cls->checkStringIndex(index));
    vmPushString(text ? text : "");
}

void op_pop()
{
    vmPopRaw();
}

void op_dup()
{
    if (vmDefaultStack.depth() == 0) {
        vmDefaultStack.error("Stack underflow");
        return;
    }
    CVeskoValue top = vmDefaultStack.entry(vmDefaultStack.depth() - 1);
    vmPushValue(top.type, top.payload);
}

void op_swap()
{
    CVeskoValue b = vmPopRaw();
    CVeskoValue a = vmPopRaw();
    vmPushValue(b.type, b.payload);
    vmPushValue(a.type, a.payload);
}

VESKO_UNIMPLEMENTED_OPCODE(add_str)
VESKO_UNIMPLEMENTED_OPCODE(dim1)
VESKO_UNIMPLEMENTED_OPCODE(col_lower)
VESKO_UNIMPLEMENTED_OPCODE(col_upper)
VESKO_UNIMPLEMENTED_OPCODE(col_size)
VESKO_UNIMPLEMENTED_OPCODE(strlen)
VESKO_UNIMPLEMENTED_OPCODE(dim2)
VESKO_UNIMPLEMENTED_OPCODE(row_lower)
VESKO_UNIMPLEMENTED_OPCODE(row_upper)
VESKO_UNIMPLEMENTED_OPCODE(row_size)
VESKO_UNIMPLEMENTED_OPCODE(streq)
VESKO_UNIMPLEMENTED_OPCODE(add_chr)
VESKO_UNIMPLEMENTED_OPCODE(strcat)
VESKO_UNIMPLEMENTED_OPCODE(dim_int)
