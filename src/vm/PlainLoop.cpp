// The plain loop: runs a frame, and the calls it makes that it can run in place of their callers,
// dispatching on the class's dispatch copy of its code (watched, on the copies of
// BreakpointTraps.h). The instructions of the methods the loader proved (MethodProof.h) run
// without checks of their fetches and jumps: their flow stays on their own instruction starts.
// Anywhere else the copy holds the checked row, which checks that the opcode and its operand
// bytes lie inside the running class's code, and runs a jump through its handler, which checks
// the target; a pc that has run off the end, or an instruction cut by the end, is reported and
// ends the method, so no handler ever reads outside the code.
#include "vm/InterpreterLoops.h"

#include "vm/BreakpointTraps.h"
#include "vm/DispatchCode.h"
#include "vm/FusedRowList.h"
#include "vm/FusedSteps.h"
#include "vm/InlineRows.h"
#include "vm/ScriptError.h"
#include "vm/VeskoThread.h"

#include <cstdint>

namespace {

// The handler of each row by the row's name.
struct RowHandler {
#define VESKO_ROW_HANDLER(byte, row, handler, text, width, printer, properties, effect) \
    [[maybe_unused]] static constexpr OpcodeFunc of_##row = op_##handler;
    VESKO_OPCODE_LIST(VESKO_ROW_HANDLER)
#undef VESKO_ROW_HANDLER
};
#define VESKO_HANDLER_OF(row) RowHandler::of_##row

// The instructions a fused row runs.
template <OpcodeFunc... Handlers>
constexpr int FUSED_WIDTH = int(sizeof...(Handlers));

}

// The same source dispatches through a table of label addresses under GCC and clang (one indirect
// jump per row, each predicted on its own) and through a switch elsewhere.
#if defined(__GNUC__)
#define VESKO_THREADED_DISPATCH 1
#else
#define VESKO_THREADED_DISPATCH 0
#endif

namespace {

// The rows the loop dispatches on for the class.
template <bool Watched>
VESKO_ALWAYS_INLINE DispatchByAddress dispatchFor(CVeskoClass* cls)
{
    return DispatchByAddress(cls, Watched ? watchedDispatchOf(cls) : dispatchCodeOf(cls));
}

// The instructions a watched stretch ran since it began or last handed a callee over: counted
// toward the runaway-loop warning, and the debug loop's last tested line is forgotten when there
// were any (a trapped instruction is never run here, so none of them lay on a breakpoint line).
void countWatched(int& budget, int& left)
{
    vmOpcodeCount += budget - left;
    if (budget != left)
        forgetTestedLine();
    budget = left = 0;
}

// Watched: the debug loop's stretch of plain running (see runWatchedPlainLoop). A fused row counts
// all of its instructions.
template <bool Watched>
void plainLoop(CVeskoMethod* const baseFrame, [[maybe_unused]] int budget)
{
    [[maybe_unused]] int left = budget;
    CVeskoMethod* frame = baseFrame;
    CVeskoThread* const thread = frame->thread;
    int opcode;
    DispatchByAddress dispatch = dispatchFor<Watched>(frame->cls);
    // The breakpoints the watched copies in use were made for.
    [[maybe_unused]] uint32_t dispatchGeneration = breakpointGeneration;
    // Frames of calls this loop runs in place of their callers: the slots of directFrames from here.
    DirectFrameSlot* const firstSlot = nextDirectFrame;
#if VESKO_THREADED_DISPATCH
    static const void* labels[DISPATCH_ROW_COUNT];
    static bool labelsFilled = false;
    if (!labelsFilled) [[unlikely]] {
        for (const void*& label : labels)
            label = &&row_illegal;
#define VESKO_LABEL_ROW(byte, row, handler, text, width, printer, properties, effect) labels[byte] = &&row_##row;
        VESKO_OPCODE_LIST(VESKO_LABEL_ROW)
#undef VESKO_LABEL_ROW
#define VESKO_LABEL_FUSED_ROW(name, ...) labels[FUSED_ROW_##name] = &&fused_##name;
        VESKO_FUSED_ROW_LIST(VESKO_LABEL_FUSED_ROW)
#undef VESKO_LABEL_FUSED_ROW
        labels[DISPATCH_BREAKPOINT_TRAP] = &&breakpoint_trap;
        labels[DISPATCH_CHECKED_FETCH] = &&checked_fetch;
        labelsFilled = true;
    }
#define VESKO_ROW(byte, row) row_##row:
#define VESKO_FUSED_ROW(name) fused_##name:
#define VESKO_TRAP_ROW breakpoint_trap:
#define VESKO_CHECKED_ROW checked_fetch:
#define VESKO_ILLEGAL_ROW row_illegal:
#define VESKO_DISPATCH() goto* labels[opcode]
// Every row dispatches the next instruction itself, so that each row's jump is predicted on its
// own; watched, the end of the budget goes round the loop.
#define VESKO_NEXT()                           \
    {                                          \
        if (Watched)                           \
            --left;                            \
        if (Watched && left <= 0) [[unlikely]] \
            continue;                          \
        opcode = dispatch.rowAt(registers.pc); \
        ++registers.pc;                        \
        goto* labels[opcode];                  \
    }
#define VESKO_SWITCH_END
#else
#define VESKO_ROW(byte, row) case byte:
#define VESKO_FUSED_ROW(name) case FUSED_ROW_##name:
#define VESKO_TRAP_ROW case DISPATCH_BREAKPOINT_TRAP:
#define VESKO_CHECKED_ROW case DISPATCH_CHECKED_FETCH:
#define VESKO_ILLEGAL_ROW default:
#define VESKO_DISPATCH() switch (opcode) {
#define VESKO_NEXT()      \
    {                     \
        if (Watched)      \
            --left;       \
        continue;         \
    }
#define VESKO_SWITCH_END }
#endif
    Registers registers { vmPc, vmDefaultStack.top(), vmDefaultStack.base(), vmDefaultStack.limit(), frame->locals,
        static_cast<uint32_t>(frame->localCount), nullptr };
    directCallsAllowed = plainLoopAllowsDirectCalls();
    // The loop goes on in running, a callee or the caller of the frame that was running, at its
    // pcOffset; the code's registers change with the class (and watched, with the breakpoints).
    const auto switchTo = [&](CVeskoMethod* running) VESKO_INLINE_LAMBDA {
        const bool otherCode = running->cls != frame->cls;
        frame = running;
        registers.pc = frame->codeBase + frame->pcOffset;
        registers.locals = frame->locals;
        registers.localCount = static_cast<uint32_t>(frame->localCount);
        if (otherCode || (Watched && breakpointsChangedSince(dispatchGeneration))) {
            if constexpr (Watched)
                dispatchGeneration = breakpointGeneration;
            dispatch = dispatchFor<Watched>(frame->cls);
            vmCodeStart = frame->cls->code.data();
            vmCodeEnd = vmCodeStart + frame->cls->codeSize;
        }
    };
    // Watched: after a handler, the stretch ends when the debugger wants single instructions or
    // the breakpoints have changed.
    [[maybe_unused]] const auto watchAfterHandler = [&]() VESKO_INLINE_LAMBDA {
        if (!debuggerIsIdle() || breakpointsChangedSince(dispatchGeneration))
            left = 0;
    };
    for (;;) {
        if (Watched && left <= 0)
            goto hand_over;
        opcode = dispatch.rowAt(registers.pc);
        ++registers.pc;
    dispatch_row:
        VESKO_DISPATCH();
#define VESKO_RUN_ROW(byte, row, handler, text, width, printer, properties, effect)    \
    VESKO_ROW(byte, row)                                                       \
    if (runRow<op_##handler>(frame, registers)) {                              \
        if constexpr (Watched)                                                 \
            watchAfterHandler();                                               \
        if constexpr ((properties & ENTERS_CALLEE) != 0) {                     \
            if (registers.entered)                                             \
                goto enter;                                                    \
        }                                                                      \
        if (frame->result != FRAME_RUNNING || thread->state != THREAD_RUNNING) \
            goto leave;                                                        \
    }                                                                          \
    VESKO_NEXT();
        VESKO_OPCODE_LIST(VESKO_RUN_ROW)
#undef VESKO_RUN_ROW
#define VESKO_RUN_FUSED_ROW(name, ...)                                               \
    VESKO_FUSED_ROW(name)                                                            \
    if (runFused<VESKO_MAP_ROWS(VESKO_HANDLER_OF, __VA_ARGS__)>(frame, registers)) { \
        if constexpr (Watched)                                                       \
            watchAfterHandler();                                                     \
        if (registers.entered)                                                       \
            goto enter;                                                              \
        if (frame->result != FRAME_RUNNING || thread->state != THREAD_RUNNING)       \
            goto leave;                                                              \
    }                                                                                \
    if (Watched)                                                                     \
        left -= FUSED_WIDTH<VESKO_MAP_ROWS(VESKO_HANDLER_OF, __VA_ARGS__)> - 1;        \
    VESKO_NEXT();
        VESKO_FUSED_ROW_LIST(VESKO_RUN_FUSED_ROW)
#undef VESKO_RUN_FUSED_ROW
        VESKO_TRAP_ROW
        // Only the watched copies hold traps: the instruction is the debug loop's.
        if (Watched) {
            --registers.pc;
            goto hand_over;
        }
        VESKO_CHECKED_ROW
        // Not an instruction of a proven method: the opcode and its operands must lie inside the
        // code, and a jump is the handler's, which checks its target.
        --registers.pc;
        if (!instructionInsideCode(registers.pc)) [[unlikely]] {
            frame->result = FRAME_RETURNED;
            goto leave;
        }
        opcode = *registers.pc;
        ++registers.pc;
        if (!opcodeJumps(opcode))
            goto dispatch_row;
        runOutOfLine(vmOpcodeTable[opcode].handler, frame, registers);
        if constexpr (Watched)
            watchAfterHandler();
        if (frame->result != FRAME_RUNNING || thread->state != THREAD_RUNNING)
            goto leave;
        VESKO_NEXT();
        VESKO_ILLEGAL_ROW
        runOutOfLine<op_illegal_opcode>(frame, registers);
        if (frame->result != FRAME_RUNNING || thread->state != THREAD_RUNNING)
            goto leave;
        VESKO_NEXT();
        VESKO_SWITCH_END
    enter:
        // A call row built the callee's frame: it runs now.
        registers.entered = nullptr;
        switchTo(vmCurrentMethod);
        continue;
    hand_over:
        // Watched: the debug loop takes over at the instruction at the pc, the base frame's by
        // leaving, a callee's by running the callee to its end; then its caller hands over too.
        if (Watched) {
            frame->pcOffset = static_cast<int32_t>(registers.pc - frame->codeBase);
            vmPc = registers.pc;
            vmDefaultStack.setTop(registers.top);
            if (frame == baseFrame)
                break;
            countWatched(budget, left);
            runDebugLoop(frame);
            registers.pc = vmPc;
            registers.top = vmDefaultStack.top();
            directCallsAllowed = plainLoopAllowsDirectCalls();
            goto finished;
        }
    leave:
        if constexpr (Watched)
            --left;
    finished:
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
            if (callee->result == FRAME_RUNNING)
                callee->result = thread->state;
            if (callee->timedRun()) [[unlikely]]
                callee->finishTimedRun();
            vmCurrentMethod = caller;
            if (callee->result == FRAME_YIELDED) [[unlikely]] {
                callee->pcOffset = static_cast<int32_t>(registers.pc - callee->codeBase);
                vmPc = caller->codeBase + caller->pcOffset;
                vmCodeStart = caller->cls->code.data();
                vmCodeEnd = vmCodeStart + caller->cls->codeSize;
                vmDefaultStack.setTop(registers.top);
                scriptError("Non script method did a breakhere");
                registers.top = vmDefaultStack.top();
                directCallsAllowed = plainLoopAllowsDirectCalls();
            }
            caller->child = nullptr;
            --vmNestingDepth;
            --vmCallDepth;
            callee->~CVeskoMethod();
            --nextDirectFrame;
            switchTo(caller);
        }
        if (frame->result != FRAME_RUNNING || thread->state != THREAD_RUNNING)
            goto leave;
    }
#undef VESKO_ROW
#undef VESKO_FUSED_ROW
#undef VESKO_TRAP_ROW
#undef VESKO_CHECKED_ROW
#undef VESKO_ILLEGAL_ROW
#undef VESKO_DISPATCH
#undef VESKO_NEXT
#undef VESKO_SWITCH_END
    if constexpr (Watched)
        countWatched(budget, left);
}

}

void runPlainLoop(CVeskoMethod* frame)
{
    plainLoop<false>(frame, 0);
}

void runWatchedPlainLoop(CVeskoMethod* frame, int budget)
{
    plainLoop<true>(frame, budget);
}
