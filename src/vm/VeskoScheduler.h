// CVeskoScheduler: the process-wide list of script threads, ordered by their order number, and the
// operations that start, run, stop, redirect and suspend them. One pass (runFrame) per engine tick
// gives each eligible thread one slice; a new thread runs its first slice at once, inside the
// operation that starts it.
#pragma once

#include "vm/FixedAllocator.h"
#include "vm/VeskoThread.h"
#include "vm/VeskoValue.h"

#include <deque>
#include <vector>

// A journal entry of a start, an object's thread stop or a wait; the journal (records()) keeps the
// latest 256 entries for tests to read.
struct ScriptStartRecord {
    enum Kind { START, STOP_OBJECT_THREADS, WAIT } kind = START;
    int classHandle = 0;
    int objectHandle = 0;
    int codeIndex = 0;
    int threadHandle = 0;
    std::vector<CVeskoValue> locals; // the bound locals 0..L of a started frame
};

class CVeskoScheduler {
public:
    // Creates a thread on code entry codeIndex of classHandle (its frame pops the arguments) and
    // runs its first slice; the handle, or 0 when the thread ended or died in that slice or could
    // not be started.
    static int startThread(int classHandle, int objectHandle, int codeIndex);
    // Searches the object's class and its ancestors for an own Method ref of that name with a
    // body and starts it there; 1 when started, 0 when no class has it.
    static int startMethodByName(int objectHandle, const char* name);
    // The same for a static method, from classHandle upwards; 0 for classHandle 0.
    static int startStaticByName(int classHandle, const char* name);
    // Loads the class and starts the named method of it or an ancestor as a static thread: the
    // start result, -1 when the class ("Can't find class %s") or the method is missing.
    static int startStatic(const char* className, const char* methodName);
    // Gives the thread another order: the list is sorted by order before the next pass.
    static void setThreadOrder(CVeskoThread* thread, int order);
    // Adds the thread at the tail and asks for a re-sort.
    static void append(CVeskoThread* thread);
    // Gives the thread another id (threads are found by id).
    static void setThreadId(CVeskoThread* thread, int id);

    // One pass; true when threads remain.
    static bool runFrame();

    // Stops every thread whose id or handle is x (an object handle: that object's threads), but
    // those whose id is exemptId.
    // Threads are stopped in list order, each tested when its turn comes: the on-stop code of one
    // may start, stop or change others.
    static void stopThreads(int x, int exemptId);
    // Stops every thread whose bottom frame runs on the object, but those whose id is exemptId, in
    // list order.
    static void stopObjectThreads(int objectHandle, int exemptId);
    // The number of threads whose id is id.
    static int countThreads(int id);
    // The id of the thread with that handle, 0 when none (the handle is checked first).
    static int threadIdOf(int handle);
    // Reports a value outside 5000001..6999999; returns it.
    static int checkThreadHandle(int handle);
    // Every thread of that id (0: every thread) whose goto slot is set continues there.
    static void gotoThreads(int id, int slot);
    // mode 1 suspends, any other resumes: id >= 0 that id, -2 all but the current thread, other
    // negative ids every thread.
    static void suspendThreads(int mode, int id);
    static int newThreadHandle();
    // The thread of frame waits until the thread threadHandle has gone.
    static void waitFor(CVeskoMethod* frame, int threadHandle);

    static void markForGC();
    // Status line of every thread (and the locals of its frames when asked) to the debugger.
    static void dumpThreads(bool withMethods);

    static CVeskoThread* head();
    static int frameCount();
    // The thread of the frame being interpreted, or null.
    static CVeskoThread* currentThread();
    // Frees every thread without running anything and restarts the handle and pass counters.
    static void releaseAll();

    static std::deque<ScriptStartRecord>& records();
};

// The millisecond clock of breaktime and the wake-time test: getMilliseconds unless replaced
// (tests drive time by hand); null restores it.
using MillisecondClock = unsigned (*)();
void setSchedulerClock(MillisecondClock clock);
unsigned schedulerMilliseconds();

// Thread records, 50 per chunk.
extern CFixedAllocator vmThreadPool;
