// The worker thread: snapshot, poll, dispatch.
#include "net/layer/MabrinWorker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "net/layer/MabrinEndpoint.h"
#include "net/layer/NetSystemCalls.h"

namespace {

// Recursive because the worker holds it while it runs handlers, and a handler may call add,
// contains or release, which lock it again on the same thread.
std::recursive_mutex g_globalLock;

// The running worker's thread and wake-up descriptor.
std::atomic<std::thread::id> g_workerThread {};
// Guards g_wakeFd. stop() sets g_wakeFd to -1 under this lock before it closes the descriptor, so
// wakeNetworkWorker either writes to an open descriptor or sees -1.
std::mutex g_wakeLock;
// -1 while no worker runs, which makes wakeNetworkWorker do nothing.
int g_wakeFd = -1;

}

std::recursive_mutex& networkGlobalLock()
{
    return g_globalLock;
}

bool onNetworkWorkerThread()
{
    // With no worker, the stored id is the default id, which no running thread has, so this
    // returns false.
    return g_workerThread.load() == std::this_thread::get_id();
}

void wakeNetworkWorker()
{
    std::lock_guard<std::mutex> hold(g_wakeLock);
    // Each write adds 1 to the eventfd counter. Several wakes before the worker reads merge into
    // one readable event, and one eventfd_read in run drains them all.
    if (g_wakeFd >= 0)
        eventfd_write(g_wakeFd, 1);
}

PMabrinWorker::~PMabrinWorker()
{
    stop();
}

bool PMabrinWorker::start()
{
    // A second start while the thread runs reports success and makes no second thread.
    if (running())
        return true;
    m_wakeFd = netSystemCalls().eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        return false;
    // A previous stop left m_quit true. Without this reset, the new thread's loop would end at
    // once.
    m_quit = false;
    try {
        // Thread creation reports failure by throwing std::system_error. The descriptor is closed
        // so that a failed start leaves nothing open.
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
        return false;
    }
    // Once these are published, add and release on other threads wake this worker, and calls made
    // from its handlers skip the wake.
    g_workerThread = m_thread.get_id();
    std::lock_guard<std::mutex> hold(g_wakeLock);
    g_wakeFd = m_wakeFd;
    return true;
}

void PMabrinWorker::stop()
{
    if (!running())
        return;
    // m_quit is set before the write so that the worker, once woken from poll, sees it at the
    // check after draining the descriptor.
    m_quit = true;
    eventfd_write(m_wakeFd, 1);
    m_thread.join();
    // Cleared only after join, so onNetworkWorkerThread stays true on the worker until run has
    // returned.
    g_workerThread = std::thread::id();
    {
        std::lock_guard<std::mutex> hold(g_wakeLock);
        g_wakeFd = -1;
    }
    ::close(m_wakeFd);
    m_wakeFd = -1;
}

void PMabrinWorker::add(PMabrinEndpoint* endpoint)
{
    {
        std::lock_guard<std::recursive_mutex> hold(g_globalLock);
        // Serials count up from 1 and are not reused. run finds endpoints by serial, so an
        // endpoint released after the snapshot is not mistaken for a new one that happens to have
        // the same address.
        m_table.push_back({ m_nextSerial++, endpoint });
    }
    // On the worker no wake is needed: it takes a fresh snapshot of the table at the start of its
    // next round.
    if (!onNetworkWorkerThread())
        wakeNetworkWorker();
}

bool PMabrinWorker::contains(PMabrinEndpoint* endpoint)
{
    std::lock_guard<std::recursive_mutex> hold(g_globalLock);
    for (const Entry& entry : m_table)
        if (entry.endpoint == endpoint)
            return true;
    return false;
}

// The caller holds the global lock. The entry is removed by swapping it with the last one, so
// table order is not kept: removing A from [A,B,C] leaves [C,B].
bool PMabrinWorker::unregister(PMabrinEndpoint* endpoint)
{
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (m_table[i].endpoint == endpoint) {
            m_table[i] = m_table.back();
            m_table.pop_back();
            return true;
        }
    }
    return false;
}

void PMabrinWorker::dispose(PMabrinEndpoint* endpoint)
{
    // During a round the endpoint may be the one whose handler is running, so its deletion waits
    // for the end of the round. Another thread reaches this only under the global lock, which the
    // worker holds for the whole round, so m_inRound is false there and the endpoint is deleted at
    // once.
    if (m_inRound && onNetworkWorkerThread())
        m_retired.push_back(endpoint);
    else
        delete endpoint;
}

void PMabrinWorker::release(PMabrinEndpoint* endpoint)
{
    bool wasRegistered;
    {
        std::lock_guard<std::recursive_mutex> hold(g_globalLock);
        wasRegistered = unregister(endpoint);
        // The endpoint is disposed of even when it was not registered.
        dispose(endpoint);
    }
    // The worker may be sleeping in poll on a snapshot that still contains this socket. Waking it
    // makes it poll a fresh snapshot.
    if (wasRegistered && !onNetworkWorkerThread())
        wakeNetworkWorker();
}

void PMabrinWorker::closeAll()
{
    std::lock_guard<std::recursive_mutex> hold(g_globalLock);
    std::vector<Entry> entries;
    // The table is emptied before the callbacks run, so a contains, count or release made from
    // endpointLost finds it already empty.
    entries.swap(m_table);
    for (const Entry& entry : entries) {
        if (PMabrinEndpointHolder* holder = entry.endpoint->holder())
            holder->endpointLost();
        dispose(entry.endpoint);
    }
}

size_t PMabrinWorker::count()
{
    std::lock_guard<std::recursive_mutex> hold(g_globalLock);
    return m_table.size();
}

PMabrinEndpoint* PMabrinWorker::endpointOf(uint64_t serial)
{
    // The caller holds the global lock. Returns nullptr once the serial has left the table.
    for (const Entry& entry : m_table)
        if (entry.serial == serial)
            return entry.endpoint;
    return nullptr;
}

void PMabrinWorker::run()
{
    std::vector<pollfd> fds;
    std::vector<uint64_t> serials; // parallel to fds after the wake-up descriptor
    std::vector<uint64_t> ready;   // sockets with an event that needs no poll
    while (!m_quit) {
        fds.clear();
        serials.clear();
        ready.clear();
        // The wake descriptor is always at index 0, so fds[i] pairs with serials[i - 1].
        fds.push_back({ m_wakeFd, POLLIN, 0 });
        {
            std::lock_guard<std::recursive_mutex> hold(g_globalLock);
            for (const Entry& entry : m_table) {
                PMabrinSocket& socket = entry.endpoint->socket();
                const SocketInterest interest = socket.pollInterest();
                if (interest.ready) {
                    ready.push_back(entry.serial);
                } else if (interest.events) {
                    fds.push_back({ socket.descriptor(), interest.events, 0 });
                    serials.push_back(entry.serial);
                }
            }
        }
        // A timeout of -1 sleeps until a socket has an event or the eventfd is written. A timeout
        // of 0 is used when some socket is already ready, so it is served at once and poll only
        // reports the state of the others.
        const int got = netSystemCalls().poll(fds.data(), nfds_t(fds.size()), ready.empty() ? -1 : 0);
        // After EINTR the round still serves the ready sockets. Any other failure ends run, and
        // the thread stays joinable until stop.
        if (got < 0 && errno != EINTR)
            break;
        // Draining returns the counter to zero; otherwise the next poll would return at once.
        if (fds[0].revents) {
            eventfd_t drained;
            eventfd_read(m_wakeFd, &drained);
        }
        if (m_quit)
            break;
        // The lock is taken only after poll and held through dispatch and deletion, so the worker
        // never waits in poll while holding it.
        std::lock_guard<std::recursive_mutex> hold(g_globalLock);
        m_inRound = true;
        auto serve = [this](uint64_t serial, short revents) {
            PMabrinEndpoint* endpoint = endpointOf(serial);
            if (!endpoint)
                return; // released since the snapshot
            endpoint->socket().dispatch(revents);
            // unregister returns false when a handler already released this endpoint; dispose has
            // then queued it in m_retired, so it is not queued twice.
            if (endpoint->socket().finished() && unregister(endpoint))
                m_retired.push_back(endpoint);
        };
        for (uint64_t serial : ready)
            serve(serial, 0);
        // When got is not positive, revents is not consulted, so after an interrupted poll only
        // the ready sockets are served.
        for (size_t i = 1; got > 0 && i < fds.size(); ++i)
            if (fds[i].revents)
                serve(serials[i - 1], fds[i].revents);
        // From here on, dispose deletes at once, and the endpoints queued during the round are
        // deleted while the lock is still held.
        m_inRound = false;
        for (PMabrinEndpoint* endpoint : m_retired)
            delete endpoint;
        m_retired.clear();
    }
}
