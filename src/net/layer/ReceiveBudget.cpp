// Receive budgets: per-connection and total counts under one lock.
#include "net/layer/ReceiveBudget.h"

#include <algorithm>
#include <mutex>

#include "net/layer/MabrinWorker.h"

namespace {

std::mutex g_countsLock;
// The total charged by every ReceiveBudget, changed only under g_countsLock.
uint64_t g_heldByAll = 0;
// Shared by all budgets: a refusal from any of them makes the next release, by any of them, wake
// the worker.
bool g_readerWaiting = false; // a socket waits for room

}

ReceiveBudget::~ReceiveBudget()
{
    release(held());
}

uint64_t ReceiveBudget::roomLocked() const
{
    // Saturating subtraction: after charge() exceeds a bound, room is 0 rather than a wrapped
    // value.
    const uint64_t own = m_held < kConnectionReceiveBound ? kConnectionReceiveBound - m_held : 0;
    const uint64_t all = g_heldByAll < kTotalReceiveBound ? kTotalReceiveBound - g_heldByAll : 0;
    return std::min(own, all);
}

bool ReceiveBudget::fitsOrAwaitRoom(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    if (bytes <= roomLocked())
        return true;
    g_readerWaiting = true;
    return false;
}

bool ReceiveBudget::tryCharge(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    if (bytes > roomLocked())
        return false;
    m_held += bytes;
    g_heldByAll += bytes;
    return true;
}

uint64_t ReceiveBudget::chargeUpTo(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    // With room 5 and a request of 8, this charges 5.
    const uint64_t charged = std::min(bytes, roomLocked());
    m_held += charged;
    g_heldByAll += charged;
    return charged;
}

void ReceiveBudget::charge(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    m_held += bytes;
    g_heldByAll += bytes;
}

void ReceiveBudget::release(uint64_t bytes)
{
    if (!bytes)
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(g_countsLock);
        // Clamped so an over-release cannot drop g_heldByAll below what other budgets still hold.
        bytes = std::min(bytes, m_held);
        m_held -= bytes;
        g_heldByAll -= bytes;
        wake = g_readerWaiting;
        g_readerWaiting = false;
    }
    // The wake happens after the lock is released.
    if (wake)
        wakeNetworkWorker();
}

uint64_t ReceiveBudget::held() const
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    return m_held;
}

uint64_t ReceiveBudget::heldByAll()
{
    std::lock_guard<std::mutex> hold(g_countsLock);
    return g_heldByAll;
}
