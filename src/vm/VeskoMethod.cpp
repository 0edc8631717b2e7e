// Method frames: building a frame binds the arguments on the value stack to the declared locals;
// a synchronous call builds, runs and destroys the callee's frame inside the calling instruction.
#include "vm/VeskoMethod.h"

#include "foundation/Clock.h"
#include "foundation/Memory.h"
#include "vm/ClassTable.h"
#include "vm/DirectFrames.h"
#include "vm/GarbageCollector.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoStack.h"
#include "vm/VeskoThread.h"
#include "vm/VmLifeCycle.h"
#include "vm/debug/DebuggerServices.h"
#include "vm/debug/VeskoDebugger.h"

// interpret() stores each frame here while it runs and puts the previous value back when it ends,
// so during a synchronous call this names the callee and afterwards the caller again.
CVeskoMethod* vmCurrentMethod = nullptr;
// interpret() sets this to codeBase + pcOffset on entry and turns it back into the frame's
// pcOffset on exit, so a frame that yielded resumes at the byte where it stopped.
const uint8_t* vmPc = nullptr;
// Only callMethod and callChecked change this; runNestedSlice counts toward vmNestingDepth but not
// toward this depth.
int vmCallDepth = 0;

namespace {

bool isIntegerType(uint32_t type)
{
    // Any type code numerically between VESKO_INT1 and VESKO_INT32 counts as an integer width.
    return type >= VESKO_INT1 && type <= VESKO_INT32;
}

// Step over: a nested run (a call or a new thread's first slice) runs through without breaks,
// and a break is requested once it returns.
bool beginStepOver()
{
    if (!vmDebugger || vmDebugger->enabled == 0 || !(vmDebugger->state & DEBUG_STEP_OVER))
        return false;
    // Clearing both flags keeps the nested run from stopping on its own lines; the true result
    // tells endStepOver to ask for the break once that run returns.
    vmDebugger->state &= ~(DEBUG_STEP_OVER | DEBUG_LINE_TRACK);
    return true;
}

void endStepOver(bool requested)
{
    // Only the run that cleared the step-over flag asks for RUN_BREAK, and vmDebugger is tested
    // again rather than assumed to be still set.
    if (requested && vmDebugger)
        vmDebugger->runControl(RUN_BREAK);
}

} // namespace

uint32_t bindArgument(uint32_t declared, uint32_t type, uint32_t payload)
{
    if (!isBindableType(declared) || !isBindableType(type))
        scriptError("Illegal variable type");
    // A zero payload passes for any pair of types, so zero binds to whatever the local declares.
    if (declared == type || payload == 0)
        return payload;
    // ANY and STRUCT are compared by base type, but OBJECT and the integer widths by the full type
    // code.
    uint32_t d = veskoBaseType(declared), p = veskoBaseType(type);
    if (d == VESKO_ANY || p == VESKO_ANY)
        return payload;
    if (type == VESKO_OBJECT && isIntegerType(declared))
        return payload;
    // Widths are not narrowed: declared VESKO_INT1 with the value {VESKO_INT32, 300} returns 300
    // unchanged.
    if (isIntegerType(type) && (declared == VESKO_OBJECT || isIntegerType(declared)))
        return payload;
    if (d == VESKO_STRUCT || p == VESKO_STRUCT)
        return payload;
    scriptError("Can't convert from %s to %s", veskoTypeName(type), veskoTypeName(declared));
    return 0;
}

void CVeskoMethod::bindArgumentLocals(const int32_t* types, int32_t last, const CVeskoValue* arguments)
{
    // Argument i comes from arguments[i - 1] and goes to local i, so arguments[0] is the first
    // argument; binding runs from the last argument down to 1.
    for (int32_t i = last; i >= 1; --i)
        bindArgumentLocal(types, i, arguments[i - 1]);
}

// Inlined into both constructors: a call builds its frame in one piece.

CVeskoMethod::CVeskoMethod(int classHandleArg, int objectHandleArg, int codeIndexArg)
    : CVeskoMethod(classOfHandle(classHandleArg), objectHandleArg, codeIndexArg)
{
}

CVeskoMethod::CVeskoMethod(CVeskoClass* target, int objectHandleArg, int codeIndexArg)
{
    // Pointing at the inline slots first means that a frame rejected by any check below frees
    // nothing in its destructor.
    locals = inlineLocals;
    if (!target)
        return;
    if (codeIndexArg < 1 || codeIndexArg > target->CodeCount) {
        scriptError("Code index %d out of range (%d..%d)", codeIndexArg, 0, target->CodeCount);
        return;
    }
    // Code entries are indexed from 1, so CodeEntries[0] is never read here.
    const CodeEntry& entry = target->CodeEntries[static_cast<size_t>(codeIndexArg)];
    if (entry.classHandle == -1 || !entry.types || !entry.codeBase) {
        scriptError("Code entry %d in class %d not fixed up correctly", codeIndexArg, target->ClassHandle);
        return;
    }
    // types[0] is the number of declared locals and types[1] the number of arguments, which must
    // not exceed it.
    int32_t declaredLocals = entry.types[0];
    int32_t args = entry.types[1];
    if (declaredLocals < 0 || declaredLocals > MAX_LOCAL_COUNT || args < 0 || args > declaredLocals) {
        scriptError("localCount (%d) out of range (%d..%d)", declaredLocals, 0, MAX_LOCAL_COUNT);
        return;
    }
    // Slot 0 holds the receiver. With 48 declared locals the count is 49 and the inline slots are
    // used; with 49 it is 50, which reaches INLINE_LOCALS, so the locals go to the heap.
    localCount = declaredLocals + 1;
    if (localCount >= INLINE_LOCALS) {
        locals = static_cast<CVeskoValue*>(
            vmAllocZeroed(localCount * static_cast<int>(sizeof(CVeskoValue)), "local variables"));
        // When the allocation fails, the frame stays invalid with no locals and is not reported
        // here.
        if (!locals) {
            locals = inlineLocals;
            localCount = 0;
            return;
        }
    }
    // bindLocals takes the arguments off the value stack, so they are consumed only once the frame
    // passed every check.
    bindLocals(entry.types, objectHandleArg);
    classHandle = entry.classHandle;
    objectHandle = objectHandleArg;
    codeIndex = entry.index;
    codeBase = entry.codeBase;
    pcOffset = entry.codeOffset;
    // m_valid is set only after every check passed and the locals were bound.
    m_valid = true;
}

void CVeskoMethod::releaseLocals()
{
    // The destructor calls this only when locals is not inlineLocals.
    vmFree(locals);
}

const char* CVeskoMethod::methodName()
{
    // An invalid handle goes through classOfHandle, whose result is dropped; methodNameOf then
    // returns null and the name becomes "(unknown)".
    if (!isValidClassHandle(classHandle))
        classOfHandle(classHandle);
    const char* name = methodNameOf(classHandle, codeIndex);
    return name ? name : "(unknown)";
}

const char* methodNameOf(int classHandle, int codeIndex)
{
    if (!isValidClassHandle(classHandle))
        return nullptr;
    CVeskoClass* frameClass = vmClassTable[static_cast<size_t>(classHandle - CLASS_HANDLE_BASE)].cls;
    if (!frameClass)
        return nullptr;
    // Takes the first REF_METHOD ref for this code index whose class resolves to this class
    // itself, so refs naming the same index in other classes are skipped.
    for (int i = 1; i <= frameClass->RefCount; ++i) {
        const RefEntry& ref = frameClass->refs[static_cast<size_t>(i)];
        if (ref.type != REF_METHOD || ref.dataI != codeIndex)
            continue;
        if (frameClass->resolveClassRef(ref.classI, 0) == classHandle)
            return frameClass->refName(i);
    }
    return nullptr;
}

int CVeskoMethod::run(CVeskoThread* runningThread)
{
    // The thread is recorded even when the frame is invalid.
    thread = runningThread;
    if (!m_valid || !thread) {
        result = FRAME_RETURNED;
        return result;
    }
    startTimedRun();
    object = nullptr;
    // An objectHandle of 0 runs with no receiver object.
    if (objectHandle != 0) {
        object = objectOfHandle(static_cast<uint32_t>(objectHandle));
        if (!object) {
            // A dead receiver handle is reported through checkObjectHandle, and the frame ends
            // without running.
            checkObjectHandle(static_cast<uint32_t>(objectHandle));
            result = FRAME_RETURNED;
            return result;
        }
    }
    cls = classOfHandle(classHandle);
    if (!cls) {
        result = FRAME_RETURNED;
        return result;
    }
    // A frame runs only over the code of the class that now holds its handle.
    if (codeBase != cls->code.data()) {
        scriptError("Code entry %d in class %d not fixed up correctly", codeIndex, classHandle);
        result = FRAME_RETURNED;
        return result;
    }
    interpret();
    finishTimedRun();
    return result;
}

void CVeskoMethod::startTimedRun()
{
    m_timed = vmProfilerOn;
    if (m_timed)
        m_startMilliseconds = vmGetMilliseconds();
}

void CVeskoMethod::finishTimedRun()
{
    if (!m_timed)
        return;
    m_timed = false;
    if (vmProfilerOn && vmDebuggerServices)
        vmDebuggerServices->profilerAddTime(classHandle, codeIndex,
            static_cast<int>(vmGetMilliseconds() - m_startMilliseconds));
}

int CVeskoMethod::interpret()
{
    if (vmScriptsStopped) {
        result = FRAME_RETURNED;
        return result;
    }
    const uint8_t* savedPc = vmPc;
    CVeskoMethod* savedMethod = vmCurrentMethod;
    const uint8_t* savedCodeStart = vmCodeStart;
    const uint8_t* savedCodeEnd = vmCodeEnd;
    vmCurrentMethod = this;
    // Resuming from pcOffset lets the same frame run again after a yield.
    vmPc = codeBase + pcOffset;
    vmCodeStart = cls->code.data();
    vmCodeEnd = vmCodeStart + cls->codeSize;
    result = FRAME_RUNNING;

    interpretFrame(this);

    // Still FRAME_RUNNING means the frame stopped because its thread left the running state, so
    // that state becomes the result.
    if (result == FRAME_RUNNING)
        result = thread->state;
    pcOffset = static_cast<int32_t>(vmPc - codeBase);
    vmCurrentMethod = savedMethod;
    vmPc = savedPc;
    vmCodeStart = savedCodeStart;
    vmCodeEnd = savedCodeEnd;
    return result;
}

void CVeskoMethod::callMethod(CVeskoClass* target, int calleeObject, int calleeCode)
{
    // A gcInterval of -2 asks for a collection before each such call.
    if (vmGcInterval == -2)
        vmCollectGarbage();
    CVeskoMethod callee(target, calleeObject, calleeCode);
    if (!callee.valid())
        return;
    // The callee's frame is built first, so its arguments are already popped when the depth limit
    // refuses the call.
    if (vmNestingDepth >= MAX_CALL_DEPTH) {
        scriptError("Method calls nested too deep");
        return;
    }
    ++vmCallDepth;
    ++vmNestingDepth;
    // The call is reported but still made, and the outer child is kept and put back afterwards.
    if (child)
        scriptError("Calling stop: on complex nested methods.");
    CVeskoMethod* outerChild = child;
    child = &callee;
    bool stepOver = beginStepOver();
    // A synchronous call can't be resumed later, so a yield inside it is reported.
    if (callee.run(thread) == FRAME_YIELDED)
        scriptError("Non script method did a breakhere");
    endStepOver(stepOver);
    child = outerChild;
    --vmNestingDepth;
    --vmCallDepth;
}

bool CVeskoMethod::callChecked(const CodeEntry& entry, CVeskoClass* bodyClass, CVeskoObject* receiver, int calleeObject)
{
    if (!canCallDirectly(entry, vmDefaultStack.depth()))
        return false;
    // With 3 arguments, they are the values at top - 3 .. top - 1, and arguments points at the
    // first one.
    CVeskoValue* const arguments = vmDefaultStack.top() - entry.types[1];
    CVeskoMethod callee(entry, thread, bodyClass, receiver, calleeObject, arguments);
    // The callee's frame has already copied the arguments into its locals, so they are dropped
    // from the stack before it runs.
    vmDefaultStack.setTop(arguments);
    ++vmCallDepth;
    ++vmNestingDepth;
    // canCallDirectly requires that no child is running, so child is reset to null rather than
    // restored.
    child = &callee;
    if (vmProfilerOn) [[unlikely]]
        callee.startTimedRun();
    // interpret is called directly, skipping run's receiver, class and code checks, which
    // callChecked's preconditions already cover.
    if (callee.interpret() == FRAME_YIELDED)
        scriptError("Non script method did a breakhere");
    callee.finishTimedRun();
    child = nullptr;
    --vmNestingDepth;
    --vmCallDepth;
    return true;
}

// Runs a thread's frame nested in the current instruction (a new thread's first slice), counted
// toward the nesting limit; FRAME_RETURNED without running when the limit is reached.
int runNestedSlice(CVeskoMethod* frame, CVeskoThread* thread)
{
    if (vmNestingDepth >= MAX_CALL_DEPTH) {
        scriptError("Method calls nested too deep");
        return FRAME_RETURNED;
    }
    ++vmNestingDepth;
    bool stepOver = beginStepOver();
    int result = frame->run(thread);
    endStepOver(stepOver);
    --vmNestingDepth;
    return result;
}
