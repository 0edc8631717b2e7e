// The debugger as the script machine and the front-end see it: the one object through which the
// VM, the engine and the debugger's user interface meet. It provides debug information (names,
// dumps, source lines, the class list, variable evaluation), stores up to 10 line breakpoints and
// holds the run-control state word that the interpreter and the scheduler read before every
// opcode, thread slice and pass. The engine's debugger derives from this; the VM holds it in
// vmDebugger, which stays null when the engine runs without one. The front-end calls the virtual
// operations in the order declared here.
#pragma once

#include "foundation/Logger.h"
#include "vm/debug/DebugPageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct ClassTableEntry;
struct CVeskoValue;
struct TraceLine;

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

// runControl commands.
constexpr int RUN_BREAK = 1;
constexpr int RUN_CONTINUE = 2;
constexpr int RUN_TRACE = 3;
constexpr int RUN_FRAME = 4;
constexpr int RUN_STEP = 5;
constexpr int RUN_QUIT = 6;
constexpr int RUN_STEP_OVER = 7;

constexpr int BREAKPOINT_SLOTS = 10;

// Moves on at every change of any debugger's breakpoints and with every new debugger: the
// interpreter remakes what it derived from them (BreakpointTraps.h).
inline uint32_t breakpointGeneration = 1;

// One breakpoint slot; (-1, -1) is an empty slot.
struct Breakpoint {
    int32_t classHandle = -1;
    int32_t lineIndex = -1;
    bool operator==(const Breakpoint&) const = default;
};

class CVeskoDebugger {
public:
    CVeskoDebugger() { ++breakpointGeneration; }
    virtual ~CVeskoDebugger() = default;
    CVeskoDebugger(const CVeskoDebugger&) = delete;
    CVeskoDebugger& operator=(const CVeskoDebugger&) = delete;

    // --- Debug information ---
    // The class's name; "<illegal class>" for a handle that names no class.
    virtual const char* className(int classHandle);
    // The class of that name, its class file loaded when needed; 0 without a report when none.
    virtual int findClass(const char* name);
    // The class name of a live object; "Object" for any other handle. Never reports.
    virtual const char* objectClassName(uint32_t objectHandle);
    // The active variables of the frame being interpreted to the console (with a "Class:method"
    // header line when header is non-zero); answers the "Class:method" text of the last frame
    // dumped ("" before any).
    virtual const char* dumpActiveVariables(int header);
    // Text dumps to the console: -1 lists them all; a smaller number is taken as an offset from
    // the first handle of its kind; a handle that names nothing is warned about.
    virtual void dumpClassInfo(int classHandle);
    virtual void dumpObjectInfo(int objectHandle);
    virtual void dumpArrayInfo(int arrayHandle);
    // The value stack, and one status line per script thread, to the console.
    virtual void dumpStack();
    virtual void dumpThreads();
    // The element data of a live array (the characters of a string), null for any other handle.
    virtual const char* stringText(uint32_t arrayHandle);
    // Whether the loader traces every class file it opens (the engine's debugger also switches
    // the engine's asset-load display); only stored here.
    virtual void setShowLoads(int flag);
    // reportLocation of the frame being interpreted, when there is one with a source line.
    virtual void showCurrentLocation();
    // reportLocation after checking the class handle (a bad one is warned about).
    virtual void showLocation(int classHandle, int lineIndex);
    // The class's trace-line table (read on first use); null for a bad handle (warned about).
    virtual const std::vector<TraceLine>* sourceLines(int classHandle);

    // --- Breakpoints (Breakpoints.cpp) ---
    // Removes a stored pair and answers 0, else adds it and answers 1 (even when all slots are
    // taken and nothing was added).
    virtual int toggleBreakpoint(int classHandle, int lineIndex);
    // With the class of the frame being interpreted; nothing without one.
    virtual void addBreakpointHere(int lineIndex);
    // The first empty slot takes the pair unless it is stored already, is (-1, -1) or no slot is
    // free (then silently nothing).
    virtual void addBreakpoint(int classHandle, int lineIndex);
    virtual void removeBreakpointHere(int lineIndex);
    // Empties the first slot holding the pair; later slots do not move.
    virtual void removeBreakpoint(int classHandle, int lineIndex);
    virtual bool hasBreakpoint(int classHandle, int lineIndex);
    virtual void clearBreakpoints();
    // Adds the breakpoints of "breakpoints.info" in the current folder to those stored (loading
    // the classes they name); 0 when there is no file, else 1.
    virtual int loadBreakpoints();
    // Writes "breakpoints.info" (deletes it when no breakpoint is stored); 0 when the file cannot
    // be written, else 1. Nothing while not enabled.
    virtual int saveBreakpoints();
    // hasBreakpoint for the interpreter.
    virtual bool breakpointAt(int classHandle, int lineIndex);
    virtual int breakpointCount();

    // --- Other services ---
    virtual void setTimer(int value);
    // Registers the VM's pages, then loads the breakpoints.
    virtual void registerPages();
    // The script value a reference text names ("Class:static", "object.member"), or null.
    virtual CVeskoValue* evaluate(const char* text);
    // A collection now, or at the start of the next scheduler pass when a script frame is being
    // interpreted (a pause or a native: values popped by a native are on no stack).
    virtual void collectGarbage(int argument);
    // The class-table entries from index 1 on; the list of the previous call is discarded.
    virtual const std::vector<const ClassTableEntry*>& classList();

    // --- Console and run control (the engine's debugger) ---
    // Shows "Error: %s\n". With a front-end attached it holds the script world and never
    // returns; without one it returns at once.
    virtual void error(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // "Warning: %s\n" on the front-end's console; nothing without a front-end.
    virtual void warning(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // Console output in the given colour (0x00BBGGRR) and in the highlight colour (the VM
    // console); nothing here.
    virtual void printFlags(uint32_t, const char*, ...) GORVAX_PRINTF(3, 4) {}
    // Plain console output; nothing without a front-end.
    virtual void print(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    virtual void printHighlight(const char*, ...) GORVAX_PRINTF(2, 3) {}
    // Formats and drops the text.
    virtual void printNothing(const char*, ...) GORVAX_PRINTF(2, 3) {}
    // The pause loop (returns once the user resumes); nothing while not enabled.
    virtual void breakHere() {}
    // One console line.
    virtual void command(const char* /*text*/) {}
    // Shows a source location; 1 when it was passed to the user interface, else 0.
    virtual int reportLocation(int /*classHandle*/, int /*lineIndex*/) { return 0; }
    // A run-control command (RUN_...).
    virtual void runControl(int /*command*/) {}
    // Keeps the user interface alive between opcodes and turns its break key into a request.
    virtual int poll() { return 0; }
    // Adds a page to the user interface: name as links address it, title or null, flags 0 or 1. The
    // native families register theirs while they register, only when the VM has a debugger. The
    // base drops it.
    virtual void registerPage(const char* /*name*/, const char* /*title*/, int /*flags*/, DebugPageHandler /*handler*/)
    {
    }

    // Run-control bits (DEBUG_...), read by the interpreter and the scheduler before every
    // opcode, thread slice and pass.
    uint32_t state = 0;
    // The interpreter takes its debug loop only while this is non-zero.
    int32_t enabled = 0;
    // Stored by setTimer; read by nothing else.
    int32_t timer = 0;
    // Non-zero while the class loader traces the class files it opens.
    int32_t showLoads = 0;
    // The debug opcode breaks when this is 0 or has bit (n - 1) modulo 32 set.
    uint32_t debugCategoryMask = 0;
    // Changed only through the operations above.
    Breakpoint breakpoints[BREAKPOINT_SLOTS];
    // Occupied slots.
    int32_t breakpointsStored = 0;

protected:
    // The last "Class:method" text of dumpActiveVariables.
    std::string m_activeFrameText;

private:
    std::vector<const ClassTableEntry*> m_classList;
};
