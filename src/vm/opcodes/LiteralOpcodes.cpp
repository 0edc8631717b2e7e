// Literals and stack shape: constants from the instruction or the class's string table, and pop,
// swap and dup on the top of the value stack.
#include "vm/Interpreter.h"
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
    // The four bytes as they are (a signalling NaN stays one).
    vmPushValue(VESKO_FLOAT, static_cast<uint32_t>(takeOperandInt()));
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
