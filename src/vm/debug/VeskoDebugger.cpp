// The debugger's services to the VM, the console and the front-end: names, dumps, source lines,
// the class list and collections. Handles typed by a developer that name nothing are warnings:
// inspecting never ends the session.
#include "vm/debug/VeskoDebugger.h"

#include "vm/debug/ArrayPages.h"
#include "vm/debug/ClassPages.h"
#include "vm/debug/ObjectPages.h"
#include "vm/debug/Profiler.h"
#include "vm/debug/ThreadPages.h"

#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VeskoStack.h"
#include "vm/VmInterface.h"

namespace {

// Added to smaller numbers typed at the console: dumpObjectInfo(5) looks up handle 3000005.
constexpr int32_t OBJECT_HANDLE_BASE = 3000000;
constexpr int32_t ARRAY_HANDLE_BASE = 4000000;
// Elements of one array that its console dump shows.
constexpr int32_t ARRAY_DUMP_LIMIT = 1000;

// Warns about a class handle that names no class; true when it names one.
bool checkClassHandle(int classHandle)
{
    if (isValidClassHandle(classHandle))
        return true;
    // The range printed starts at index 1 of the class table; entry 0 is never named by a valid
    // handle here nor listed by classList.
    scriptWarning("Class handle %d out of range (%d..%d)", classHandle, CLASS_HANDLE_BASE + 1,
        CLASS_HANDLE_BASE + int(vmClassTable.size()) - 1);
    return false;
}

// Warns about a handle of table that names no live record; true when it names one.
bool checkTableHandle(const CHandleTable& table, const char* kind, int64_t handle)
{
    // The range is tested first so that an unknown handle and a freed slot get different warnings.
    if (!table.inRange(handle)) {
        scriptWarning("%s handle %lld out of range (%d..%d)", kind, static_cast<long long>(handle),
            table.firstHandle(), table.firstHandle() + table.slotCount() - 1);
        return false;
    }
    if (!table.get(handle)) {
        scriptWarning("%s handle %lld was deleted", kind, static_cast<long long>(handle));
        return false;
    }
    return true;
}

}

const char* CVeskoDebugger::className(int classHandle)
{
    if (!isValidClassHandle(classHandle))
        return "<illegal class>";
    return vmClassTable[size_t(classHandle - CLASS_HANDLE_BASE)].name;
}

int CVeskoDebugger::findClass(const char* name)
{
    return name ? int(vmFindClass(name)) : 0;
}

const char* CVeskoDebugger::objectClassName(uint32_t objectHandle)
{
    CVeskoObject* object = objectOfHandle(objectHandle);
    return object ? object->className : "Object";
}

const char* CVeskoDebugger::dumpActiveVariables(int header)
{
    // Without a current frame nothing is written and the text of the previous dump is answered
    // again; the pointer stays valid until m_activeFrameText next changes.
    printActiveVariables(*this, header, m_activeFrameText);
    return m_activeFrameText.c_str();
}

void CVeskoDebugger::dumpClassInfo(int classHandle)
{
    // -1 is tested before the offset is added, so it lists all classes instead of becoming
    // CLASS_HANDLE_BASE - 1.
    if (classHandle == -1) {
        dumpClassCount();
        return;
    }
    // A small number is an offset: 3 becomes CLASS_HANDLE_BASE + 3.
    if (classHandle < CLASS_HANDLE_BASE)
        classHandle += CLASS_HANDLE_BASE;
    if (!checkClassHandle(classHandle))
        return;
    // A valid handle whose entry holds no class prints nothing.
    if (CVeskoClass* cls = vmClassTable[size_t(classHandle - CLASS_HANDLE_BASE)].cls)
        dumpClass(cls);
}

void CVeskoDebugger::dumpObjectInfo(int objectHandle)
{
    if (objectHandle == -1) {
        dumpAllObjects();
        return;
    }
    // Widened to 64 bits so that adding the base to a large int cannot overflow.
    const int64_t handle = objectHandle < OBJECT_HANDLE_BASE ? int64_t(objectHandle) + OBJECT_HANDLE_BASE : objectHandle;
    if (checkTableHandle(vmObjectTable, "Object", handle))
        dumpObject(static_cast<CVeskoObject*>(vmObjectTable.get(handle)));
}

void CVeskoDebugger::dumpArrayInfo(int arrayHandle)
{
    if (arrayHandle == -1) {
        dumpAllArrays();
        return;
    }
    const int64_t handle = arrayHandle < ARRAY_HANDLE_BASE ? int64_t(arrayHandle) + ARRAY_HANDLE_BASE : arrayHandle;
    // Unlike objects, arrays get no handle check here; the handle and the 1000-element limit go
    // straight to dumpArrayByHandle.
    dumpArrayByHandle(handle > INT32_MAX ? INT32_MAX : static_cast<int32_t>(handle), true, ARRAY_DUMP_LIMIT);
}

void CVeskoDebugger::dumpStack()
{
    vmDefaultStack.dump();
}

void CVeskoDebugger::dumpThreads()
{
    CVeskoScheduler::dumpThreads(false);
}

const char* CVeskoDebugger::stringText(uint32_t arrayHandle)
{
    return static_cast<const char*>(vmArrayDataOr(arrayHandle, nullptr));
}

void CVeskoDebugger::setShowLoads(int flag)
{
    // Only the low byte is kept: a flag of 0x101 stores 1, and 0x100 turns tracing off.
    showLoads = flag & 0xFF;
}

void CVeskoDebugger::showCurrentLocation()
{
    CVeskoMethod* frame = vmCurrentMethod;
    if (!frame || !frame->cls)
        return;
    // The line is looked up for the offset one before pcOffset; a negative answer means no source
    // line and nothing is reported.
    const int line = frame->cls->traceIndexOfOffset(frame->pcOffset - 1);
    if (line >= 0)
        reportLocation(frame->classHandle, line);
}

void CVeskoDebugger::showLocation(int classHandle, int lineIndex)
{
    if (checkClassHandle(classHandle))
        reportLocation(classHandle, lineIndex);
}

const std::vector<TraceLine>* CVeskoDebugger::sourceLines(int classHandle)
{
    if (!checkClassHandle(classHandle))
        return nullptr;
    CVeskoClass* cls = vmClassTable[size_t(classHandle - CLASS_HANDLE_BASE)].cls;
    return cls ? &cls->traceLines() : nullptr;
}

void CVeskoDebugger::setTimer(int value)
{
    timer = value;
}

void CVeskoDebugger::registerPages()
{
    registerPage("arrays", "Show Arrays", 0, arraysPage);
    registerPage("objects", "Show Objects", 0, objectsPage);
    registerPage("classes", "Show Classes", 0, classesPage);
    // Flags 1 marks the three pages that take a number argument (threads, callstack, activevars).
    registerPage("activevars", "Show Active variables", 1, activeVariablesPage);
    registerPage("threads", "Show Running threads", 1, threadsPage);
    registerPage("callstack", "Show Call Stack", 1, callStackPage);
    registerPage("profile", "Profiler", 0, profilerPage);
    loadBreakpoints();
}

void CVeskoDebugger::collectGarbage(int)
{
    // Only the deferred collection is told whether the DEBUG_GC_TRACE bit is set; the immediate
    // one takes no argument.
    if (vmCurrentMethod)
        vmCollectGarbageAtNextPass(state & DEBUG_GC_TRACE);
    else
        vmCollectGarbage();
}

const std::vector<const ClassTableEntry*>& CVeskoDebugger::classList()
{
    // Cleared on every call, so pointers held from the previous list's storage must not be used
    // after calling again.
    m_classList.clear();
    for (size_t i = 1; i < vmClassTable.size(); ++i)
        m_classList.push_back(&vmClassTable[i]);
    return m_classList;
}
