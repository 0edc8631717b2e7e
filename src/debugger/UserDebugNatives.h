// The userdebug natives (family 12, 120001..120006): a script writes to the debugger's console in
// a colour of its choice, runs console commands, and serves a debugger page of its own: a link
// vesko://userdebug(n, ...) with n <= -1000 or n >= 1000 calls the script method set by 120006,
// which answers the page's HTML. Everything is inert without a debugger, but the callback, which
// is stored anyway.
#pragma once

#include "vm/NativeFamilies.h"
#include "vm/debug/DebugPageWriter.h"

#include <cstdint>
#include <string>

// The family's entry for the engine's table: { "userdebug", registerUserDebugNatives, nullptr }.
extern const NativeFamily userDebugNativeFamily;

// Registers the six natives and, when a debugger exists, the page "userdebug".
void registerUserDebugNatives();
// The page "userdebug".
void userDebugPage(CDebugPageWriter* writer, int* args);

// The page callback: an object or class handle (0: none) and a method name of at most 1023
// characters.
struct UserDebugCallback {
    int32_t handle = 0;
    std::string methodName;
};
const UserDebugCallback& userDebugCallback();
