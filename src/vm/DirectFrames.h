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

inline bool CVeskoMethod::canCallDirectly(const CodeEntry& entry) const
{
    return vmGcInterval != -2 && !vmDebugger && !vmProfilerOn && vmNestingDepth < MAX_CALL_DEPTH && !child && thread
        && vmDefaultStack.depth() >= entry.types[1];
}

[[gnu::always_inline]] inline void CVeskoMethod::bindLocals(const int32_t* types, int objectHandleArg) {
    const int32_t declaredLocals = types[0];
    const int32_t args = types[1];
    // Each local is written whole, once (see storeVeskoValue): the method's first instructions read
    // them back at once. types[i + 1] is the declared type of local i.
    storeVeskoValue(&locals[0], VESKO_OBJECT, static_cast<uint32_t>(objectHandleArg));
    for (int32_t i = args + 1; i <= declaredLocals; ++i) storeVeskoValue(&locals[i], static_cast<uint32_t>(types[i + 1]), 0);
    // The arguments are the top args values, the last one on top, bound from the top down as
    // they are popped; with fewer values on the stack each missing one is an underflow.
    const auto bind = [this, types](int32_t i, const CVeskoValue& value) {
        const uint32_t declared = static_cast<uint32_t>(types[i + 1]);
        // The common case, a value of the declared type, binds as it is.
        const uint32_t payload = declared == value.type && isBindableType(declared)
            ? value.payload
            : bindArgument(declared, value.type, value.payload);
        storeVeskoValue(&locals[i], declared, payload);
    };
    if (vmDefaultStack.depth() >= args) [[likely]] {
        CVeskoValue* const first = vmDefaultStack.top() - args;
        for (int32_t i = args; i >= 1; --i)
            bind(i, first[i - 1]);
        vmDefaultStack.setTop(first);
    } else {
        for (int32_t i = args; i >= 1; --i)
            bind(i, vmDefaultStack.pop());
    }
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

inline CVeskoMethod* CVeskoMethod::buildDirectFrame(void* storage, const CodeEntry& entry, CVeskoThread* runningThread,
    CVeskoClass* bodyClass, CVeskoObject* receiver, int objectHandle)
{
    return new (storage) CVeskoMethod(entry, runningThread, bodyClass, receiver, objectHandle);
}
