// PMabrinManager: the network layer's process-wide entry point. It starts the worker on first use,
// registers and unregisters endpoints with it, and tears everything down at shutdown. Called on
// the main thread, and from handlers on the worker thread.
#pragma once

#include "net/layer/MabrinWorker.h"

class PMabrinEndpoint;

class PMabrinManager {
public:
    // The manager, created and started when it is not running (also when starting fails: the
    // table then changes but no events are ever delivered).
    static PMabrinManager* getInstance();
    // Creates the manager when there is none and starts its worker when it is not running.
    static void start();
    // Deletes every registered endpoint, stops and joins the worker, and deletes the manager;
    // nothing when there is none. getInstance afterwards builds a new one.
    static void shutdown();
    static bool exists();

    bool running() const { return m_running; }
    void addEndpoint(PMabrinEndpoint* endpoint) { m_worker.add(endpoint); }
    bool isRegistered(PMabrinEndpoint* endpoint) { return m_worker.contains(endpoint); }
    // Unregisters and deletes (see PMabrinWorker::release).
    void releaseEndpoint(PMabrinEndpoint* endpoint) { m_worker.release(endpoint); }
    // PMabrinEndpoint::close.
    void closeEndpoint(PMabrinEndpoint* endpoint);
    void closeAll() { m_worker.closeAll(); }
    PMabrinWorker& worker() { return m_worker; }

private:
    PMabrinManager() = default;
    void startWorker();

    PMabrinWorker m_worker;
    bool m_running = false;
};
