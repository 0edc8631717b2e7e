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
#include "vm/opcodes/LocalAccess.h"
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

// The registers of the plain loop: the pc lives in a register and is stored, with the frame's pc
// offset, only around handlers that run out of line.
inline void storeRegisters(CVeskoMethod* frame, const uint8_t* pc)
{
    vmPc = pc;
    frame->pcOffset = static_cast<int32_t>(pc - frame->codeBase);
}

inline uint32_t readOperandWord(const uint8_t*& pc)
{
    uint32_t word;
    std::memcpy(&word, pc, sizeof word);
    pc += sizeof word;
    return word;
}

// What the plain loop runs for a row, pc at the operands: the row's handler, called directly with
// the registers stored, or for the hottest rows the same behaviour inline (their handlers run the
// same inline code).
template <OpcodeFunc Handler>
inline void runHandler(CVeskoMethod* frame, const uint8_t*& pc)
{
    storeRegisters(frame, pc);
    Handler();
    pc = vmPc;
}
template <>
inline void runHandler<op_push_local>(CVeskoMethod* frame, const uint8_t*& pc)
{
    const uint32_t operand = readOperandWord(pc);
    if (!pushLocalFast(frame, operand)) {
        storeRegisters(frame, pc);
        pushLocalOperand(operand);
    }
}
template <>
inline void runHandler<op_pop_local>(CVeskoMethod* frame, const uint8_t*& pc)
{
    const uint32_t operand = readOperandWord(pc);
    if (!popLocalFast(frame, operand)) {
        storeRegisters(frame, pc);
        popLocalOperand(operand);
    }
}

// The literal, integer and jump rows that loops run most: their common case inline, exactly as
// their handlers do it; a case that needs a report (an empty stack, a jump out of the code) runs
// the handler itself.
template <>
inline void runHandler<op_push_int8>(CVeskoMethod*, const uint8_t*& pc)
{
    vmPushValue(VESKO_INT32, *pc++);
}
template <>
inline void runHandler<op_push_int32>(CVeskoMethod*, const uint8_t*& pc)
{
    vmPushValue(VESKO_INT32, readOperandWord(pc));
}

template <typename Operation>
inline void integerOperation(Operation operation)
{
    const uint32_t b = vmPopRaw().payload;
    const uint32_t a = vmPopRaw().payload;
    vmPushValue(VESKO_INT32, operation(a, b));
}
template <>
inline void runHandler<op_add_int>(CVeskoMethod*, const uint8_t*&)
{
    integerOperation([](uint32_t a, uint32_t b) { return a + b; });
}
template <>
inline void runHandler<op_sub_int>(CVeskoMethod*, const uint8_t*&)
{
    integerOperation([](uint32_t a, uint32_t b) { return a - b; });
}
template <>
inline void runHandler<op_lt_int>(CVeskoMethod*, const uint8_t*&)
{
    integerOperation([](uint32_t a, uint32_t b) { return uint32_t(int32_t(a) < int32_t(b)); });
}

// Jumps: the target lies inside the code (else the handler reports it and ends the method).
inline bool jumpInside(const uint8_t*& pc, int32_t offset)
{
    const uint8_t* opcodePc = pc - 5;
    if (offset < vmCodeStart - opcodePc || offset >= vmCodeEnd - opcodePc) [[unlikely]]
        return false;
    pc = opcodePc + offset;
    return true;
}

enum class JumpTest { ALWAYS, POP_NONZERO, POP_ZERO, PEEK_NONZERO, PEEK_ZERO };

template <JumpTest TEST, OpcodeFunc Handler>
inline void runJump(CVeskoMethod* frame, const uint8_t*& pc)
{
    constexpr bool TESTS = TEST != JumpTest::ALWAYS;
    constexpr bool POPS = TEST == JumpTest::POP_NONZERO || TEST == JumpTest::POP_ZERO;
    constexpr bool ON_NONZERO = TEST == JumpTest::POP_NONZERO || TEST == JumpTest::PEEK_NONZERO;
    const int depth = vmDefaultStack.depth();
    if (TESTS && depth == 0) [[unlikely]] {
        runHandler<Handler>(frame, pc);
        return;
    }
    const uint8_t* const operand = pc;
    const int32_t offset = static_cast<int32_t>(readOperandWord(pc));
    if (TESTS && (vmDefaultStack.entry(depth - 1).payload != 0) != ON_NONZERO) {
        if (POPS)
            vmPopRaw();
        return;
    }
    if (!jumpInside(pc, offset)) [[unlikely]] {
        pc = operand;
        runHandler<Handler>(frame, pc);
        return;
    }
    if (POPS)
        vmPopRaw();
}
template <>
inline void runHandler<op_jump>(CVeskoMethod* frame, const uint8_t*& pc)
{
    runJump<JumpTest::ALWAYS, op_jump>(frame, pc);
}
template <>
inline void runHandler<op_if_eq>(CVeskoMethod* frame, const uint8_t*& pc)
{
    runJump<JumpTest::POP_NONZERO, op_if_eq>(frame, pc);
}
template <>
inline void runHandler<op_if_neq>(CVeskoMethod* frame, const uint8_t*& pc)
{
    runJump<JumpTest::POP_ZERO, op_if_neq>(frame, pc);
}
template <>
inline void runHandler<op_iftop_eq>(CVeskoMethod* frame, const uint8_t*& pc)
{
    runJump<JumpTest::PEEK_NONZERO, op_iftop_eq>(frame, pc);
}
template <>
inline void runHandler<op_iftop_neq>(CVeskoMethod* frame, const uint8_t*& pc)
{
    runJump<JumpTest::PEEK_ZERO, op_iftop_neq>(frame, pc);
}

// Rows whose handlers never end or yield the method: the loop does not look at the frame's
// result after them.
template <OpcodeFunc Handler>
constexpr bool MAY_END_METHOD = true;
template <>
constexpr bool MAY_END_METHOD<op_push_local> = false;
template <>
constexpr bool MAY_END_METHOD<op_pop_local> = false;
template <>
constexpr bool MAY_END_METHOD<op_push_int8> = false;
template <>
constexpr bool MAY_END_METHOD<op_push_int32> = false;
template <>
constexpr bool MAY_END_METHOD<op_add_int> = false;
template <>
constexpr bool MAY_END_METHOD<op_sub_int> = false;
template <>
constexpr bool MAY_END_METHOD<op_lt_int> = false;

// The widest instruction: an opcode byte and five operand bytes.
constexpr ptrdiff_t LONGEST_INSTRUCTION = 6;

// The slow fetch check near the end of the code: false after the report when the opcode or its
// operands leave the code.
bool instructionInsideCode(const uint8_t* pc)
{
    if (pc < vmCodeStart || pc >= vmCodeEnd || vmCodeEnd - pc - 1 < vmOperandWidth[*pc]) {
        reportCodePointer(pc);
        return false;
    }
    return true;
}

// The plain loop: the same source dispatches through a table of label addresses under GCC and
// clang (one indirect jump per handler, each predicted on its own) and through a switch elsewhere.
// Away from the end of the code a fetch needs one comparison: every instruction that starts more
// than LONGEST_INSTRUCTION bytes before the end has its operands inside the code.
#if defined(__GNUC__)
#define VESKO_THREADED_DISPATCH 1
#else
#define VESKO_THREADED_DISPATCH 0
#endif

void runPlainLoop(CVeskoMethod* frame)
{
    CVeskoThread* const thread = frame->thread;
    int opcode;
#if VESKO_THREADED_DISPATCH
    static const void* labels[256];
    static bool labelsFilled = false;
    if (!labelsFilled) [[unlikely]] {
        for (const void*& label : labels)
            label = &&row_illegal;
#define VESKO_LABEL_ROW(byte, row, handler, text, width, printer) labels[byte] = &&row_##row;
        VESKO_OPCODE_LIST(VESKO_LABEL_ROW)
#undef VESKO_LABEL_ROW
        labelsFilled = true;
    }
#define VESKO_ROW(byte, row) row_##row:
#define VESKO_ILLEGAL_ROW row_illegal:
#define VESKO_DISPATCH() goto* labels[opcode]
#define VESKO_SWITCH_END
#else
#define VESKO_ROW(byte, row) case byte:
#define VESKO_ILLEGAL_ROW default:
#define VESKO_DISPATCH() switch (opcode) {
#define VESKO_SWITCH_END }
#endif
    const uint8_t* pc = vmPc;
    const uint8_t* const codeEnd = vmCodeEnd;
    for (;;) {
        if (codeEnd - pc <= LONGEST_INSTRUCTION && !instructionInsideCode(pc)) [[unlikely]] {
            vmPc = pc;
            frame->result = 4;
            return;
        }
        opcode = *pc++;
        VESKO_DISPATCH();
#define VESKO_RUN_ROW(byte, row, handler, text, width, printer) \
    VESKO_ROW(byte, row)                                        \
    runHandler<op_##handler>(frame, pc);                        \
    if (!MAY_END_METHOD<op_##handler>)                          \
        continue;                                               \
    goto checkResult;
        VESKO_OPCODE_LIST(VESKO_RUN_ROW)
#undef VESKO_RUN_ROW
        VESKO_ILLEGAL_ROW
        runHandler<op_illegal_opcode>(frame, pc);
        VESKO_SWITCH_END
    checkResult:
        if (frame->result != 0 || thread->state != THREAD_RUNNING) {
            vmPc = pc;
            return;
        }
    }
#undef VESKO_ROW
#undef VESKO_ILLEGAL_ROW
#undef VESKO_DISPATCH
#undef VESKO_SWITCH_END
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
