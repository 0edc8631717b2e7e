// Message buffers and their shared blocks.
#include "net/layer/MabrinMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The header fields and the capacity bytes come from one malloc, with the header built at its
// front, so bytes() (this + 1) follows right after it; capacity 512 asks for
// sizeof(PMabrinDataBlock) + 512 bytes.
PMabrinDataBlock* PMabrinDataBlock::create(uint32_t capacity)
{
    void* memory = std::malloc(sizeof(PMabrinDataBlock) + capacity);
    return memory ? new (memory) PMabrinDataBlock(capacity) : nullptr;
}

PMabrinDataBlock* PMabrinDataBlock::resize(PMabrinDataBlock* block, uint32_t capacity)
{
    // A shared block is never resized: realloc could move the bytes that other messages still
    // point into.
    if (block->m_references.load(std::memory_order_acquire) != 1)
        return nullptr;
    // The only holder: the allocator may extend the block where it lies, or move its pages,
    // instead of copying them.
    const uint32_t oldCapacity = block->m_capacity;
    // The header is destroyed before realloc moves the raw bytes; on failure the old allocation
    // still stands, so its header is rebuilt with the old capacity.
    block->~PMabrinDataBlock();
    void* memory = std::realloc(static_cast<void*>(block), sizeof(PMabrinDataBlock) + capacity);
    if (!memory) {
        new (block) PMabrinDataBlock(oldCapacity);
        return nullptr;
    }
    return new (memory) PMabrinDataBlock(capacity);
}

void PMabrinDataBlock::release()
{
    // fetch_sub answers the count before the decrement, so 1 means the last holder has let go.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~PMabrinDataBlock();
        std::free(static_cast<void*>(this));
    }
}

bool PMabrinDataBlock::write(const void* bytes, uint32_t n, uint32_t offset)
{
    // Summed in 64 bits so a large offset cannot wrap: offset 4294967290 with n 10 would give 4 in
    // 32 bits and pass the check.
    if (uint64_t(offset) + n > m_capacity)
        return false;
    if (n)
        std::memcpy(this->bytes() + offset, bytes, n);
    return true;
}

MessagePtr PMabrinMessage::create(uint32_t capacity)
{
    PMabrinDataBlock* block = PMabrinDataBlock::create(capacity);
    if (!block)
        return nullptr;
    PMabrinMessage* message = new (std::nothrow) PMabrinMessage(block);
    if (!message)
        block->release();
    return MessagePtr(message);
}

PMabrinMessage::PMabrinMessage(PMabrinDataBlock* block)
    : m_block(block)
{
}

PMabrinMessage::~PMabrinMessage()
{
    // Unlink the chain one message at a time: a long queue must not recurse.
    MessagePtr rest = std::move(next);
    // Each step detaches rest->next before destroying the message that held it, so no destructor
    // finds a chain left to free.
    while (rest)
        rest = std::move(rest->next);
    m_block->release();
}

bool PMabrinMessage::append(const void* bytes, uint32_t n)
{
    // Counted in 64 bits and checked before narrowing, so a position past the capacity cannot
    // wrap.
    const uint64_t at = uint64_t(m_start) + m_position;
    if (at > capacity() || !m_block->write(bytes, n, uint32_t(at)))
        return false;
    commit(n);
    return true;
}

void PMabrinMessage::commit(uint32_t n)
{
    m_position += n;
    // Length never shrinks here: appending 3 bytes at position 4 of a 10-byte message overwrites
    // bytes 4 to 6 and leaves length 10.
    m_length = std::max(m_length, m_position);
}

void PMabrinMessage::truncate(uint32_t length)
{
    m_length = std::min(m_length, length);
    m_position = std::min(m_position, m_length);
}

bool PMabrinMessage::appendText(const char* text)
{
    return append(text, uint32_t(std::strlen(text)));
}

bool PMabrinMessage::peek(void* destination, uint32_t n) const
{
    const uint32_t left = m_length > m_position ? m_length - m_position : 0;
    const uint32_t copied = std::min(n, left);
    if (copied)
        std::memcpy(destination, data() + m_position, copied);
    return copied == n;
}

bool PMabrinMessage::readText(char* destination, uint32_t n) const
{
    const uint32_t left = m_length > m_position ? m_length - m_position : 0;
    const bool whole = peek(destination, n);
    // The zero goes right after the copied bytes: n 8 with 3 bytes left copies 3 and writes the
    // zero at index 3.
    destination[std::min(n, left)] = 0;
    return whole;
}

bool PMabrinMessage::readByte(uint8_t& out)
{
    if (m_position >= m_length) {
        out = 0;
        return false;
    }
    out = data()[m_position++];
    return true;
}

const uint8_t* PMabrinMessage::unread(uint32_t& size) const
{
    size = m_length > m_position ? m_length - m_position : 0;
    return data() + m_position;
}

uint8_t* PMabrinMessage::freeSpace(uint32_t& size)
{
    const uint64_t used = uint64_t(m_start) + m_position;
    size = used < capacity() ? uint32_t(capacity() - used) : 0;
    return data() + m_position;
}

bool PMabrinMessage::copyTo(PMabrinMessage& other, uint32_t n) const
{
    uint32_t room = 0;
    other.freeSpace(room);
    // With n 100 and 40 bytes of room: 60 unread append 40 and answer true; 25 unread append all
    // 25 and answer false, and they fit because 25 is below the room.
    const uint32_t wanted = std::min(n, room);
    uint32_t available = 0;
    const uint8_t* from = unread(available);
    if (available < wanted) {
        other.append(from, available);
        return false;
    }
    other.append(from, wanted);
    return true;
}

bool PMabrinMessage::setStart(uint32_t offset)
{
    if (offset > capacity())
        return false;
    // Signed arithmetic: with start 4 and length 10, setStart(0) gives length 14, and setStart(20)
    // gives 4 + 10 - 20 = -6, clamped to 0.
    const int64_t length = int64_t(m_length) + int64_t(m_start) - int64_t(offset);
    m_length = length > 0 ? uint32_t(length) : 0;
    m_start = offset;
    return true;
}

bool PMabrinMessage::grow(uint32_t extra)
{
    const uint64_t wanted = uint64_t(capacity()) + extra;
    if (wanted > UINT32_MAX)
        return false;
    // Resized in place when this message alone holds the block; otherwise all old bytes are copied
    // into a new block and the shared one is left to its other holders. Start, position and length
    // stay valid since the block only grows.
    if (PMabrinDataBlock* resized = PMabrinDataBlock::resize(m_block, uint32_t(wanted))) {
        m_block = resized;
        return true;
    }
    PMabrinDataBlock* block = PMabrinDataBlock::create(uint32_t(wanted));
    if (!block)
        return false;
    block->write(m_block->bytes(), capacity(), 0);
    m_block->release();
    m_block = block;
    return true;
}

PMabrinMessage* PMabrinMessage::tail()
{
    PMabrinMessage* last = this;
    while (last->next)
        last = last->next.get();
    return last;
}

void MessageChain::push(MessagePtr message)
{
    if (!message)
        return;
    // The pushed message may head a chain of its own: all of it is appended, and its last member,
    // found before the pointer is moved away, becomes the tail.
    PMabrinMessage* newest = message->tail();
    if (m_tail)
        m_tail->next = std::move(message);
    else
        m_head = std::move(message);
    m_tail = newest;
}

MessagePtr MessageChain::pop()
{
    if (!m_head)
        return nullptr;
    MessagePtr oldest = std::move(m_head);
    m_head = std::move(oldest->next);
    if (!m_head)
        m_tail = nullptr;
    return oldest;
}

MessagePtr MessageChain::release()
{
    m_tail = nullptr;
    return std::move(m_head);
}

void MessageChain::clear()
{
    m_head.reset();
    m_tail = nullptr;
}
