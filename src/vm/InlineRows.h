// The plain loop's rows that have their common case inline, and the calls it runs in place of
// their callers. This file is part of the plain loop (PlainLoop.cpp), the only file that includes
// it: what it defines has internal linkage, so that the compiler makes it part of the loop.
//
// The loop keeps the pc and the value stack's top in registers. Handlers that run out of line see
// them stored (vmPc, the frame's pc offset, vmDefaultStack's top) and the loop takes them back
// afterwards. The rows that loops run most have their common case inline: exactly what their
// handlers do when nothing is to be reported. Every other case (an empty or full stack, a local
// outside the frame, a store the store rule must look at) runs the row's handler from the
// instruction's operands, which does it all with its reports.
#pragma once

#include "vm/DirectFrames.h"
#include "vm/HandleTable.h"
#include "vm/Interpreter.h"
#include "vm/InterpreterLoops.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoStack.h"
#include "vm/opcodes/FloatOperations.h"
#include "vm/opcodes/FloatToInt.h"
#include "vm/opcodes/IntegerOperations.h"
#include "vm/opcodes/NumberConversions.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/VariableAccess.h"

#include <cstring>
#include <new>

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

namespace {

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

// Whether the plain loop may run calls in place of their callers: what vmAllowsDirectCalls asks,
// except that an enabled debugger that wants nothing of single instructions does not stop it (the
// watched loop hands a callee's frame to the debug loop once the debugger wants them).
VESKO_ALWAYS_INLINE bool plainLoopAllowsDirectCalls()
{
    return vmGcInterval != -2 && (!vmDebugger || debuggerIsIdle());
}

// plainLoopAllowsDirectCalls() as the plain loops last saw it: when they start and after every
// handler.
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
VESKO_ALWAYS_INLINE bool runOutOfLine(OpcodeFunc handler, CVeskoMethod* frame, Registers& registers)
{
    vmPc = registers.pc;
    frame->pcOffset = static_cast<int32_t>(registers.pc - frame->codeBase);
    vmDefaultStack.setTop(registers.top);
    handler();
    registers.pc = vmPc;
    registers.top = vmDefaultStack.top();
    directCallsAllowed = plainLoopAllowsDirectCalls();
    return true;
}

template <OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool runOutOfLine(CVeskoMethod* frame, Registers& registers)
{
    return runOutOfLine(Handler, frame, registers);
}

// What the loop runs for a row: its handler, unless the row has an inline common case below.
// True when a handler ran (it may have ended or yielded the method); an inline case never does.
template <OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool runRow(CVeskoMethod* frame, Registers& registers)
{
    return runOutOfLine<Handler>(frame, registers);
}

// The two-operand rows that run inline: b popped first, a below it, the result in a's place, by
// the rules of IntegerOperations.h and FloatOperations.h. Integer rows type their result INT32.
// Bit rows take operands of an integer type only and type the result as a; other types are the
// handlers' (they report them). Float rows take the payloads' bits as single-precision floats and
// type the result FLOAT.
enum class BinaryKind { INTEGER, BIT, FLOAT };

template <OpcodeFunc Handler>
struct BinaryRow {
    static constexpr bool INLINE = false;
};

template <BinaryKind kind, auto operation>
struct InlineBinaryRow {
    static constexpr bool INLINE = true;
    static constexpr BinaryKind KIND = kind;
    template <typename Operand>
    VESKO_ALWAYS_INLINE static Operand compute(Operand a, Operand b)
    {
        return operation(a, b);
    }
};

// The row's result for the operands a and b; false when the operands are the handler's.
template <OpcodeFunc Handler>
VESKO_ALWAYS_INLINE bool binaryResult(const CVeskoValue& a, const CVeskoValue& b, CVeskoValue& result)
{
    using Row = BinaryRow<Handler>;
    if constexpr (Row::KIND == BinaryKind::INTEGER) {
        result = CVeskoValue { VESKO_INT32, Row::compute(a.payload, b.payload) };
    } else if constexpr (Row::KIND == BinaryKind::BIT) {
        if (!isIntegerType(a.type) || !isIntegerType(b.type)) [[unlikely]]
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
    if (stackDepth(registers) < 2
        || !binaryResult<Handler>(loadVeskoValue(registers.top - 2), loadVeskoValue(registers.top - 1), result))
        [[unlikely]] return runOutOfLine<Handler>(frame, registers);
    storeVeskoValue(registers.top - 2, result.type, result.payload);
    --registers.top;
    return false;
}

#define VESKO_BINARY_ROW(handler, kind, operation) \
    template <>                                     \
    struct BinaryRow<op_##handler> : InlineBinaryRow<BinaryKind::kind, operation> { };
VESKO_BINARY_ROW(add_int, INTEGER, addIntegers)
VESKO_BINARY_ROW(sub_int, INTEGER, subtractIntegers)
VESKO_BINARY_ROW(mul_int, INTEGER, multiplyIntegers)
VESKO_BINARY_ROW(lt_int, INTEGER, integersLess)
VESKO_BINARY_ROW(gt_int, INTEGER, integersGreater)
VESKO_BINARY_ROW(leq_int, INTEGER, integersLessOrEqual)
VESKO_BINARY_ROW(geq_int, INTEGER, integersGreaterOrEqual)
VESKO_BINARY_ROW(eq_int, INTEGER, integersEqual)
VESKO_BINARY_ROW(neq_int, INTEGER, integersDiffer)
VESKO_BINARY_ROW(mod, INTEGER, moduloIntegers)
VESKO_BINARY_ROW(band, BIT, andIntegers)
VESKO_BINARY_ROW(bor, BIT, orIntegers)
VESKO_BINARY_ROW(lshf_int, BIT, shiftIntegerLeft)
VESKO_BINARY_ROW(rshf_int, BIT, shiftIntegerRight)
VESKO_BINARY_ROW(add_float, FLOAT, addFloats)
VESKO_BINARY_ROW(sub_float, FLOAT, subtractFloats)
VESKO_BINARY_ROW(mul_float, FLOAT, multiplyFloats)
VESKO_BINARY_ROW(div_int, INTEGER, divideIntegers)
VESKO_BINARY_ROW(div_float, FLOAT, divideFloats)
#undef VESKO_BINARY_ROW

// The one-operand rows that run inline test no type word: the result, of the row's type, takes
// the operand's place.
template <OpcodeFunc Handler>
struct UnaryRow {
    static constexpr bool INLINE = false;
};

template <uint32_t TYPE, uint32_t (*operation)(uint32_t)>
struct InlineUnaryRow {
    static constexpr bool INLINE = true;
    static constexpr uint32_t RESULT_TYPE = TYPE;
    VESKO_ALWAYS_INLINE static uint32_t compute(uint32_t payload) { return operation(payload); }
};

inline uint32_t floatOfInteger(uint32_t payload)
{
    return payloadOfFloat(veskoIntToFloat(static_cast<int32_t>(payload)));
}
inline uint32_t integerOfFloat(uint32_t payload)
{
    return static_cast<uint32_t>(veskoFloatToInt(floatOfPayload(payload)));
}
inline uint32_t negatedFloat(uint32_t payload)
{
    return payload ^ 0x80000000u;
}

template <>
struct UnaryRow<op_itof> : InlineUnaryRow<VESKO_FLOAT, floatOfInteger> { };
template <>
struct UnaryRow<op_ftoi> : InlineUnaryRow<VESKO_INT32, integerOfFloat> { };
template <>
struct UnaryRow<op_neg_float> : InlineUnaryRow<VESKO_FLOAT, negatedFloat> { };

template <OpcodeFunc Handler>
    requires(UnaryRow<Handler>::INLINE)
VESKO_ALWAYS_INLINE bool runRow(CVeskoMethod* frame, Registers& registers)
{
    using Row = UnaryRow<Handler>;
    if (stackDepth(registers) < 1) [[unlikely]]
        return runOutOfLine<Handler>(frame, registers);
    storeVeskoValue(registers.top - 1, Row::RESULT_TYPE, Row::compute(loadVeskoValue(registers.top - 1).payload));
    return false;
}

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
        value = loadVeskoValue(local);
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
// A synchronous call that passes every check without a report, made where the VM's state allows
// it at once (see CVeskoMethod::callChecked), runs in this loop: a call of a method of the running
// class, or one of another class that the handler made before from the same ref for a target of
// the same class (CVeskoClass::remoteCallOf). The callee's frame is built in the next free place
// of directFrames and the loop goes on in it as in a frame of its own; when it is over the loop
// finishes it as the call would have and goes on in the caller. Every other call is the
// handler's.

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
    CVeskoClass* const running = frame->cls;
    CVeskoClass::DirectCall call = running->remoteCallOf(static_cast<int32_t>(ref), static_cast<int>(objectHandle), staticCall);
    if (!call.entry)
        call = running->directCallOf(static_cast<int32_t>(ref), static_cast<int>(objectHandle), staticCall);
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
    if (vmProfilerOn) [[unlikely]]
        callee->startTimedRun();
    return true;
}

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
    const CVeskoValue receiver = stackDepth(registers) >= 1 ? loadVeskoValue(registers.top - 1) : CVeskoValue {};
    if (receiver.type != VESKO_OBJECT || receiver.payload == 0) [[unlikely]]
        return runOutOfLine<op_call_method>(frame, registers);
    return callRow<op_call_method>(frame, registers, receiver.payload, 0, true);
}

// end and return: the method is over (the loop stores the pc and the stack's top as it leaves).
template <>
VESKO_ALWAYS_INLINE bool runRow<op_end>(CVeskoMethod* frame, Registers&)
{
    frame->result = FRAME_RETURNED;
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
    const uint8_t* element = array ? wordElement(array, loadVeskoValue(registers.top - 1).payload) : nullptr;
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
    uint8_t* element = array ? wordElement(array, loadVeskoValue(registers.top - 1).payload) : nullptr;
    if (!element) [[unlikely]]
        return runOutOfLine<op_pop_local1>(frame, registers);
    uint32_t operand;
    std::memcpy(&operand, registers.pc, sizeof operand);
    const CVeskoValue value = loadVeskoValue(registers.top - 2);
    if (value.type != veskoElementType(registers.locals[operand].type) || !isPlainVariableType(value.type)) [[unlikely]]
        return runOutOfLine<op_pop_local1>(frame, registers);
    std::memcpy(element, &value.payload, sizeof value.payload);
    registers.top -= 2;
    registers.pc += 4;
    return false;
}

// Jumps: the target is counted from the opcode byte. These rows run only at instructions of
// proven methods (the checked row hands every other jump to its handler), whose targets the loader
// proved to be instruction starts of the same method (MethodProof.h).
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
    if (TESTS && (loadVeskoValue(registers.top - 1).payload != 0) != ON_NONZERO) {
        registers.top -= POPS ? 1 : 0;
        registers.pc += 4;
        return false;
    }
    registers.top -= POPS ? 1 : 0;
    registers.pc = opcodePc + offset;
    return false;
}

#define VESKO_JUMP_ROW(handler, test)                                                          \
    template <>                                                                                \
    VESKO_ALWAYS_INLINE bool runRow<op_##handler>(CVeskoMethod * frame, Registers & registers) \
    {                                                                                          \
        return jumpRow<JumpTest::test, op_##handler>(frame, registers);                        \
    }
VESKO_JUMP_ROW(jump, ALWAYS)
VESKO_JUMP_ROW(if_eq, POP_NONZERO)
VESKO_JUMP_ROW(if_neq, POP_ZERO)
VESKO_JUMP_ROW(iftop_eq, PEEK_NONZERO)
VESKO_JUMP_ROW(iftop_neq, PEEK_ZERO)
#undef VESKO_JUMP_ROW

}
