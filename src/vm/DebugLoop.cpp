// The debug loop: every instruction through its handler, with the debugger's calls before it
// (location, opcode trace, breakpoints, polling) and its step-over rule after it; while the
// debugger wants nothing of single instructions, stretches of the plain loop between them, which
// hand it the instructions of breakpoint lines (BreakpointTraps.h). A
// break shows the line it stops on, so that line counts as reported and tested: a step from there
// goes to the next line, and a breakpoint on it does not stop again at the line's next opcode.
#include "vm/InterpreterLoops.h"

#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoThread.h"
#include "vm/debug/VeskoDebugger.h"
#include "vm/opcodes/OpcodeTable.h"

int vmOpcodeCount = 0;

namespace {

constexpr int POSSIBLE_INFINITE_LOOP = 1000000;

struct Location {
    int classHandle;
    int traceIndex;
    bool operator!=(const Location& other) const
    {
        return classHandle != other.classHandle || traceIndex != other.traceIndex;
    }
};
constexpr Location NO_LOCATION { -1, -1 };
Location lastShownLine = NO_LOCATION;
Location lastTestedLine = NO_LOCATION;

// The opcode at vmPc, or -1 after the report when it or its operands leave the code.
int fetchOpcode()
{
    if (!instructionInsideCode(vmPc))
        return -1;
    const uint8_t opcode = *vmPc;
    ++vmPc;
    ++vmCurrentMethod->pcOffset;
    return opcode;
}

bool debuggerEnabled()
{
    return vmDebugger && vmDebugger->enabled != 0;
}

// Instructions of plain running between two instructions of the debug loop: the debugger polls
// once per stretch, and sees a new break request, a step or a breakpoint at the stretch's end.
// Stretches stop short of the runaway-loop count, so that its warning comes at the exact
// instruction; a stretch may overrun its budget by the width of a fused row.
constexpr int WATCHED_INSTRUCTIONS = 256;
constexpr int FUSED_OVERRUN = 64;

}

bool debugLoopWatchesEveryInstruction = false;

void forgetTestedLine()
{
    lastTestedLine = NO_LOCATION;
}

void runDebugLoop(CVeskoMethod* frame)
{
    CVeskoThread* thread = frame->thread;
    for (;;) {
        if (vmOpcodeCount <= POSSIBLE_INFINITE_LOOP - WATCHED_INSTRUCTIONS - FUSED_OVERRUN && debuggerIsIdle()) {
            runWatchedPlainLoop(frame, WATCHED_INSTRUCTIONS);
            if (frame->result != FRAME_RUNNING || thread->state != THREAD_RUNNING) {
                // A stretch that ends the frame or the slice is polled too: a script whose every
                // slice is short is watched like one that runs long.
                vmDebugger->poll();
                return;
            }
        }
        int opcode = fetchOpcode();
        if (opcode < 0) {
            frame->result = FRAME_RETURNED;
            return;
        }
        if (debuggerEnabled()) {
            if (vmOpcodeCount++ > POSSIBLE_INFINITE_LOOP) {
                scriptWarning("Possible infinite loop");
                vmOpcodeCount = 0;
            }
            int32_t offset = frame->pcOffset - 1;
            // A break shows the line it stops on: that line counts as reported and as tested.
            auto breakOnThisLine = [&] {
                vmDebugger->breakHere();
                lastShownLine = lastTestedLine = { frame->classHandle, frame->cls->traceIndexOfOffset(offset) };
            };
            if (vmDebugger->state & DEBUG_LINE_TRACK) {
                Location here { frame->classHandle, frame->cls->traceIndexOfOffset(offset) };
                const bool stop = here != lastShownLine
                    && vmDebugger->reportLocation(here.classHandle, here.traceIndex) != 0
                    && (vmDebugger->state & DEBUG_STEP);
                lastShownLine = here;
                if (stop)
                    breakOnThisLine();
            } else {
                lastShownLine = NO_LOCATION;
            }
            if (vmDebugger && (vmDebugger->state & DEBUG_OPCODE_TRACE)) {
                vmPrintf("%04d: ", offset);
                vmOpcodeTable[opcode].printer();
                vmPrintf("\n");
                if (vmDebugger->state & DEBUG_STEP)
                    breakOnThisLine();
            }
            if (vmDebugger && !(vmDebugger->state & DEBUG_STEP)) {
                if (vmDebugger->breakpointCount() != 0) {
                    Location here { frame->classHandle, frame->cls->traceIndexOfOffset(offset) };
                    const bool stop = here != lastTestedLine && vmDebugger->breakpointAt(here.classHandle, here.traceIndex);
                    lastTestedLine = here;
                    if (stop)
                        breakOnThisLine();
                } else {
                    lastTestedLine = NO_LOCATION;
                }
            }
            if (vmDebugger) {
                vmDebugger->poll();
                if (vmDebugger->state & DEBUG_BREAK_REQUEST)
                    breakOnThisLine();
            }
        }
        vmOpcodeTable[opcode].handler();
        if (debuggerEnabled() && (vmDebugger->state & DEBUG_STEP_OVER))
            vmDebugger->state |= DEBUG_LINE_TRACK | DEBUG_STEP;
        if (frame->result != FRAME_RUNNING || thread->state != THREAD_RUNNING)
            return;
    }
}

void resetInterpreterLocations()
{
    lastShownLine = NO_LOCATION;
    lastTestedLine = NO_LOCATION;
}
