// Member variables of objects: the _member opcodes work on an object taken from the stack, the
// _me opcodes on the running method's object, which is looked up by its handle on every access
// (a deleted current object is reported, never used). A member ref of the running class is
// resolved by name in the declaring class once; the found ref index is kept in the entry's fixupR
// and then indexes the reference table of the object's own class.
#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/ElementOpcodes.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/VariableAccess.h"

namespace {

struct MemberVariable {
    VariableOperand operand;
    CVeskoValue* slot; // null after the report
    int32_t index;     // the member's slot number
    int32_t available; // slots from slot to the object's last member
};

const char* const PUSH_FROM_STATIC = "push_me called from static method";
const char* const POP_FROM_STATIC = "pop_me called from static method";

// The live object of a handle; null after the report of a handle outside the table or of a
// deleted object.
CVeskoObject* liveObject(uint32_t handle)
{
    CVeskoObject* object = objectOfHandle(handle);
    if (!object)
        checkObjectHandle(handle);
    return object;
}

// The object operand of the _member opcodes: a typed pop of a live object.
CVeskoObject* popObjectOperand()
{
    uint32_t handle = vmPopValue(VESKO_OBJECT);
    if (handle == 0) {
        scriptError("Accessing member variable from a NULL object");
        return nullptr;
    }
    return liveObject(handle);
}

// The current object of the _me opcodes, through its handle.
CVeskoObject* currentObject(const char* staticMethodReport)
{
    const int32_t handle = vmCurrentMethod->objectHandle;
    if (handle == 0) {
        scriptError("%s", staticMethodReport);
        return nullptr;
    }
    return liveObject(static_cast<uint32_t>(handle));
}

bool isMemberRef(const CVeskoClass* cls, int32_t i)
{
    return i >= 0 && i <= cls->RefCount && cls->refs[static_cast<size_t>(i)].type == REF_MEMBER;
}

// The ref index of member ref i of the running class in the declaring class: the cached fixupR,
// else a search by name whose result is cached (0 when there is no such member).
int32_t declaredMemberRef(CVeskoClass* running, int32_t i)
{
    RefEntry& entry = running->refs[static_cast<size_t>(i)];
    if (entry.fixupR != 0)
        return entry.fixupR;
    const int declaringHandle = running->resolveClassRef(entry.classI, 1);
    CVeskoClass* declaring = declaringHandle ? classOfHandle(declaringHandle) : nullptr;
    if (!declaring)
        return 0;
    const char* name = running->stringAt(running->checkStringIndex(entry.nameI));
    if (!name)
        return 0;
    int32_t found = declaring->findMemberRef(name);
    if (found == 0)
        scriptError("Undefined symbol \"%s\"", name);
    entry.fixupR = found;
    return found;
}

// The member slot that operand names in object, or null after the report.
CVeskoValue* resolveMember(CVeskoObject* object, int32_t i, int32_t& index, int32_t& available)
{
    CVeskoClass* running = vmCurrentMethod->cls;
    if (!isMemberRef(running, i)) {
        running->checkMemberRef(i);
        return nullptr;
    }
    const int32_t declared = declaredMemberRef(running, i);
    if (declared == 0)
        return nullptr;
    CVeskoClass* own = classOfHandle(static_cast<int>(object->classHandle));
    if (!own)
        return nullptr;
    const int32_t k = declared & 0xFFFF;
    if (!isMemberRef(own, k)) {
        own->checkMemberRef(k);
        return nullptr;
    }
    const RefEntry& entry = own->refs[static_cast<size_t>(k)];
    if (entry.flags & REF_STATIC)
        scriptError("Member access to static variable @%d", k);
    const int32_t m = entry.dataI;
    if (m < 0 || m > object->memberCount) {
        scriptError("Member index %d out of range (%d..%d)\n", m, 1, object->memberCount);
        return nullptr;
    }
    index = m;
    available = object->memberCount + 1 - m;
    return &object->members[m];
}

MemberVariable memberOf(CVeskoObject* object, const VariableOperand& operand)
{
    MemberVariable member { operand, nullptr, 0, 0 };
    if (object)
        member.slot = resolveMember(object, operand.index, member.index, member.available);
    return member;
}

VariableOperand takeMemberOperand()
{
    return decodeVariableOperand(static_cast<uint32_t>(takeOperandInt()));
}

// The element forms' ways to a member, found after the pops of the address: of the object below
// it, or of the running method's object.
struct MemberElement {
    static VariableOperand find(uint32_t operandWord) { return decodeVariableOperand(operandWord); }
    template <ElementAccess>
    static const CVeskoValue* variable(const VariableOperand& operand)
    {
        return memberOf(popObjectOperand(), operand).slot;
    }
    static const VariableOperand& operand(const VariableOperand& operand) { return operand; }
};

struct CurrentMemberElement : MemberElement {
    template <ElementAccess access>
    static const CVeskoValue* variable(const VariableOperand& operand)
    {
        return memberOf(currentObject(access == ElementAccess::PUSH ? PUSH_FROM_STATIC : POP_FROM_STATIC), operand)
            .slot;
    }
};

// The plain forms' slots: the last slot of a multi-word form must be a member too.
MemberVariable checkMemberSlots(MemberVariable member)
{
    if (member.slot && member.operand.words > member.available)
        scriptError("Member index %d out of range (%d..%d)\n", member.index + member.operand.words - 1, 1,
            member.index + member.available - 1);
    return member;
}

}

// ---- Objects from the stack ----

void op_push_member()
{
    VariableOperand operand = takeMemberOperand();
    MemberVariable member = checkMemberSlots(memberOf(popObjectOperand(), operand));
    pushVariableSlots(member.slot, member.available, member.operand);
}

void op_pop_member()
{
    VariableOperand operand = takeMemberOperand();
    MemberVariable member = checkMemberSlots(memberOf(popObjectOperand(), operand));
    popVariableSlots(member.slot, member.available, member.operand);
}

// ---- The current object ----

void op_push_me()
{
    VariableOperand operand = takeMemberOperand();
    MemberVariable member = checkMemberSlots(memberOf(currentObject(PUSH_FROM_STATIC), operand));
    pushVariableSlots(member.slot, member.available, member.operand);
}

void op_pop_me()
{
    VariableOperand operand = takeMemberOperand();
    MemberVariable member = checkMemberSlots(memberOf(currentObject(POP_FROM_STATIC), operand));
    popVariableSlots(member.slot, member.available, member.operand);
}

// ---- The element forms of both ----

#define VESKO_MEMBER_ELEMENT_OPCODE(handler, access, address, typing) \
    VESKO_DEFINE_ELEMENT_OPCODE(MemberElement, handler, access, address, typing)
#define VESKO_CURRENT_MEMBER_ELEMENT_OPCODE(handler, access, address, typing) \
    VESKO_DEFINE_ELEMENT_OPCODE(CurrentMemberElement, handler, access, address, typing)
VESKO_ELEMENT_OPCODE_LIST(VESKO_OTHER_FAMILY_ELEMENT_OPCODE, VESKO_OTHER_FAMILY_ELEMENT_OPCODE,
    VESKO_MEMBER_ELEMENT_OPCODE, VESKO_CURRENT_MEMBER_ELEMENT_OPCODE)
#undef VESKO_MEMBER_ELEMENT_OPCODE
#undef VESKO_CURRENT_MEMBER_ELEMENT_OPCODE
