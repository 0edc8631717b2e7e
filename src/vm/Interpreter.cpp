// The bytecode interpreter: the plain loop and the debug loop with its debugger calls.
//
// Every fetch checks that the opcode and its operand bytes lie inside the running class's code;
// a pc that has run off the end, or an instruction cut by the end, is reported and ends the
// method, so no handler ever reads outside the code.
#include "vm/Interpreter.h"

#include "debugger/VeskoDebugger.h"
#include "vm/ClassTable.h"
#include "vm/DirectFrames.h"
#include "vm/DispatchCode.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoStack.h"
#include "vm/VeskoThread.h"
#include "vm/opcodes/FloatOperations.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/VariableAccess.h"

#include <cstdarg>
#include <new>
#include <utility>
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

// The rows' common cases and their helpers must become part of the loop itself, however large it
// grows. Sanitizer builds leave it to the compiler: instrumented, the whole loop would take the
// compiler many minutes.
#if defined(__SANITIZE_ADDRESS__)
#define VESKO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESKO_SANITIZED 1
#endif
#endif
#if defined(VESKO_SANITIZED)
#define VESKO_ALWAYS_INLINE inline
#define VESKO_INLINE_LAMBDA
#else
#define VESKO_ALWAYS_INLINE [[gnu::always_inline]] inline
#define VESKO_INLINE_LAMBDA __attribute__((always_inline))
#endif

struct Registers {
    const uint8_t* pc;   // at the current instruction's operands while a row runs
    CVeskoValue* top;    // vmDefaultStack's top
    // The stack's ends, and the running frame's locals.
    const CVeskoValue* const stackBase;
    const CVeskoValue* const stackLimit;
    CVeskoValue* locals;
    uint32_t localCount;
    // Set by a call row that built a frame for the loop to run in place of the caller.
    CVeskoMethod* entered;
};

// vmAllowsDirectCalls() as the plain loops last saw it: when they start and after every handler.
bool directCallsAllowed = false;

VESKO_ALWAYS_INLINE int64_t stackDepth(const Registers& registers)
{
    return registers.top - registers.stackBase;
}

// The push that would reach the stack's limit is the handler's (it reports it).
VESKO_ALWAYS_INLINE bool stackHasRoom(const Registers& registers)
{
    return registers.top + 1 < registers.stackLimit;
}

// Runs the handler; true, for the loop to look at the frame's result afterwards.
template <OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool runOutOfLine(CVeskoMethod* frame, Registers& registers)
{
    vmPc = registers.pc;
    frame->pcOffset = static_cast<int32_t>(registers.pc - frame->codeBase);
    vmDefaultStack.setTop(registers.top);
    Handler();
    registers.pc = vmPc;
    registers.top = vmDefaultStack.top();
    directCallsAllowed = vmAllowsDirectCalls();
    return true;
}

// What the loop runs for a row: its handler, unless the row has an inline common case below.
// True when a handler ran (it may have ended or yielded the method); an inline case never does.
template <OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool runRow(CVeskoMethod* frame, Registers& registers)
{
    return runOutOfLine<Handler>(frame, registers);
}


// The two-operand rows that run inline: b popped first, a below it, the result in a's place.
// Integer rows type their result INT32. Bit rows take operands of an integer type (NONE to INT32)
// only and type the result as a; other types are the handlers' (they report them). Float rows
// take the payloads' bits as single-precision floats and type the result FLOAT.
enum class BinaryKind { INTEGER, BIT, FLOAT };

template <OpcodeFunc Handler>
struct BinaryRow {
    static constexpr bool INLINE = false;
};

VESKO_ALWAYS_INLINE bool isIntegerTyped(const CVeskoValue& value)
{
    return static_cast<int32_t>(value.type) >= 0 && static_cast<int32_t>(value.type) <= static_cast<int32_t>(VESKO_INT32);
}

// The row's result for the operands a and b; false when the operands are the handler's.
template <OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool binaryResult(const CVeskoValue& a, const CVeskoValue& b, CVeskoValue& result)
{
    using Row = BinaryRow<Handler>;
    if constexpr (Row::KIND == BinaryKind::INTEGER) {
        result = CVeskoValue { VESKO_INT32, Row::compute(a.payload, b.payload) };
    } else if constexpr (Row::KIND == BinaryKind::BIT) {
        if (!isIntegerTyped(a) || !isIntegerTyped(b)) [[unlikely]]
            return false;
        result = CVeskoValue { a.type, Row::compute(a.payload, b.payload) };
    } else {
        result = CVeskoValue { VESKO_FLOAT,
            payloadOfFloat(Row::compute(floatOfPayload(a.payload), floatOfPayload(b.payload))) };
    }
    return true;
}

template <OpcodeFunc Handler>
    requires(BinaryRow<Handler>::INLINE)
VESKO_ALWAYS_INLINE bool runRow(CVeskoMethod* frame, Registers& registers)
{
    CVeskoValue result;
    if (stackDepth(registers) < 2 || !binaryResult<Handler>(registers.top[-2], registers.top[-1], result)) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    storeVeskoValue(registers.top - 2, result.type, result.payload);
    --registers.top;
    return false;
}

#define VESKO_BINARY_ROW(handler, kind, operand, expression)                            \
    template <>                                                                          \
    struct BinaryRow<op_##handler> {                                                     \
        static constexpr bool INLINE = true;                                             \
        static constexpr BinaryKind KIND = BinaryKind::kind;                             \
        VESKO_ALWAYS_INLINE static operand compute(operand a, operand b)                 \
        {                                                                                \
            return expression;                                                           \
        }                                                                                \
    };
VESKO_BINARY_ROW(add_int, INTEGER, uint32_t, a + b)
VESKO_BINARY_ROW(sub_int, INTEGER, uint32_t, a - b)
VESKO_BINARY_ROW(mul_int, INTEGER, uint32_t, a * b)
VESKO_BINARY_ROW(lt_int, INTEGER, uint32_t, uint32_t(int32_t(a) < int32_t(b)))
VESKO_BINARY_ROW(gt_int, INTEGER, uint32_t, uint32_t(int32_t(a) > int32_t(b)))
VESKO_BINARY_ROW(leq_int, INTEGER, uint32_t, uint32_t(int32_t(a) <= int32_t(b)))
VESKO_BINARY_ROW(geq_int, INTEGER, uint32_t, uint32_t(int32_t(a) >= int32_t(b)))
VESKO_BINARY_ROW(eq_int, INTEGER, uint32_t, uint32_t(a == b))
VESKO_BINARY_ROW(neq_int, INTEGER, uint32_t, uint32_t(a != b))
// mod: a divisor of 0 counts as 1, and -1 gives 0 (so INT_MIN mod -1 does not trap).
VESKO_BINARY_ROW(mod, INTEGER, uint32_t, uint32_t(b == 0 || int32_t(b) == -1 ? 0 : int32_t(a) % int32_t(b)))
VESKO_BINARY_ROW(band, BIT, uint32_t, a & b)
VESKO_BINARY_ROW(bor, BIT, uint32_t, a | b)
VESKO_BINARY_ROW(lshf_int, BIT, uint32_t, a << (b & 31))
VESKO_BINARY_ROW(rshf_int, BIT, uint32_t, uint32_t(int32_t(a) >> (b & 31)))
VESKO_BINARY_ROW(add_float, FLOAT, float, addFloats(a, b))
VESKO_BINARY_ROW(sub_float, FLOAT, float, subtractFloats(a, b))
VESKO_BINARY_ROW(mul_float, FLOAT, float, multiplyFloats(a, b))
#undef VESKO_BINARY_ROW

template <>
VESKO_ALWAYS_INLINE bool runRow<op_dup>(CVeskoMethod* frame, Registers& registers)
{
    if (stackDepth(registers) < 1 || !stackHasRoom(registers)) [[unlikely]]
        return runOutOfLine<op_dup>(frame, registers);
    *registers.top = registers.top[-1];
    ++registers.top;
    return false;
}

template <>
VESKO_ALWAYS_INLINE bool runRow<op_pop>(CVeskoMethod* frame, Registers& registers)
{
    if (stackDepth(registers) < 1) [[unlikely]]
        return runOutOfLine<op_pop>(frame, registers);
    --registers.top;
    return false;
}

// An element's address, which the compiler is told is not null: a caller's test for null then
// only tests whether there was an element.
template <typename T>
VESKO_ALWAYS_INLINE T* notNull(T* element)
{
    if (!element)
        __builtin_unreachable();
    return element;
}

// One word at an index inside the frame: bits 16..31 of the operand are 0 and the index lies
// below the local count.
VESKO_ALWAYS_INLINE CVeskoValue* plainLocal(const Registers& registers, const uint8_t* operand)
{
    uint32_t word;
    std::memcpy(&word, operand, sizeof word);
    return word < registers.localCount ? notNull(&registers.locals[word]) : nullptr;
}

// The rows that push their operand or a local: the value they push (false for a local outside
// the frame).
template <OpcodeFunc Handler>
struct SourceRow {
    static constexpr bool INLINE = false;
};
template <>
struct SourceRow<op_push_local> {
    static constexpr bool INLINE = true;
    static constexpr int WIDTH = 4;
    VESKO_ALWAYS_INLINE static bool read(const Registers& registers, const uint8_t* operand, CVeskoValue& value)
    {
        const CVeskoValue* local = plainLocal(registers, operand);
        if (!local) [[unlikely]]
            return false;
        value = *local;
        return true;
    }
};
template <>
struct SourceRow<op_push_int8> {
    static constexpr bool INLINE = true;
    static constexpr int WIDTH = 1;
    VESKO_ALWAYS_INLINE static bool read(const Registers&, const uint8_t* operand, CVeskoValue& value)
    {
        value = CVeskoValue { VESKO_INT32, *operand };
        return true;
    }
};
template <uint32_t TYPE>
struct WordSourceRow {
    static constexpr bool INLINE = true;
    static constexpr int WIDTH = 4;
    VESKO_ALWAYS_INLINE static bool read(const Registers&, const uint8_t* operand, CVeskoValue& value)
    {
        value.type = TYPE;
        std::memcpy(&value.payload, operand, sizeof value.payload);
        return true;
    }
};
template <>
struct SourceRow<op_push_int32> : WordSourceRow<VESKO_INT32> { };
template <>
struct SourceRow<op_push_float> : WordSourceRow<VESKO_FLOAT> { };

// The source rows push the value they read, when there is room for it.
template <OpcodeFunc Handler>
    requires(SourceRow<Handler>::INLINE)
VESKO_ALWAYS_INLINE bool runRow(CVeskoMethod* frame, Registers& registers)
{
    CVeskoValue value;
    if (!stackHasRoom(registers) || !SourceRow<Handler>::read(registers, registers.pc, value)) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    storeVeskoValue(registers.top++, value.type, value.payload);
    registers.pc += SourceRow<Handler>::WIDTH;
    return false;
}

// Whether the store rule stores value in variable as it is (its first step): a value of the
// variable's own type, a type stored as it is.
VESKO_ALWAYS_INLINE bool storesAsItIs(const CVeskoValue* variable, const CVeskoValue& value)
{
    return variable && variable->type == value.type && isPlainVariableType(value.type);
}

// The rows that pop into a variable named by a one-word operand, found by the row: the value
// when it is stored as it is, the whole value in one go.
template <OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool popVariableRow(CVeskoMethod* frame, Registers& registers, CVeskoValue* variable)
{
    if (stackDepth(registers) < 1 || !storesAsItIs(variable, registers.top[-1])) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    *variable = *--registers.top;
    registers.pc += 4;
    return false;
}

template <>
VESKO_ALWAYS_INLINE bool runRow<op_pop_local>(CVeskoMethod* frame, Registers& registers)
{
    return popVariableRow<op_pop_local>(frame, registers, plainLocal(registers, registers.pc));
}

// ---- Calls ----
//
// A synchronous call of a method of the running class that passes every check without a report,
// made where the VM's state allows it at once (see CVeskoMethod::callChecked), runs in this loop:
// the callee's frame is built in the next free place of directFrames and the loop goes on in it
// as in a frame of its own; when it is over the loop finishes it as the call would have and
// goes on in the caller. Every other call is the handler's.

// Frames the plain loop runs in place of their callers, innermost last (each call counts toward
// the nesting limit, which bounds them); a frame's caller, when the loop runs that one in place
// too, is the one before it.
struct alignas(CVeskoMethod) DirectFrameSlot {
    unsigned char bytes[sizeof(CVeskoMethod)];
};
DirectFrameSlot directFrames[MAX_CALL_DEPTH];
DirectFrameSlot* nextDirectFrame = directFrames;

inline CVeskoMethod* frameIn(DirectFrameSlot* slot)
{
    return std::launder(reinterpret_cast<CVeskoMethod*>(slot->bytes));
}

// The call of Method ref ref on objectHandle (0 for a static call), whose receiver the stack holds
// on top when popsReceiver: the callee's frame built and entered (registers.entered), or the
// handler's. What the loop keeps in its registers (the pc, the stack's top) is not stored: the
// loop hands it over wherever something else reads it.
template <OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool callRow(CVeskoMethod* frame, Registers& registers, uint32_t objectHandle, int staticCall,
    bool popsReceiver)
{
    uint32_t ref;
    std::memcpy(&ref, registers.pc, sizeof ref);
    const CVeskoClass::DirectCall call = frame->cls->directCallOf(static_cast<int32_t>(ref), static_cast<int>(objectHandle), staticCall);
    if (!call.entry)
        return runOutOfLine<Handler>(frame, registers);
    CVeskoValue* const top = registers.top - (popsReceiver ? 1 : 0);
    if (!directCallsAllowed || !frame->hasRoomForDirectCall(*call.entry, top - registers.stackBase)) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    registers.pc += 4;
    frame->pcOffset = static_cast<int32_t>(registers.pc - frame->codeBase);
    CVeskoValue* const arguments = top - call.entry->types[1];
    CVeskoMethod* callee = CVeskoMethod::buildDirectFrame(nextDirectFrame->bytes, *call.entry,
        frame->thread, call.body, call.receiver, static_cast<int>(objectHandle), arguments);
    registers.top = arguments;
    ++nextDirectFrame;
    ++vmCallDepth;
    ++vmNestingDepth;
    frame->child = callee;
    vmCurrentMethod = callee;
    registers.entered = callee;
    return true;
}

// The rows that may set registers.entered.
template <OpcodeFunc Handler>
constexpr bool ENTERS_CALLEES = Handler == op_call_static || Handler == op_call_me || Handler == op_call_method;

template <>
VESKO_ALWAYS_INLINE bool runRow<op_call_static>(CVeskoMethod* frame, Registers& registers)
{
    return callRow<op_call_static>(frame, registers, 0, 1, false);
}

template <>
VESKO_ALWAYS_INLINE bool runRow<op_call_me>(CVeskoMethod* frame, Registers& registers)
{
    return callRow<op_call_me>(frame, registers, static_cast<uint32_t>(frame->objectHandle), 0, false);
}

// The receiver: a non-null value typed OBJECT (what the handler pops without a report).
template <>
VESKO_ALWAYS_INLINE bool runRow<op_call_method>(CVeskoMethod* frame, Registers& registers)
{
    if (stackDepth(registers) < 1 || registers.top[-1].type != VESKO_OBJECT || registers.top[-1].payload == 0)
        [[unlikely]] return runOutOfLine<op_call_method>(frame, registers);
    return callRow<op_call_method>(frame, registers, registers.top[-1].payload, 0, true);
}

// end and return: the method is over (the loop stores the pc and the stack's top as it leaves).
template <>
VESKO_ALWAYS_INLINE bool runRow<op_end>(CVeskoMethod* frame, Registers&)
{
    frame->result = 4;
    return true;
}

// Member rows of the running method's object: a one-word operand naming a member ref of the
// running class that an earlier access has resolved, an object of that class alive, a member
// that is not static and lies inside the object. Every other case is the handler's.
VESKO_ALWAYS_INLINE CVeskoValue* plainMember(const CVeskoMethod* frame, const uint8_t* operand)
{
    uint32_t word;
    std::memcpy(&word, operand, sizeof word);
    if (word > 0xFFFF || frame->objectHandle == 0)
        return nullptr;
    CVeskoObject* object = objectOfHandle(static_cast<uint32_t>(frame->objectHandle));
    const CVeskoClass* running = frame->cls;
    if (!object || object->classHandle != static_cast<uint32_t>(running->ClassHandle)
        || static_cast<int32_t>(word) > running->RefCount)
        return nullptr;
    const RefEntry& entry = running->refs[word];
    if (entry.type != REF_MEMBER || entry.fixupR == 0)
        return nullptr;
    const int32_t k = entry.fixupR & 0xFFFF;
    if (k > running->RefCount)
        return nullptr;
    const RefEntry& member = running->refs[static_cast<size_t>(k)];
    if (member.type != REF_MEMBER || (member.flags & REF_STATIC) || member.dataI < 0 || member.dataI > object->memberCount)
        return nullptr;
    return notNull(&object->members[member.dataI]);
}

template <>
VESKO_ALWAYS_INLINE bool runRow<op_push_me>(CVeskoMethod* frame, Registers& registers)
{
    const CVeskoValue* member = plainMember(frame, registers.pc);
    if (!member || !stackHasRoom(registers)) [[unlikely]]
        return runOutOfLine<op_push_me>(frame, registers);
    *registers.top++ = *member;
    registers.pc += 4;
    return false;
}

template <>
VESKO_ALWAYS_INLINE bool runRow<op_pop_me>(CVeskoMethod* frame, Registers& registers)
{
    return popVariableRow<op_pop_me>(frame, registers, plainMember(frame, registers.pc));
}

// Element rows of a local: a one-dimensional array without an int-key map and with 4-byte
// elements, the index inside its bounds, and (for a store) a value of the element type. The
// array is looked up without a report; every other case is the handler's.
VESKO_ALWAYS_INLINE CVeskoArray* plainLocalArray(const Registers& registers, const uint8_t* operand)
{
    const CVeskoValue* local = plainLocal(registers, operand);
    if (!local || !(local->type & VESKO_ARRAY_BIT) || !isPlainVariableType(local->type))
        return nullptr;
    auto array = static_cast<CVeskoArray*>(vmArrayTable.get(local->payload));
    if (!array || array->dimensions() != 1 || array->hasIntKeyMap() || array->elementSize() != 4)
        return nullptr;
    return array;
}

VESKO_ALWAYS_INLINE uint8_t* wordElement(CVeskoArray* array, uint32_t index)
{
    const int32_t i = static_cast<int32_t>(index);
    if (i < array->lo() || i > array->hi())
        return nullptr;
    return array->elements() + (int64_t(i) - array->lo()) * 4;
}

template <>
VESKO_ALWAYS_INLINE bool runRow<op_push_local1>(CVeskoMethod* frame, Registers& registers)
{
    CVeskoArray* array = stackDepth(registers) >= 1 ? plainLocalArray(registers, registers.pc) : nullptr;
    const uint8_t* element = array ? wordElement(array, registers.top[-1].payload) : nullptr;
    if (!element) [[unlikely]]
        return runOutOfLine<op_push_local1>(frame, registers);
    uint32_t word;
    std::memcpy(&word, element, sizeof word);
    uint32_t operand;
    std::memcpy(&operand, registers.pc, sizeof operand);
    storeVeskoValue(registers.top - 1, veskoElementType(registers.locals[operand].type), word);
    registers.pc += 4;
    return false;
}

template <>
VESKO_ALWAYS_INLINE bool runRow<op_pop_local1>(CVeskoMethod* frame, Registers& registers)
{
    CVeskoArray* array = stackDepth(registers) >= 2 ? plainLocalArray(registers, registers.pc) : nullptr;
    uint8_t* element = array ? wordElement(array, registers.top[-1].payload) : nullptr;
    if (!element) [[unlikely]]
        return runOutOfLine<op_pop_local1>(frame, registers);
    uint32_t operand;
    std::memcpy(&operand, registers.pc, sizeof operand);
    const CVeskoValue value = registers.top[-2];
    if (value.type != veskoElementType(registers.locals[operand].type) || !isPlainVariableType(value.type)) [[unlikely]]
        return runOutOfLine<op_pop_local1>(frame, registers);
    std::memcpy(element, &value.payload, sizeof value.payload);
    registers.top -= 2;
    registers.pc += 4;
    return false;
}

// Jumps: the target, counted from the opcode byte, must lie inside the code.
enum class JumpTest { ALWAYS, POP_NONZERO, POP_ZERO, PEEK_NONZERO, PEEK_ZERO };

template <JumpTest TEST, OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool jumpRow(CVeskoMethod* frame, Registers& registers)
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
    VESKO_ALWAYS_INLINE bool runRow<op_##handler>(CVeskoMethod * frame, Registers & registers)    \
    {                                                                                \
        return jumpRow<JumpTest::test, op_##handler>(frame, registers);              \
    }
VESKO_JUMP_ROW(jump, ALWAYS)
VESKO_JUMP_ROW(if_eq, POP_NONZERO)
VESKO_JUMP_ROW(if_neq, POP_ZERO)
VESKO_JUMP_ROW(iftop_eq, PEEK_NONZERO)
VESKO_JUMP_ROW(iftop_neq, PEEK_ZERO)
#undef VESKO_JUMP_ROW

// A fused row: its rows one after another. The dispatch copy placed it where their opcodes follow
// one another, so each next opcode byte is skipped unread. A row that ran its handler ends the
// run (true): the loop looks at the frame and goes on from the next instruction.
template <OpcodeFunc Row, OpcodeFunc... Rest>
VESKO_ALWAYS_INLINE bool runSequence(CVeskoMethod* frame, Registers& registers)
{
    if (runRow<Row>(frame, registers))
        return true;
    if constexpr (sizeof...(Rest) == 0) {
        return false;
    } else {
        ++registers.pc;
        return runSequence<Rest...>(frame, registers);
    }
}

// ---- Fused rows as one step ----
//
// The shapes of the fused row list that end where they began on the stack, or one value higher,
// also run as one step: every check their rows' inline cases make is made first, on the values the
// rows would see, and only when all pass is the combined effect written at once (the stack slots
// the run would push and pop again are left alone: nothing reads above the top). When any check
// fails, nothing has been written and the run goes row by row, which hands the row at fault to its
// handler.

// The conditional jumps: whether they pop, and on which test they jump.
template <OpcodeFunc Handler>
struct BranchRow {
    static constexpr bool INLINE = false;
};
template <bool POPS, bool ON_NONZERO>
struct BranchTest {
    static constexpr bool INLINE = true;
    static constexpr bool POPPING = POPS;
    static constexpr bool JUMPS_ON_NONZERO = ON_NONZERO;
};
template <>
struct BranchRow<op_if_eq> : BranchTest<true, true> { };
template <>
struct BranchRow<op_if_neq> : BranchTest<true, false> { };
template <>
struct BranchRow<op_iftop_eq> : BranchTest<false, true> { };
template <>
struct BranchRow<op_iftop_neq> : BranchTest<false, false> { };

// The local a pop_local at operand stores value in, when its inline case would: the local inside
// the frame, of the value's own type, a type stored as it is.
VESKO_ALWAYS_INLINE CVeskoValue* storeTarget(const Registers& registers, const uint8_t* operand, const CVeskoValue& value)
{
    CVeskoValue* local = plainLocal(registers, operand);
    return storesAsItIs(local, value) ? local : nullptr;
}

// The pop_local whose opcode byte is at opcodePc, storing result where its inline case would:
// the local written and the pc after it, or false with nothing done.
VESKO_ALWAYS_INLINE bool storeResult(Registers& registers, const uint8_t* opcodePc, const CVeskoValue& result)
{
    CVeskoValue* local = storeTarget(registers, opcodePc + 1, result);
    if (!local) [[unlikely]]
        return false;
    storeVeskoValue(local, result.type, result.payload);
    registers.pc = opcodePc + 5;
    return true;
}

// Where the jump whose opcode byte is at opcodePc goes when it jumps on value (next when it does
// not); null when the target leaves the code (the handler's report).
template <OpcodeFunc Branch>
VESKO_ALWAYS_INLINE const uint8_t* branchTarget(const uint8_t* opcodePc, const CVeskoValue& value)
{
    const uint8_t* const next = opcodePc + 5;
    if ((value.payload != 0) != BranchRow<Branch>::JUMPS_ON_NONZERO)
        return next;
    uint32_t word;
    std::memcpy(&word, opcodePc + 1, sizeof word);
    const int32_t offset = static_cast<int32_t>(word);
    if (offset < vmCodeStart - opcodePc || offset >= vmCodeEnd - opcodePc) [[unlikely]]
        return nullptr;
    return opcodePc + offset;
}

// The value two source rows and a two-operand row push, with the pc after them; false when a
// check fails. Both pushes need their room.
template <OpcodeFunc First, OpcodeFunc Second, OpcodeFunc Operation>
VESKO_ALWAYS_INLINE bool sourcesResult(const Registers& registers, const uint8_t*& pc, CVeskoValue& result)
{
    CVeskoValue a, b;
    if (registers.top + 2 >= registers.stackLimit || !SourceRow<First>::read(registers, pc, a)) [[unlikely]]
        return false;
    pc += SourceRow<First>::WIDTH + 1;
    if (!SourceRow<Second>::read(registers, pc, b)) [[unlikely]]
        return false;
    pc += SourceRow<Second>::WIDTH + 1;
    return binaryResult<Operation>(a, b, result);
}

template <OpcodeFunc... Rows>
struct FusedStep {
    static constexpr bool KNOWN = false;
};

// source, source, operation: the result pushed.
template <OpcodeFunc First, OpcodeFunc Second, OpcodeFunc Operation>
    requires(SourceRow<First>::INLINE && SourceRow<Second>::INLINE && BinaryRow<Operation>::INLINE)
struct FusedStep<First, Second, Operation> {
    static constexpr bool KNOWN = true;
    VESKO_ALWAYS_INLINE static bool run(Registers& registers)
    {
        const uint8_t* pc = registers.pc;
        CVeskoValue result;
        if (!sourcesResult<First, Second, Operation>(registers, pc, result))
            return false;
        storeVeskoValue(registers.top++, result.type, result.payload);
        registers.pc = pc;
        return true;
    }
};

// source, source, operation, pop_local: the result stored.
template <OpcodeFunc First, OpcodeFunc Second, OpcodeFunc Operation>
    requires(SourceRow<First>::INLINE && SourceRow<Second>::INLINE && BinaryRow<Operation>::INLINE)
struct FusedStep<First, Second, Operation, op_pop_local> {
    static constexpr bool KNOWN = true;
    VESKO_ALWAYS_INLINE static bool run(Registers& registers)
    {
        const uint8_t* pc = registers.pc;
        CVeskoValue result;
        return sourcesResult<First, Second, Operation>(registers, pc, result) && storeResult(registers, pc, result);
    }
};

// source, source, operation, source, operation, pop_local: the first result and the third value
// through the second operation, stored.
template <OpcodeFunc First, OpcodeFunc Second, OpcodeFunc Operation, OpcodeFunc Third, OpcodeFunc Next>
    requires(SourceRow<First>::INLINE && SourceRow<Second>::INLINE && BinaryRow<Operation>::INLINE
        && SourceRow<Third>::INLINE && BinaryRow<Next>::INLINE)
struct FusedStep<First, Second, Operation, Third, Next, op_pop_local> {
    static constexpr bool KNOWN = true;
    VESKO_ALWAYS_INLINE static bool run(Registers& registers)
    {
        const uint8_t* pc = registers.pc;
        CVeskoValue first;
        // The third push needs the room the second one had.
        if (!sourcesResult<First, Second, Operation>(registers, pc, first))
            return false;
        CVeskoValue third, result;
        if (!SourceRow<Third>::read(registers, pc + 1, third) || !binaryResult<Next>(first, third, result)) [[unlikely]]
            return false;
        return storeResult(registers, pc + SourceRow<Third>::WIDTH + 2, result);
    }
};

// source, source, operation, conditional jump: the result tested.
template <OpcodeFunc First, OpcodeFunc Second, OpcodeFunc Operation, OpcodeFunc Branch>
    requires(SourceRow<First>::INLINE && SourceRow<Second>::INLINE && BinaryRow<Operation>::INLINE
        && BranchRow<Branch>::INLINE && BranchRow<Branch>::POPPING)
struct FusedStep<First, Second, Operation, Branch> {
    static constexpr bool KNOWN = true;
    VESKO_ALWAYS_INLINE static bool run(Registers& registers)
    {
        const uint8_t* pc = registers.pc;
        CVeskoValue result;
        if (!sourcesResult<First, Second, Operation>(registers, pc, result))
            return false;
        const uint8_t* next = branchTarget<Branch>(pc, result);
        if (!next) [[unlikely]]
            return false;
        registers.pc = next;
        return true;
    }
};

// source, source, operation, dup, pop_local[, conditional jump]: the result stored and kept, or
// stored and tested.
template <OpcodeFunc First, OpcodeFunc Second, OpcodeFunc Operation, OpcodeFunc... Branch>
    requires(SourceRow<First>::INLINE && SourceRow<Second>::INLINE && BinaryRow<Operation>::INLINE
        && (BranchRow<Branch>::POPPING && ...))
struct FusedStep<First, Second, Operation, op_dup, op_pop_local, Branch...> {
    static constexpr bool KNOWN = true;
    VESKO_ALWAYS_INLINE static bool run(Registers& registers)
    {
        const uint8_t* pc = registers.pc;
        CVeskoValue result;
        if (!sourcesResult<First, Second, Operation>(registers, pc, result))
            return false;
        // dup needs the room the second push had.
        CVeskoValue* local = storeTarget(registers, pc + 2, result);
        if (!local) [[unlikely]]
            return false;
        pc += 6;
        if constexpr (sizeof...(Branch) == 0) {
            storeVeskoValue(local, result.type, result.payload);
            storeVeskoValue(registers.top++, result.type, result.payload);
            registers.pc = pc;
        } else {
            const uint8_t* next = branchTarget<Branch...>(pc, result);
            if (!next) [[unlikely]]
                return false;
            storeVeskoValue(local, result.type, result.payload);
            registers.pc = next;
        }
        return true;
    }
};

// source, operation[, pop_local | conditional jump without pop]: a is the top value.
template <OpcodeFunc Second, OpcodeFunc Operation, OpcodeFunc... Sink>
    requires(SourceRow<Second>::INLINE && BinaryRow<Operation>::INLINE && sizeof...(Sink) <= 1)
struct FusedStep<Second, Operation, Sink...> {
    static constexpr bool KNOWN = true;
    VESKO_ALWAYS_INLINE static bool run(Registers& registers)
    {
        const uint8_t* pc = registers.pc;
        CVeskoValue b, result;
        if (stackDepth(registers) < 1 || registers.top + 1 >= registers.stackLimit
            || !SourceRow<Second>::read(registers, pc, b) || !binaryResult<Operation>(registers.top[-1], b, result))
            [[unlikely]] return false;
        pc += SourceRow<Second>::WIDTH + 1;
        if constexpr (sizeof...(Sink) == 0) {
            storeVeskoValue(registers.top - 1, result.type, result.payload);
            registers.pc = pc;
        } else if constexpr (((Sink == op_pop_local) && ...)) {
            if (!storeResult(registers, pc, result)) [[unlikely]]
                return false;
            --registers.top;
        } else {
            static_assert(((BranchRow<Sink>::INLINE && !BranchRow<Sink>::POPPING) && ...));
            const uint8_t* next = branchTarget<Sink...>(pc, result);
            if (!next) [[unlikely]]
                return false;
            storeVeskoValue(registers.top - 1, result.type, result.payload);
            registers.pc = next;
        }
        return true;
    }
};

// operation, pop_local: both operands on the stack, the result stored.
template <OpcodeFunc Operation>
    requires(BinaryRow<Operation>::INLINE)
struct FusedStep<Operation, op_pop_local> {
    static constexpr bool KNOWN = true;
    VESKO_ALWAYS_INLINE static bool run(Registers& registers)
    {
        CVeskoValue result;
        if (stackDepth(registers) < 2 || !binaryResult<Operation>(registers.top[-2], registers.top[-1], result))
            [[unlikely]] return false;
        if (!storeResult(registers, registers.pc, result))
            return false;
        registers.top -= 2;
        return true;
    }
};

// dup, pop_local[, conditional jump]: the top value stored, and kept or tested.
template <OpcodeFunc... Branch>
    requires(sizeof...(Branch) <= 1 && (BranchRow<Branch>::POPPING && ...))
struct FusedStep<op_dup, op_pop_local, Branch...> {
    static constexpr bool KNOWN = true;
    VESKO_ALWAYS_INLINE static bool run(Registers& registers)
    {
        if (stackDepth(registers) < 1 || registers.top + 1 >= registers.stackLimit) [[unlikely]]
            return false;
        const CVeskoValue value = registers.top[-1];
        CVeskoValue* local = storeTarget(registers, registers.pc + 1, value);
        if (!local) [[unlikely]]
            return false;
        if constexpr (sizeof...(Branch) == 0) {
            *local = value;
            registers.pc += 5;
        } else {
            const uint8_t* next = branchTarget<Branch...>(registers.pc + 5, value);
            if (!next) [[unlikely]]
                return false;
            *local = value;
            --registers.top;
            registers.pc = next;
        }
        return true;
    }
};

template <OpcodeFunc... Rows>
VESKO_ALWAYS_INLINE bool runFused(CVeskoMethod* frame, Registers& registers);

// The first rows of a fused row, those at the indexes given, as a fused row of their own.
template <OpcodeFunc... Rows, size_t... Index>
VESKO_ALWAYS_INLINE bool runFusedPart(CVeskoMethod* frame, Registers& registers, std::index_sequence<Index...>)
{
    constexpr OpcodeFunc rows[] = { Rows... };
    return runFused<rows[Index]...>(frame, registers);
}

// A fused row: as one step where its shape has one, else (or when a check fails) row by row. A
// call that ends it comes after the rows before it, run so.
template <OpcodeFunc... Rows>
VESKO_ALWAYS_INLINE bool runFused(CVeskoMethod* frame, Registers& registers)
{
    constexpr OpcodeFunc rows[] = { Rows... };
    constexpr OpcodeFunc last = rows[sizeof...(Rows) - 1];
    if constexpr (sizeof...(Rows) > 1 && ENTERS_CALLEES<last>) {
        if (runFusedPart<Rows...>(frame, registers, std::make_index_sequence<sizeof...(Rows) - 1>()))
            return true;
        ++registers.pc;
        return runRow<last>(frame, registers);
    } else {
        if constexpr (FusedStep<Rows...>::KNOWN) {
            if (FusedStep<Rows...>::run(registers)) [[likely]]
                return false;
        }
        return runSequence<Rows...>(frame, registers);
    }
}

// The handler of each row by the row's name.
struct RowHandler {
#define VESKO_ROW_HANDLER(byte, row, handler, text, width, printer)                                      \
    [[maybe_unused]] static constexpr OpcodeFunc of_##row = op_##handler;
    VESKO_OPCODE_LIST(VESKO_ROW_HANDLER)
#undef VESKO_ROW_HANDLER
};
#define VESKO_HANDLER_OF(row) RowHandler::of_##row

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

void runPlainLoop(CVeskoMethod* const baseFrame)
{
    CVeskoMethod* frame = baseFrame;
    CVeskoThread* const thread = frame->thread;
    int opcode;
    DispatchByAddress dispatch(frame->cls);
    // Frames of calls this loop runs in place of their callers: the slots of directFrames from here.
    DirectFrameSlot* const firstSlot = nextDirectFrame;
#if VESKO_THREADED_DISPATCH
    static const void* labels[DISPATCH_ROW_COUNT];
    static bool labelsFilled = false;
    if (!labelsFilled) [[unlikely]] {
        for (const void*& label : labels)
            label = &&row_illegal;
#define VESKO_LABEL_ROW(byte, row, handler, text, width, printer) labels[byte] = &&row_##row;
        VESKO_OPCODE_LIST(VESKO_LABEL_ROW)
#undef VESKO_LABEL_ROW
#define VESKO_LABEL_FUSED_ROW(name, ...) labels[FUSED_ROW_##name] = &&fused_##name;
        VESKO_FUSED_ROW_LIST(VESKO_LABEL_FUSED_ROW)
#undef VESKO_LABEL_FUSED_ROW
        labelsFilled = true;
    }
#define VESKO_ROW(byte, row) row_##row:
#define VESKO_FUSED_ROW(name) fused_##name:
#define VESKO_ILLEGAL_ROW row_illegal:
#define VESKO_DISPATCH() goto* labels[opcode]
// Every row dispatches the next instruction itself, so that each row's jump is predicted on its
// own; near the end of the code it goes round the loop for the careful fetch.
#define VESKO_NEXT()                                                      \
    {                                                                     \
        if (nearCodeEnd(registers.pc)) [[unlikely]]                       \
            continue;                                                     \
        opcode = dispatch.rowAt(registers.pc);                            \
        ++registers.pc;                                                   \
        goto* labels[opcode];                                             \
    }
#define VESKO_SWITCH_END
#else
#define VESKO_ROW(byte, row) case byte:
#define VESKO_FUSED_ROW(name) case FUSED_ROW_##name:
#define VESKO_ILLEGAL_ROW default:
#define VESKO_DISPATCH() switch (opcode) {
#define VESKO_NEXT() continue
#define VESKO_SWITCH_END }
#endif
    Registers registers { vmPc, vmDefaultStack.top(), vmDefaultStack.base(), vmDefaultStack.limit(), frame->locals,
        static_cast<uint32_t>(frame->localCount), nullptr };
    directCallsAllowed = vmAllowsDirectCalls();
    // pc >= codeEnd - LONGEST_INSTRUCTION, as one comparison of addresses.
    uintptr_t carefulFrom = reinterpret_cast<uintptr_t>(vmCodeEnd) - LONGEST_INSTRUCTION;
    const auto nearCodeEnd = [&carefulFrom](const uint8_t* pc) VESKO_INLINE_LAMBDA {
        return reinterpret_cast<uintptr_t>(pc) >= carefulFrom;
    };
    // The loop goes on in running, a callee or the caller of the frame that was running, at its
    // pcOffset; the code's registers change with the class.
    const auto switchTo = [&](CVeskoMethod* running) VESKO_INLINE_LAMBDA {
        const bool otherCode = running->cls != frame->cls;
        frame = running;
        registers.pc = frame->codeBase + frame->pcOffset;
        registers.locals = frame->locals;
        registers.localCount = static_cast<uint32_t>(frame->localCount);
        if (otherCode) {
            dispatch = DispatchByAddress(frame->cls);
            vmCodeStart = frame->cls->code.data();
            vmCodeEnd = vmCodeStart + frame->cls->codeSize;
            carefulFrom = reinterpret_cast<uintptr_t>(vmCodeEnd) - LONGEST_INSTRUCTION;
        }
    };
    for (;;) {
        if (nearCodeEnd(registers.pc) && !instructionInsideCode(registers.pc)) [[unlikely]] {
            frame->result = 4;
            goto leave;
        }
        opcode = dispatch.rowAt(registers.pc);
        ++registers.pc;
        VESKO_DISPATCH();
#define VESKO_RUN_ROW(byte, row, handler, text, width, printer)                                          \
    VESKO_ROW(byte, row)                                                                                 \
    if (runRow<op_##handler>(frame, registers)) {                                                        \
        if constexpr (ENTERS_CALLEES<op_##handler>) {                                                    \
            if (registers.entered)                                                                       \
                goto enter;                                                                              \
        }                                                                                                \
        if (frame->result != 0 || thread->state != THREAD_RUNNING)                                       \
            goto leave;                                                                                  \
    }                                                                                                    \
    VESKO_NEXT();
        VESKO_OPCODE_LIST(VESKO_RUN_ROW)
#undef VESKO_RUN_ROW
#define VESKO_RUN_FUSED_ROW(name, ...)                                                                  \
    VESKO_FUSED_ROW(name)                                                                               \
    if (runFused<VESKO_MAP_ROWS(VESKO_HANDLER_OF, __VA_ARGS__)>(frame, registers)) {                    \
        if (registers.entered)                                                                          \
            goto enter;                                                                                 \
        if (frame->result != 0 || thread->state != THREAD_RUNNING)                                      \
            goto leave;                                                                                 \
    }                                                                                                   \
    VESKO_NEXT();
        VESKO_FUSED_ROW_LIST(VESKO_RUN_FUSED_ROW)
#undef VESKO_RUN_FUSED_ROW
        VESKO_ILLEGAL_ROW
        runOutOfLine<op_illegal_opcode>(frame, registers);
        if (frame->result != 0 || thread->state != THREAD_RUNNING)
            goto leave;
        VESKO_NEXT();
        VESKO_SWITCH_END
    enter:
        // A call row built the callee's frame: it runs now.
        registers.entered = nullptr;
        switchTo(vmCurrentMethod);
        continue;
    leave:
        if (frame == baseFrame) {
            vmPc = registers.pc;
            vmDefaultStack.setTop(registers.top);
            break;
        }
        {
            // A callee run here is over, or its thread left the running state: it ends as its
            // call would have ended it, and its caller goes on as after that call.
            CVeskoMethod* const callee = frame;
            DirectFrameSlot* const slot = reinterpret_cast<DirectFrameSlot*>(callee);
            CVeskoMethod* const caller = slot == firstSlot ? baseFrame : frameIn(slot - 1);
            if (callee->result == 0)
                callee->result = thread->state;
            vmCurrentMethod = caller;
            if (callee->result == 5) [[unlikely]] {
                callee->pcOffset = static_cast<int32_t>(registers.pc - callee->codeBase);
                vmPc = caller->codeBase + caller->pcOffset;
                vmCodeStart = caller->cls->code.data();
                vmCodeEnd = vmCodeStart + caller->cls->codeSize;
                vmDefaultStack.setTop(registers.top);
                scriptError("Non script method did a breakhere");
                registers.top = vmDefaultStack.top();
                directCallsAllowed = vmAllowsDirectCalls();
            }
            caller->child = nullptr;
            --vmNestingDepth;
            --vmCallDepth;
            callee->~CVeskoMethod();
            --nextDirectFrame;
            switchTo(caller);
        }
        if (frame->result != 0 || thread->state != THREAD_RUNNING)
            goto leave;
    }
#undef VESKO_ROW
#undef VESKO_FUSED_ROW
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
