// CVeskoObject: an instance of a script class: member values initialised from the class's
// defaults (inline below 50 members), a lock count for natives that hold the object, and the
// native destructors attached to objects that wrap engine resources. Objects are named by handles
// 3000000..3999999 through vmObjectTable; their records come from vmObjectPool.
#pragma once

#include "vm/FixedAllocator.h"
#include "vm/HandleTable.h"
#include "vm/VeskoValue.h"
#include "vm/VmInterface.h"

#include <cstdint>
#include <vector>

constexpr int INLINE_MEMBERS = 50;

class CVeskoObject {
public:
    explicit CVeskoObject(uint32_t classHandle);
    ~CVeskoObject();
    CVeskoObject(const CVeskoObject&) = delete;
    CVeskoObject& operator=(const CVeskoObject&) = delete;

    // Runs the script destructor (when asked), stops the object's threads, calls the native
    // destructors, then destroys the record and returns its block to vmObjectPool.
    void destroy(bool runScriptDestructor);

    const char* className = "";
    uint32_t classHandle = 0;
    uint32_t handle = 0;
    int32_t memberCount = 0;
    CVeskoValue* members = nullptr;
    CVeskoValue inlineMembers[INLINE_MEMBERS] = {};
    std::vector<NativeDestructor>* nativeDestructors = nullptr;
    int32_t lockCount = 0;
    int32_t mark = 0;
    // Set while destroy runs, so that a destructor deleting its own object does not start a
    // second destruction.
    bool destroying = false;
};

extern CFixedAllocator vmObjectPool;
// True while a garbage collection runs.
extern bool vmGcRunning;

// A new object of the class, or 0 when no record could be had.
uint32_t newObject(uint32_t classHandle);
// Validates h, destroys the object and releases its handle; h = 0 does nothing.
void deleteObject(uint32_t h, int runScriptDestructor);
// Reports a handle outside vmObjectTable or of a deleted object; returns the handle.
uint32_t checkObjectHandle(uint32_t handle);
// The live object of a handle, or null (no report).
inline CVeskoObject* objectOfHandle(uint32_t handle)
{
    return static_cast<CVeskoObject*>(vmObjectTable.get(handle));
}
