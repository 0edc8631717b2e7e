// CVeskoThread: one cooperative script thread: its bottom frame and its scheduling state. Threads
// run in slices on the main thread; the scheduler (VeskoScheduler.h) keeps them in one list.
#pragma once

#include <cstdint>

class CVeskoMethod;
class CVeskoThread;

// A thread's links in one of the scheduler's groups of threads (ThreadGroups.h).
struct ThreadLink {
    CVeskoThread* prev = nullptr;
    CVeskoThread* next = nullptr;
};

enum ThreadState : int32_t { THREAD_RUNNING = 1, THREAD_DEAD = 3, THREAD_ENDED = 4 };

constexpr int THREAD_GOTO_SLOTS = 8;
constexpr int32_t THREAD_HANDLE_BASE = 5000000;
constexpr int32_t THREAD_HANDLE_LAST = 6999999;

class CVeskoThread {
public:
    // A RUNNING thread with id = handle and every other field 0.
    explicit CVeskoThread(int32_t threadHandle);
    // Destroys the bottom frame and returns it to the method pool.
    ~CVeskoThread();
    CVeskoThread(const CVeskoThread&) = delete;
    CVeskoThread& operator=(const CVeskoThread&) = delete;

    // Removes the thread from the scheduler's list and from its indexes.
    void unlink();
    // Stores a code offset in goto slot 0..7 (0 clears it); another slot is reported.
    void defineGoto(int slot, int offset);
    // Marks what the locals of every frame of the chain reach.
    void markForGC();

    int32_t handle;
    // Changed through CVeskoScheduler::setThreadId while the thread is in the list, which finds
    // threads by id.
    int32_t id;
    int32_t order = 0;
    int32_t waitFor = 0;
    int32_t breakCount = 0;
    uint32_t wakeTime = 0;
    int32_t state = THREAD_RUNNING;
    bool suspended = false;
    // The scheduler's pass in which the thread had its slice (or was started): it has run in the
    // pass in progress when this is that pass's number.
    uint64_t ranInPass = 0;
    CVeskoMethod* method = nullptr;
    CVeskoThread* next = nullptr;
    CVeskoThread* prev = nullptr;
    int32_t gotoSlots[THREAD_GOTO_SLOTS] = {};

    // The scheduler's bookkeeping: the place in the list (ascending from the head; 0 while the
    // thread is not in it) and the links among the threads of the same id and of the same object.
    uint64_t listPosition = 0;
    ThreadLink sameId;
    ThreadLink sameObject;
};
