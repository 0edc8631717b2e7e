// Reassembly of length-framed messages from the chunks a stream delivers. On a framed TCP
// connection every message is
//
//   +0  payload length n   u32, big-endian
//   +4  n payload bytes
//
// and messages follow each other without gaps; chunk boundaries fall anywhere, inside headers
// too. Pending messages keep their 4 header bytes in front of the payload received so far; every
// pending message but the newest is complete. A header announcing more than the maximum payload
// ends the stream (nothing is allocated for it): the bytes after it cannot be placed, while the
// whole messages before it can still be taken.
#pragma once

#include <cstdint>

#include "net/layer/MabrinMessage.h"

constexpr uint32_t kFrameHeaderSize = 4;
constexpr uint32_t kDefaultMaxFramePayload = 16u << 20;

class FrameReassembler {
public:
    enum class Feed {
        Ok,
        Oversized, // a header announced a payload over the maximum
        NoMemory,  // a message's buffer could not be allocated
    };

    explicit FrameReassembler(uint32_t maxPayload = kDefaultMaxFramePayload)
        : m_maxPayload(maxPayload)
    {
    }

    // Uses all n bytes. After a failure the reassembler keeps only the whole messages received
    // before it and refuses every later feed with the same answer.
    Feed feed(const uint8_t* bytes, uint32_t n);
    // The oldest pending message is complete.
    bool hasComplete() const;
    // Unlinks the oldest complete message, its start moved past the header and its position 0;
    // null when there is none.
    MessagePtr takeComplete();

    // Bytes the pending messages hold (their capacities).
    uint64_t heldBytes() const { return m_heldBytes; }
    // What feeding these n bytes would add to heldBytes: the room of every message whose header
    // they complete, as large as that header announces (4 bytes for a header they cut), and
    // nothing for the bytes that only fill room made before. A header they bring over the
    // maximum adds nothing (the feed fails there).
    uint64_t addedBy(const uint8_t* bytes, uint32_t n) const;

    void setMaxPayload(uint32_t maxPayload) { m_maxPayload = maxPayload; }
    uint32_t maxPayload() const { return m_maxPayload; }
    // The payload length of the header that failed, for the report.
    uint64_t refusedLength() const { return m_refusedLength; }
    Feed failure() const { return m_failure; }

private:
    // Copies into the newest pending message what it still lacks; returns the bytes used.
    uint32_t fill(PMabrinMessage& message, const uint8_t* bytes, uint32_t n);
    Feed fail(Feed failure, uint64_t length);

    MessageChain m_pending;
    uint64_t m_heldBytes = 0;
    uint32_t m_maxPayload;
    Feed m_failure = Feed::Ok;
    uint64_t m_refusedLength = 0;
};
