// Input event callbacks: script methods that the engine offers key presses and mouse clicks to,
// once per frame, newest registration first. A method consumes an event by returning non-zero or
// by having no result; returning 0 passes it on to the next callback.
#pragma once

#include <cstdint>
#include <vector>

// Event codes of the callbacks.
enum : int32_t {
    INPUT_EVENT_KEY = 10000,
    INPUT_EVENT_LEFT_CLICK = 10001,
    INPUT_EVENT_RIGHT_CLICK = 10002,
    INPUT_EVENT_LEFT_DOUBLE_CLICK = 10005,
    INPUT_EVENT_RIGHT_DOUBLE_CLICK = 10006,
};

// Registers method (its text must hold "(I)" for the key event, "(II)" for the others; otherwise
// a fatal report and 0) on target, an object or a class, as the callback offered events first. An
// object target is locked while it has records and its records go when it is destroyed. The new
// callback's id (ids count up from 1 and are never reused).
int32_t addInputCallback(int32_t event, uint32_t target, const char* method);
// Removes the callback (unlocking an object target); nothing for an id that names none.
void removeInputCallback(int32_t id);
// Moves the callback to be offered events last (lower) or first (raise); nothing for an unknown id.
void lowerInputCallback(int32_t id);
void raiseInputCallback(int32_t id);
// Removes every callback of an object that is being destroyed (its destructor hook).
void releaseObjectCallbacks(uint32_t objectHandle);
// Offers the event with its arguments (a: the key, or a and b: the mouse position) to the
// callbacks of that event, newest first, until one consumes it; whether one did. Codes outside
// 10000 to 10006, and 10003 and 10004, are never offered.
bool dispatchInputEvent(int32_t event, int32_t a, int32_t b);
// Forgets every callback (a new script machine starts without any).
void clearInputCallbacks();
// The ids of the callbacks in the order they are offered events (first offered first).
std::vector<int32_t> inputCallbackIds();
// Whether any callback is registered.
bool hasInputCallbacks();
