// Static variables of classes: the running class's own statics and, by name through its reference
// table, those of other classes (loaded on first use): the plain forms and the element forms
// (ElementOpcodes.h). Every _static_me opcode runs its _static twin.
#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/opcodes/ElementOpcodes.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/VariableAccess.h"

#include <functional>

namespace {

// The class whose statics hold slot (every resolved slot lies in one loaded class's table).
const CVeskoClass* ownerOfStatic(const CVeskoValue* slot)
{
    const std::less<const CVeskoValue*> before;
    for (const ClassTableEntry& entry : vmClassTable) {
        if (!entry.cls)
            continue;
        const std::vector<CVeskoValue>& statics = entry.cls->StaticVars;
        if (!before(slot, statics.data()) && before(slot, statics.data() + statics.size()))
            return entry.cls;
    }
    return nullptr;
}

// The static an operand names, resolved through the running class's reference table.
VariableSlots staticOf(uint32_t operandWord)
{
    VariableOperand operand = decodeVariableOperand(operandWord);
    CVeskoValue* slot = vmCurrentMethod->cls->resolveStatic(operand.index);
    return { operand, slot, slot ? 1 : 0 };
}

using StaticElement = VariableFoundFirst<staticOf>;

// The plain forms' slots: the last slot of a multi-word form must lie among the class's statics.
VariableSlots takeStaticSlots()
{
    VariableSlots variable = staticOf(static_cast<uint32_t>(takeOperandInt()));
    if (!variable.slot || !variable.operand.multiWord)
        return variable;
    const CVeskoClass* owner = ownerOfStatic(variable.slot);
    if (!owner)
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
