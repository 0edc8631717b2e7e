// Static variables of classes: the running class's own statics and, by name through its reference
// table, those of other classes (loaded on first use). Every _static_me opcode runs its _static
// twin.
#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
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

VariableSlots takeStatic()
{
    VariableOperand operand = decodeVariableOperand(static_cast<uint32_t>(takeOperandInt()));
    CVeskoValue* slot = vmCurrentMethod->cls->resolveStatic(operand.index);
    return { operand, slot, slot ? 1 : 0 };
}

// The plain forms' slots: the last slot of a multi-word form must lie among the class's statics.
VariableSlots takeStaticSlots()
{
    VariableSlots variable = takeStatic();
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

void op_push_static1()
{
    VariableSlots variable = takeStatic();
    ElementAddress address = popElementIndex(true);
    pushVariableElement(variable.slot, address, variable.operand, "push_static1");
}

void op_pop_static1()
{
    VariableSlots variable = takeStatic();
    ElementAddress address = popElementIndex(false);
    popVariableElement(variable.slot, address, variable.operand, "pop_static1");
}

void op_push_static2()
{
    VariableSlots variable = takeStatic();
    ElementAddress address = popElementIndices(false);
    pushVariableElement(variable.slot, address, variable.operand, "push_static2");
}

void op_pop_static2()
{
    VariableSlots variable = takeStatic();
    ElementAddress address = popElementIndices(false);
    popVariableElement(variable.slot, address, variable.operand, "pop_static2");
}

void op_push_static_map()
{
    VariableSlots variable = takeStatic();
    ElementAddress address = popElementKey();
    pushVariableElement(variable.slot, address, variable.operand, "push_static_map");
}

void op_pop_static_map()
{
    VariableSlots variable = takeStatic();
    ElementAddress address = popElementKey();
    popVariableElement(variable.slot, address, variable.operand, "pop_static_map");
}

void op_push_static_me() { op_push_static(); }
void op_pop_static_me() { op_pop_static(); }
void op_push_static_me1() { op_push_static1(); }
void op_pop_static_me1() { op_pop_static1(); }
void op_push_static_me2() { op_push_static2(); }
void op_pop_static_me2() { op_pop_static2(); }
void op_push_static_me_map() { op_push_static_map(); }
void op_pop_static_me_map() { op_pop_static_map(); }
