// The collector: clear marks, mark from the roots with an explicit work list (so no chain of
// references can exhaust the native stack), then sweep objects and then arrays in ascending
// handle order.
//
// Before the sweep every unreached, unlocked record is condemned (mark 2). The sweep deletes only
// condemned records, so a record a script destructor creates during the sweep, even in a slot the
// sweep freed a moment earlier, is never taken by this collection.
#include "vm/GarbageCollector.h"

#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VeskoStack.h"
#include "vm/debug/VeskoDebugger.h"

#include <cstdio>
#include <cstring>
#include <vector>

int vmGcInterval = 0;
int vmTickCount = 0;

namespace {

// Marks move one way during a collection: vmCollectGarbage resets every record to UNMARKED,
// marking raises reached records to REACHED, and condemnUnreached raises the rest to CONDEMNED
// unless they are locked.
constexpr int32_t UNMARKED = 0;
constexpr int32_t REACHED = 1;
constexpr int32_t CONDEMNED = 2;
constexpr int LABEL_SIZE = 256;

// Exactly one of the two pointers is set. The object pointer is tested first, so a record with an
// object is never treated as an array.
struct PendingRecord {
    CVeskoObject* object;
    CVeskoArray* array;
};

// Records already marked REACHED whose own references have not been scanned yet. Being a heap
// vector, it lets a deep chain of references grow this list instead of the native stack.
std::vector<PendingRecord> workList;
// Set while drainWorkList runs. Nested drains started through markValueForGC return at once, so
// the outer loop takes the records they pushed.
bool draining = false;

// A pending request for a collection, run later by vmRunDeferredCollection.
enum DeferredCollection { NO_COLLECTION, PLAIN_COLLECTION, TRACED_COLLECTION };
DeferredCollection deferredCollection = NO_COLLECTION;

bool gcTrace()
{
    return vmDebugger && (vmDebugger->state & DEBUG_GC_TRACE);
}

void step(const char* text)
{
    if (gcTrace())
        vmDebugger->print("%s", text);
}

// Scans members 1 through memberCount inclusive; slot 0 is never read. A formatted label is built
// only when a debugger is attached, otherwise a fixed text is passed.
void markObjectMembers(CVeskoObject* object)
{
    char label[LABEL_SIZE];
    for (int32_t i = 1; i <= object->memberCount; ++i) {
        if (object->members[i].payload == 0)
            continue;
        if (vmDebugger)
            std::snprintf(label, sizeof label, "in object %d member %d", static_cast<int32_t>(object->handle), i);
        markValueForGC(object->members[i], vmDebugger ? label : "objects");
    }
}

// Queues every object or array referenced from the array's elements.
void markArrayElements(CVeskoArray* array)
{
    char label[LABEL_SIZE];
    const char* where = "objects";
    if (vmDebugger) {
        std::snprintf(label, sizeof label, "looking in Array %d", static_cast<int32_t>(array->handle()));
        where = label;
    }
    // An array with no element storage holds no references.
    const uint8_t* elements = array->elements();
    if (!elements)
        return;
    uint32_t type = array->type();
    int64_t count = array->elementCount();
    // Object and array elements are 4-byte handles, for example 3 elements at offsets 0, 4 and 8.
    // A zero word is an empty element and is skipped.
    if (type == VESKO_OBJECT || (type & VESKO_ARRAY_BIT)) {
        for (int64_t i = 0; i < count; ++i) {
            uint32_t word;
            std::memcpy(&word, elements + i * 4, sizeof word);
            if (word != 0)
                markValueForGC(CVeskoValue { type, word }, where);
        }
        return;
    }
    // One-dimensional struct arrays are scanned word by word with no field layout. Each nonzero
    // word is taken as a reference if it names a live array or, failing that, a live object. For
    // example, 5 elements of size 12 give 15 words.
    if (veskoBaseType(type) == VESKO_STRUCT && array->dimensions() == 1) {
        int64_t words = count * (array->elementSize() / 4);
        for (int64_t i = 0; i < words; ++i) {
            uint32_t word;
            std::memcpy(&word, elements + i * 4, sizeof word);
            if (word == 0)
                continue;
            if (isLiveArrayHandle(word))
                markValueForGC(CVeskoValue { VESKO_ARRAY_BIT, word }, where);
            else if (objectOfHandle(word))
                markValueForGC(CVeskoValue { VESKO_OBJECT, word }, where);
        }
    }
}

// Pops records from the back, so marking proceeds depth first.
void drainWorkList()
{
    if (draining)
        return;
    draining = true;
    while (!workList.empty()) {
        PendingRecord record = workList.back();
        workList.pop_back();
        if (record.object)
            markObjectMembers(record.object);
        else
            markArrayElements(record.array);
    }
    draining = false;
}

void markAllStaticsForGC()
{
    char label[LABEL_SIZE];
    for (size_t index = 1; index < vmClassTable.size(); ++index) {
        CVeskoClass* cls = vmClassTable[index].cls;
        if (!cls)
            continue;
        int32_t classHandle = CLASS_HANDLE_BASE + static_cast<int32_t>(index);
        if (gcTrace())
            vmDebugger->print("Garbage collecting class %d\n", classHandle);
        for (int32_t i = 1; i <= cls->StaticCount && static_cast<size_t>(i) < cls->StaticVars.size(); ++i) {
            if (cls->StaticVars[i].payload == 0)
                continue;
            if (vmDebugger)
                std::snprintf(label, sizeof label, "in class %d static %d", classHandle, i);
            markValueForGC(cls->StaticVars[i], vmDebugger ? label : "statics");
        }
    }
}

void markStackForGC()
{
    step("Garbage collecting stack\n");
    for (int i = 0; i < vmDefaultStack.depth(); ++i)
        markValueForGC(vmDefaultStack.entry(i), "on the stack");
}

// Locked objects and arrays count as roots. Their contents are marked even though they themselves
// stay UNMARKED, and condemnUnreached spares them for being locked. Class statics, the scheduler's
// roots and the default stack follow.
void markRoots()
{
    vmObjectTable.forEachLive([](void* record, uint32_t) {
        CVeskoObject* object = static_cast<CVeskoObject*>(record);
        if (object->lockCount != 0) {
            markObjectMembers(object);
            drainWorkList();
        }
    });
    vmArrayTable.forEachLive([](void* record, uint32_t) {
        CVeskoArray* array = static_cast<CVeskoArray*>(record);
        if (array->lockCount() != 0) {
            markArrayElements(array);
            drainWorkList();
        }
    });
    markAllStaticsForGC();
    CVeskoScheduler::markForGC();
    markStackForGC();
}

// Condemning every unreached, unlocked record before deleting anything means records created
// during the sweep are never deleted by it.
void condemnUnreached()
{
    vmObjectTable.forEachLive([](void* record, uint32_t) {
        CVeskoObject* object = static_cast<CVeskoObject*>(record);
        if (object->mark == UNMARKED && object->lockCount == 0)
            object->mark = CONDEMNED;
    });
    vmArrayTable.forEachLive([](void* record, uint32_t) {
        CVeskoArray* array = static_cast<CVeskoArray*>(record);
        if (array->mark() == UNMARKED && array->lockCount() == 0)
            array->setMark(CONDEMNED);
    });
}

void sweep()
{
    vmObjectTable.forEachLive([](void* record, uint32_t handle) {
        CVeskoObject* object = static_cast<CVeskoObject*>(record);
        // The lock count is checked again because a destructor run earlier in this sweep may have
        // locked a condemned record.
        if (object->mark != CONDEMNED || object->lockCount != 0)
            return;
        if (gcTrace())
            vmDebugger->print("Deleting Object %d\n", static_cast<int32_t>(handle));
        deleteObject(handle, 1);
    });
    vmArrayTable.forEachLive([](void* record, uint32_t handle) {
        CVeskoArray* array = static_cast<CVeskoArray*>(record);
        if (array->mark() != CONDEMNED || array->lockCount() != 0)
            return;
        if (gcTrace())
            vmDebugger->print("Deleting Array %d\n", static_cast<int32_t>(handle));
        freeArray(handle);
    });
}

}

// A zero payload is no reference, and types other than objects and arrays are ignored. A handle
// that no longer names a live record is only reported under trace.
void markValueForGC(CVeskoValue value, const char* label)
{
    if (value.payload == 0)
        return;
    if (value.type == VESKO_OBJECT) {
        CVeskoObject* object = objectOfHandle(value.payload);
        if (!object) {
            if (gcTrace())
                scriptTrace("Deleted Object %d found %s\n", static_cast<int32_t>(value.payload), label);
            return;
        }
        // Only the first sighting of a record queues it, so cycles end and each record is scanned
        // once per collection.
        if (object->mark == UNMARKED) {
            object->mark = REACHED;
            workList.push_back({ object, nullptr });
        }
    } else if (value.type & VESKO_ARRAY_BIT) {
        CVeskoArray* array = isLiveArrayHandle(value.payload)
            ? static_cast<CVeskoArray*>(vmArrayTable.get(value.payload))
            : nullptr;
        if (!array) {
            if (gcTrace())
                scriptTrace("Deleted Array %d found %s\n", static_cast<int32_t>(value.payload), label);
            return;
        }
        if (array->mark() == UNMARKED) {
            array->setMark(REACHED);
            workList.push_back({ nullptr, array });
        }
    } else {
        return;
    }
    // At the outermost call this scans everything reachable from value before returning. Inside a
    // drain it returns at once.
    drainWorkList();
}

void CVeskoMethod::markForGC(const char*)
{
    if (gcTrace())
        vmDebugger->print("Garbage collecting method\n");
    char label[LABEL_SIZE];
    for (int32_t i = 0; i < localCount; ++i) {
        if (locals[i].payload == 0)
            continue;
        if (vmDebugger)
            std::snprintf(label, sizeof label, "in %s:%s local %d", classNameOfHandle(classHandle), methodName(), i);
        markValueForGC(locals[i], vmDebugger ? label : "methods");
    }
}

int vmCollectGarbage()
{
    // A collection started while one is running, for example from a destructor during the sweep,
    // does nothing and returns 0.
    if (vmGcRunning)
        return 0;
    vmGcRunning = true;
    step("-------------------------------------------------\n");
    step("Start Garbage collecting\n");
    step("-------------------------------------------------\n");
    // Every mark is reset first, so REACHED and CONDEMNED left from the previous collection cannot
    // carry over.
    vmObjectTable.forEachLive([](void* record, uint32_t) { static_cast<CVeskoObject*>(record)->mark = UNMARKED; });
    vmArrayTable.forEachLive([](void* record, uint32_t) { static_cast<CVeskoArray*>(record)->setMark(UNMARKED); });
    markRoots();
    condemnUnreached();
    sweep();
    step("-------------------------------------------------\n");
    step("Done Garbage collecting\n");
    step("-------------------------------------------------\n");
    vmGcRunning = false;
    return 0;
}

// A traced request always wins. A plain request is recorded only when nothing is pending, so it
// never downgrades a pending traced one.
void vmCollectGarbageAtNextPass(bool traced)
{
    if (traced || deferredCollection == NO_COLLECTION)
        deferredCollection = traced ? TRACED_COLLECTION : PLAIN_COLLECTION;
}

// The request is cleared before collecting, so a request made during this collection waits for the
// next pass.
void vmRunDeferredCollection()
{
    if (deferredCollection == NO_COLLECTION)
        return;
    const bool traced = deferredCollection == TRACED_COLLECTION;
    deferredCollection = NO_COLLECTION;
    // A traced collection turns the GC trace bit on only for itself. The bit is cleared afterwards
    // only if it was off beforehand.
    const bool wasTracing = vmDebugger && (vmDebugger->state & DEBUG_GC_TRACE);
    if (traced && vmDebugger)
        vmDebugger->state |= DEBUG_GC_TRACE;
    vmCollectGarbage();
    if (traced && vmDebugger && !wasTracing)
        vmDebugger->state &= ~uint32_t(DEBUG_GC_TRACE);
}
