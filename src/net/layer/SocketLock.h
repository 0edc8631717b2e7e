// SocketLock: a socket's recursive lock. A holder that holds it only once may let go of it for the
// span of a system call (Unlocked), so that a long send or receive on one thread does not stop the
// other thread's work on the same socket; code further up the stack that holds the lock keeps it.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class SocketLock {
public:
    void lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        m_mutex.lock();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    void unlock()
    {
        if (--m_depth == 0) {
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
            m_mutex.unlock();
        }
    }

    // The calling thread holds the lock exactly once.
    bool heldOnce() const
    {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id() && m_depth == 1;
    }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner {};
    int m_depth = 0;
};

// Lets go of a lock held once for its lifetime; a lock held deeper is kept.
class Unlocked {
public:
    explicit Unlocked(SocketLock& lock)
        : m_lock(lock)
        , m_released(lock.heldOnce())
    {
        if (m_released)
            m_lock.unlock();
    }
    ~Unlocked()
    {
        if (m_released)
            m_lock.lock();
    }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    SocketLock& m_lock;
    bool m_released;
};
