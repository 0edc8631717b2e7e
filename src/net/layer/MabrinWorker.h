// PMabrinWorker: the one thread that serves every socket of the process. It waits in poll on the
// registered sockets and an eventfd, then, holding the layer's global lock, runs the handlers of
// the sockets that have events. It never waits while holding the lock: another thread changes the
// table under the lock at any time and wakes the worker through the eventfd, and the worker polls
// a fresh snapshot of the table on every round. An idle worker sleeps in poll without time-outs.
//
// Lock order: the global lock, then a socket's lock. A thread holding a socket's lock never asks
// for the global lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class PMabrinEndpoint;

// The layer's global lock (recursive): guards the worker's table and is held around handlers.
std::recursive_mutex& networkGlobalLock();
// Whether the calling thread is the worker's.
bool onNetworkWorkerThread();
// Makes the running worker poll afresh; nothing when no worker runs.
void wakeNetworkWorker();

class PMabrinWorker {
public:
    PMabrinWorker() = default;
    // Stops the thread (joining it).
    ~PMabrinWorker();
    PMabrinWorker(const PMabrinWorker&) = delete;
    PMabrinWorker& operator=(const PMabrinWorker&) = delete;

    // Starts the thread; false when the eventfd or the thread cannot be made, leaving none.
    bool start();
    // Ends the thread and joins it; nothing when none runs.
    void stop();
    bool running() const { return m_thread.joinable(); }

    // Registers an endpoint (its socket is polled from the next round on).
    void add(PMabrinEndpoint* endpoint);
    bool contains(PMabrinEndpoint* endpoint);
    // Unregisters the endpoint when registered and deletes it where no handler can be using it:
    // at once, or, called from a handler, when the worker's round is over.
    void release(PMabrinEndpoint* endpoint);
    // Deletes every registered endpoint, telling each holder; the table is then empty.
    void closeAll();
    size_t count();

private:
    struct Entry {
        uint64_t serial;
        PMabrinEndpoint* endpoint;
    };

    void run();
    // Removes the entry of the endpoint; false when it is not registered.
    bool unregister(PMabrinEndpoint* endpoint);
    void dispose(PMabrinEndpoint* endpoint);
    PMabrinEndpoint* endpointOf(uint64_t serial);

    std::vector<Entry> m_table;
    uint64_t m_nextSerial = 1;
    bool m_inRound = false;
    std::vector<PMabrinEndpoint*> m_retired; // released during a round
    std::thread m_thread;
    int m_wakeFd = -1;
    std::atomic<bool> m_quit { false };
};
