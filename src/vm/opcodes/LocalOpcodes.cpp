// Local variables of the running method: the plain forms, the element forms (ElementOpcodes.h)
// and push_raw_local[].
// Slot 0 holds the current object; slots 1..L the method's locals.
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/ElementOpcodes.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/VariableAccess.h"

namespace {

// The local an operand names: its index must lie below the frame's local count.
VariableSlots localOf(uint32_t operandWord)
{
    VariableOperand operand = decodeVariableOperand(operandWord);
    const int32_t slots = vmCurrentMethod->localCount;
    if (operand.index >= slots) {
        scriptError("Local variable %d out of range (%d..%d)", operand.index, 0, slots);
        return { operand, nullptr, 0 };
    }
    return { operand, &vmCurrentMethod->locals[operand.index], slots - operand.index };
}

using LocalElement = VariableFoundFirst<localOf>;

// The plain forms' slots: the last slot of a multi-word form must lie in the frame too.
VariableSlots localSlotsOf(uint32_t operandWord)
{
    VariableSlots local = localOf(operandWord);
    if (local.slot && local.operand.words > local.available)
        scriptError("Local variable %d out of range (%d..%d)", local.operand.index + local.operand.words - 1, 0,
            vmCurrentMethod->localCount);
    return local;
}

}

void op_push_local()
{
    VariableSlots local = localSlotsOf(static_cast<uint32_t>(takeOperandInt()));
    pushVariableSlots(local.slot, local.available, local.operand);
}

void op_pop_local()
{
    VariableSlots local = localSlotsOf(static_cast<uint32_t>(takeOperandInt()));
    popVariableSlots(local.slot, local.available, local.operand);
}

#define VESKO_LOCAL_ELEMENT_OPCODE(handler, access, address, typing) \
    VESKO_DEFINE_ELEMENT_OPCODE(LocalElement, handler, access, address, typing)
VESKO_ELEMENT_OPCODE_LIST(VESKO_LOCAL_ELEMENT_OPCODE, VESKO_OTHER_FAMILY_ELEMENT_OPCODE,
    VESKO_OTHER_FAMILY_ELEMENT_OPCODE, VESKO_OTHER_FAMILY_ELEMENT_OPCODE)
#undef VESKO_LOCAL_ELEMENT_OPCODE

void op_push_raw_local1()
{
    VariableSlots local = localOf(static_cast<uint32_t>(takeOperandInt()));
    ElementAddress address = popElementIndex(false);
    if (local.slot)
        pushRawElement(*local.slot, address.column, local.operand);
    else
        pushVariableElement(nullptr, address, local.operand, "push_local1");
}
