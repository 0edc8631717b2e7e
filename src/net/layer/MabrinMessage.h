// PMabrinMessage: the buffer in which every byte sent or received travels. A message is a window
// on a shared data block:
//
//   block:  [ header room | message bytes ........................ | free ]
//           0             start        start+position   start+length   capacity
//
// position is the read and write cursor and length the number of valid bytes, both counted from
// start; start + length <= capacity, and position <= length after every read. The room in front
// of start takes a framing header when the message is sent (setStart(0) makes it part of the
// message). Messages form chains through next (send queues, received chunks, frames being
// reassembled); a message owns the rest of its chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Storage shared by the messages that hold it, counted by them and freed with the last one. The
// bytes follow the block's own fields in one allocation.
class PMabrinDataBlock {
public:
    // A block of capacity bytes held by one reference, or null when the memory cannot be had.
    static PMabrinDataBlock* create(uint32_t capacity);
    // The block grown or shrunk to capacity bytes (its bytes kept up to the smaller capacity),
    // possibly at another address; null, leaving the block as it was, when another holder shares
    // it or the memory cannot be had.
    static PMabrinDataBlock* resize(PMabrinDataBlock* block, uint32_t capacity);

    // Copies n bytes to offset; false, writing nothing, when they would pass the capacity.
    bool write(const void* bytes, uint32_t n, uint32_t offset);
    void retain() { m_references.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the block.
    void release();

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint32_t capacity() const { return m_capacity; }

private:
    explicit PMabrinDataBlock(uint32_t capacity)
        : m_capacity(capacity)
    {
    }

    uint32_t m_capacity;
    std::atomic<uint32_t> m_references { 1 };
};

class PMabrinMessage;
using MessagePtr = std::unique_ptr<PMabrinMessage>;

class PMabrinMessage {
public:
    // A message over a new block of capacity bytes; start, position and length 0. Null when the
    // block cannot be allocated.
    static MessagePtr create(uint32_t capacity);
    // Frees the whole rest of the chain.
    ~PMabrinMessage();
    PMabrinMessage(const PMabrinMessage&) = delete;
    PMabrinMessage& operator=(const PMabrinMessage&) = delete;

    // Writes n bytes at the position; false, writing nothing, when they do not fit the block.
    // Then position + n, and length grows to the position when it passed it.
    bool append(const void* bytes, uint32_t n);
    // append of the text without its terminating zero.
    bool appendText(const char* text);
    // Copies n bytes from the position without moving it; when fewer remain, copies those and
    // answers false.
    bool peek(void* destination, uint32_t n) const;
    // peek, then a zero byte after the bytes copied (destination holds n + 1 bytes).
    bool readText(char* destination, uint32_t n) const;
    // The byte at the position and position + 1; at the end 0 and false.
    bool readByte(uint8_t& out);
    // The bytes from the position to the length.
    const uint8_t* unread(uint32_t& size) const;
    // The room from the position to the end of the block.
    uint8_t* freeSpace(uint32_t& size);
    // Appends to other (at its position) min(n, other's free space) bytes from this message's
    // position and answers true; when this message has fewer unread bytes than that, appends all
    // of them (nothing when they do not fit) and answers false. This position does not move.
    bool copyTo(PMabrinMessage& other, uint32_t n) const;
    // Moves the start to offset: length grows by (old start - offset), never below 0; false when
    // offset passes the capacity. The position is unchanged.
    bool setStart(uint32_t offset);
    // Replaces the block by one of capacity + extra bytes holding a copy of the old one; false
    // when it cannot be allocated (the message keeps its old block).
    bool grow(uint32_t extra);
    // The last message of the chain that starts here.
    PMabrinMessage* tail();

    uint32_t start() const { return m_start; }
    uint32_t position() const { return m_position; }
    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_block->capacity(); }
    void setPosition(uint32_t position) { m_position = position; }
    // Bytes of the message from its start (the valid ones are the first length).
    uint8_t* data() { return m_block->bytes() + m_start; }
    const uint8_t* data() const { return m_block->bytes() + m_start; }
    // Counts n bytes written directly into freeSpace as appended.
    void commit(uint32_t n);
    // Position and length 0: the message holds nothing.
    void empty() { m_position = m_length = 0; }
    // Keeps the first length bytes (a longer length changes nothing); the position stays within.
    void truncate(uint32_t length);

    MessagePtr next;

private:
    explicit PMabrinMessage(PMabrinDataBlock* block);

    PMabrinDataBlock* m_block;
    uint32_t m_start = 0;
    uint32_t m_position = 0;
    uint32_t m_length = 0;
};

// A chain of messages with its newest member at hand, so that queues append in constant time.
class MessageChain {
public:
    void push(MessagePtr message);
    // Unlinks the oldest message (its next cleared), or null.
    MessagePtr pop();
    // Hands out the whole chain and leaves this one empty.
    MessagePtr release();
    PMabrinMessage* front() const { return m_head.get(); }
    PMabrinMessage* back() const { return m_tail; }
    bool empty() const { return !m_head; }
    void clear();

private:
    MessagePtr m_head;
    PMabrinMessage* m_tail = nullptr;
};
