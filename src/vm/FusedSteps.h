// The plain loop's fused rows: runs of instructions of the fused row list (FusedRowList.h) run as
// one row. This file is part of the plain loop (PlainLoop.cpp), the only file that includes it:
// what it defines has internal linkage, so that the compiler makes it part of the loop.
#pragma once

#include "vm/InlineRows.h"

#include <cstddef>
#include <utility>

namespace {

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
// not). A fused row holds instructions of a proven method only, whose jumps the loader proved.
template <OpcodeFunc Branch>
VESKO_ALWAYS_INLINE const uint8_t* branchTarget(const uint8_t* opcodePc, const CVeskoValue& value)
{
    const uint8_t* const next = opcodePc + 5;
    if ((value.payload != 0) != BranchRow<Branch>::JUMPS_ON_NONZERO)
        return next;
    uint32_t word;
    std::memcpy(&word, opcodePc + 1, sizeof word);
    return opcodePc + static_cast<int32_t>(word);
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
        registers.pc = branchTarget<Branch>(pc, result);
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
            storeVeskoValue(local, result.type, result.payload);
            registers.pc = branchTarget<Branch...>(pc, result);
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
            || !SourceRow<Second>::read(registers, pc, b)
            || !binaryResult<Operation>(loadVeskoValue(registers.top - 1), b, result))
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
            storeVeskoValue(registers.top - 1, result.type, result.payload);
            registers.pc = branchTarget<Sink...>(pc, result);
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
        if (stackDepth(registers) < 2
            || !binaryResult<Operation>(loadVeskoValue(registers.top - 2), loadVeskoValue(registers.top - 1), result))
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
        const CVeskoValue value = loadVeskoValue(registers.top - 1);
        CVeskoValue* local = storeTarget(registers, registers.pc + 1, value);
        if (!local) [[unlikely]]
            return false;
        if constexpr (sizeof...(Branch) == 0) {
            *local = value;
            registers.pc += 5;
        } else {
            *local = value;
            --registers.top;
            registers.pc = branchTarget<Branch...>(registers.pc + 5, value);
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

}
