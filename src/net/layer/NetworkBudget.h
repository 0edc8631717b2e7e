// NetworkBudget: the bytes one holder (a connection, an HTTP reply) keeps in memory for the
// network, counted in a pool that bounds each holder and all holders together. Each stage charges
// the bytes before it holds them and releases them when it lets them go; a charge that would pass
// either bound is refused. Three pools:
//
//   receive     what a connection has received and its user has not taken yet, wherever it waits
//               (receive chunks, frames being put together, a message being decoded, decoded
//               values queued for the script). A refused charge makes the stage wait (a socket
//               stops reading, so the system's buffers push back on the peer); nothing is dropped.
//   send        what the scripts' connections have queued and the system has not taken yet. A
//               message that does not fit is not queued: the sender is told.
//   HTTP reply  the header and data buffers of the HTTP client's replies. A reply that does not
//               fit ends its request.
//
// The receive bounds leave room for every stage at once, so a connection whose user takes what it
// holds always makes progress: the receive chunks' high-water mark, a frame being put together and
// one being decoded (each up to the largest frame), and the values decoded from it.
//
// Any thread; the counts of all pools share one lock.
#pragma once

#include <cstdint>
#include <memory>

#include "net/layer/FrameReassembler.h"
#include "net/layer/MabrinSocket.h"

constexpr uint64_t kConnectionReceiveBound = uint64_t(64) << 20;
constexpr uint64_t kTotalReceiveBound = uint64_t(256) << 20;
constexpr uint64_t kConnectionSendBound = uint64_t(64) << 20;
constexpr uint64_t kTotalSendBound = uint64_t(256) << 20;
// Twice the longest script string: a reply of the longest data fits beside others (HttpReply.h).
constexpr uint64_t kTotalHttpReplyBound = uint64_t(512) << 20;

static_assert(kConnectionReceiveBound
        >= kDefaultReceiveHighWater + 3 * (uint64_t(kFrameHeaderSize) + kDefaultMaxFramePayload) + (1 << 20),
    "a connection's bound holds every stage at once");
static_assert(kTotalReceiveBound >= kConnectionReceiveBound);
static_assert(kConnectionSendBound > uint64_t(kFrameHeaderSize) + kDefaultMaxFramePayload,
    "a connection may queue the largest message a peer of its kind takes");
static_assert(kTotalSendBound >= kConnectionSendBound);

class NetworkBudget {
public:
    // The bounds a pool sets and what all its holders hold.
    class Pool {
    public:
        constexpr Pool(uint64_t holderBound, uint64_t totalBound)
            : m_holderBound(holderBound)
            , m_totalBound(totalBound)
        {
        }
        Pool(const Pool&) = delete;
        Pool& operator=(const Pool&) = delete;

        uint64_t holderBound() const { return m_holderBound; }
        uint64_t totalBound() const { return m_totalBound; }
        // The bytes held by all holders together.
        uint64_t heldByAll() const;

    private:
        friend class NetworkBudget;
        const uint64_t m_holderBound;
        const uint64_t m_totalBound;
        uint64_t m_held = 0;
        bool m_readerWaiting = false; // a socket waits for room
    };

    static Pool& receivePool();
    static Pool& sendPool();
    static Pool& httpReplyPool();

    explicit NetworkBudget(Pool& pool)
        : m_pool(pool)
    {
    }
    // What is still charged leaves the pool.
    ~NetworkBudget();
    NetworkBudget(const NetworkBudget&) = delete;
    NetworkBudget& operator=(const NetworkBudget&) = delete;

    // Whether the bytes would fit under the holder's bound and the total now. When they do not,
    // the next release in the pool (of this budget or any other, since the total may be what
    // stands in the way) wakes the network worker to look again: a socket that stops reading for
    // want of room asks this.
    bool fitsOrAwaitRoom(uint64_t bytes);
    // Charges the bytes when they fit under the holder's bound and the total; false, with nothing
    // charged, when they do not.
    bool tryCharge(uint64_t bytes);
    // Charges as much of the bytes as fits (possibly nothing) and returns what it charged.
    uint64_t chargeUpTo(uint64_t bytes);
    // Charges the bytes whatever the bounds say (a charge moving from another budget of the pool).
    void charge(uint64_t bytes);
    // Gives bytes back; wakes the network worker when a socket waits for room in the pool.
    void release(uint64_t bytes);

    uint64_t held() const;

    // The budget that counts bytes a holder keeps becomes next (either may be none): the bytes
    // move to it.
    static void replace(std::shared_ptr<NetworkBudget>& budget, std::shared_ptr<NetworkBudget> next, uint64_t bytes);

private:
    uint64_t roomLocked() const;

    Pool& m_pool;
    uint64_t m_held = 0;
};
