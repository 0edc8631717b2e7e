// The cooperative scheduler: thread starts with their first slice, the per-tick pass, and the
// stop, goto, suspend and count operations behind the thread opcodes.
#include "vm/VeskoScheduler.h"

#include "foundation/Clock.h"
#include "foundation/LinearProbeTable.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/HandleTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/ThreadGroups.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoStack.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"
#include "vm/debug/DebuggerServices.h"
#include "vm/debug/VeskoDebugger.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

CFixedAllocator vmThreadPool(50, sizeof(CVeskoThread));

namespace {

CVeskoThread* listHead = nullptr;
CVeskoThread* listTail = nullptr;
bool resortNeeded = false;
// Since the list was last in order, the order of a thread in its sorted part (up to sortedTail)
// changed; otherwise only the threads behind sortedTail may be out of place.
bool ordersChanged = false;
// The list is in order from the head through this thread; the threads behind it were appended
// since. Null: none is known to be in order.
CVeskoThread* sortedTail = nullptr;
// List positions grow along the list with room between neighbours, so that a thread moved between
// two others takes a position between theirs; where there is no room left, the list is numbered
// anew. An appended thread takes the tail's position and a step.
constexpr uint64_t kPositionStep = uint64_t(1) << 20;
uint64_t lastListPosition = 0; // the tail's; 0 for an empty list
int32_t handleCounter = THREAD_HANDLE_BASE;
int frameCounter = 0;
// The number of the pass in progress, or of the last one between passes; never restarted, so that
// a thread's ranInPass names one pass only. A new pass clears every thread's ran flag by taking
// the next number.
uint64_t passNumber = 0;
MillisecondClock clockSource = getMilliseconds;

// The threads of the list by handle.
struct ThreadOfHandle {
    uint32_t key = 0;               // the handle
    CVeskoThread* thread = nullptr; // null: an empty slot
    bool used() const { return thread != nullptr; }
};
constexpr auto anyThread = [](const ThreadOfHandle&) { return true; };
LinearProbeTable<ThreadOfHandle, 6, 4> threadsByHandle;

bool idOf(const CVeskoThread& thread, int32_t& key)
{
    key = thread.id;
    return true;
}
// The object a thread's bottom frame runs on (0 for a static method); none without a frame.
bool objectOf(const CVeskoThread& thread, int32_t& key)
{
    if (!thread.method)
        return false;
    key = thread.method->objectHandle;
    return true;
}
ThreadGroups threadsById(&CVeskoThread::sameId, idOf);
ThreadGroups threadsByObject(&CVeskoThread::sameObject, objectOf);

// The thread of the list with that handle, or null.
CVeskoThread* threadOfHandle(int32_t handle)
{
    const ThreadOfHandle* found = threadsByHandle.find(uint32_t(handle), anyThread);
    return found ? found->thread : nullptr;
}

void writeBanner(const CVeskoThread* thread)
{
    scriptTrace("---------------------------------------\n");
    scriptTrace("Thread %d id %d\n", thread->handle - THREAD_HANDLE_BASE, thread->id);
    scriptTrace("---------------------------------------\n");
}

void destroyThread(CVeskoThread* thread)
{
    thread->unlink();
    thread->~CVeskoThread();
    vmThreadPool.free(thread);
}

// Runs the on-stop code (goto slot 0) of a thread, then marks it DEAD.
void stopThread(CVeskoThread* thread)
{
    int32_t onStop = thread->gotoSlots[0];
    if (onStop != 0 && thread->method && thread->state != THREAD_DEAD) {
        thread->gotoSlots[0] = 0;
        if (codeOffsetInside(thread->method, onStop)) {
            thread->method->pcOffset = onStop;
            runNestedSlice(thread->method, thread);
        } else {
            scriptError("thread goto offset %d out of range", onStop);
        }
    }
    thread->state = THREAD_DEAD;
}

// The list's orders and threads while it is re-sorted; its memory is kept from one re-sort to the
// next.
std::vector<std::pair<int32_t, CVeskoThread*>> sortSpace;
const auto byOrder = [](const std::pair<int32_t, CVeskoThread*>& a, const std::pair<int32_t, CVeskoThread*>& b) {
    return a.first < b.first;
};

// Numbers the list anew, a step apart.
void numberList()
{
    lastListPosition = 0;
    for (CVeskoThread* thread = listHead; thread; thread = thread->next)
        thread->listPosition = lastListPosition += kPositionStep;
}

// Sorts the whole list by order (see sortByOrder). The orders are sorted beside their threads in
// one array, so that the sort itself does not go from thread to thread; a list in order is left as
// it is.
void sortWholeList()
{
    sortSpace.clear();
    bool inOrder = true;
    for (CVeskoThread* thread = listHead; thread; thread = thread->next) {
        inOrder = inOrder && (sortSpace.empty() || sortSpace.back().first <= thread->order);
        sortSpace.emplace_back(thread->order, thread);
    }
    if (inOrder)
        return;
    std::stable_sort(sortSpace.begin(), sortSpace.end(), byOrder);
    CVeskoThread* before = nullptr;
    lastListPosition = 0;
    for (const auto& [order, thread] : sortSpace) {
        thread->prev = before;
        (before ? before->next : listHead) = thread;
        thread->listPosition = lastListPosition += kPositionStep;
        before = thread;
    }
    before->next = nullptr;
    listTail = before;
    threadsById.listReordered();
    threadsByObject.listReordered();
}

// Puts the threads appended behind sortedTail where a sort of the whole list puts them, the rest
// of the list being in order: each goes behind the last thread whose order is not greater, and
// those of one order keep their places relative to each other. A thread of an order below all
// others goes to the head, one of none below it to the tail, without a walk of the list.
void placeAppendedThreads()
{
    CVeskoThread* first = sortedTail ? sortedTail->next : listHead;
    sortSpace.clear();
    bool inOrder = true;
    for (CVeskoThread* thread = first; thread; thread = thread->next) {
        inOrder = inOrder && (!thread->prev || thread->prev->order <= thread->order);
        sortSpace.emplace_back(thread->order, thread);
    }
    if (inOrder)
        return;
    std::stable_sort(sortSpace.begin(), sortSpace.end(), byOrder);
    listTail = sortedTail;
    (sortedTail ? sortedTail->next : listHead) = nullptr;
    lastListPosition = sortedTail ? sortedTail->listPosition : 0;
    CVeskoThread* before = nullptr; // the thread placed last: the next one goes behind it
    for (const auto& [order, thread] : sortSpace) {
        CVeskoThread* after = nullptr;
        if (!listTail || listTail->order <= order) {
            before = listTail;
        } else {
            after = before ? before->next : listHead;
            for (; after && after->order <= order; after = after->next)
                before = after;
        }
        thread->prev = before;
        thread->next = after;
        (before ? before->next : listHead) = thread;
        (after ? after->prev : listTail) = thread;
        const uint64_t low = before ? before->listPosition : 0;
        if (!after)
            thread->listPosition = lastListPosition = low + kPositionStep;
        else if (after->listPosition - low >= 2)
            thread->listPosition = low + (after->listPosition - low) / 2;
        else
            numberList();
        before = thread;
    }
    threadsById.listReordered();
    threadsByObject.listReordered();
}

// Sorts the list by order, ascending, threads of equal order keeping their places relative to each
// other: the order that swapping neighbours of strictly greater order until none is left gives.
void sortByOrder()
{
    if (ordersChanged)
        sortWholeList();
    else
        placeAppendedThreads();
    ordersChanged = false;
    sortedTail = listTail;
}

// Starts the first own Method ref called name with a body, from cls up through its ancestors.
int startInChain(CVeskoClass* cls, int objectHandle, const char* name)
{
    for (size_t step = 0; cls && step <= vmClassTable.size(); ++step) {
        int ref = cls->findMethodWithCode(name);
        if (ref != 0) {
            CVeskoScheduler::startThread(cls->ClassHandle, objectHandle, cls->refs[static_cast<size_t>(ref)].dataI);
            return 1;
        }
        if (cls->ParentHandle == 0)
            break;
        cls = classOfHandle(cls->ParentHandle);
    }
    return 0;
}

}

void CVeskoThread::unlink()
{
    if (sortedTail == this)
        sortedTail = prev;
    if (listPosition != 0) {
        threadsByHandle.erase(uint32_t(handle), [this](const ThreadOfHandle& entry) { return entry.thread == this; });
        threadsById.remove(this);
        threadsByObject.remove(this);
        listPosition = 0;
    }
    if (prev)
        prev->next = next;
    else if (listHead == this)
        listHead = next;
    if (next)
        next->prev = prev;
    else if (listTail == this)
        listTail = prev;
    next = prev = nullptr;
}

std::deque<ScriptStartRecord>& CVeskoScheduler::records()
{
    static std::deque<ScriptStartRecord> list;
    return list;
}

namespace {

// The journal keeps only the latest entries, so a long run does not grow it without end.
constexpr size_t JOURNAL_ENTRIES = 256;

void journal(ScriptStartRecord record)
{
    std::deque<ScriptStartRecord>& list = CVeskoScheduler::records();
    if (list.size() >= JOURNAL_ENTRIES)
        list.pop_front();
    list.push_back(std::move(record));
}

}

int CVeskoScheduler::newThreadHandle()
{
    ++handleCounter;
    if (handleCounter > THREAD_HANDLE_LAST)
        scriptError("Thread handle %d overflow (%d..%d)", handleCounter, THREAD_HANDLE_BASE, THREAD_HANDLE_LAST);
    return handleCounter;
}

int CVeskoScheduler::startThread(int classHandle, int objectHandle, int codeIndex)
{
    void* block = vmThreadPool.alloc();
    if (!block)
        return 0;
    CVeskoThread* thread = new (block) CVeskoThread(newThreadHandle());
    if (vmDebugger && (vmDebugger->state & (DEBUG_OPCODE_TRACE | DEBUG_BREAK_REQUEST))) {
        writeBanner(thread);
        if (vmDebugger->state & DEBUG_BREAK_REQUEST)
            vmDebugger->breakHere();
    }
    void* frameBlock = vmMethodPool.alloc();
    CVeskoMethod* frame = frameBlock ? new (frameBlock) CVeskoMethod(classHandle, objectHandle, codeIndex) : nullptr;
    if (!frame || !frame->valid()) {
        if (frame) {
            frame->~CVeskoMethod();
            vmMethodPool.free(frame);
        }
        thread->~CVeskoThread();
        vmThreadPool.free(thread);
        return 0;
    }
    thread->method = frame;
    ScriptStartRecord record;
    record.classHandle = classHandle;
    record.objectHandle = objectHandle;
    record.codeIndex = codeIndex;
    record.threadHandle = thread->handle;
    record.locals.assign(frame->locals, frame->locals + frame->localCount);
    journal(std::move(record));

    append(thread);
    thread->ranInPass = passNumber;
    int result = runNestedSlice(frame, thread);
    if (result == FRAME_RETURNED || thread->state == THREAD_DEAD) {
        destroyThread(thread);
        return 0;
    }
    return thread->handle;
}

int CVeskoScheduler::startMethodByName(int objectHandle, const char* name)
{
    CVeskoObject* object = objectOfHandle(checkObjectHandle(static_cast<uint32_t>(objectHandle)));
    if (!object || !name)
        return 0;
    return startInChain(classOfHandle(static_cast<int>(object->classHandle)), objectHandle, name);
}

int CVeskoScheduler::startStaticByName(int classHandle, const char* name)
{
    if (classHandle == 0 || !name)
        return 0;
    return startInChain(classOfHandle(classHandle), 0, name);
}

int CVeskoScheduler::startStatic(const char* className, const char* methodName)
{
    int classHandle = findOrLoadClass(className, 1);
    if (classHandle == 0) {
        scriptError("Can't find class %s", className ? className : "");
        return -1;
    }
    CVeskoClass* cls = classOfHandle(classHandle);
    for (size_t step = 0; cls && step <= vmClassTable.size(); ++step) {
        int ref = cls->findMethodRef(methodName);
        if (ref != 0)
            return cls->invoke(ref, 0, 1, 1, 0);
        if (cls->ParentHandle == 0)
            break;
        cls = classOfHandle(cls->ParentHandle);
    }
    return -1;
}

void CVeskoScheduler::setThreadOrder(CVeskoThread* thread, int order)
{
    thread->order = order;
    resortNeeded = true;
    // A thread behind sortedTail (one started since the last re-sort, most often) is placed with
    // the other threads appended since, without a sort of the whole list.
    if (sortedTail && thread->listPosition != 0 && thread->listPosition <= sortedTail->listPosition)
        ordersChanged = true;
}

void CVeskoScheduler::append(CVeskoThread* thread)
{
    thread->prev = listTail;
    thread->next = nullptr;
    if (listTail)
        listTail->next = thread;
    else
        listHead = thread;
    listTail = thread;
    resortNeeded = true;
    thread->listPosition = lastListPosition += kPositionStep;
    threadsByHandle.insert(ThreadOfHandle { uint32_t(thread->handle), thread });
    threadsById.add(thread);
    threadsByObject.add(thread);
}

void CVeskoScheduler::setThreadId(CVeskoThread* thread, int id)
{
    if (thread->id == id)
        return;
    if (thread->listPosition == 0) {
        thread->id = id;
        return;
    }
    threadsById.remove(thread);
    thread->id = id;
    threadsById.add(thread);
}

bool CVeskoScheduler::runFrame()
{
    ++frameCounter;
    vmOpcodeCount = 0;
    vmRunDeferredCollection();
    if (vmDebugger && (vmDebugger->state & (DEBUG_BREAK_REQUEST | DEBUG_BREAK_FRAME))) {
        scriptTrace("Break before frame %d\n", frameCounter);
        vmDebugger->breakHere();
    }
    ++passNumber;
    if (resortNeeded) {
        sortByOrder();
        resortNeeded = false;
    }
    CVeskoThread* next = nullptr;
    for (CVeskoThread* thread = listHead; thread; thread = next) {
        next = thread->next;
        // The list lies scattered in memory: while this thread has its turn, the next thread's
        // frame and the thread after it are fetched.
        if (next) {
            __builtin_prefetch(next->next);
            __builtin_prefetch(next->method);
        }
        if (thread->state == THREAD_DEAD) {
            destroyThread(thread);
            continue;
        }
        if (thread->ranInPass == passNumber || thread->suspended)
            continue;
        if (thread->breakCount > 0) {
            --thread->breakCount;
            continue;
        }
        if (thread->wakeTime != 0) {
            if (thread->wakeTime > schedulerMilliseconds())
                continue;
            thread->wakeTime = 0;
        }
        if (thread->waitFor != 0) {
            if (threadOfHandle(thread->waitFor))
                continue;
            thread->waitFor = 0;
        }
        if (vmDebugger) {
            if (vmDebugger->state & DEBUG_OPCODE_TRACE)
                writeBanner(thread);
            if (vmDebugger->state & DEBUG_BREAK_REQUEST)
                vmDebugger->breakHere();
        }
        if (vmDefaultStack.depth() != 0) {
            scriptWarning("Stack not empty between threads");
            vmDefaultStack.clear();
        }
        thread->ranInPass = passNumber;
        int result = thread->method->run(thread);
        // The slice may have started threads (appended at the tail): take the successor anew.
        next = thread->next;
        if (result == FRAME_RETURNED || thread->state == THREAD_DEAD)
            destroyThread(thread);
    }
    return listHead != nullptr;
}

void CVeskoScheduler::stopThreads(int x, int exemptId)
{
    if (x >= OBJECT_HANDLE_FIRST && x <= OBJECT_HANDLE_LAST) {
        stopObjectThreads(x, exemptId);
        return;
    }
    // The threads of id x and the thread of handle x, in list order, each tested when the walk
    // reaches it: the on-stop code of one may start threads (one may take handle x or id x), stop
    // them or change their ids.
    ThreadGroups::Walk ofId(threadsById, x);
    for (;;) {
        CVeskoThread* next = x != exemptId ? ofId.next() : nullptr;
        CVeskoThread* ofHandle = threadOfHandle(x);
        if (ofHandle && ofHandle->listPosition > ofId.passed() && ofHandle->id != exemptId
            && (!next || ofHandle->listPosition < next->listPosition))
            next = ofHandle;
        if (!next)
            return;
        ofId.passTo(next->listPosition);
        stopThread(next);
    }
}

void CVeskoScheduler::stopObjectThreads(int objectHandle, int exemptId)
{
    ScriptStartRecord record;
    record.kind = ScriptStartRecord::STOP_OBJECT_THREADS;
    record.objectHandle = objectHandle;
    journal(std::move(record));
    ThreadGroups::Walk ofObject(threadsByObject, objectHandle);
    while (CVeskoThread* thread = ofObject.next()) {
        ofObject.passTo(thread->listPosition);
        if (thread->id != exemptId)
            stopThread(thread);
    }
}

int CVeskoScheduler::countThreads(int id)
{
    return threadsById.count(id);
}

int CVeskoScheduler::checkThreadHandle(int handle)
{
    if (handle <= THREAD_HANDLE_BASE || handle > THREAD_HANDLE_LAST)
        scriptError("Thread handle %d out of range (%d..%d)", handle, THREAD_HANDLE_BASE, THREAD_HANDLE_LAST);
    return handle;
}

int CVeskoScheduler::threadIdOf(int handle)
{
    checkThreadHandle(handle);
    const CVeskoThread* thread = threadOfHandle(handle);
    return thread ? thread->id : 0;
}

void CVeskoScheduler::gotoThreads(int id, int slot)
{
    if (slot < 0 || slot >= THREAD_GOTO_SLOTS) {
        scriptError("thread goto %d out of range (1...%d)", slot, THREAD_GOTO_SLOTS - 1);
        return;
    }
    auto redirect = [slot](CVeskoThread* thread) {
        int32_t target = thread->gotoSlots[slot];
        if (target == 0 || !thread->method)
            return;
        if (!codeOffsetInside(thread->method, target)) {
            scriptError("thread goto offset %d out of range", target);
            return;
        }
        thread->method->pcOffset = target;
        thread->breakCount = 0;
        thread->wakeTime = 0;
    };
    if (id != 0) {
        threadsById.forEach(id, redirect);
        return;
    }
    for (CVeskoThread* thread = listHead; thread; thread = thread->next)
        redirect(thread);
}

void CVeskoScheduler::suspendThreads(int mode, int id)
{
    const bool suspended = mode == 1;
    if (id >= 0) {
        threadsById.forEach(id, [suspended](CVeskoThread* thread) { thread->suspended = suspended; });
        return;
    }
    CVeskoThread* current = currentThread();
    for (CVeskoThread* thread = listHead; thread; thread = thread->next)
        if (id != -2 || thread != current)
            thread->suspended = suspended;
}

void CVeskoScheduler::waitFor(CVeskoMethod* frame, int threadHandle)
{
    ScriptStartRecord record;
    record.kind = ScriptStartRecord::WAIT;
    record.classHandle = frame ? frame->classHandle : 0;
    record.threadHandle = threadHandle;
    journal(std::move(record));
    if (frame && frame->thread)
        frame->thread->waitFor = threadHandle;
}

void CVeskoScheduler::markForGC()
{
    for (CVeskoThread* thread = listHead; thread; thread = thread->next)
        if (thread->state != THREAD_DEAD)
            thread->markForGC();
}

void CVeskoScheduler::dumpThreads(bool withMethods)
{
    if (!vmDebuggerServices)
        return;
    for (CVeskoThread* thread = listHead; thread; thread = thread->next) {
        vmDebuggerServices->threadStatusLine(thread);
        if (!withMethods)
            continue;
        int depth = 0;
        for (CVeskoMethod* frame = thread->method; frame; frame = frame->child)
            vmDebuggerServices->dumpFrameLocals(frame, depth++, nullptr);
    }
}

CVeskoThread* CVeskoScheduler::head()
{
    return listHead;
}

int CVeskoScheduler::frameCount()
{
    return frameCounter;
}

CVeskoThread* CVeskoScheduler::currentThread()
{
    return vmCurrentMethod ? vmCurrentMethod->thread : nullptr;
}

void CVeskoScheduler::releaseAll()
{
    while (listHead)
        destroyThread(listHead);
    resortNeeded = false;
    ordersChanged = false;
    sortedTail = nullptr;
    lastListPosition = 0;
    handleCounter = THREAD_HANDLE_BASE;
    frameCounter = 0;
    records().clear();
}

void setSchedulerClock(MillisecondClock clock)
{
    clockSource = clock ? clock : getMilliseconds;
}

unsigned schedulerMilliseconds()
{
    return clockSource();
}

int vmStartMethod(uint32_t objectHandle, const char* signature)
{
    return CVeskoScheduler::startMethodByName(static_cast<int>(objectHandle), signature);
}

int vmStartStatic(uint32_t classHandle, const char* signature)
{
    return CVeskoScheduler::startStaticByName(static_cast<int>(classHandle), signature);
}
