// CDebugSink: the debugger's user interface, supplied by the optional plug-in. The engine's
// debugger writes to it and tells it where the scripts stand.
#pragma once

#include <cstdint>

#include "foundation/Logger.h"
#include "vm/debug/DebugPageWriter.h"

class CVeskoDebugger;

// The format with which the debugger's error report reaches write: the script error after which
// the script cannot go on (the debugger holds it paused until the program ends). Nothing else is
// written with this format.
constexpr const char* DEBUG_ERROR_FORMAT = "Error: %s\n";

class CDebugSink {
public:
    virtual ~CDebugSink() = default;
    // Console text in a colour (0x00BBGGRR; 0 plain).
    virtual void write(uint32_t colour, const char* fmt, ...) GORVAX_PRINTF(3, 4) = 0;
    virtual void attach(CVeskoDebugger* debugger) = 0;
    // Once after start-up with the first class's handle.
    virtual void showSource(int classHandle) = 0;
    // (-1, -1) clears the location.
    virtual void showLocation(int classHandle, int lineIndex) = 0;
    virtual void release() = 0;
    virtual void paused() = 0;
    virtual void resumed() = 0;
    // Slots 7, 8 and 10 are never called.
    virtual void reserved7() {}
    virtual void reserved8() {}
    virtual void registerPage(const char* name, const char* title, int flags, DebugPageHandler handler) = 0;
    virtual void reserved10() {}
    // Once per engine tick.
    virtual void idle() = 0;
};
