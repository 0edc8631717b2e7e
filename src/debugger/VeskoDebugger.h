// The debugger as the script machine sees it: the operations the VM's reporters, value texts,
// interpreter loop and scheduler call, and the run-control state they read. The engine's debugger
// derives from this; the VM holds it in vmDebugger, which stays null when the engine runs without
// one.
#pragma once

#include "debugger/DebugPageWriter.h"
#include "foundation/Logger.h"

#include <cstdint>

// Bits of CVeskoDebugger::state.
enum : uint32_t {
    DEBUG_OPCODE_TRACE = 0x01, // print every opcode before it runs, and a banner per thread slice
    DEBUG_BREAK_REQUEST = 0x04, // break before the next opcode, thread slice or frame
    DEBUG_BREAK_FRAME = 0x08, // break before every scheduler pass
    DEBUG_LINE_TRACK = 0x10, // report every change of source line
    DEBUG_STEP = 0x20, // break at the next reported line or after the next traced opcode
    DEBUG_PAUSED = 0x40, // the pause loop runs while set
    DEBUG_GC_TRACE = 0x80, // the collector logs what it marks and the dangling handles it meets
    DEBUG_STEP_OVER = 0x100, // after each opcode set LINE_TRACK and STEP; nested calls run through
};

// runControl commands the VM issues.
constexpr int RUN_BREAK = 1;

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

    // Console output in the given colour flags, and in the highlight colour (the VM console).
    // The engine's debugger writes them to its front-end; the base writes nothing.
    virtual void printFlags(uint32_t, const char*, ...) GORVAX_PRINTF(3, 4) {}
    virtual void printHighlight(const char*, ...) GORVAX_PRINTF(2, 3) {}
    // The pause loop (returns once the user resumes); nothing while not enabled.
    virtual void breakHere() {}
    // Shows a source location; 1 when it was passed to the user interface, else 0.
    virtual int reportLocation(int /*classHandle*/, int /*lineIndex*/) { return 0; }
    // A run-control command (RUN_BREAK: request a break before the next opcode).
    virtual void runControl(int /*command*/) {}
    // Keeps the user interface alive between opcodes and turns its break key into a request.
    virtual int poll() { return 0; }
    // Adds a page to the user interface: name as links address it, title or null, flags 0 or 1. The
    // native families register theirs while they register, only when the VM has a debugger. The
    // base drops it.
    virtual void registerPage(const char* /*name*/, const char* /*title*/, int /*flags*/, DebugPageHandler /*handler*/)
    {
    }
    // Breakpoints: how many are set, and whether one is set at a location.
    virtual int breakpointCount() { return 0; }
    virtual bool breakpointAt(int /*classHandle*/, int /*lineIndex*/) { return false; }

    // Run-control bits (DEBUG_...), read by the interpreter and the scheduler before every
    // opcode, thread slice and pass.
    uint32_t state = 0;
    // The interpreter takes its debug loop only while this is non-zero.
    int32_t enabled = 0;
    // The debug opcode breaks when this is 0 or has bit (n - 1) modulo 32 set.
    uint32_t debugCategoryMask = 0;
};
