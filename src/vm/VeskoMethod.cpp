// Method frames: building a frame binds the arguments on the value stack to the declared locals;
// a synchronous call builds, runs and destroys the callee's frame inside the calling instruction.
#include "vm/VeskoMethod.h"

#include "debugger/DebuggerServices.h"
#include "debugger/VeskoDebugger.h"
#include "foundation/Clock.h"
#include "foundation/Memory.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoStack.h"
#include "vm/VeskoThread.h"

#include <new>

CVeskoMethod* vmCurrentMethod = nullptr;
const uint8_t* vmPc = nullptr;
int vmCallDepth = 0;

namespace {

bool bindableType(uint32_t type) {
    uint32_t base = veskoBaseType(type);
    return (base >= VESKO_INT1 && base <= VESKO_STRUCT) || base == VESKO_ANY;
}

bool isIntegerType(uint32_t type) { return type >= VESKO_INT1 && type <= VESKO_INT32; }

// Step over: a nested run (a call or a new thread's first slice) runs through without breaks,
// and a break is requested once it returns.
bool beginStepOver()
{
    if (!vmDebugger || vmDebugger->enabled == 0 || !(vmDebugger->state & DEBUG_STEP_OVER))
        return false;
    vmDebugger->state &= ~(DEBUG_STEP_OVER | DEBUG_LINE_TRACK);
    return true;
}

void endStepOver(bool requested)
{
    if (requested && vmDebugger)
        vmDebugger->runControl(RUN_BREAK);
}

} // namespace

uint32_t bindArgument(uint32_t declared, uint32_t type, uint32_t payload) {
    if (!bindableType(declared) || !bindableType(type)) scriptError("Illegal variable type");
    if (declared == type || payload == 0) return payload;
    uint32_t d = veskoBaseType(declared), p = veskoBaseType(type);
    if (d == VESKO_ANY || p == VESKO_ANY) return payload;
    if (type == VESKO_OBJECT && isIntegerType(declared)) return payload;
    if (isIntegerType(type) && (declared == VESKO_OBJECT || isIntegerType(declared))) return payload;
    if (d == VESKO_STRUCT || p == VESKO_STRUCT) return payload;
    scriptError("Can't convert from %s to %s", veskoTypeName(type), veskoTypeName(declared));
    return 0;
}

// Inlined into both constructors: a call builds its frame in one piece.
[[gnu::always_inline]] inline void CVeskoMethod::bindLocals(const int32_t* types, int objectHandleArg) {
    const int32_t declaredLocals = types[0];
    const int32_t args = types[1];
    // Each local is written whole, once (see storeVeskoValue): the method's first instructions read
    // them back at once. types[i + 1] is the declared type of local i.
    storeVeskoValue(&locals[0], VESKO_OBJECT, static_cast<uint32_t>(objectHandleArg));
    for (int32_t i = args + 1; i <= declaredLocals; ++i) storeVeskoValue(&locals[i], static_cast<uint32_t>(types[i + 1]), 0);
    // The arguments are the top args values, the last one on top, bound from the top down as
    // they are popped; with fewer values on the stack each missing one is an underflow.
    const bool allOnStack = vmDefaultStack.depth() >= args;
    const CVeskoValue* argument = vmDefaultStack.top();
    for (int32_t i = args; i >= 1; --i) {
        const CVeskoValue value = allOnStack ? *--argument : vmDefaultStack.pop();
        const uint32_t declared = static_cast<uint32_t>(types[i + 1]);
        // The common case, a value of the declared type, binds as it is.
        const uint32_t payload = declared == value.type && bindableType(declared)
            ? value.payload
            : bindArgument(declared, value.type, value.payload);
        storeVeskoValue(&locals[i], declared, payload);
    }
    if (allOnStack) vmDefaultStack.setTop(vmDefaultStack.top() - args);
}

CVeskoMethod::CVeskoMethod(int classHandleArg, int objectHandleArg, int codeIndexArg)
    : CVeskoMethod(classOfHandle(classHandleArg), objectHandleArg, codeIndexArg)
{
}

CVeskoMethod::CVeskoMethod(CVeskoClass* target, int objectHandleArg, int codeIndexArg) {
    locals = inlineLocals;
    if (!target) return;
    if (codeIndexArg < 1 || codeIndexArg > target->CodeCount) {
        scriptError("Code index %d out of range (%d..%d)", codeIndexArg, 0, target->CodeCount);
        return;
    }
    const CodeEntry& entry = target->CodeEntries[static_cast<size_t>(codeIndexArg)];
    if (entry.classHandle == -1 || !entry.types || !entry.codeBase) {
        scriptError("Code entry %d in class %d not fixed up correctly", codeIndexArg, target->ClassHandle);
        return;
    }
    int32_t declaredLocals = entry.types[0];
    int32_t args = entry.types[1];
    if (declaredLocals < 0 || declaredLocals > MAX_LOCAL_COUNT || args < 0 || args > declaredLocals) {
        scriptError("localCount (%d) out of range (%d..%d)", declaredLocals, 0, MAX_LOCAL_COUNT);
        return;
    }
    localCount = declaredLocals + 1;
    if (localCount >= INLINE_LOCALS) {
        locals = static_cast<CVeskoValue*>(vmAllocZeroed(localCount * static_cast<int>(sizeof(CVeskoValue)), "local variables"));
        if (!locals) {
            locals = inlineLocals;
            localCount = 0;
            return;
        }
    }
    bindLocals(entry.types, objectHandleArg);
    classHandle = entry.classHandle;
    objectHandle = objectHandleArg;
    codeIndex = entry.index;
    codeBase = entry.codeBase;
    pcOffset = entry.codeOffset;
    m_valid = true;
}

// Every field is written once, here.
[[gnu::always_inline]] inline CVeskoMethod::CVeskoMethod(const CodeEntry& entry, CVeskoThread* runningThread,
                                                          CVeskoClass* bodyClass, CVeskoObject* receiver, int objectHandleArg)
    : thread(runningThread), object(receiver), cls(bodyClass), classHandle(entry.classHandle),
      objectHandle(objectHandleArg), codeIndex(entry.index), result(0), child(nullptr), pcOffset(entry.codeOffset),
      codeBase(entry.codeBase), localCount(entry.types[0] + 1), locals(inlineLocals), m_valid(true)
{
    bindLocals(entry.types, objectHandleArg);
}

void CVeskoMethod::releaseLocals() { vmFree(locals); }

const char* CVeskoMethod::methodName() {
    CVeskoClass* frameClass = classOfHandle(classHandle);
    if (!frameClass) return "(unknown)";
    for (int i = 1; i <= frameClass->RefCount; ++i) {
        const RefEntry& ref = frameClass->refs[static_cast<size_t>(i)];
        if (ref.type != REF_METHOD || ref.dataI != codeIndex) continue;
        if (frameClass->resolveClassRef(ref.classI, 0) == classHandle) return frameClass->refName(i);
    }
    return "(unknown)";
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
        object = objectOfHandle(static_cast<uint32_t>(objectHandle));
        if (!object) {
            checkObjectHandle(static_cast<uint32_t>(objectHandle));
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
    interpret();
    if (timed && vmProfilerOn)
        profilerAddTime(classHandle, codeIndex, static_cast<int>(getMilliseconds() - startMs));
    return result;
}

int CVeskoMethod::interpret()
{
    const uint8_t* savedPc = vmPc;
    CVeskoMethod* savedMethod = vmCurrentMethod;
    const uint8_t* savedCodeStart = vmCodeStart;
    const uint8_t* savedCodeEnd = vmCodeEnd;
    vmCurrentMethod = this;
    vmPc = codeBase + pcOffset;
    vmCodeStart = cls->code.data();
    vmCodeEnd = vmCodeStart + cls->codeSize;
    result = 0;

    interpretFrame(this);

    if (result == 0)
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
    if (vmGcInterval == -2)
        vmCollectGarbage();
    CVeskoMethod callee(target, calleeObject, calleeCode);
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

CVeskoMethod* CVeskoMethod::buildDirectFrame(void* storage, const CodeEntry& entry, CVeskoThread* runningThread,
    CVeskoClass* bodyClass, CVeskoObject* receiver, int objectHandle)
{
    return new (storage) CVeskoMethod(entry, runningThread, bodyClass, receiver, objectHandle);
}

bool CVeskoMethod::callChecked(const CodeEntry& entry, CVeskoClass* bodyClass, CVeskoObject* receiver, int calleeObject)
{
    if (!canCallDirectly(entry))
        return false;
    CVeskoMethod callee(entry, thread, bodyClass, receiver, calleeObject);
    ++vmCallDepth;
    ++vmNestingDepth;
    child = &callee;
    if (callee.interpret() == 5)
        scriptError("Non script method did a breakhere");
    child = nullptr;
    --vmNestingDepth;
    --vmCallDepth;
    return true;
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
