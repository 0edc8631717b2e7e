// The callback list and the per-frame delivery of input events. Callbacks run script code that may
// add, remove and reorder callbacks and delete their targets: a dispatch walks a snapshot of the
// ids and looks each one up again.
//
// A title may hold a callback for each of many objects, so a record is found by its id, and the
// records of a target, through indexes beside the list, and moved or unlinked without a walk.
#include "natives/InputCallbacks.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/NativeArgs.h"

namespace {

struct InputCallback {
    int32_t id;
    int32_t event;
    uint32_t target;
    std::string method;
    bool locked; // the target is an object this record locked
};

using CallbackList = std::list<InputCallback>;

struct Callbacks {
    // In priority order: the last record is offered an event first.
    CallbackList list;
    std::unordered_map<int32_t, CallbackList::iterator> byId;
    // {target, id} of every record.
    std::set<std::pair<uint32_t, int32_t>> byTarget;
};

Callbacks& callbacks()
{
    static Callbacks records;
    return records;
}
int32_t lastId = 0;
// Objects that carry releaseObjectCallbacks as a destructor hook (one hook per object).
std::set<uint32_t>& hookedObjects()
{
    static std::set<uint32_t> objects;
    return objects;
}

// The record of the id; the list's end when there is none.
CallbackList::iterator findCallback(int32_t id)
{
    auto found = callbacks().byId.find(id);
    return found == callbacks().byId.end() ? callbacks().list.end() : found->second;
}

// Forgets the record of the id (which must exist) in the list and both indexes.
void eraseCallback(int32_t id)
{
    Callbacks& records = callbacks();
    auto found = records.byId.find(id);
    const CallbackList::iterator record = found->second;
    records.byTarget.erase({ record->target, id });
    records.byId.erase(found);
    records.list.erase(record);
}

bool isOffered(int32_t event)
{
    return event >= INPUT_EVENT_KEY && event <= INPUT_EVENT_RIGHT_DOUBLE_CLICK && event != 10003 && event != 10004;
}

// Takes the stack back to depth.
void dropTo(int depth)
{
    while (vmStackDepth() > depth)
        vmPopRaw();
}

}

int32_t addInputCallback(int32_t event, uint32_t target, const char* method)
{
    const char* prototype = event == INPUT_EVENT_KEY ? "(I)" : "(II)";
    if (!std::strstr(method, prototype)) {
        scriptError("Invalid prototype for callback %s, expecting %s", method, prototype);
        return 0;
    }
    const int32_t id = ++lastId;
    const bool isObject = vmIsObject(target);
    Callbacks& records = callbacks();
    records.list.push_back(InputCallback { id, event, target, method, isObject });
    records.byId.emplace(id, std::prev(records.list.end()));
    records.byTarget.emplace(target, id);
    if (isObject) {
        if (hookedObjects().insert(target).second)
            vmAttachDestructor(target, releaseObjectCallbacks);
        vmLockObject(target, 1);
    }
    return id;
}

void removeInputCallback(int32_t id)
{
    auto found = findCallback(id);
    if (found == callbacks().list.end())
        return;
    const uint32_t target = found->target;
    const bool locked = found->locked;
    eraseCallback(id);
    if (locked && vmIsObject(target))
        vmLockObject(target, 0);
}

void lowerInputCallback(int32_t id)
{
    auto found = findCallback(id);
    if (found != callbacks().list.end())
        callbacks().list.splice(callbacks().list.begin(), callbacks().list, found);
}

void raiseInputCallback(int32_t id)
{
    auto found = findCallback(id);
    if (found != callbacks().list.end())
        callbacks().list.splice(callbacks().list.end(), callbacks().list, found);
}

void releaseObjectCallbacks(uint32_t objectHandle)
{
    auto& byTarget = callbacks().byTarget;
    for (auto record = byTarget.lower_bound({ objectHandle, INT32_MIN });
         record != byTarget.end() && record->first == objectHandle;) {
        const int32_t id = record->second;
        ++record; // eraseCallback takes the pair out of byTarget
        eraseCallback(id);
    }
    hookedObjects().erase(objectHandle);
}

bool dispatchInputEvent(int32_t event, int32_t a, int32_t b)
{
    if (!isOffered(event))
        return false;
    // A record's event never changes: the snapshot holds only the records of this one.
    std::vector<int32_t> ids;
    for (auto record = callbacks().list.rbegin(); record != callbacks().list.rend(); ++record)
        if (record->event == event)
            ids.push_back(record->id);
    for (int32_t id : ids) {
        auto found = findCallback(id);
        if (found == callbacks().list.end())
            continue;
        // Copied: the method may remove its own record.
        const uint32_t target = found->target;
        const std::string method = found->method;
        const int depth = vmStackDepth();
        vmPushInt(a);
        if (event != INPUT_EVENT_KEY)
            vmPushInt(b);
        if (!vmStartCallback(target, method.c_str())) {
            // No such method: its arguments are taken back and the event goes on.
            dropTo(depth);
            continue;
        }
        if (vmStackDepth() <= depth)
            return true;
        const bool consumed = vmPopRaw().payload != 0;
        dropTo(depth);
        if (consumed)
            return true;
    }
    return false;
}

void clearInputCallbacks()
{
    callbacks() = Callbacks {};
    hookedObjects().clear();
}

std::vector<int32_t> inputCallbackIds()
{
    std::vector<int32_t> ids;
    for (auto record = callbacks().list.rbegin(); record != callbacks().list.rend(); ++record)
        ids.push_back(record->id);
    return ids;
}

bool hasInputCallbacks()
{
    return !callbacks().list.empty();
}
