// Block pools: chunks with a stack of free blocks each, the current chunk first.
#include "vm/FixedAllocator.h"

#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "vm/PoolBlockGate.h"

#include <climits>
#include <cstdint>
#include <iterator>

namespace {

// Null means alloc consults no gate; once set, alloc asks it with the block size before every
// block and treats a false answer as out of memory.
PoolBlockGate blockGate = nullptr;

// Blocks are laid out back to back, so their size keeps every block suitably aligned.
constexpr std::size_t BLOCK_ALIGNMENT = alignof(std::max_align_t);

int alignedBlockSize(std::size_t size)
{
    // Rounds up to a multiple of BLOCK_ALIGNMENT: with an alignment of 16, a size of 20 gives (20
    // + 15) / 16 * 16 = 32, and 32 stays 32.
    std::size_t aligned = (size + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT;
    return aligned > INT_MAX ? INT_MAX : static_cast<int>(aligned);
}

// memAlloc of a size computed in 64 bits; a size it cannot take is reported as it would be.
void* allocateBytes(int64_t size)
{
    // The caller multiplies in 64 bits, so 100000 blocks of 65536 bytes (6553600000) reach this
    // report instead of wrapping to a small int.
    if (size > INT_MAX) {
        getLogger()->fatalCode(6, "Out of memory allocating %lld bytes", static_cast<long long>(size));
        return nullptr;
    }
    return memAlloc(static_cast<int>(size));
}

}

bool CFixedAllocatorChunk::init(int count, int size)
{
    m_blockSize = size;
    m_blockCount = count;
    // The count and size are stored first, but no memory is taken; m_begin stays null, so contains
    // answers false for this chunk.
    if (count < 1 || size < 1)
        return false;
    m_begin = static_cast<unsigned char*>(allocateBytes(int64_t(count) * size));
    m_freeBase = static_cast<void**>(allocateBytes(int64_t(count) * int64_t(sizeof(void*))));
    // If either allocation fails, release gives back whichever one succeeded, so a failed chunk
    // keeps no memory.
    if (!m_begin || !m_freeBase) {
        release();
        return false;
    }
    m_end = m_begin + int64_t(count) * size;
    m_freeTop = m_freeBase;
    // The stack is filled lowest address first, so the first pop returns the highest block.
    for (int i = 0; i < count; ++i)
        *m_freeTop++ = m_begin + int64_t(i) * size;
    return true;
}

void* CFixedAllocatorChunk::pop()
{
    if (m_freeTop == m_freeBase)
        return nullptr;
    return *--m_freeTop;
}

bool CFixedAllocatorChunk::push(void* block)
{
    // A stack that already holds m_blockCount blocks cannot grow, so free leaves the live count
    // unchanged.
    if (m_freeTop - m_freeBase >= m_blockCount)
        return false;
    *m_freeTop++ = block;
    return true;
}

bool CFixedAllocatorChunk::contains(const void* address) const
{
    auto at = static_cast<const unsigned char*>(address);
    return m_begin && at >= m_begin && at < m_end;
}

void CFixedAllocatorChunk::release()
{
    memFree(m_begin);
    memFree(m_freeBase);
    m_begin = m_end = nullptr;
    m_freeBase = m_freeTop = nullptr;
}

CFixedAllocator::CFixedAllocator(int blocksPerChunk, std::size_t blockSize)
    : m_blocksPerChunk(blocksPerChunk)
    , m_blockSize(alignedBlockSize(blockSize))
{
}

CFixedAllocator::~CFixedAllocator()
{
    while (m_firstChunk) {
        CFixedAllocatorChunk* next = m_firstChunk->next;
        m_firstChunk->release();
        delete m_firstChunk;
        m_firstChunk = next;
    }
}

bool CFixedAllocator::addChunk()
{
    auto chunk = new CFixedAllocatorChunk;
    if (!chunk->init(m_blocksPerChunk, m_blockSize)) {
        delete chunk;
        return false;
    }
    // The new chunk joins the end of the list and becomes current; its place is its index in
    // m_chunks, which alloc uses to find it from the free set.
    if (m_lastChunk)
        m_lastChunk->next = chunk;
    else
        m_firstChunk = chunk;
    m_lastChunk = chunk;
    m_currentChunk = chunk;
    chunk->place = int(m_chunks.size());
    m_chunks.push_back(chunk);
    m_chunksByStorage.emplace(chunk->storage(), chunk);
    m_placesWithFreeBlocks.insert(chunk->place);
    return true;
}

void* CFixedAllocator::popFrom(CFixedAllocatorChunk* chunk)
{
    void* block = chunk->pop();
    // A chunk that this pop emptied leaves the set, so alloc never switches to an empty chunk.
    if (block && chunk->freeCount() == 0)
        m_placesWithFreeBlocks.erase(chunk->place);
    return block;
}

CFixedAllocatorChunk* CFixedAllocator::ownerOf(const void* block) const
{
    // upper_bound finds the first chunk whose storage starts above block, so the chunk before it
    // is the only candidate; contains rejects an address past that chunk's end.
    auto above = m_chunksByStorage.upper_bound(static_cast<const unsigned char*>(block));
    if (above == m_chunksByStorage.begin())
        return nullptr;
    CFixedAllocatorChunk* chunk = std::prev(above)->second;
    return chunk->contains(block) ? chunk : nullptr;
}

void setPoolBlockGate(PoolBlockGate gate)
{
    blockGate = gate;
}

void* CFixedAllocator::alloc()
{
    if (blockGate && !blockGate(std::size_t(m_blockSize))) {
        getLogger()->fatalCode(6, "Out of memory allocating %d bytes", m_blockSize);
        return nullptr;
    }
    void* block = m_currentChunk ? popFrom(m_currentChunk) : nullptr;
    if (!block && !m_placesWithFreeBlocks.empty()) {
        // The set is ordered, so the chunk with the lowest place, which is the earliest in the
        // list with a free block, becomes current.
        m_currentChunk = m_chunks[size_t(*m_placesWithFreeBlocks.begin())];
        block = popFrom(m_currentChunk);
    }
    if (!block) {
        if (!addChunk())
            return nullptr;
        block = popFrom(m_currentChunk);
    }
    ++m_liveCount;
    if (m_liveCount > m_highWaterMark)
        m_highWaterMark = m_liveCount;
    return block;
}

void CFixedAllocator::free(void* block)
{
    if (!block)
        return;
    // The current chunk is tried first, which spares the map lookup for most frees.
    CFixedAllocatorChunk* owner = m_currentChunk && m_currentChunk->contains(block) ? m_currentChunk : ownerOf(block);
    if (owner && owner->push(block)) {
        --m_liveCount;
        // A free count of 1 right after push means the chunk was full, so it returns to the set.
        if (owner->freeCount() == 1)
            m_placesWithFreeBlocks.insert(owner->place);
    }
}
