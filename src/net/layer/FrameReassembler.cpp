// Frame reassembly: each payload byte is copied once, into a buffer sized to its message.
#include "net/layer/FrameReassembler.h"

#include <algorithm>

namespace {

uint32_t payloadLength(const PMabrinMessage& message)
{
    const uint8_t* header = message.data();
    return uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | uint32_t(header[3]);
}

bool complete(const PMabrinMessage& message)
{
    return message.length() >= kFrameHeaderSize
        && message.length() == uint64_t(kFrameHeaderSize) + payloadLength(message);
}

}

FrameReassembler::Feed FrameReassembler::fail(Feed failure, uint64_t length)
{
    m_failure = failure;
    m_refusedLength = length;
    // Whole messages before the bad header stay to be taken; the one being filled goes.
    MessageChain whole;
    while (MessagePtr message = m_pending.pop()) {
        if (complete(*message))
            whole.push(std::move(message));
        else
            m_heldBytes -= message->capacity();
    }
    m_pending = std::move(whole);
    return failure;
}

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
    const uint32_t missing = kFrameHeaderSize + payloadLength(message) - message.length();
    const uint32_t part = std::min(missing, n - used);
    message.append(bytes + used, part);
    return used + part;
}

FrameReassembler::Feed FrameReassembler::feed(const uint8_t* bytes, uint32_t n)
{
    uint32_t used = 0;
    while (used < n && m_failure == Feed::Ok) {
        PMabrinMessage* newest = m_pending.back();
        if (!newest || complete(*newest)) {
            const uint32_t left = n - used;
            uint32_t capacity = kFrameHeaderSize;
            if (left >= kFrameHeaderSize) {
                const uint32_t payload = uint32_t(bytes[used]) << 24 | uint32_t(bytes[used + 1]) << 16
                    | uint32_t(bytes[used + 2]) << 8 | uint32_t(bytes[used + 3]);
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

uint64_t FrameReassembler::mostAddedBy(uint32_t n) const
{
    // Whole messages within the bytes take no more than the bytes; one more may begin at their end.
    uint64_t most = uint64_t(n) + kFrameHeaderSize + m_maxPayload;
    const PMabrinMessage* newest = m_pending.back();
    if (newest && newest->length() < kFrameHeaderSize)
        most += m_maxPayload; // the bytes may end its header, and it grows to its payload
    else if (newest && !complete(*newest)
        && uint64_t(kFrameHeaderSize) + payloadLength(*newest) - newest->length() >= n)
        most = 0; // they all go into the payload already made room for
    return most;
}

bool FrameReassembler::hasComplete() const
{
    const PMabrinMessage* oldest = m_pending.front();
    return oldest && complete(*oldest);
}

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
