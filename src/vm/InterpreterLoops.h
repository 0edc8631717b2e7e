// The interpreter's two loops; interpretFrame (Interpreter.h) chooses one for each run of a frame.
// Both run the current frame (vmCurrentMethod, with vmPc and the code area set) until it returns,
// ends, yields or its thread leaves the running state.
#pragma once

#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/debug/VeskoDebugger.h"
#include "vm/opcodes/OpcodeTable.h"

#include <cstdint>

class CVeskoMethod;

// The plain loop (PlainLoop.cpp): the common cases of the commonest rows inline, runs of
// instructions as one row, and calls it can make at once run in place of their callers.
void runPlainLoop(CVeskoMethod* frame);
// The debug loop (DebugLoop.cpp): every row through its handler, with the debugger's calls. While
// the debugger wants nothing of single instructions (no tracing, stepping or break request) it
// runs stretches of the plain loop, watched, between its own instructions.
void runDebugLoop(CVeskoMethod* frame);
// The watched plain loop: runs the frame for about budget instructions (adding them to
// vmOpcodeCount) on the watched dispatch copies (BreakpointTraps.h), and leaves it at an
// instruction boundary: after the budget, at a trapped instruction, or after a handler that left
// the debugger wanting single instructions or changed the breakpoints. What it hands over in a
// callee it runs in place of its caller, it hands to a debug loop of that callee's own, which
// runs it to its end.
void runWatchedPlainLoop(CVeskoMethod* frame, int budget);
// The debug loop forgets the last line it tested for breakpoints: the watched loop ran
// instructions since, none of them on a breakpoint line.
void forgetTestedLine();

// Set by tests: the debug loop runs every instruction itself, each one's line looked up for
// breakpoints, with no stretches of the plain loop: the reference the watched loop is checked
// against.
extern bool debugLoopWatchesEveryInstruction;

// The debugger's state bits that make it see every instruction.
constexpr uint32_t PER_INSTRUCTION_BITS
    = DEBUG_OPCODE_TRACE | DEBUG_BREAK_REQUEST | DEBUG_LINE_TRACK | DEBUG_STEP | DEBUG_PAUSED | DEBUG_STEP_OVER;

// Whether an enabled debugger wants nothing of single instructions: no tracing, stepping or break
// request.
inline bool debuggerIsIdle()
{
    return vmDebugger && vmDebugger->enabled != 0 && !(vmDebugger->state & PER_INSTRUCTION_BITS)
        && !debugLoopWatchesEveryInstruction;
}

// Reports "Code ptr %p out of range (%p..%p)" for a pc or a jump target outside the code area.
void reportCodePointer(const uint8_t* target);
// The fetch check: false after that report when the opcode at pc or its operands leave the code.
// The debug loop makes it at every instruction, the plain loop at every one outside the methods
// the loader proved (MethodProof.h).
inline bool instructionInsideCode(const uint8_t* pc)
{
    if (pc < vmCodeStart || pc >= vmCodeEnd || vmCodeEnd - pc - 1 < vmOperandWidth[*pc]) {
        reportCodePointer(pc);
        return false;
    }
    return true;
}
