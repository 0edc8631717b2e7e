// Network budgets: per-holder and total counts of three pools under one lock.
#include "net/layer/NetworkBudget.h"

#include <algorithm>
#include <mutex>

#include "net/layer/MabrinWorker.h"

namespace {

// One mutex covers every budget and every pool, so a budget's own count and its pool's total
// always change together.
std::mutex g_countsLock;

}

NetworkBudget::Pool& NetworkBudget::receivePool()
{
    // Built on first use; C++ makes this initialisation thread-safe.
    static Pool pool(kConnectionReceiveBound, kTotalReceiveBound);
    return pool;
}

NetworkBudget::Pool& NetworkBudget::sendPool()
{
    static Pool pool(kConnectionSendBound, kTotalSendBound);
    return pool;
}

NetworkBudget::Pool& NetworkBudget::httpReplyPool()
{
    // The holder bound equals the total, so only the total can refuse an HTTP reply's charge.
    static Pool pool(kTotalHttpReplyBound, kTotalHttpReplyBound);
    return pool;
}

uint64_t NetworkBudget::Pool::heldByAll() const
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    return m_held;
}

NetworkBudget::~NetworkBudget()
{
    release(held());
}

uint64_t NetworkBudget::roomLocked() const
{
    // Saturating subtraction: charge() may push a count past its bound, and room is then 0 rather
    // than a wrapped value. For example, with a 64 MiB holder bound and 70 MiB held, own is 0.
    const uint64_t own = m_held < m_pool.m_holderBound ? m_pool.m_holderBound - m_held : 0;
    const uint64_t all = m_pool.m_held < m_pool.m_totalBound ? m_pool.m_totalBound - m_pool.m_held : 0;
    return std::min(own, all);
}

bool NetworkBudget::fitsOrAwaitRoom(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    if (bytes <= roomLocked())
        return true;
    // The flag belongs to the pool, so a release by any budget in the pool clears it and wakes the
    // worker.
    m_pool.m_readerWaiting = true;
    return false;
}

bool NetworkBudget::tryCharge(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    if (bytes > roomLocked())
        return false;
    m_held += bytes;
    m_pool.m_held += bytes;
    return true;
}

uint64_t NetworkBudget::chargeUpTo(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    // With room 10 and a request of 25, this charges 10 and returns 10.
    const uint64_t charged = std::min(bytes, roomLocked());
    m_held += charged;
    m_pool.m_held += charged;
    return charged;
}

void NetworkBudget::charge(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    m_held += bytes;
    m_pool.m_held += bytes;
}

void NetworkBudget::release(uint64_t bytes)
{
    if (!bytes)
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(g_countsLock);
        // Clamped to what this budget holds, so releasing too much cannot take the pool's count
        // below what other budgets hold.
        bytes = std::min(bytes, m_held);
        m_held -= bytes;
        m_pool.m_held -= bytes;
        wake = m_pool.m_readerWaiting;
        m_pool.m_readerWaiting = false;
    }
    // The worker is woken after the counts lock is released.
    if (wake)
        wakeNetworkWorker();
}

void NetworkBudget::replace(std::shared_ptr<NetworkBudget>& budget, std::shared_ptr<NetworkBudget> next, uint64_t bytes)
{
    // The bytes are already held, so the new budget is charged without regard to the bounds. It is
    // charged before the old one releases, so the pool's count never briefly drops below what is
    // actually held.
    if (next)
        next->charge(bytes);
    if (budget)
        budget->release(bytes);
    budget = std::move(next);
}

uint64_t NetworkBudget::held() const
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    return m_held;
}
