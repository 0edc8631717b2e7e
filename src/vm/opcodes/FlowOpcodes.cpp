// Control flow and calls: nop, the yields, jumps, debugprint, the native calls with their
// self-rewriting instructions, the synchronous calls and thread starts of script methods, and
// method end.
#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/FloatToInt.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/ScriptText.h"

namespace {

// Conditional jump on the payload: jumps when (payload != 0) == whenSet.
void jumpIf(bool taken)
{
    // The jump is given the opcode byte's own address and offset, because vmPc has already moved
    // past that byte and the offset is measured from the opcode, not from the end of its operand.
    const uint8_t* opcodePc = vmPc - 1;
    int32_t opcodeOffset = vmCurrentMethod->pcOffset - 1;
    // The operand is read whether or not the jump is taken, so a fall-through leaves vmPc just
    // past it.
    int32_t offset = takeOperandInt();
    if (taken)
        jumpFrom(opcodePc, opcodeOffset, offset);
}

uint32_t peekPayload()
{
    // On an empty stack the underflow is reported and 0 is read, so iftop_eq falls through and
    // iftop_neq jumps.
    if (vmDefaultStack.depth() == 0) {
        vmDefaultStack.error("Stack underflow");
        return 0;
    }
    return vmDefaultStack.entry(vmDefaultStack.depth() - 1).payload;
}

// A typed pop of OBJECT in which the null handle is reported with nullMessage.
int popReceiver(const char* nullMessage)
{
    CVeskoValue value = vmPopRaw();
    // The null check comes before the type check, so a null handle of any type gets nullMessage
    // rather than a type report.
    if (value.payload == 0) {
        scriptError("%s", nullMessage);
        return 0;
    }
    if (value.type != VESKO_OBJECT && value.type != VESKO_ANY)
        vmDefaultStack.error("Popped wrong type %s, expected %s", veskoTypeName(value.type),
            veskoTypeName(VESKO_OBJECT));
    return static_cast<int>(value.payload);
}

// Resolves the native number, rewrites the instruction into its fast form and calls the native.
void resolveAndCallNative(uint8_t fastOpcode)
{
    // Captured before takeOperandInt moves vmPc on; its distance from the start of the class's
    // code is where the rewrite goes.
    const uint8_t* const opcodeByte = vmPc - 1;
    int number = takeOperandInt();
    int32_t index = lookupSyscallIndex(number);
    // A negative index rewrites and calls nothing, so the instruction keeps its slow form and is
    // looked up again on its next run.
    if (index < 0)
        return;
    CVeskoClass* running = vmCurrentMethod->cls;
    // From now on this instruction runs as the fast opcode with the table index as its operand,
    // skipping the lookup.
    running->rewriteInstruction(static_cast<int32_t>(opcodeByte - running->code.data()), fastOpcode,
        static_cast<uint32_t>(index));
    syscallHandlerAt(index)();
}

void startForm(int objectHandle, int mode, int staticCall, int parentCall, int ref)
{
    int result = vmCurrentMethod->cls->invoke(ref, objectHandle, mode, staticCall, parentCall);
    // Only mode 2 pushes invoke's result; every other mode leaves the stack as it is.
    if (mode == 2)
        vmPushInt(result);
}

}

void op_nop()
{
}

void op_breakhere()
{
    vmCurrentMethod->result = FRAME_YIELDED;
}

void op_end()
{
    vmCurrentMethod->result = FRAME_RETURNED;
}

void op_jump()
{
    jumpIf(true);
}

void op_if_eq()
{
    jumpIf(vmPopRaw().payload != 0);
}

void op_if_neq()
{
    jumpIf(vmPopRaw().payload == 0);
}

void op_iftop_eq()
{
    jumpIf(peekPayload() != 0);
}

void op_iftop_neq()
{
    jumpIf(peekPayload() == 0);
}

void op_breakmany()
{
    int32_t count = static_cast<int32_t>(vmPopValue(VESKO_INT32));
    // A count of 0 or less does not yield at all; a count of 3 yields now and leaves breakCount 2.
    if (count < 1)
        return;
    vmCurrentMethod->thread->breakCount = count - 1;
    vmCurrentMethod->result = FRAME_YIELDED;
}

void op_breaktime()
{
    // The payload is read as float bits whatever its type, since the pop is untyped.
    uint32_t bits = vmPopRaw().payload;
    float seconds;
    std::memcpy(&seconds, &bits, sizeof seconds);
    float milliseconds = seconds * 1000.0f;
    uint32_t now = schedulerMilliseconds();
    // For 1.5 seconds: 1500 ms, so wake is now + 1500. NaN gives 0 from veskoFloatToInt and fails
    // the > 0 test, so it lands on 1.
    uint32_t wake = now + static_cast<uint32_t>(veskoFloatToInt(milliseconds));
    // No time, negative time (whatever the clock reads) and sums that wrap: the next pass.
    if (!(milliseconds > 0.0f) || wake < now || wake == 0)
        wake = 1;
    CVeskoThread* thread = vmCurrentMethod->thread;
    thread->wakeTime = wake;
    // Any count still left from breakmany is dropped.
    thread->breakCount = 0;
    vmCurrentMethod->result = FRAME_YIELDED;
}

void op_debugprint()
{
    CVeskoValue value = vmPopRaw();
    int32_t payload = static_cast<int32_t>(value.payload);
    // Strings are tested first and the array bit before the numeric comparisons, so an array of
    // any element type prints as (ARRAY).
    if (value.type == VESKO_STRING)
        scriptTrace("%s", scriptText(value.payload, ""));
    else if (value.type & VESKO_ARRAY_BIT)
        scriptTrace("(ARRAY)%d", payload);
    else if (value.type < VESKO_INT32)
        scriptTrace("%d", payload);
    else if (value.type == VESKO_OBJECT)
        scriptTrace("(OBJECT)%d", payload);
    else
        scriptTrace("(UNKNOWN)%d", payload);
}

void op_syscall()
{
    resolveAndCallNative(OPCODE_fast_syscall);
}

void op_fsyscall()
{
    resolveAndCallNative(OPCODE_fast_fsyscall);
}

void op_fast_syscall()
{
    int32_t index = takeOperandInt();
    SyscallFunc handler = syscallHandlerAt(index);
    // The operand is the table index written by resolveAndCallNative; an empty table entry is
    // reported instead of called.
    if (!handler) {
        scriptError("Illegal resolved native %d\n", index);
        return;
    }
    handler();
}

void op_call_static()
{
    int ref = takeOperandInt();
    vmCurrentMethod->cls->call(ref, 0, 1);
}

void op_call_method()
{
    int ref = takeOperandInt();
    int object = popReceiver("calling method from NULL object");
    vmCurrentMethod->cls->call(ref, object, 0);
}

void op_call_parent()
{
    int ref = takeOperandInt();
    int object = popReceiver("calling method from NULL object");
    // Unlike the other calls this goes through invoke with parentCall 1 and mode 0.
    vmCurrentMethod->cls->invoke(ref, object, 0, 0, 1);
}

void op_call_me()
{
    int ref = takeOperandInt();
    vmCurrentMethod->cls->call(ref, vmCurrentMethod->objectHandle, 0);
}

void op_start_static()
{
    // The mode byte comes before the ref in the instruction, so it must be taken first.
    int mode = takeOperandByte();
    int ref = takeOperandInt();
    startForm(0, mode, 1, 0, ref);
}

void op_start_method()
{
    int mode = takeOperandByte();
    int ref = takeOperandInt();
    int object = popReceiver("starting script from NULL object");
    startForm(object, mode, 0, 0, ref);
}

void op_start_parent()
{
    int mode = takeOperandByte();
    int ref = takeOperandInt();
    int object = popReceiver("starting script from NULL object");
    startForm(object, mode, 0, 1, ref);
}

void op_start_me()
{
    int mode = takeOperandByte();
    int ref = takeOperandInt();
    startForm(vmCurrentMethod->objectHandle, mode, 0, 0, ref);
}

void op_start_callback()
{
    // The name is on top, so it is popped before the scope.
    uint32_t nameHandle = vmPopValue(VESKO_STRING);
    uint32_t scope = vmPopRaw().payload;
    const char* name = scriptText(nameHandle, "");
    // The scope is tried as a live object handle first, then as a class handle.
    if (objectOfHandle(scope))
        CVeskoScheduler::startMethodByName(static_cast<int>(scope), name);
    else if (isValidClassHandle(static_cast<int>(scope)))
        CVeskoScheduler::startStaticByName(static_cast<int>(scope), name);
    else
        scriptError("callback scope not a object or class");
}

void op_call_static_me()
{
    vmPrintf("?call_static_me?");
    op_unimplemented_opcode();
}

void op_start_static_me()
{
    vmPrintf("?start_static_me?");
    op_unimplemented_opcode();
}
