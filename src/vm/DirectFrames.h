// The frames of direct calls (see CVeskoMethod::callChecked), built inline by the calling
// instruction or by the plain loop, which runs them in place of their callers: the check of the
// VM's state, the frame's fields written once and the arguments bound from the value stack.
#pragma once

#include "vm/GarbageCollector.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoStack.h"

#include <new>

// The types locals and arguments may be declared with.
inline bool isBindableType(uint32_t type)
{
    const uint32_t base = veskoBaseType(type);
    return (base >= VESKO_INT1 && base <= VESKO_STRUCT) || base == VESKO_ANY;
}

// Whether the VM lets calls be made at once: no collection before each call and no debugger to
// see them (the profiler times such calls as it times the others). Only natives and the VM's
// start change this.
inline bool vmAllowsDirectCalls()
{
    return vmGcInterval != -2 && !vmDebugger;
}

inline bool CVeskoMethod::hasRoomForDirectCall(const CodeEntry& entry, int64_t stackDepth) const
{
    return vmNestingDepth < MAX_CALL_DEPTH && !child && stackDepth >= entry.types[1];
}

inline bool CVeskoMethod::canCallDirectly(const CodeEntry& entry, int64_t stackDepth) const
{
    return vmAllowsDirectCalls() && thread && hasRoomForDirectCall(entry, stackDepth);
}

// Locals 0 and args + 1..types[0]: the receiver and the declared locals that are not arguments.
// Each local is written whole, once (see storeVeskoValue): the method's first instructions read
// them back at once. types[i + 1] is the declared type of local i.
[[gnu::always_inline]] inline void CVeskoMethod::bindReceiverAndLocals(const int32_t* types, int objectHandleArg)
{
    storeVeskoValue(&locals[0], VESKO_OBJECT, static_cast<uint32_t>(objectHandleArg));
    for (int32_t i = types[1] + 1; i <= types[0]; ++i) storeVeskoValue(&locals[i], static_cast<uint32_t>(types[i + 1]), 0);
}

// Argument i, local i of declared type types[i + 1], by the binding rule.
inline void CVeskoMethod::bindArgumentLocal(const int32_t* types, int32_t i, const CVeskoValue& value)
{
    const uint32_t declared = static_cast<uint32_t>(types[i + 1]);
    storeVeskoValue(&locals[i], declared, bindArgument(declared, value.type, value.payload));
}

// The arguments are the top args values, the last one on top, bound from the top down as they
// are popped; with fewer values on the stack each missing one is an underflow.
inline void CVeskoMethod::bindLocals(const int32_t* types, int objectHandleArg)
{
    const int32_t args = types[1];
    if (vmDefaultStack.depth() >= args) {
        CVeskoValue* const first = vmDefaultStack.top() - args;
        bindLocals(types, objectHandleArg, first);
        vmDefaultStack.setTop(first);
        return;
    }
    bindReceiverAndLocals(types, objectHandleArg);
    for (int32_t i = args; i >= 1; --i)
        bindArgumentLocal(types, i, vmDefaultStack.pop());
}

[[gnu::always_inline]] inline void CVeskoMethod::bindLocals(const int32_t* types, int objectHandleArg,
                                                            const CVeskoValue* arguments)
{
    bindReceiverAndLocals(types, objectHandleArg);
    // Values of their declared types are copied as they are until one is not.
    for (int32_t i = types[1]; i >= 1; --i) {
        const CVeskoValue& value = arguments[i - 1];
        if (static_cast<uint32_t>(types[i + 1]) != value.type || !isBindableType(value.type)) [[unlikely]] {
            bindArgumentLocals(types, i, arguments);
            return;
        }
        locals[i] = value;
    }
}

// Every field is written once, here.
[[gnu::always_inline]] inline CVeskoMethod::CVeskoMethod(const CodeEntry& entry, CVeskoThread* runningThread,
    CVeskoClass* bodyClass, CVeskoObject* receiver, int objectHandleArg, const CVeskoValue* arguments)
    : m_valid(true), thread(runningThread), object(receiver), cls(bodyClass), classHandle(entry.classHandle),
      objectHandle(objectHandleArg), codeIndex(entry.index), result(0), child(nullptr), pcOffset(entry.codeOffset),
      codeBase(entry.codeBase), localCount(entry.types[0] + 1), locals(inlineLocals)
{
    bindLocals(entry.types, objectHandleArg, arguments);
}

inline CVeskoMethod* CVeskoMethod::buildDirectFrame(void* storage, const CodeEntry& entry, CVeskoThread* runningThread,
    CVeskoClass* bodyClass, CVeskoObject* receiver, int objectHandle, const CVeskoValue* arguments)
{
    return new (storage) CVeskoMethod(entry, runningThread, bodyClass, receiver, objectHandle, arguments);
}
