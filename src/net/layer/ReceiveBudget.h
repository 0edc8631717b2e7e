// ReceiveBudget: the bytes held for what one connection has received and its user has not taken
// yet, wherever they wait (receive chunks, frames being put together, a message being decoded,
// decoded values queued for the script), counted against a bound for the connection and a total
// for all connections. Each stage charges the bytes before it holds them and releases them when
// it lets them go; a charge that would pass either bound is refused, and the stage waits (a
// socket stops reading, so the system's buffers push back on the peer). Nothing is dropped.
//
// The bounds leave room for every stage at once, so a connection whose user takes what it holds
// always makes progress: the receive chunks' high-water mark, a frame being put together and one
// being decoded (each up to the largest frame), and the values decoded from it.
//
// Any thread; the counts of all budgets share one lock.
#pragma once

#include <cstdint>

#include "net/layer/FrameReassembler.h"
#include "net/layer/MabrinSocket.h"

constexpr uint64_t kConnectionReceiveBound = uint64_t(64) << 20;
constexpr uint64_t kTotalReceiveBound = uint64_t(256) << 20;

static_assert(kConnectionReceiveBound
        >= kDefaultReceiveHighWater + 3 * (uint64_t(kFrameHeaderSize) + kDefaultMaxFramePayload) + (1 << 20),
    "a connection's bound holds every stage at once");
static_assert(kTotalReceiveBound >= kConnectionReceiveBound);

class ReceiveBudget {
public:
    ReceiveBudget() = default;
    // What is still charged leaves the total.
    ~ReceiveBudget();
    ReceiveBudget(const ReceiveBudget&) = delete;
    ReceiveBudget& operator=(const ReceiveBudget&) = delete;

    // Whether the bytes would fit under the connection's bound and the total now. When they do
    // not, the next release (of this budget or any other, since the total may be what stands in
    // the way) wakes the network worker to look again: a socket that stops reading for want of
    // room asks this.
    bool fitsOrAwaitRoom(uint64_t bytes);
    // Charges the bytes when they fit under the connection's bound and the total; false, with
    // nothing charged, when they do not.
    bool tryCharge(uint64_t bytes);
    // Charges as much of the bytes as fits (possibly nothing) and returns what it charged.
    uint64_t chargeUpTo(uint64_t bytes);
    // Charges the bytes whatever the bounds say (a charge moving from another budget).
    void charge(uint64_t bytes);
    // Gives bytes back; wakes the network worker when a socket waits for room.
    void release(uint64_t bytes);

    uint64_t held() const;
    // The bytes held for all connections together.
    static uint64_t heldByAll();

private:
    uint64_t roomLocked() const;

    uint64_t m_held = 0;
};
