// Thread identity, order, stop, suspend and goto; quit; the debugger's debug and assert.
#include "foundation/SystemServices.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/debug/VeskoDebugger.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/ScriptText.h"

namespace {

CVeskoThread* currentThread()
{
    return vmCurrentMethod->thread;
}

// Takes the payload of the top stack value as an int without any type check, so a value of any
// type serves as a handle, id or slot.
int32_t popUntyped()
{
    return static_cast<int32_t>(vmPopRaw().payload);
}

}

void op_thread()
{
    vmPushInt(currentThread()->handle);
}

void op_threadid()
{
    int32_t handle = popUntyped();
    // A handle of -1 selects the running thread's own id; any other handle is looked up by the
    // scheduler.
    vmPushInt(handle == -1 ? currentThread()->id : CVeskoScheduler::threadIdOf(handle));
}

void op_setthreadid()
{
    CVeskoScheduler::setThreadId(currentThread(), static_cast<int32_t>(vmPopValue(VESKO_INT32)));
}

void op_setthreadorder()
{
    CVeskoScheduler::setThreadOrder(currentThread(), static_cast<int32_t>(vmPopValue(VESKO_INT32)));
}

void op_running()
{
    vmPushInt(CVeskoScheduler::countThreads(popUntyped()));
}

void op_stop_me()
{
    currentThread()->state = THREAD_DEAD;
    // Marking the frame as returned, besides the thread as dead, is what stops this method from
    // running on after the opcode.
    vmCurrentMethod->result = FRAME_RETURNED;
}

void op_stop()
{
    int32_t target = popUntyped();
    // The running thread's handle goes along with the target, so the scheduler can tell when the
    // stop hits the caller's own thread.
    CVeskoScheduler::stopThreads(target, currentThread()->handle);
}

void op_thread_suspend()
{
    CVeskoScheduler::suspendThreads(1, popUntyped());
}

void op_thread_resume()
{
    CVeskoScheduler::suspendThreads(2, popUntyped());
}

void op_gotothread_define()
{
    // Taken before the operand is read, so the jump is relative to the byte one before the current
    // pc offset: offset 12 with an opcode at 100 defines 112, and offset 0 is passed as 0.
    int32_t opcodeOffset = vmCurrentMethod->pcOffset - 1;
    int32_t offset = takeOperandInt();
    int32_t slot = popUntyped();
    currentThread()->defineGoto(slot, offset != 0 ? opcodeOffset + offset : 0);
}

void op_gotothread()
{
    int32_t slot = popUntyped();
    // The slot is on top of the stack and the id under it, so the script pushes the id first.
    int32_t id = popUntyped();
    CVeskoScheduler::gotoThreads(id, slot);
}

void op_quit()
{
    // The int on the stack is popped and discarded.
    vmPopInt();
    vmQuit();
}

void op_debug()
{
    uint32_t category = vmPopRaw().payload;
    if (!vmDebugger)
        return;
    uint32_t mask = vmDebugger->debugCategoryMask;
    // Category n tests bit n-1 of the mask, wrapped to 0..31, so category 1 tests bit 0 and
    // category 0 tests bit 31; an empty mask breaks for every category.
    if (mask == 0 || (mask & (1u << ((category - 1) & 31))) != 0)
        vmDebugger->breakHere();
}

void op_assert()
{
    uint32_t condition = vmPopRaw().payload;
    uint32_t message = vmPopRaw().payload;
    // The condition is on top and the message under it; both are popped even when nothing happens.
    if (!vmDebugger || condition != 0)
        return;
    if (message != 0)
        vmDebugger->printFlags(0x8000, "Assert: %s\n", scriptText(message, ""));
    else
        vmDebugger->warning("Assert break");
    vmDebugger->breakHere();
}
