// The debugger as the script machine sees it: the operations the VM's reporters and value texts
// call. The engine's debugger derives from this; the VM holds it in vmDebugger, which stays null
// when the engine runs without one.
#pragma once

#include "foundation/Logger.h"

#include <cstdint>

class CVeskoDebugger {
public:
    virtual ~CVeskoDebugger() = default;

    // The class name of a live object; "Object" for any other handle. Never reports.
    virtual const char* objectClassName(uint32_t objectHandle) = 0;
    // The element data of a live array (the characters of a string), null for any other handle.
    virtual const char* stringText(uint32_t arrayHandle) = 0;

    // Shows "Error: %s\n". With a front-end attached it holds the script world and never
    // returns; without one it returns at once.
    virtual void error(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // "Warning: %s\n" on the front-end's console; nothing without a front-end.
    virtual void warning(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // Plain console output; nothing without a front-end.
    virtual void print(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
};
