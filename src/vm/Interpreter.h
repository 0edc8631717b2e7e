// The interpreter's registers beside vmPc, vmCurrentMethod and vmCallDepth (VeskoMethod.h), and
// the operand access of the opcode handlers.
//
// Before it dispatches an opcode the loop knows that the opcode byte and all of its operand bytes
// (vmOperandWidth) lie inside the running class's code (the loader proved it for the instructions
// of proven methods, MethodProof.h; the loop checks it for every other one), so a handler reads
// its operands with the unchecked take* readers. Printers peek with operandByte/Int/Float, which
// read zeros past the end of the code. Jumps and goto targets are checked against the class's
// code when they are taken, except for the jumps of proven methods, which the plain loop takes
// unchecked.
#pragma once

#include "vm/FixedAllocator.h"
#include "vm/VeskoMethod.h"

#include <cstdint>
#include <cstring>

class CVeskoThread;

// The code area of the running frame's class: [vmCodeStart, vmCodeEnd).
extern const uint8_t* vmCodeStart;
extern const uint8_t* vmCodeEnd;
// Instructions run under the debugger since the scheduler's pass began.
extern int vmOpcodeCount;
// Set by the profiler: every run of a frame is timed.
extern bool vmProfilerOn;
// Synchronous calls and first slices of started threads in progress; bounded by MAX_CALL_DEPTH.
extern int vmNestingDepth;
// Set by vmStopScripts (VmLifeCycle.h) until the unboot that the scripts it stopped belong to is
// over: no frame begins to run.
extern bool vmScriptsStopped;

// Bottom frames of threads, 100 per chunk.
extern CFixedAllocator vmMethodPool;

// Operands of the current instruction; each moves vmPc and the frame's pc offset past it.
inline uint8_t takeOperandByte()
{
    uint8_t value = *vmPc;
    vmPc += 1;
    vmCurrentMethod->pcOffset += 1;
    return value;
}

inline int32_t takeOperandInt()
{
    int32_t value;
    std::memcpy(&value, vmPc, sizeof value);
    vmPc += 4;
    vmCurrentMethod->pcOffset += 4;
    return value;
}

inline float takeOperandFloat()
{
    float value;
    std::memcpy(&value, vmPc, sizeof value);
    vmPc += 4;
    vmCurrentMethod->pcOffset += 4;
    return value;
}

// Peeks for the printers, relative to vmPc: the byte at vmPc + i, the word at vmPc + 4i. Bytes at
// or past the end of the code read as 0.
uint8_t operandByte(int i);
int32_t operandInt(int i);
float operandFloat(int i);

// Moves to the instruction at offset from the opcode byte at opcodePc (whose pc offset is
// opcodeOffset). A target outside the class's code is reported ("Code ptr %p out of range
// (%p..%p)") and ends the method instead.
void jumpFrom(const uint8_t* opcodePc, int32_t opcodeOffset, int32_t offset);
// True when a pc offset of the frame's class lies inside that class's code.
bool codeOffsetInside(const CVeskoMethod* frame, int64_t offset);

// Interprets the current frame (vmCurrentMethod, with vmPc and the code area set) until it
// returns, ends, yields or its thread leaves the running state: the debug loop while a debugger
// is enabled, else the plain loop.
void interpretFrame(CVeskoMethod* frame);
// Runs a thread's frame as a nested first slice (counted toward MAX_CALL_DEPTH; refused with
// "Method calls nested too deep" beyond it, giving FRAME_RETURNED) with the debugger's step-over rule.
int runNestedSlice(CVeskoMethod* frame, CVeskoThread* thread);
// Forgets the last shown and the last tested source location.
void resetInterpreterLocations();

// The VM console: printf-style text to the debugger's highlighted print, indented one blank per
// synchronous call level; nothing without a debugger.
void vmPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
