// Placeholders for the class, object and script-thread services of the native interface, until
// the class loader, the objects and the scheduler provide them. Each gives the neutral answer
// of "no such class / object / method": 0, null or nothing, with the report the real service
// makes for a handle that names nothing. This file is the one place they live; each definition
// leaves it when its real one arrives.
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VmInterface.h"

namespace {

// The class table holds only its placeholder entry 0 until classes can be loaded.
constexpr int32_t CLASS_HANDLE_BASE = 2000000;
constexpr int32_t CLASS_TABLE_ENTRIES = 1;

// What checkObjectHandle reports for a handle that names no object.
void reportNoObject(uint32_t handle)
{
    if (!vmObjectTable.inRange(handle))
        scriptError("Object handle %d out of range (%d..%d)", static_cast<int32_t>(handle),
            vmObjectTable.firstHandle(), vmObjectTable.firstHandle() + vmObjectTable.slotCount() - 1);
    else
        scriptError("Object handle %d was deleted", static_cast<int32_t>(handle));
}

}

uint32_t vmFindClass(const char*)
{
    return 0;
}

uint32_t vmLoadClasses(CCodeStream*, const char*)
{
    return 0;
}

CVeskoClass* vmClassPtr(uint32_t classHandle)
{
    scriptError("Class handle %d out of range (%d..%d)", static_cast<int32_t>(classHandle), CLASS_HANDLE_BASE + 1,
        CLASS_HANDLE_BASE + CLASS_TABLE_ENTRIES - 1);
    return nullptr;
}

bool vmIsClass(uint32_t handle)
{
    return int64_t(handle) > CLASS_HANDLE_BASE && int64_t(handle) < CLASS_HANDLE_BASE + CLASS_TABLE_ENTRIES;
}

VeskoObjectInfo vmGetObjectInfo(uint32_t objectHandle)
{
    reportNoObject(objectHandle);
    return VeskoObjectInfo {};
}

uint32_t vmNewObject(uint32_t classHandle, const char*)
{
    vmClassPtr(classHandle);
    return 0;
}

void vmDeleteObject(uint32_t objectHandle, int)
{
    if (objectHandle != 0)
        reportNoObject(objectHandle);
}

int vmStartMethod(uint32_t, const char*)
{
    return 0;
}

int vmStartStatic(uint32_t, const char*)
{
    return 0;
}

void vmAttachDestructor(uint32_t objectHandle, NativeDestructor)
{
    reportNoObject(objectHandle);
}

uint32_t* vmMemberSlot(uint32_t objectHandle, const char*)
{
    reportNoObject(objectHandle);
    return nullptr;
}

int32_t vmMemberIndex(uint32_t handle, const char*)
{
    if (vmObjectTable.inRange(handle))
        reportNoObject(handle);
    else
        vmClassPtr(handle);
    return 0;
}

int vmLockObject(uint32_t objectHandle, int)
{
    reportNoObject(objectHandle);
    return 0;
}
