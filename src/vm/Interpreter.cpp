// The bytecode interpreter: the plain loop and the debug loop with its debugger calls.
//
// Every fetch checks that the opcode and its operand bytes lie inside the running class's code;
// a pc that has run off the end, or an instruction cut by the end, is reported and ends the
// method, so no handler ever reads outside the code.
#include "vm/Interpreter.h"

#include "debugger/VeskoDebugger.h"
#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoStack.h"
#include "vm/VeskoThread.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/VariableAccess.h"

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

// ---- The plain loop ----
//
// The loop keeps the pc and the value stack's top in registers. Handlers that run out of line see
// them stored (vmPc, the frame's pc offset, vmDefaultStack's top) and the loop takes them back
// afterwards. The rows that loops run most have their common case inline: exactly what their
// handlers do when nothing is to be reported. Every other case (an empty or full stack, a local
// outside the frame, a store the store rule must look at, a jump out of the code) runs the row's
// handler from the instruction's operands, which does it all with its reports.

struct Registers {
    const uint8_t* pc;   // at the current instruction's operands while a row runs
    CVeskoValue* top;    // vmDefaultStack's top
};

inline uint32_t readOperandWord(const uint8_t*& pc)
{
    uint32_t word;
    std::memcpy(&word, pc, sizeof word);
    pc += sizeof word;
    return word;
}

inline int64_t stackDepth(const Registers& registers)
{
    return registers.top - vmDefaultStack.base();
}

// The push that would reach the stack's limit is the handler's (it reports it).
inline bool stackHasRoom(const Registers& registers)
{
    return registers.top + 1 < vmDefaultStack.limit();
}

// Runs the handler; true, for the loop to look at the frame's result afterwards.
template <OpcodeFunc Handler>
inline bool runOutOfLine(CVeskoMethod* frame, Registers& registers)
{
    vmPc = registers.pc;
    frame->pcOffset = static_cast<int32_t>(registers.pc - frame->codeBase);
    vmDefaultStack.setTop(registers.top);
    Handler();
    registers.pc = vmPc;
    registers.top = vmDefaultStack.top();
    return true;
}

// What the loop runs for a row: its handler, unless the row has an inline common case below.
// True when a handler ran (it may have ended or yielded the method); an inline case never does.
template <OpcodeFunc Handler>
inline bool runRow(CVeskoMethod* frame, Registers& registers)
{
    return runOutOfLine<Handler>(frame, registers);
}


// The integer rows: b popped first, a below it, the result typed INT32 in a's place.
template <OpcodeFunc Handler, typename Operation>
inline bool integerRow(CVeskoMethod* frame, Registers& registers, Operation operation)
{
    if (stackDepth(registers) < 2) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    CVeskoValue* a = registers.top - 2;
    storeVeskoValue(a, VESKO_INT32, operation(a[0].payload, a[1].payload));
    registers.top = a + 1;
    return false;
}

#define VESKO_INTEGER_ROW(handler, expression)                                          \
    template <>                                                                          \
    inline bool runRow<op_##handler>(CVeskoMethod * frame, Registers & registers)        \
    {                                                                                    \
        return integerRow<op_##handler>(frame, registers,                                \
            [](uint32_t a, uint32_t b) -> uint32_t { return expression; });             \
    }
VESKO_INTEGER_ROW(add_int, a + b)
VESKO_INTEGER_ROW(sub_int, a - b)
VESKO_INTEGER_ROW(mul_int, a * b)
VESKO_INTEGER_ROW(lt_int, uint32_t(int32_t(a) < int32_t(b)))
VESKO_INTEGER_ROW(gt_int, uint32_t(int32_t(a) > int32_t(b)))
VESKO_INTEGER_ROW(leq_int, uint32_t(int32_t(a) <= int32_t(b)))
VESKO_INTEGER_ROW(geq_int, uint32_t(int32_t(a) >= int32_t(b)))
VESKO_INTEGER_ROW(eq_int, uint32_t(a == b))
VESKO_INTEGER_ROW(neq_int, uint32_t(a != b))
// mod: a divisor of 0 counts as 1, and -1 gives 0 (so INT_MIN mod -1 does not trap).
VESKO_INTEGER_ROW(mod, uint32_t(b == 0 || int32_t(b) == -1 ? 0 : int32_t(a) % int32_t(b)))
#undef VESKO_INTEGER_ROW

// The bit rows: both operands of an integer type (NONE to INT32), the result typed as a; other
// types are the handlers' (they report them).
inline bool isIntegerTyped(const CVeskoValue& value)
{
    return static_cast<int32_t>(value.type) >= 0 && static_cast<int32_t>(value.type) <= static_cast<int32_t>(VESKO_INT32);
}

template <OpcodeFunc Handler, typename Operation>
inline bool bitRow(CVeskoMethod* frame, Registers& registers, Operation operation)
{
    if (stackDepth(registers) < 2 || !isIntegerTyped(registers.top[-2]) || !isIntegerTyped(registers.top[-1]))
        [[unlikely]] return runOutOfLine<Handler>(frame, registers);
    CVeskoValue* a = registers.top - 2;
    storeVeskoValue(a, a->type, operation(a[0].payload, a[1].payload));
    registers.top = a + 1;
    return false;
}

#define VESKO_BIT_ROW(handler, expression)                                              \
    template <>                                                                          \
    inline bool runRow<op_##handler>(CVeskoMethod * frame, Registers & registers)        \
    {                                                                                    \
        return bitRow<op_##handler>(frame, registers,                                    \
            [](uint32_t a, uint32_t b) -> uint32_t { return expression; });             \
    }
VESKO_BIT_ROW(band, a & b)
VESKO_BIT_ROW(bor, a | b)
VESKO_BIT_ROW(lshf_int, a << (b & 31))
VESKO_BIT_ROW(rshf_int, uint32_t(int32_t(a) >> (b & 31)))
#undef VESKO_BIT_ROW

// The float rows: the payloads' bits as single-precision floats, the result typed FLOAT.
template <OpcodeFunc Handler, typename Operation>
inline bool floatRow(CVeskoMethod* frame, Registers& registers, Operation operation)
{
    if (stackDepth(registers) < 2) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    CVeskoValue* a = registers.top - 2;
    storeVeskoValue(a, VESKO_FLOAT, payloadOfFloat(operation(floatOfPayload(a[0].payload), floatOfPayload(a[1].payload))));
    registers.top = a + 1;
    return false;
}

#define VESKO_FLOAT_ROW(handler, expression)                                            \
    template <>                                                                          \
    inline bool runRow<op_##handler>(CVeskoMethod * frame, Registers & registers)        \
    {                                                                                    \
        return floatRow<op_##handler>(frame, registers, [](float a, float b) { return expression; }); \
    }
VESKO_FLOAT_ROW(add_float, a + b)
VESKO_FLOAT_ROW(sub_float, a - b)
VESKO_FLOAT_ROW(mul_float, a * b)
#undef VESKO_FLOAT_ROW

template <>
inline bool runRow<op_push_float>(CVeskoMethod* frame, Registers& registers)
{
    if (!stackHasRoom(registers)) [[unlikely]]
        return runOutOfLine<op_push_float>(frame, registers);
    storeVeskoValue(registers.top++, VESKO_FLOAT, readOperandWord(registers.pc));
    return false;
}

template <>
inline bool runRow<op_push_int8>(CVeskoMethod* frame, Registers& registers)
{
    if (!stackHasRoom(registers)) [[unlikely]]
        return runOutOfLine<op_push_int8>(frame, registers);
    storeVeskoValue(registers.top++, VESKO_INT32, *registers.pc++);
    return false;
}

template <>
inline bool runRow<op_push_int32>(CVeskoMethod* frame, Registers& registers)
{
    if (!stackHasRoom(registers)) [[unlikely]]
        return runOutOfLine<op_push_int32>(frame, registers);
    storeVeskoValue(registers.top++, VESKO_INT32, readOperandWord(registers.pc));
    return false;
}

template <>
inline bool runRow<op_dup>(CVeskoMethod* frame, Registers& registers)
{
    if (stackDepth(registers) < 1 || !stackHasRoom(registers)) [[unlikely]]
        return runOutOfLine<op_dup>(frame, registers);
    *registers.top = registers.top[-1];
    ++registers.top;
    return false;
}

template <>
inline bool runRow<op_pop>(CVeskoMethod* frame, Registers& registers)
{
    if (stackDepth(registers) < 1) [[unlikely]]
        return runOutOfLine<op_pop>(frame, registers);
    --registers.top;
    return false;
}

// One word at an index inside the frame: bits 16..31 of the operand are 0 and the index lies
// below the local count.
inline CVeskoValue* plainLocal(CVeskoMethod* frame, const uint8_t* operand)
{
    uint32_t word;
    std::memcpy(&word, operand, sizeof word);
    return word < static_cast<uint32_t>(frame->localCount) ? &frame->locals[word] : nullptr;
}

template <>
inline bool runRow<op_push_local>(CVeskoMethod* frame, Registers& registers)
{
    const CVeskoValue* local = plainLocal(frame, registers.pc);
    if (!local || !stackHasRoom(registers)) [[unlikely]]
        return runOutOfLine<op_push_local>(frame, registers);
    *registers.top++ = *local;
    registers.pc += 4;
    return false;
}

// A value of the local's own type is stored as it is (the store rule's first step).
template <>
inline bool runRow<op_pop_local>(CVeskoMethod* frame, Registers& registers)
{
    CVeskoValue* local = plainLocal(frame, registers.pc);
    if (!local || stackDepth(registers) < 1 || registers.top[-1].type != local->type
        || !isPlainVariableType(local->type)) [[unlikely]]
        return runOutOfLine<op_pop_local>(frame, registers);
    // The types are equal: the whole value is stored in one go.
    *local = *--registers.top;
    registers.pc += 4;
    return false;
}

// Element rows of a local: a one-dimensional array without an int-key map and with 4-byte
// elements, the index inside its bounds, and (for a store) a value of the element type. The
// array is looked up without a report; every other case is the handler's.
inline CVeskoArray* plainLocalArray(CVeskoMethod* frame, const uint8_t* operand)
{
    const CVeskoValue* local = plainLocal(frame, operand);
    if (!local || !(local->type & VESKO_ARRAY_BIT) || !isPlainVariableType(local->type))
        return nullptr;
    auto array = static_cast<CVeskoArray*>(vmArrayTable.get(local->payload));
    if (!array || array->dimensions() != 1 || array->hasIntKeyMap() || array->elementSize() != 4)
        return nullptr;
    return array;
}

inline uint8_t* wordElement(CVeskoArray* array, uint32_t index)
{
    const int32_t i = static_cast<int32_t>(index);
    if (i < array->lo() || i > array->hi())
        return nullptr;
    return array->elements() + (int64_t(i) - array->lo()) * 4;
}

template <>
inline bool runRow<op_push_local1>(CVeskoMethod* frame, Registers& registers)
{
    CVeskoArray* array = stackDepth(registers) >= 1 ? plainLocalArray(frame, registers.pc) : nullptr;
    const uint8_t* element = array ? wordElement(array, registers.top[-1].payload) : nullptr;
    if (!element) [[unlikely]]
        return runOutOfLine<op_push_local1>(frame, registers);
    uint32_t word;
    std::memcpy(&word, element, sizeof word);
    uint32_t operand;
    std::memcpy(&operand, registers.pc, sizeof operand);
    storeVeskoValue(registers.top - 1, veskoElementType(frame->locals[operand].type), word);
    registers.pc += 4;
    return false;
}

template <>
inline bool runRow<op_pop_local1>(CVeskoMethod* frame, Registers& registers)
{
    CVeskoArray* array = stackDepth(registers) >= 2 ? plainLocalArray(frame, registers.pc) : nullptr;
    uint8_t* element = array ? wordElement(array, registers.top[-1].payload) : nullptr;
    if (!element) [[unlikely]]
        return runOutOfLine<op_pop_local1>(frame, registers);
    uint32_t operand;
    std::memcpy(&operand, registers.pc, sizeof operand);
    const CVeskoValue value = registers.top[-2];
    if (value.type != veskoElementType(frame->locals[operand].type) || !isPlainVariableType(value.type)) [[unlikely]]
        return runOutOfLine<op_pop_local1>(frame, registers);
    std::memcpy(element, &value.payload, sizeof value.payload);
    registers.top -= 2;
    registers.pc += 4;
    return false;
}

// Jumps: the target, counted from the opcode byte, must lie inside the code.
enum class JumpTest { ALWAYS, POP_NONZERO, POP_ZERO, PEEK_NONZERO, PEEK_ZERO };

template <JumpTest TEST, OpcodeFunc Handler>
inline bool jumpRow(CVeskoMethod* frame, Registers& registers)
{
    constexpr bool TESTS = TEST != JumpTest::ALWAYS;
    constexpr bool POPS = TEST == JumpTest::POP_NONZERO || TEST == JumpTest::POP_ZERO;
    constexpr bool ON_NONZERO = TEST == JumpTest::POP_NONZERO || TEST == JumpTest::PEEK_NONZERO;
    if (TESTS && stackDepth(registers) < 1) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    const uint8_t* const opcodePc = registers.pc - 1;
    uint32_t word;
    std::memcpy(&word, registers.pc, sizeof word);
    const int32_t offset = static_cast<int32_t>(word);
    if (TESTS && (registers.top[-1].payload != 0) != ON_NONZERO) {
        registers.top -= POPS ? 1 : 0;
        registers.pc += 4;
        return false;
    }
    if (offset < vmCodeStart - opcodePc || offset >= vmCodeEnd - opcodePc) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    registers.top -= POPS ? 1 : 0;
    registers.pc = opcodePc + offset;
    return false;
}

#define VESKO_JUMP_ROW(handler, test)                                                \
    template <>                                                                      \
    inline bool runRow<op_##handler>(CVeskoMethod * frame, Registers & registers)    \
    {                                                                                \
        return jumpRow<JumpTest::test, op_##handler>(frame, registers);              \
    }
VESKO_JUMP_ROW(jump, ALWAYS)
VESKO_JUMP_ROW(if_eq, POP_NONZERO)
VESKO_JUMP_ROW(if_neq, POP_ZERO)
VESKO_JUMP_ROW(iftop_eq, PEEK_NONZERO)
VESKO_JUMP_ROW(iftop_neq, PEEK_ZERO)
#undef VESKO_JUMP_ROW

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

// The same source dispatches through a table of label addresses under GCC and clang (one indirect
// jump per row, each predicted on its own) and through a switch elsewhere. Away from the end of
// the code a fetch needs one comparison: an instruction that starts more than LONGEST_INSTRUCTION
// bytes before the end has its operands inside the code.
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
// Every row dispatches the next instruction itself, so that each row's jump is predicted on its
// own; near the end of the code it goes round the loop for the careful fetch.
#define VESKO_NEXT()                                                      \
    {                                                                     \
        if (nearCodeEnd(registers.pc)) [[unlikely]]                       \
            continue;                                                     \
        opcode = *registers.pc++;                                         \
        goto* labels[opcode];                                             \
    }
#define VESKO_SWITCH_END
#else
#define VESKO_ROW(byte, row) case byte:
#define VESKO_ILLEGAL_ROW default:
#define VESKO_DISPATCH() switch (opcode) {
#define VESKO_NEXT() continue
#define VESKO_SWITCH_END }
#endif
    Registers registers { vmPc, vmDefaultStack.top() };
    // pc >= codeEnd - LONGEST_INSTRUCTION, as one comparison of addresses.
    const uintptr_t carefulFrom = reinterpret_cast<uintptr_t>(vmCodeEnd) - LONGEST_INSTRUCTION;
    const auto nearCodeEnd = [carefulFrom](const uint8_t* pc) { return reinterpret_cast<uintptr_t>(pc) >= carefulFrom; };
    for (;;) {
        if (nearCodeEnd(registers.pc) && !instructionInsideCode(registers.pc)) [[unlikely]] {
            frame->result = 4;
            break;
        }
        opcode = *registers.pc++;
        VESKO_DISPATCH();
#define VESKO_RUN_ROW(byte, row, handler, text, width, printer)                                          \
    VESKO_ROW(byte, row)                                                                                 \
    if (runRow<op_##handler>(frame, registers) && (frame->result != 0 || thread->state != THREAD_RUNNING)) \
        goto leave;                                                                                      \
    VESKO_NEXT();
        VESKO_OPCODE_LIST(VESKO_RUN_ROW)
#undef VESKO_RUN_ROW
        VESKO_ILLEGAL_ROW
        runOutOfLine<op_illegal_opcode>(frame, registers);
        if (frame->result != 0 || thread->state != THREAD_RUNNING)
            goto leave;
        VESKO_NEXT();
        VESKO_SWITCH_END
    }
leave:
    vmPc = registers.pc;
    vmDefaultStack.setTop(registers.top);
#undef VESKO_ROW
#undef VESKO_ILLEGAL_ROW
#undef VESKO_DISPATCH
#undef VESKO_NEXT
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
    if (vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    va_end(args);
    vmDebugger->printHighlight("%s", text);
}

void interpretFrame(CVeskoMethod* frame)
{
    if (debuggerEnabled())
        runDebugLoop(frame);
    else
        runPlainLoop(frame);
}

void resetInterpreterLocations()
{
    lastShownLine = NO_LOCATION;
    lastTestedLine = NO_LOCATION;
}
