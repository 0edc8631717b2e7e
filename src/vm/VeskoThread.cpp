// Script threads: construction, list links, goto slots and collection marking.
#include "vm/VeskoThread.h"

#include "vm/GarbageCollector.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoScheduler.h"
#include "vm/debug/VeskoDebugger.h"

CVeskoThread::CVeskoThread(int32_t threadHandle)
    : handle(threadHandle)
    , id(threadHandle)
{
}

CVeskoThread::~CVeskoThread()
{
    if (method) {
        // The frame's destructor runs by hand before its storage goes back to vmMethodPool; only
        // the bottom frame is released here.
        method->~CVeskoMethod();
        vmMethodPool.free(method);
    }
}

void CVeskoThread::defineGoto(int slot, int offset)
{
    // Accepted slots are 0 through THREAD_GOTO_SLOTS - 1 (0..7); anything else is reported and
    // nothing is stored.
    if (slot < 0 || slot >= THREAD_GOTO_SLOTS) {
        scriptError("define goto %d out of range (1...%d)", slot, THREAD_GOTO_SLOTS - 1);
        return;
    }
    gotoSlots[slot] = offset;
}

void CVeskoThread::markForGC()
{
    if (vmDebugger && (vmDebugger->state & DEBUG_GC_TRACE))
        vmDebugger->print("Garbage collecting thread %d\n", handle);
    // Walks from the bottom frame along the child links to the top frame, so every frame's locals
    // get marked.
    for (CVeskoMethod* frame = method; frame; frame = frame->child)
        frame->markForGC("thread");
}
