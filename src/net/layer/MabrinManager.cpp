// The manager: one per process, made on first use.
#include "net/layer/MabrinManager.h"

#include <atomic>
#include <mutex>

#include "net/layer/MabrinEndpoint.h"

namespace {

std::atomic<PMabrinManager*> g_manager { nullptr };

}

PMabrinManager* PMabrinManager::getInstance()
{
    start();
    return g_manager;
}

void PMabrinManager::start()
{
    PMabrinManager* manager = g_manager;
    if (!manager) {
        manager = new PMabrinManager();
        g_manager = manager;
    }
    if (!manager->m_running)
        manager->m_running = manager->m_worker.start();
}

void PMabrinManager::shutdown()
{
    PMabrinManager* manager = g_manager;
    if (!manager)
        return;
    manager->m_worker.closeAll();
    manager->m_worker.stop();
    g_manager = nullptr;
    delete manager;
}

bool PMabrinManager::exists()
{
    return g_manager != nullptr;
}

void PMabrinManager::closeEndpoint(PMabrinEndpoint* endpoint)
{
    std::lock_guard<std::recursive_mutex> hold(networkGlobalLock());
    PMabrinSocket& socket = endpoint->socket();
    socket.close();
    if (!m_worker.contains(endpoint))
        delete endpoint;
    else if (!socket.closingWithoutReport())
        m_worker.release(endpoint); // its close was reported already: no other will come
    // Otherwise the worker deletes it when the hang-up is reported.
}
