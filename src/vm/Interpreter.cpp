// The interpreter's registers, the operand access of the handlers and printers, jumps, the VM
// console, and the choice of loop for a run (the plain loop, PlainLoop.cpp, or the debug loop,
// DebugLoop.cpp).
#include "vm/Interpreter.h"

#include "vm/ClassTable.h"
#include "vm/InterpreterLoops.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/debug/VeskoDebugger.h"

#include <cstdarg>
#include <cstdio>

const uint8_t* vmCodeStart = nullptr;
const uint8_t* vmCodeEnd = nullptr;
bool vmProfilerOn = false;
int vmNestingDepth = 0;
bool vmScriptsStopped = false;
CFixedAllocator vmMethodPool(100, sizeof(CVeskoMethod));

void reportCodePointer(const uint8_t* target)
{
    scriptError("Code ptr %p out of range (%p..%p)", static_cast<const void*>(target),
        static_cast<const void*>(vmCodeStart), static_cast<const void*>(vmCodeEnd));
}

bool codeOffsetInside(const CVeskoMethod* frame, int64_t offset)
{
    // An invalid handle gives false before classOfHandle is asked for the class.
    if (!isValidClassHandle(frame->classHandle))
        return false;
    const CVeskoClass* cls = classOfHandle(frame->classHandle);
    // The frame's codeBase must be the class's current code buffer, and the offset must lie in [0,
    // codeSize).
    return cls && frame->codeBase == cls->code.data() && offset >= 0 && offset < cls->codeSize;
}

void jumpFrom(const uint8_t* opcodePc, int32_t opcodeOffset, int32_t offset)
{
    const uint8_t* target = opcodePc + offset;
    // The target is checked as a distance from opcodePc, not as a pointer. For example, with
    // opcodePc at vmCodeStart + 10 and 50 bytes of code, the offsets -10 through 39 pass.
    if (offset < vmCodeStart - opcodePc || offset >= vmCodeEnd - opcodePc) {
        reportCodePointer(target);
        // On a bad target vmPc and pcOffset stay as they were, and the frame is marked returned.
        vmCurrentMethod->result = FRAME_RETURNED;
        return;
    }
    vmPc = target;
    // pcOffset is counted from the opcode's own offset, so operand bytes already taken do not skew
    // it.
    vmCurrentMethod->pcOffset = opcodeOffset + offset;
}

uint8_t operandByte(int i)
{
    const uint8_t* at = vmPc + i;
    // Bytes before vmCodeStart also read as 0.
    return at >= vmCodeStart && at < vmCodeEnd ? *at : 0;
}

int32_t operandInt(int i)
{
    uint32_t value = 0;
    // Byte 4i is the lowest. For example, the bytes 01 00 00 00 give 1.
    for (int k = 3; k >= 0; --k)
        value = (value << 8) | operandByte(4 * i + k);
    return static_cast<int32_t>(value);
}

float operandFloat(int i)
{
    return floatOfPayload(static_cast<uint32_t>(operandInt(i)));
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
    // Long text is cut to fit the buffer. An encoding failure prints nothing.
    if (vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    va_end(args);
    vmDebugger->printHighlight("%s", text);
}

void interpretFrame(CVeskoMethod* frame)
{
    if (vmDebugger && vmDebugger->enabled != 0)
        runDebugLoop(frame);
    else
        runPlainLoop(frame);
}
