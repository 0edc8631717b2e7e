// Objects: construction from the class's member defaults, destruction with script and native
// destructors, deletion by handle, and the object functions of the VM interface for natives.
#include "vm/VeskoObject.h"

#include "foundation/Memory.h"
#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoScheduler.h"

#include <cstring>
#include <new>

// newObject constructs every CVeskoObject in place in a block from this pool, and destroy returns
// the block.
CFixedAllocator vmObjectPool(255, sizeof(CVeskoObject));

// Set by the garbage collector while it runs; deletions of dead handles then only warn.
bool vmGcRunning = false;

namespace {

bool validMemberType(uint32_t type)
{
    uint32_t base = veskoBaseType(type);
    // Accepts base types from VESKO_INT1 through VESKO_STRUCT, and VESKO_ANY.
    return (base >= VESKO_INT1 && base <= VESKO_STRUCT) || base == VESKO_ANY;
}

} // namespace

CVeskoObject::CVeskoObject(uint32_t cls)
    : classHandle(cls)
{
    CVeskoClass* record = classOfHandle(static_cast<int>(cls));
    // A handle that names no class gives an object with no members.
    int32_t n = record ? record->MemberCount : 0;
    memberCount = n;
    // Members are indexed from 1, and slot 0 is unused. With 49 members, slots 1..49 of the 50
    // inline slots are used; with 50, 51 values are allocated.
    if (n < INLINE_MEMBERS) {
        members = inlineMembers;
    } else {
        members = static_cast<CVeskoValue*>(
            vmAllocZeroed((n + 1) * static_cast<int>(sizeof(CVeskoValue)), "member variables"));
        // When the allocation fails, the object keeps no members but is still registered.
        if (!members) {
            memberCount = 0;
            members = inlineMembers;
        }
    }
    // Each member starts as the class's default at the same index, and a value of an illegal type
    // is still copied after the report.
    for (int32_t i = 1; i <= memberCount; ++i) {
        const CVeskoValue& value = record->MemberVars[static_cast<size_t>(i)];
        if (!validMemberType(value.type))
            scriptError("Illegal variable type");
        members[i] = value;
    }
    if (record)
        className = record->name.c_str();
    // A handle of 0 means the table had no free slot; newObject then destroys the record.
    handle = vmObjectTable.registerRecord(this);
    if (handle == 0)
        scriptError("Out of Object handles (%d..%d)", vmObjectTable.firstHandle(),
            vmObjectTable.firstHandle() + vmObjectTable.slotCount() - 1);
}

CVeskoObject::~CVeskoObject()
{
    if (members != inlineMembers)
        vmFree(members);
    delete nativeDestructors;
}

void CVeskoObject::destroy(bool runScriptDestructor)
{
    // Set before any destructor runs, so that a deleteObject of this handle from within one
    // returns at once.
    destroying = true;
    if (runScriptDestructor) {
        CVeskoClass* cls = classOfHandle(static_cast<int>(classHandle));
        int ref = cls ? cls->findMethodRef(DESTRUCTOR) : 0;
        if (ref != 0) {
            // Inside a running frame, the script destructor runs synchronously; otherwise the
            // scheduler starts it as a method by name.
            if (vmCurrentMethod)
                cls->invoke(ref, static_cast<int>(handle), 0, 0, 0);
            else
                CVeskoScheduler::startMethodByName(static_cast<int>(handle), DESTRUCTOR);
        }
    }
    CVeskoScheduler::stopObjectThreads(static_cast<int>(handle), 0);
    if (nativeDestructors) {
        // A destructor may attach another; iterate by index over the list as it grows.
        for (size_t i = 0; i < nativeDestructors->size(); ++i)
            (*nativeDestructors)[i](handle);
    }
    // After this the record is gone; deleteObject releases the handle only once destroy has
    // returned.
    this->~CVeskoObject();
    vmObjectPool.free(this);
}

uint32_t newObject(uint32_t classHandle)
{
    void* block = vmObjectPool.alloc();
    // An exhausted pool returns 0 without a report.
    if (!block)
        return 0;
    CVeskoObject* object = new (block) CVeskoObject(classHandle);
    if (object->handle == 0) {
        object->~CVeskoObject();
        vmObjectPool.free(block);
        return 0;
    }
    return object->handle;
}

uint32_t checkObjectHandle(uint32_t handle)
{
    if (!vmObjectTable.inRange(handle))
        scriptError("Object handle %d out of range (%d..%d)", static_cast<int32_t>(handle), vmObjectTable.firstHandle(),
            vmObjectTable.firstHandle() + vmObjectTable.slotCount() - 1);
    else if (!vmObjectTable.get(handle))
        scriptError("Object handle %d was deleted", static_cast<int32_t>(handle));
    // Returns the handle unchanged even after a report; callers get null from objectOfHandle for a
    // bad handle.
    return handle;
}

void deleteObject(uint32_t h, int runScriptDestructor)
{
    if (h == 0)
        return;
    CVeskoObject* object = objectOfHandle(h);
    // During a collection, a dead handle only warns; outside one it gets the full range or deleted
    // report.
    if (vmGcRunning && !object) {
        scriptWarning("Object %d already deleted", static_cast<int32_t>(h));
        return;
    }
    if (!object) {
        checkObjectHandle(h);
        return;
    }
    if (object->destroying)
        return; // a destructor deleting its own object
    object->destroy(runScriptDestructor != 0);
    // The handle is released after destroy, so the object's destructors still find it through its
    // handle.
    vmObjectTable.release(h);
}

// ---- the VM interface for natives ----

VeskoObjectInfo vmGetObjectInfo(uint32_t objectHandle)
{
    CVeskoObject* object = objectOfHandle(checkObjectHandle(objectHandle));
    if (!object)
        return { 0, 0, nullptr };
    // members is indexed 1..memberCount.
    return { object->classHandle, object->memberCount, object->members };
}

void vmDeleteObject(uint32_t objectHandle, int runDestructor)
{
    deleteObject(objectHandle, runDestructor);
}

int vmLockObject(uint32_t objectHandle, int lock)
{
    CVeskoObject* object = objectOfHandle(checkObjectHandle(objectHandle));
    if (!object)
        return 0;
    // A nonzero lock adds one and zero removes one; a count that drops below zero is reported but
    // kept.
    object->lockCount += lock ? 1 : -1;
    if (object->lockCount < 0)
        scriptError("Object %d unlocked too many times", static_cast<int32_t>(objectHandle));
    return 1;
}

void vmAttachDestructor(uint32_t objectHandle, NativeDestructor destructor)
{
    CVeskoObject* object = objectOfHandle(checkObjectHandle(objectHandle));
    // A null destructor is ignored, and the list is created on the first attach.
    if (!object || !destructor)
        return;
    if (!object->nativeDestructors)
        object->nativeDestructors = new std::vector<NativeDestructor>();
    object->nativeDestructors->push_back(destructor);
}

namespace {

// The member index of the named Member ref of cls after the checks of the ref; 0 when refused.
int32_t memberRefIndex(CVeskoClass* cls, const char* memberName)
{
    int ref = cls->findMemberRef(memberName);
    if (ref == 0) {
        scriptError("Member variable %s not found in class %s", memberName, cls->name.c_str());
        return -1;
    }
    // The low 16 bits of the ref are the index into refs.
    int i = ref & 0xFFFF;
    if (i > cls->RefCount || cls->refs[static_cast<size_t>(i)].type != REF_MEMBER) {
        cls->checkMemberRef(i);
        return -1;
    }
    const RefEntry& entry = cls->refs[static_cast<size_t>(i)];
    if (entry.flags & REF_STATIC) {
        scriptError("Member access to static variable @%d", i);
        return -1;
    }
    // dataI is the member's index within the object.
    return entry.dataI;
}

} // namespace

int32_t vmMemberIndex(uint32_t handle, const char* memberName)
{
    // A handle inside the object range is resolved to its object's class; any other handle is used
    // as a class handle, and then no member range check is made.
    bool isObject
        = handle >= static_cast<uint32_t>(OBJECT_HANDLE_FIRST) && handle <= static_cast<uint32_t>(OBJECT_HANDLE_LAST);
    CVeskoObject* object = isObject ? objectOfHandle(checkObjectHandle(handle)) : nullptr;
    if (isObject && !object)
        return 0;
    CVeskoClass* cls = classOfHandle(static_cast<int>(isObject ? object->classHandle : handle));
    if (!cls || !memberName)
        return 0;
    // A refused or unknown member gives 0, which is never a member index since members start at 1.
    int32_t m = memberRefIndex(cls, memberName);
    if (m < 0)
        return 0;
    if (object && m > object->memberCount) {
        scriptError("Member index %d out of range (%d..%d)\n", m, 1, object->memberCount);
        return 0;
    }
    return m;
}

uint32_t* vmMemberSlot(uint32_t objectHandle, const char* memberName)
{
    CVeskoObject* object = objectOfHandle(checkObjectHandle(objectHandle));
    CVeskoClass* cls = object ? classOfHandle(static_cast<int>(object->classHandle)) : nullptr;
    if (!cls || !memberName)
        return nullptr;
    int32_t m = memberRefIndex(cls, memberName);
    if (m < 0)
        return nullptr;
    if (m > object->memberCount) {
        scriptError("Member index %d out of range (%d..%d)\n", m, 1, object->memberCount);
        return nullptr;
    }
    // The caller writes the member's payload through this pointer; its type slot is left as it is.
    return &object->members[m].payload;
}

uint32_t vmNewObject(uint32_t classHandle, const char* methodName)
{
    // The class is checked before any object is allocated, and the method is started only when one
    // was named and the object exists.
    CVeskoClass* cls = classOfHandle(static_cast<int>(classHandle));
    if (!cls)
        return 0;
    uint32_t handle = newObject(classHandle);
    if (handle != 0 && methodName)
        vmStartMethod(handle, methodName);
    return handle;
}
