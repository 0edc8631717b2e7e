// The script machine as natives see it. A native takes no parameters of its own: it pops its
// arguments from vmDefaultStack (last argument first), works on arrays and objects named by
// handle, and pushes at most one result. Every failure is reported through scriptError; where
// that returns, the operation gives its neutral value (0, null, the default or the fallback).
//
// A native that keeps a handle across frames locks it (vmLockArray, vmLockObject): an array or
// object referenced only from a native's own variables may be collected whenever script code
// runs.
#pragma once

#include "vm/VeskoArray.h"
#include "vm/VeskoStack.h"
#include "vm/VeskoValue.h"

#include <cstdint>
#include <memory>

// ---- Stack ---- (inline: the opcode handlers use them on every instruction)
inline void vmPushValue(uint32_t type, uint32_t payload)
{
    vmDefaultStack.push(type, payload);
}
inline void vmPushInt(int32_t value)
{
    vmDefaultStack.push(VESKO_INT32, static_cast<uint32_t>(value));
}
inline void vmPushFloat(float value)
{
    vmDefaultStack.push(VESKO_FLOAT, payloadOfFloat(value));
}
// The payload of the top value, type-checked (see CVeskoStack::popTyped).
inline uint32_t vmPopValue(uint32_t expectedType)
{
    return vmDefaultStack.popTyped(expectedType);
}
inline int32_t vmPopInt()
{
    return static_cast<int32_t>(vmDefaultStack.popTyped(VESKO_INT32));
}
// The top value's bits as a float; no type check.
inline float vmPopFloat()
{
    return floatOfPayload(vmDefaultStack.pop().payload);
}
inline CVeskoValue vmPopRaw()
{
    return vmDefaultStack.pop();
}
// The characters of a popped string; defaultText for the null string; the empty string after a
// report (bad handle, no 0 inside the array).
const char* vmPopString(const char* defaultText);
int vmStackDepth();

// ---- Arrays ----
// An array as natives see it. The element at index i of a 1-D array lies at
// data + (i - lo) * elementSize. A 2-D array (dimensions 2) gives its column bounds as lo and hi:
// they say nothing of the storage, which is rows x columns and may be none at all; natives that
// read elements by lo..hi take only arrays of 1 dimension.
struct VeskoArrayInfo {
    uint32_t handle;
    uint32_t type;
    uint8_t* data;
    int32_t lo;
    int32_t hi;
    int32_t elementSize;
    int32_t fieldCount;
    int32_t dimensions; // 1 or 2; 0 when there is no array
};

bool vmIsArray(uint32_t handle);
// Zeros after a bad-handle report.
VeskoArrayInfo vmGetArrayInfo(uint32_t handle);
// A new 1-D array lo..hi of zeros (hi < lo: empty), not yet referenced by anything; zeros when
// it could not be made.
VeskoArrayInfo vmNewArray(uint32_t type, int32_t lo, int32_t hi);
// Room for length characters and the 0: CHAR 1..length + 1.
VeskoArrayInfo vmNewString(int32_t length);
// A string holding text (null: the empty string).
VeskoArrayInfo vmNewStringFrom(const char* text);
// The characters of an array used as a string (the handle 0: fallback); the empty string after a
// report when it is no array or holds no 0 inside its storage.
const char* vmArrayText(uint32_t handle, const char* fallback);
// Pushes a new string; a null text pushes the null string (handle 0).
void vmPushString(const char* text);
// Pushes a new array 1..count copied from buffer (a CHAR array gets a 0 at count + 1) and returns
// its handle.
uint32_t vmPushArray(uint32_t type, const void* buffer, int32_t count);
void* vmArrayData(uint32_t handle);
// fallback for the handle 0, a bad handle or an array without elements.
void* vmArrayDataOr(uint32_t handle, void* fallback);
// Element read and write; an int-keyed array is addressed by key.
uint32_t vmArrayGet(uint32_t handle, int32_t index);
void vmArraySet(uint32_t handle, int32_t index, uint32_t value);
void vmArraySetKey(uint32_t handle, const char* key, int32_t index);
void* vmArrayAppend(uint32_t handle, uint32_t value);
uint32_t vmArrayPopUpper(uint32_t handle);
uint32_t vmArrayPopLower(uint32_t handle);
// lock non-zero adds one to the lock count, 0 takes one away; 1, or 0 for a bad handle.
int vmLockArray(uint32_t handle, int lock);

// ---- Classes, objects and script methods ----
class CCodeStream;
class CVeskoClass;

// An object as natives see it: members 1..memberCount (index 0 holds nothing).
struct VeskoObjectInfo {
    uint32_t classHandle;
    int32_t memberCount;
    CVeskoValue* members;
};

// Called with the object's handle when the object is destroyed.
using NativeDestructor = void (*)(uint32_t objectHandle);

uint32_t vmFindClass(const char* name);
uint32_t vmLoadClasses(std::unique_ptr<CCodeStream> stream, const char* name);
CVeskoClass* vmClassPtr(uint32_t classHandle);
bool vmIsClass(uint32_t handle);
bool vmIsObject(uint32_t handle);
VeskoObjectInfo vmGetObjectInfo(uint32_t objectHandle);
uint32_t vmNewObject(uint32_t classHandle, const char* methodName);
void vmDeleteObject(uint32_t objectHandle, int runDestructor);
// 1 when the method was started as a new script thread, 0 when there is no such method (the
// caller then pops the arguments it pushed).
int vmStartMethod(uint32_t objectHandle, const char* signature);
int vmStartStatic(uint32_t classHandle, const char* signature);
// A live object's method or a class's static method; anything else is reported.
int vmStartCallback(uint32_t handle, const char* signature);
void vmAttachDestructor(uint32_t objectHandle, NativeDestructor destructor);
uint32_t* vmMemberSlot(uint32_t objectHandle, const char* memberName);
int32_t vmMemberIndex(uint32_t handle, const char* memberName);
int vmLockObject(uint32_t objectHandle, int lock);
