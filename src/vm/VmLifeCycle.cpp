// The VM life cycle.
#include "vm/VmLifeCycle.h"

#include "foundation/Clock.h"
#include "foundation/ConfigChain.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/HandleTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/debug/DebuggerServices.h"
#include "vm/debug/Profiler.h"
#include "vm/debug/VeskoDebugger.h"

#include <string>
#include <vector>

// Set by vmInit (null when no debugger is given) and set back to null by vmReset.
CDebuggerServices* vmDebuggerServices = nullptr;

namespace {

// Separates the arguments in vmBoot's parameter text; two separators in a row give no empty
// argument.
constexpr char ARGUMENT_SEPARATOR = '\xFF';
constexpr const char* DEBUG_SECTION = "VeskoDebug";

// The first class's name, kept for vmUnboot; empty until vmBoot.
std::string& bootClassName()
{
    // A function-local static, built on the first call, so it exists before anything reaches
    // vmBoot.
    static std::string name;
    return name;
}
// Set by vmBoot and cleared by vmShutdown; while it is false and no error is flagged, vmUnboot
// starts nothing and returns 0.
bool booted = false;
// The handle of the first class, once vmBoot has loaded it.
int bootClass = 0;

// Cuts at each separator and at the terminator and drops empty pieces: "x", separator, separator,
// "y" gives {x, y}; null or empty text gives an empty vector.
std::vector<std::string> splitParameters(const char* parameters)
{
    std::vector<std::string> tokens;
    if (!parameters)
        return tokens;
    std::string token;
    for (const char* at = parameters;; ++at) {
        if (*at == ARGUMENT_SEPARATOR || *at == '\0') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
            if (*at == '\0')
                break;
        } else {
            token += *at;
        }
    }
    return tokens;
}

// Builds a STRING array with bounds 1..count, where element i holds token i-1, and returns its
// handle; 0 when the array could not be created.
uint32_t newArgumentList(const std::vector<std::string>& tokens)
{
    int32_t count = static_cast<int32_t>(tokens.size());
    CVeskoArray* list = CVeskoArray::create(VESKO_STRING, 1, count);
    if (!list)
        return 0;
    for (int32_t i = 1; i <= count; ++i)
        list->set(i, vmNewStringFrom(tokens[static_cast<size_t>(i - 1)].c_str()).handle);
    return list->handle();
}

void writeHighWaterMarks()
{
    // Nothing is written unless [VeskoDebug] WriteHWMs is non-zero; otherwise the peaks of the
    // handle tables and pools, and the class count, go back into that same section.
    if (configGetInt(DEBUG_SECTION, "WriteHWMs", 0) == 0)
        return;
    configSetInt(DEBUG_SECTION, "HWM ObjectHandles", vmObjectTable.highWaterMark());
    configSetInt(DEBUG_SECTION, "HWM ClassHandles", vmClassCount());
    configSetInt(DEBUG_SECTION, "HWM ArrayHandles", vmArrayTable.highWaterMark());
    configSetInt(DEBUG_SECTION, "HWM CVeskoMethod", vmMethodPool.highWaterMark());
    configSetInt(DEBUG_SECTION, "HWM CVeskoArray", vmArrayPool.highWaterMark());
    configSetInt(DEBUG_SECTION, "HWM CVeskoObject", vmObjectPool.highWaterMark());
    configSetInt(DEBUG_SECTION, "HWM CVeskoThread", vmThreadPool.highWaterMark());
    configSetInt(DEBUG_SECTION, "HWM Total Memory", -1);
}

}

void vmInit(CVeskoDebugger* debugger)
{
    vmDebugger = debugger;
    vmDebuggerServices = debugger ? &debuggerServices() : nullptr;
    vmProfilerOn = false;
}

int vmStartStaticByName(const char* className, const char* signature)
{
    return CVeskoScheduler::startStatic(className, signature);
}

int vmBoot(const char* className, const char* parameters)
{
    // Assigning to the std::string copies the name, so vmUnboot can still find the class after the
    // caller's text is gone.
    const char* name = className ? className : "Main";
    bootClassName() = name;
    booted = true;
    // The list is pushed before the first start and popped again when that start returns -1, so
    // boot()V begins without it.
    vmPushValue(VESKO_STRING_LIST, newArgumentList(splitParameters(parameters)));
    // The debugger's breakpoints may have loaded the class file already: a second copy of its
    // classes would not be the ones they name.
    bootClass = findOrLoadClass(name, 0);
    // Any result other than -1 ends the boot here, and boot()V is not tried.
    int result = vmStartStaticByName(name, "boot(C[[)V");
    if (result != -1)
        return result;
    vmPopRaw();
    result = vmStartStaticByName(name, "boot()V");
    // A missing class has been reported by the starts; a class that boots nothing is reported here,
    // by the name it was loaded under, or the title would run on with no thread and no word why.
    const int found = findLoadedClass(name);
    // found is 0 when no class of that name is loaded, a case the starts have already reported, so
    // only a loaded class that lacks both methods raises this error.
    if (result == -1 && found != 0)
        scriptError("Class %s has no boot method: neither boot(C[[)V nor boot()V", classNameOfHandle(found));
    return result;
}

void vmTick()
{
    ++vmTickCount;
    // With an interval of 3 the count runs 1, 2, 3, 4 and collects on the fourth tick, so a
    // collection comes every interval+1 ticks; an interval below 1 turns automatic collection off.
    if (vmGcInterval >= 1 && vmTickCount > vmGcInterval) {
        vmCollectGarbage();
        vmTickCount = 0;
    }
    CVeskoScheduler::runFrame();
}

int vmBootClass()
{
    return bootClass;
}

int vmUnboot()
{
    // The error check comes first, so a run that failed returns 1 even when a class was booted.
    if (vmErrorFlag)
        return 1;
    if (!booted)
        return 0;
    if (vmDebugger)
        vmDebugger->state = 0;
    // Starts unboot()V on the class named at boot, through the same start that vmBoot uses.
    const int result = vmStartStaticByName(bootClassName().c_str(), "unboot()V");
    // The scripts an error stopped in it are over; what the shutdown starts later runs.
    vmScriptsStopped = false;
    return result;
}

void vmStopScripts()
{
    // When no method is running, no script is inside a slice, so there is nothing to stop.
    if (!vmCurrentMethod)
        return;
    vmScriptsStopped = true;
    // Each thread in the scheduler's list is marked dead where it stands; none is unlinked or
    // freed here.
    for (CVeskoThread* thread = CVeskoScheduler::head(); thread; thread = thread->next)
        thread->state = THREAD_DEAD;
}

void vmShutdown()
{
    // The marks are written first, before any thread, object or array is released.
    writeHighWaterMarks();
    booted = false;
    bootClass = 0;
    CVeskoScheduler::releaseAll();
    // Objects sit in pool storage: each live one has its destructor run by hand, then its storage
    // goes back to vmObjectPool and its handle to the table, with no script code run.
    vmObjectTable.forEachLive([](void* record, uint32_t handle) {
        CVeskoObject* object = static_cast<CVeskoObject*>(record);
        object->~CVeskoObject();
        vmObjectPool.free(object);
        vmObjectTable.release(handle);
    });
    freeAllArrays();
}

void vmReset()
{
    // vmShutdown comes first, so every live record is released before the tables that hold it are
    // reset.
    vmShutdown();
    vmArrayTable.reset();
    vmObjectTable.reset();
    unloadAllClasses();
    CVeskoScheduler::records().clear();
    vmDefaultStack.clear();
    vmDebugger = nullptr;
    vmDebuggerServices = nullptr;
    profilerReset();
    vmErrorFlag = 0;
    vmGcInterval = 0;
    vmTickCount = 0;
    vmOpcodeCount = 0;
    vmCurrentMethod = nullptr;
    vmPc = nullptr;
    vmCodeStart = nullptr;
    vmCodeEnd = nullptr;
    vmCallDepth = 0;
    vmNestingDepth = 0;
    vmScriptsStopped = false;
    resetInterpreterLocations();
    setSchedulerClock(nullptr);
    setVmMillisecondClock(nullptr);
}

int vmCountArrays()
{
    // Counts live handles only, not the slots the table has room for.
    return vmArrayTable.liveCount();
}

int vmCountObjects()
{
    return vmObjectTable.liveCount();
}

int vmClassCount()
{
    return static_cast<int>(vmClassTable.size());
}
