// The stack and array services of the native interface, all on vmDefaultStack and vmArrayTable.
#include "vm/VmInterface.h"

#include "vm/HandleTable.h"
#include "vm/ScriptError.h"

#include <cstring>

namespace {

VeskoArrayInfo infoOf(CVeskoArray* array)
{
    // No array gives an all-zero info, whose dimensions 0 tells callers there is none.
    if (!array)
        return VeskoArrayInfo {};
    return VeskoArrayInfo { array->handle(), array->type(), array->elements(), array->lo(), array->hi(),
        array->elementSize(), array->fieldCount(), array->dimensions() };
}

// The text of an array used as a string: it must hold a 0 inside its storage.
const char* terminatedText(CVeskoArray* array)
{
    auto text = reinterpret_cast<const char*>(array->elements());
    // Scans the whole storage (element count times element size) for a 0; an array without storage
    // or without a 0 is reported, so no caller reads past its end.
    if (text && std::memchr(text, 0, size_t(array->elementCount() * array->elementSize())))
        return text;
    scriptError("No EOS on string %d", static_cast<int32_t>(array->handle()));
    // The empty literal, not the array's bytes, so the caller gets a terminated text even after
    // the report.
    return "";
}

}

const char* vmPopString(const char* defaultText)
{
    uint32_t handle = vmDefaultStack.popTyped(VESKO_STRING);
    // The null string gives defaultText without a report; only a bad handle or a missing 0 is
    // reported.
    if (handle == 0)
        return defaultText;
    CVeskoArray* array = vmArrayPtr(handle);
    return array ? terminatedText(array) : "";
}

int vmStackDepth()
{
    return vmDefaultStack.depth();
}

bool vmIsArray(uint32_t handle)
{
    return isLiveArrayHandle(handle);
}

VeskoArrayInfo vmGetArrayInfo(uint32_t handle)
{
    return infoOf(vmArrayPtr(handle));
}

VeskoArrayInfo vmNewArray(uint32_t type, int32_t lo, int32_t hi)
{
    return infoOf(CVeskoArray::create(type, lo, hi));
}

VeskoArrayInfo vmNewString(int32_t length)
{
    // INT32_MAX would overflow length + 1; e.g. length 3 gives CHAR 1..4, the 0 going at 4.
    if (length >= INT32_MAX) {
        scriptError("String of %d characters is too large", length);
        return VeskoArrayInfo {};
    }
    return vmNewArray(VESKO_CHAR, 1, length + 1);
}

VeskoArrayInfo vmNewStringFrom(const char* text)
{
    return infoOf(CVeskoArray::create(text));
}

const char* vmArrayText(uint32_t handle, const char* fallback)
{
    if (handle == 0)
        return fallback;
    CVeskoArray* array = vmArrayPtr(handle);
    return array ? terminatedText(array) : "";
}

void vmPushString(const char* text)
{
    // A text the array could not be made from still pushes, with handle 0.
    vmPushValue(VESKO_STRING, text ? vmNewStringFrom(text).handle : 0);
}

uint32_t vmPushArray(uint32_t type, const void* buffer, int32_t count)
{
    count = count < 0 ? 0 : count;
    // Only a plain CHAR element type gets the extra terminator element; CHAR types with array bits
    // are element handles.
    bool characters = veskoBaseType(type) == VESKO_CHAR && !(type & (VESKO_ARRAY_BIT | VESKO_2D_BIT));
    // Computed in 64 bits so count INT32_MAX plus the terminator cannot wrap; e.g. count 5 of CHAR
    // gives 1..6, and element 6 stays the 0 of the new array.
    int64_t hi = int64_t(count) + (characters ? 1 : 0);
    CVeskoArray* array = hi <= INT32_MAX ? CVeskoArray::create(type, 1, static_cast<int32_t>(hi)) : nullptr;
    // Only the size overflow is reported here.
    if (!array && hi > INT32_MAX)
        scriptError("Array of %lld elements is too large", static_cast<long long>(hi));
    uint32_t handle = array ? array->handle() : 0;
    if (array && buffer && count > 0)
        std::memcpy(array->elements(), buffer, size_t(int64_t(count) * array->elementSize()));
    // Something is pushed even on failure (handle 0), so the stack depth the native expects holds.
    vmPushValue(type | VESKO_ARRAY_BIT, handle);
    return handle;
}

void* vmArrayData(uint32_t handle)
{
    return vmArrayElements(handle);
}

void* vmArrayDataOr(uint32_t handle, void* fallback)
{
    if (handle == 0)
        return fallback;
    CVeskoArray* array = vmArrayPtr(handle);
    // An array with no elements gives the fallback rather than a pointer to no storage.
    if (!array || array->elementCount() == 0)
        return fallback;
    return array->elements();
}

uint32_t vmArrayGet(uint32_t handle, int32_t index)
{
    CVeskoArray* array = vmArrayPtr(handle);
    if (!array)
        return 0;
    // In an int-keyed array index is a key, not a position between lo and hi.
    return array->hasIntKeyMap() ? array->getByIntKey(index) : array->get(index);
}

void vmArraySet(uint32_t handle, int32_t index, uint32_t value)
{
    CVeskoArray* array = vmArrayPtr(handle);
    if (!array)
        return;
    if (array->hasIntKeyMap())
        array->setByIntKey(index, value);
    else
        array->set(index, value);
}

void vmArraySetKey(uint32_t handle, const char* key, int32_t index)
{
    if (CVeskoArray* array = vmArrayPtr(handle))
        array->setStrKey(key, index);
}

void* vmArrayAppend(uint32_t handle, uint32_t value)
{
    CVeskoArray* array = vmArrayPtr(handle);
    return array ? array->insertUpper(value) : nullptr;
}

uint32_t vmArrayPopUpper(uint32_t handle)
{
    CVeskoArray* array = vmArrayPtr(handle);
    return array ? array->deleteUpper() : 0;
}

uint32_t vmArrayPopLower(uint32_t handle)
{
    CVeskoArray* array = vmArrayPtr(handle);
    return array ? array->deleteLower() : 0;
}

int vmLockArray(uint32_t handle, int lock)
{
    CVeskoArray* array = vmArrayPtr(handle);
    if (!array)
        return 0;
    // The count changes before the check, so an extra unlock leaves it negative, is reported, and
    // still returns 1.
    array->setLockCount(array->lockCount() + (lock ? 1 : -1));
    if (array->lockCount() < 0)
        scriptError("Array %d unlocked too many times", static_cast<int32_t>(handle));
    return 1;
}

int vmStartCallback(uint32_t handle, const char* signature)
{
    // Tested as an object first, then as a class; neither is reported and gives 0.
    if (vmIsObject(handle))
        return vmStartMethod(handle, signature);
    if (vmIsClass(handle))
        return vmStartStatic(handle, signature);
    scriptError("callback scope not a object or class");
    return 0;
}

bool vmIsObject(uint32_t handle)
{
    // A handle is a live object exactly when vmObjectTable has an entry for it.
    return vmObjectTable.get(handle) != nullptr;
}
