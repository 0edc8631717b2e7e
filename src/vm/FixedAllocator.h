// Block pools for the VM's fixed-size records (arrays, objects, method frames, threads): blocks
// are carved from chunks of a fixed count, so creating and deleting script data does not reach
// the general heap for the record itself. A pool only grows; its chunks go back to the heap when
// the pool itself is destroyed. The first chunk is made by the first alloc, so a pool that is never
// used costs no memory.
//
// Each chunk keeps a stack of its free blocks: the first pop gives the highest block, and the
// most recently freed block is the next one handed out from that chunk. A block comes from the
// current chunk, else from the first chunk in the list that has one (which becomes current), else
// from a new chunk. The pool indexes its chunks by address and keeps the places of those with free
// blocks, so that neither alloc nor free walks the chunks: a pool grown to thousands of chunks by a
// script's peak costs every later alloc and free no more than a small one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class CFixedAllocatorChunk {
public:
    // Storage for count blocks of size bytes and the free stack; false (chunk unusable) when the
    // memory cannot be had.
    bool init(int count, int size);
    // A free block, or null when the chunk has none left.
    void* pop();
    // Returns a block of this chunk to its free stack; false when the stack is already full (the
    // block was freed twice).
    bool push(void* block);
    bool contains(const void* address) const;
    // Gives the chunk's memory back to the heap.
    void release();
    int freeCount() const { return int(m_freeTop - m_freeBase); }
    const unsigned char* storage() const { return m_begin; }

    CFixedAllocatorChunk* next = nullptr;
    int place = 0; // in the pool's list, from 0

private:
    int m_blockSize = 0;
    int m_blockCount = 0;
    unsigned char* m_begin = nullptr;
    unsigned char* m_end = nullptr;
    void** m_freeBase = nullptr;
    void** m_freeTop = nullptr;
};

class CFixedAllocator {
public:
    // A pool of blockSize-byte blocks in chunks of blocksPerChunk; no chunk is made yet.
    CFixedAllocator(int blocksPerChunk, std::size_t blockSize);
    ~CFixedAllocator();
    CFixedAllocator(const CFixedAllocator&) = delete;
    CFixedAllocator& operator=(const CFixedAllocator&) = delete;

    // One uninitialised block, or null when no chunk can be had (the memory report is made).
    void* alloc();
    // Returns a block to the chunk that holds it; a block of no chunk is ignored.
    void free(void* block);
    // Appends a new chunk and makes it the current one; false when its memory cannot be had.
    bool addChunk();

    int blocksPerChunk() const { return m_blocksPerChunk; }
    int blockSize() const { return m_blockSize; }
    int liveCount() const { return m_liveCount; }
    int highWaterMark() const { return m_highWaterMark; }

private:
    // Pops from chunk, keeping the places of chunks with free blocks in step.
    void* popFrom(CFixedAllocatorChunk* chunk);
    // The chunk whose storage holds block, or null.
    CFixedAllocatorChunk* ownerOf(const void* block) const;

    int m_blocksPerChunk;
    int m_blockSize;
    int m_liveCount = 0;
    int m_highWaterMark = 0;
    CFixedAllocatorChunk* m_firstChunk = nullptr;
    CFixedAllocatorChunk* m_lastChunk = nullptr;
    CFixedAllocatorChunk* m_currentChunk = nullptr;
    std::vector<CFixedAllocatorChunk*> m_chunks; // by place
    std::map<const unsigned char*, CFixedAllocatorChunk*> m_chunksByStorage;
    std::set<int> m_placesWithFreeBlocks;
};
