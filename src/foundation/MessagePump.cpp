// The message pump over SDL events.
#include "foundation/MessagePump.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/PostedCalls.h"

namespace {

// This is called for every polled event that is not a posted call, SDL_QUIT included.
EventDispatcher eventDispatcher = nullptr;
QuitCheck quitCheck = nullptr;

// Pushed events, counted for waits before any window exists (SDL then has no way to block).
std::mutex pushedLock;
std::condition_variable pushedSignal;
// Bumped by countPushed and compared by waitMessages to tell whether anything arrived.
uint64_t pushedCount = 0;

// SDL calls this watch for each event added to the queue, possibly from another thread, so the
// count is guarded by the lock. Waiters are notified after the lock is released.
int countPushed(void*, SDL_Event*)
{
    {
        std::lock_guard<std::mutex> hold(pushedLock);
        ++pushedCount;
    }
    pushedSignal.notify_all();
    return 1;
}

bool quitChecked()
{
    return quitCheck && quitCheck();
}

}

bool pumpMessages()
{
    // Without the events subsystem there is nothing to poll, so only the quit check decides.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return !quitChecked();
    bool result = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // SDL_QUIT does not stop the loop: the rest of the queue is still drained and dispatched.
        if (event.type == SDL_QUIT)
            result = false;
        if (isPostedCall(event))
            runPostedCall(event);
        else if (eventDispatcher)
            eventDispatcher(event);
    }
    return result && !quitChecked();
}

bool waitMessages(int timeoutMs)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Once video is up, SDL can block on its own until an event arrives or the timeout passes.
        SDL_WaitEventTimeout(nullptr, timeoutMs);
    } else if (SDL_WasInit(SDL_INIT_EVENTS)) {
        std::unique_lock<std::mutex> hold(pushedLock);
        // The count is taken before pumping. An event pushed between the peek and the wait then
        // changes the count and ends the wait at once.
        const uint64_t seen = pushedCount;
        hold.unlock();
        SDL_PumpEvents();
        // The peek only counts queued events and removes none. The thread waits only when the
        // queue is empty.
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
            hold.lock();
            pushedSignal.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return pushedCount != seen; });
        }
    } else {
        SDL_Delay(Uint32(timeoutMs));
    }
    return pumpMessages();
}

bool startMessageQueue()
{
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return false;
    // Deleting first keeps repeated starts from registering the watch twice.
    SDL_DelEventWatch(countPushed, nullptr);
    SDL_AddEventWatch(countPushed, nullptr);
    return true;
}

void stopMessageQueue()
{
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // SDL_QuitSubSystem is reference counted, so the watch is removed only once events are fully
    // shut down.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        SDL_DelEventWatch(countPushed, nullptr);
}

void setEventDispatcher(EventDispatcher dispatcher) { eventDispatcher = dispatcher; }

void setQuitCheck(QuitCheck check) { quitCheck = check; }
