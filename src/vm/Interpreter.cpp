// The bytecode interpreter: running a frame (the plain loop and the debug loop with its debugger
// calls) and synchronous calls.
//
// Every fetch checks that the opcode and its operand bytes lie inside the running class's code;
// a pc that has run off the end, or an instruction cut by the end, is reported and ends the
// method, so no handler ever reads outside the code.
#include "vm/Interpreter.h"

#include "debugger/DebuggerServices.h"
#include "debugger/VeskoDebugger.h"
#include "foundation/Clock.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoThread.h"
#include "vm/opcodes/OpcodeTable.h"

#include <cstdarg>
#include <cstdio>

const uint8_t* vmCodeStart = nullptr;
const uint8_t* vmCodeEnd = nullptr;
int vmOpcodeCount = 0;
bool vmProfilerOn = false;
int vmNestingDepth = 0;
CFixedAllocator vmMethodPool(100, sizeof(CVeskoMethod));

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

void reportCodePointer(const uint8_t* target)
{
    scriptError("Code ptr %p out of range (%p..%p)", static_cast<const void*>(target),
        static_cast<const void*>(vmCodeStart), static_cast<const void*>(vmCodeEnd));
}

// The opcode at vmPc, or -1 after the report when it or its operands leave the code.
int fetchOpcode()
{
    if (vmPc < vmCodeStart || vmPc >= vmCodeEnd) {
        reportCodePointer(vmPc);
        return -1;
    }
    uint8_t opcode = *vmPc;
    if (vmCodeEnd - vmPc - 1 < vmOperandWidth[opcode]) {
        reportCodePointer(vmPc);
        return -1;
    }
    ++vmPc;
    ++vmCurrentMethod->pcOffset;
    return opcode;
}

bool debuggerEnabled()
{
    return vmDebugger && vmDebugger->enabled != 0;
}

void runPlainLoop(CVeskoMethod* frame)
{
    CVeskoThread* thread = frame->thread;
    for (;;) {
        int opcode = fetchOpcode();
        if (opcode < 0) {
            frame->result = 4;
            return;
        }
        vmOpcodeTable[opcode].handler();
        if (frame->result != 0 || thread->state != THREAD_RUNNING)
            return;
    }
}

void runDebugLoop(CVeskoMethod* frame)
{
    CVeskoThread* thread = frame->thread;
    for (;;) {
        int opcode = fetchOpcode();
        if (opcode < 0) {
            frame->result = 4;
            return;
        }
        if (debuggerEnabled()) {
            if (vmOpcodeCount++ > POSSIBLE_INFINITE_LOOP) {
                scriptWarning("Possible infinite loop");
                vmOpcodeCount = 0;
            }
            int32_t offset = frame->pcOffset - 1;
            if (vmDebugger->state & DEBUG_LINE_TRACK) {
                Location here { frame->classHandle, frame->cls->traceIndexOfOffset(offset) };
                if (here != lastShownLine && vmDebugger->reportLocation(here.classHandle, here.traceIndex) != 0
                    && (vmDebugger->state & DEBUG_STEP))
                    vmDebugger->breakHere();
                lastShownLine = here;
            } else {
                lastShownLine = NO_LOCATION;
            }
            if (vmDebugger && (vmDebugger->state & DEBUG_OPCODE_TRACE)) {
                vmPrintf("%04d: ", offset);
                vmOpcodeTable[opcode].printer();
                vmPrintf("\n");
                if (vmDebugger->state & DEBUG_STEP)
                    vmDebugger->breakHere();
            }
            if (vmDebugger && !(vmDebugger->state & DEBUG_STEP)) {
                if (vmDebugger->breakpointCount() != 0) {
                    Location here { frame->classHandle, frame->cls->traceIndexOfOffset(offset) };
                    if (here != lastTestedLine && vmDebugger->breakpointAt(here.classHandle, here.traceIndex))
                        vmDebugger->breakHere();
                    lastTestedLine = here;
                } else {
                    lastTestedLine = NO_LOCATION;
                }
            }
            if (vmDebugger) {
                vmDebugger->poll();
                if (vmDebugger->state & DEBUG_BREAK_REQUEST)
                    vmDebugger->breakHere();
            }
        }
        vmOpcodeTable[opcode].handler();
        if (debuggerEnabled() && (vmDebugger->state & DEBUG_STEP_OVER))
            vmDebugger->state |= DEBUG_LINE_TRACK | DEBUG_STEP;
        if (frame->result != 0 || thread->state != THREAD_RUNNING)
            return;
    }
}

// Step over: a nested run (a call or a new thread's first slice) runs through without breaks,
// and a break is requested once it returns.
bool beginStepOver()
{
    if (!debuggerEnabled() || !(vmDebugger->state & DEBUG_STEP_OVER))
        return false;
    vmDebugger->state &= ~(DEBUG_STEP_OVER | DEBUG_LINE_TRACK);
    return true;
}

void endStepOver(bool requested)
{
    if (requested && vmDebugger)
        vmDebugger->runControl(RUN_BREAK);
}

}

bool codeOffsetInside(const CVeskoMethod* frame, int64_t offset)
{
    if (!isValidClassHandle(frame->classHandle))
        return false;
    const CVeskoClass* cls = classOfHandle(frame->classHandle);
    return cls && frame->codeBase == cls->code.data() && offset >= 0 && offset < cls->codeSize;
}

void jumpFrom(const uint8_t* opcodePc, int32_t opcodeOffset, int32_t offset)
{
    const uint8_t* target = opcodePc + offset;
    if (offset < vmCodeStart - opcodePc || offset >= vmCodeEnd - opcodePc) {
        scriptError("Code ptr %p out of range (%p..%p)", static_cast<const void*>(target),
            static_cast<const void*>(vmCodeStart), static_cast<const void*>(vmCodeEnd));
        vmCurrentMethod->result = 4;
        return;
    }
    vmPc = target;
    vmCurrentMethod->pcOffset = opcodeOffset + offset;
}

uint8_t operandByte(int i)
{
    const uint8_t* at = vmPc + i;
    return at >= vmCodeStart && at < vmCodeEnd ? *at : 0;
}

int32_t operandInt(int i)
{
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
        value = (value << 8) | operandByte(4 * i + k);
    return static_cast<int32_t>(value);
}

float operandFloat(int i)
{
    int32_t bits = operandInt(i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void vmPrintf(const char* fmt, ...)
{
    if (!vmDebugger)
        return;
    for (int level = 0; level < vmCallDepth; ++level)
        vmDebugger->printHighlight(" ");
    char text[SCRIPT_REPORT_SIZE];
    va_list args;
    va_start(args, fmt);
    if (vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    va_end(args);
    vmDebugger->printHighlight("%s", text);
}

int CVeskoMethod::run(CVeskoThread* runningThread)
{
    thread = runningThread;
    if (!m_valid || !thread) {
        result = 4;
        return result;
    }
    bool timed = vmProfilerOn;
    unsigned startMs = timed ? getMilliseconds() : 0;
    object = nullptr;
    if (objectHandle != 0) {
        object = objectOfHandle(checkObjectHandle(static_cast<uint32_t>(objectHandle)));
        if (!object) {
            result = 4;
            return result;
        }
    }
    cls = classOfHandle(classHandle);
    if (!cls) {
        result = 4;
        return result;
    }
    // A frame runs only over the code of the class that now holds its handle.
    if (codeBase != cls->code.data()) {
        scriptError("Code entry %d in class %d not fixed up correctly", codeIndex, classHandle);
        result = 4;
        return result;
    }

    const uint8_t* savedPc = vmPc;
    CVeskoMethod* savedMethod = vmCurrentMethod;
    const uint8_t* savedCodeStart = vmCodeStart;
    const uint8_t* savedCodeEnd = vmCodeEnd;
    vmCurrentMethod = this;
    vmPc = codeBase + pcOffset;
    vmCodeStart = cls->code.data();
    vmCodeEnd = vmCodeStart + cls->codeSize;
    result = 0;

    if (debuggerEnabled())
        runDebugLoop(this);
    else
        runPlainLoop(this);

    if (result == 0)
        result = thread->state;
    pcOffset = static_cast<int32_t>(vmPc - codeBase);
    vmCurrentMethod = savedMethod;
    vmPc = savedPc;
    vmCodeStart = savedCodeStart;
    vmCodeEnd = savedCodeEnd;

    if (timed && vmProfilerOn)
        profilerAddTime(classHandle, codeIndex, static_cast<int>(getMilliseconds() - startMs));
    return result;
}

void CVeskoMethod::callMethod(int calleeClass, int calleeObject, int calleeCode)
{
    if (vmGcInterval == -2)
        vmCollectGarbage();
    CVeskoMethod callee(calleeClass, calleeObject, calleeCode);
    if (!callee.valid())
        return;
    if (vmNestingDepth >= MAX_CALL_DEPTH) {
        scriptError("Method calls nested too deep");
        return;
    }
    ++vmCallDepth;
    ++vmNestingDepth;
    if (child)
        scriptError("Calling stop: on complex nested methods.");
    CVeskoMethod* outerChild = child;
    child = &callee;
    bool stepOver = beginStepOver();
    if (callee.run(thread) == 5)
        scriptError("Non script method did a breakhere");
    endStepOver(stepOver);
    child = outerChild;
    --vmNestingDepth;
    --vmCallDepth;
}

// Runs a thread's frame nested in the current instruction (a new thread's first slice), counted
// toward the nesting limit; 4 without running when the limit is reached.
int runNestedSlice(CVeskoMethod* frame, CVeskoThread* thread)
{
    if (vmNestingDepth >= MAX_CALL_DEPTH) {
        scriptError("Method calls nested too deep");
        return 4;
    }
    ++vmNestingDepth;
    bool stepOver = beginStepOver();
    int result = frame->run(thread);
    endStepOver(stepOver);
    --vmNestingDepth;
    return result;
}

void resetInterpreterLocations()
{
    lastShownLine = NO_LOCATION;
    lastTestedLine = NO_LOCATION;
}
