// Frame reassembly: each payload byte is copied once, into a buffer sized to its message.
#include "net/layer/FrameReassembler.h"

#include <algorithm>

namespace {

// Reads four bytes as an unsigned 32-bit number, most significant byte first: 00 00 01 02 gives
// 258.
uint32_t bigEndian32(const uint8_t* header)
{
    return uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | uint32_t(header[3]);
}

// Callers ask for this only once the message holds all 4 header bytes, since it reads them from
// the start of the data.
uint32_t payloadLength(const PMabrinMessage& message)
{
    return bigEndian32(message.data());
}

// fill never appends past header plus announced payload, so equality marks the end. A header
// announcing 0 completes the message at 4 bytes.
bool complete(const PMabrinMessage& message)
{
    return message.length() >= kFrameHeaderSize
        && message.length() == uint64_t(kFrameHeaderSize) + payloadLength(message);
}

}

// After this, feed's loop stops and addedBy answers 0. Each dropped partial message takes its
// capacity off m_heldBytes, so the count stays equal to the capacities still pending.
FrameReassembler::Feed FrameReassembler::fail(Feed failure, uint64_t length)
{
    m_failure = failure;
    m_refusedLength = length;
    // Whole messages before the bad header stay to be taken; the one being filled goes.
    MessageChain whole;
    // Popping from the front and pushing to the back keeps the whole messages in their order.
    while (MessagePtr message = m_pending.pop()) {
        if (complete(*message))
            whole.push(std::move(message));
        else
            m_heldBytes -= message->capacity();
    }
    m_pending = std::move(whole);
    return failure;
}

// Header bytes come first, then payload. A message that feed created with only 4 bytes of room
// grows once its header is whole: room 4, header announcing 100, so it grows by 100 and
// m_heldBytes rises by 100.
uint32_t FrameReassembler::fill(PMabrinMessage& message, const uint8_t* bytes, uint32_t n)
{
    uint32_t used = 0;
    if (message.length() < kFrameHeaderSize) {
        const uint32_t part = std::min(kFrameHeaderSize - message.length(), n);
        message.append(bytes, part);
        used += part;
        if (message.length() < kFrameHeaderSize)
            return used;
        const uint32_t payload = payloadLength(message);
        if (payload > m_maxPayload) {
            fail(Feed::Oversized, payload);
            // Claiming every byte makes feed's used reach n; with m_failure set, its loop ends
            // either way.
            return n;
        }
        const uint64_t needed = uint64_t(kFrameHeaderSize) + payload;
        if (message.capacity() < needed) {
            const uint32_t extra = uint32_t(needed - message.capacity());
            if (!message.grow(extra)) {
                fail(Feed::NoMemory, payload);
                return n;
            }
            m_heldBytes += extra;
        }
    }
    // For a message with its header whole: payload 10 and length 7 give 4 + 10 - 7 = 7 bytes still
    // missing.
    const uint32_t missing = kFrameHeaderSize + payloadLength(message) - message.length();
    const uint32_t part = std::min(missing, n - used);
    message.append(bytes + used, part);
    return used + part;
}

// A new message is started only when none is pending or the newest is complete, so at most the
// newest is ever partial. fill then takes as many bytes as that message still lacks.
FrameReassembler::Feed FrameReassembler::feed(const uint8_t* bytes, uint32_t n)
{
    uint32_t used = 0;
    while (used < n && m_failure == Feed::Ok) {
        PMabrinMessage* newest = m_pending.back();
        if (!newest || complete(*newest)) {
            const uint32_t left = n - used;
            uint32_t capacity = kFrameHeaderSize;
            // When the chunk cuts the header, for example 3 bytes left, the message gets 4 bytes
            // of room and fill grows it later.
            if (left >= kFrameHeaderSize) {
                const uint32_t payload = bigEndian32(bytes + used);
                if (payload > m_maxPayload)
                    return fail(Feed::Oversized, payload);
                capacity += payload;
            }
            MessagePtr message = PMabrinMessage::create(capacity);
            if (!message)
                return fail(Feed::NoMemory, capacity - kFrameHeaderSize);
            m_heldBytes += capacity;
            m_pending.push(std::move(message));
            newest = m_pending.back();
        }
        used += fill(*newest, bytes + used, n - used);
    }
    return m_failure;
}

// Walks the bytes as feed would without changing anything: first the rest of the newest partial
// message, then each new message header by header.
uint64_t FrameReassembler::addedBy(const uint8_t* bytes, uint32_t n) const
{
    if (m_failure != Feed::Ok)
        return 0;
    uint64_t added = 0;
    uint32_t used = 0;
    const PMabrinMessage* newest = m_pending.back();
    if (newest && !complete(*newest)) {
        const uint32_t have = newest->length();
        uint32_t payload = 0;
        if (have < kFrameHeaderSize) {
            // The bytes may end its header; it then grows to the payload announced.
            used = std::min(kFrameHeaderSize - have, n);
            // The header is still cut, so its room of 4 already exists and nothing grows.
            if (have + used < kFrameHeaderSize)
                return 0;
            uint8_t header[kFrameHeaderSize];
            std::copy(newest->data(), newest->data() + have, header);
            std::copy(bytes, bytes + used, header + have);
            payload = bigEndian32(header);
            if (payload > m_maxPayload)
                return 0;
            const uint64_t needed = uint64_t(kFrameHeaderSize) + payload;
            // Only room beyond the existing capacity counts: capacity 4 with payload 100 adds 100.
            added += needed - std::min<uint64_t>(newest->capacity(), needed);
        } else {
            payload = payloadLength(*newest);
        }
        const uint64_t missing = uint64_t(kFrameHeaderSize) + payload - (have + used);
        used += uint32_t(std::min<uint64_t>(missing, n - used));
    }
    while (used < n) {
        // A new message begins: sized by its header, or by the header's room when the bytes cut it.
        if (n - used < kFrameHeaderSize)
            return added + kFrameHeaderSize;
        const uint32_t payload = bigEndian32(bytes + used);
        if (payload > m_maxPayload)
            return added;
        added += kFrameHeaderSize + uint64_t(payload);
        used += kFrameHeaderSize;
        // Skips the payload bytes this chunk carries; a payload cut at the chunk's end needs no
        // further room.
        used += std::min(payload, n - used);
    }
    return added;
}

bool FrameReassembler::hasComplete() const
{
    const PMabrinMessage* oldest = m_pending.front();
    return oldest && complete(*oldest);
}

// Moving the start past the header makes the reader see only the payload.
MessagePtr FrameReassembler::takeComplete()
{
    if (!hasComplete())
        return nullptr;
    MessagePtr message = m_pending.pop();
    m_heldBytes -= message->capacity();
    message->setStart(kFrameHeaderSize);
    message->setPosition(0);
    return message;
}
