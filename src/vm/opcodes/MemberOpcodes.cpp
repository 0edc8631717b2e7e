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

void op_push_member1()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementIndex(true);
    MemberVariable member = memberOf(popObjectOperand(), operand);
    pushVariableElement(member.slot, address, operand, "push_member1");
}

void op_pop_member1()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementIndex(false);
    MemberVariable member = memberOf(popObjectOperand(), operand);
    popVariableElement(member.slot, address, operand, "pop_member1");
}

void op_push_member2()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementIndices(true);
    MemberVariable member = memberOf(popObjectOperand(), operand);
    pushVariableElement(member.slot, address, operand, "push_member2");
}

void op_pop_member2()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementIndices(false);
    MemberVariable member = memberOf(popObjectOperand(), operand);
    popVariableElement(member.slot, address, operand, "pop_member2");
}

void op_push_member_map()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementKey();
    MemberVariable member = memberOf(popObjectOperand(), operand);
    pushVariableElement(member.slot, address, operand, "push_member_map");
}

void op_pop_member_map()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementKey();
    MemberVariable member = memberOf(popObjectOperand(), operand);
    popVariableElement(member.slot, address, operand, "pop_member_map");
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

void op_push_me1()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementIndex(true);
    MemberVariable member = memberOf(currentObject(PUSH_FROM_STATIC), operand);
    pushVariableElement(member.slot, address, operand, "push_me1");
}

void op_pop_me1()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementIndex(false);
    MemberVariable member = memberOf(currentObject(POP_FROM_STATIC), operand);
    popVariableElement(member.slot, address, operand, "pop_me1");
}

void op_push_me2()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementIndices(true);
    MemberVariable member = memberOf(currentObject(PUSH_FROM_STATIC), operand);
    pushVariableElement(member.slot, address, operand, "push_me2");
}

void op_pop_me2()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementIndices(false);
    MemberVariable member = memberOf(currentObject(POP_FROM_STATIC), operand);
    popVariableElement(member.slot, address, operand, "pop_me2");
}

void op_push_me_map()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementKey();
    MemberVariable member = memberOf(currentObject(PUSH_FROM_STATIC), operand);
    pushVariableElement(member.slot, address, operand, "push_me_map");
}

void op_pop_me_map()
{
    VariableOperand operand = takeMemberOperand();
    ElementAddress address = popElementKey();
    MemberVariable member = memberOf(currentObject(POP_FROM_STATIC), operand);
    popVariableElement(member.slot, address, operand, "pop_me_map");
}
