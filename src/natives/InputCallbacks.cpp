// The callback list and the per-frame delivery of input events. Callbacks run script code that may
// add, remove and reorder callbacks and delete their targets: a dispatch walks a snapshot of the
// ids and looks each one up again.
#include "natives/InputCallbacks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "engine/NativeArgs.h"

namespace {

struct InputCallback {
    int32_t id;
    int32_t event;
    uint32_t target;
    std::string method;
    bool locked; // the target is an object this record locked
};

// In priority order: the last record is offered an event first.
std::vector<std::unique_ptr<InputCallback>>& callbacks()
{
    static std::vector<std::unique_ptr<InputCallback>> list;
    return list;
}
int32_t lastId = 0;
// Objects that carry releaseObjectCallbacks as a destructor hook (one hook per object).
std::set<uint32_t>& hookedObjects()
{
    static std::set<uint32_t> objects;
    return objects;
}

std::vector<std::unique_ptr<InputCallback>>::iterator findCallback(int32_t id)
{
    return std::find_if(callbacks().begin(), callbacks().end(), [id](const auto& record) { return record->id == id; });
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
    callbacks().push_back(std::make_unique<InputCallback>(InputCallback { id, event, target, method, isObject }));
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
    if (found == callbacks().end())
        return;
    const uint32_t target = (*found)->target;
    const bool locked = (*found)->locked;
    callbacks().erase(found);
    if (locked && vmIsObject(target))
        vmLockObject(target, 0);
}

void lowerInputCallback(int32_t id)
{
    auto found = findCallback(id);
    if (found != callbacks().end())
        std::rotate(callbacks().begin(), found, found + 1);
}

void raiseInputCallback(int32_t id)
{
    auto found = findCallback(id);
    if (found != callbacks().end())
        std::rotate(found, found + 1, callbacks().end());
}

void releaseObjectCallbacks(uint32_t objectHandle)
{
    std::erase_if(callbacks(), [objectHandle](const auto& record) { return record->target == objectHandle; });
    hookedObjects().erase(objectHandle);
}

bool dispatchInputEvent(int32_t event, int32_t a, int32_t b)
{
    if (!isOffered(event))
        return false;
    std::vector<int32_t> ids;
    for (auto record = callbacks().rbegin(); record != callbacks().rend(); ++record)
        ids.push_back((*record)->id);
    for (int32_t id : ids) {
        auto found = findCallback(id);
        if (found == callbacks().end() || (*found)->event != event)
            continue;
        // Copied: the method may remove its own record.
        const uint32_t target = (*found)->target;
        const std::string method = (*found)->method;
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
    callbacks().clear();
    hookedObjects().clear();
}

std::vector<int32_t> inputCallbackIds()
{
    std::vector<int32_t> ids;
    for (auto record = callbacks().rbegin(); record != callbacks().rend(); ++record)
        ids.push_back((*record)->id);
    return ids;
}

bool hasInputCallbacks()
{
    return !callbacks().empty();
}
