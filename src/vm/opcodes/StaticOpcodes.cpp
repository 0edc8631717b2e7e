// Static variables of classes: the running class's own statics and, by name through its reference
// table, those of other classes (loaded on first use): the plain forms and the element forms
// (ElementOpcodes.h). Every _static_me opcode runs its _static twin.
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/opcodes/ElementOpcodes.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/VariableAccess.h"

namespace {

// The static an operand names, resolved through the running class's reference table; the class
// whose statics hold it goes to owner when given.
VariableSlots resolvedStatic(uint32_t operandWord, CVeskoClass** owner)
{
    VariableOperand operand = decodeVariableOperand(operandWord);
    CVeskoValue* slot = vmCurrentMethod->cls->resolveStatic(operand.index, owner);
    return { operand, slot, slot ? 1 : 0 };
}

// The same for the element forms, which need no owner.
VariableSlots staticOf(uint32_t operandWord)
{
    return resolvedStatic(operandWord, nullptr);
}

using StaticElement = VariableFoundFirst<staticOf>;

// The plain forms' slots: the last slot of a multi-word form must lie among the class's statics.
VariableSlots takeStaticSlots()
{
    CVeskoClass* owner = nullptr;
    VariableSlots variable = resolvedStatic(static_cast<uint32_t>(takeOperandInt()), &owner);
    if (!variable.slot || !variable.operand.multiWord)
        return variable;
    const int32_t index = static_cast<int32_t>(variable.slot - owner->StaticVars.data());
    variable.available = owner->StaticCount + 1 - index;
    if (variable.operand.words > variable.available)
        scriptError("Static index %d out of range (%d..%d)\n", index + variable.operand.words - 1, 0,
            owner->StaticCount);
    return variable;
}

}

void op_push_static()
{
    VariableSlots variable = takeStaticSlots();
    pushVariableSlots(variable.slot, variable.available, variable.operand);
}

void op_pop_static()
{
    VariableSlots variable = takeStaticSlots();
    popVariableSlots(variable.slot, variable.available, variable.operand);
}

#define VESKO_STATIC_ELEMENT_OPCODE(handler, access, address, typing) \
    VESKO_DEFINE_ELEMENT_OPCODE(StaticElement, handler, access, address, typing)
VESKO_ELEMENT_OPCODE_LIST(VESKO_OTHER_FAMILY_ELEMENT_OPCODE, VESKO_STATIC_ELEMENT_OPCODE,
    VESKO_OTHER_FAMILY_ELEMENT_OPCODE, VESKO_OTHER_FAMILY_ELEMENT_OPCODE)
#undef VESKO_STATIC_ELEMENT_OPCODE

void op_push_static_me() { op_push_static(); }
void op_pop_static_me() { op_pop_static(); }
void op_push_static_me1() { op_push_static1(); }
void op_pop_static_me1() { op_pop_static1(); }
void op_push_static_me2() { op_push_static2(); }
void op_pop_static_me2() { op_pop_static2(); }
void op_push_static_me_map() { op_push_static_map(); }
void op_pop_static_me_map() { op_pop_static_map(); }
