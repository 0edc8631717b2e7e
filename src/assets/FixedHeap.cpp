// The fixed heap's arena: blocks laid end to end, each behind a 28-byte header of seven 32-bit
// little-endian words. Links are arena offsets (0xFFFFFFFF for none), never addresses.
//
//   +0 prev      offset of the block before, 0xFFFFFFFF for the first
//   +4 next      offset of the block after, 0xFFFFFFFF for the end block
//   +8 capacity  data bytes; the next header starts at offset + 28 + capacity
//  +12 used      bytes asked for, rounded up to whole words (equals capacity when free)
//  +16 owner     0: the owner pointer is kept beside the handle's slot
//  +20 tag       "FREE", "LOCK" or "MOVE"
//  +24 handle    the block's handle while allocated
//  +28 data ...
//
// The last 28 bytes of the arena are the end block: capacity 0, tag LOCK, never merged.
#include "assets/FixedHeap.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

CFixedHeap* CFixedHeap::create(int handles, unsigned size)
{
    // Offsets must stay clear of the free-slot marker and the no-block value.
    if (size <= 2 * kHeaderSize || size >= kFreeSlot || handles > kMaxHandles)
        return nullptr;
    CFixedHeap* heap = new (std::nothrow) CFixedHeap();
    if (!heap)
        return nullptr;
    heap->init();
    try {
        heap->m_handles.assign(static_cast<size_t>(handles < 0 ? 0 : handles), Slot{kFreeSlot, nullptr});
    } catch (const std::bad_alloc&) {
        delete heap;
        return nullptr;
    }
    heap->m_arena = new (std::nothrow) uint8_t[size];
    if (!heap->m_arena) {
        delete heap;
        return nullptr;
    }
    heap->m_arenaSize = size;
    const uint32_t capacity = size - 2 * kHeaderSize;
    const uint32_t end = heap->endBlock();
    const uint32_t first[WordCount] = {kNoBlock, end, capacity, capacity, 0, kTagFree, 0};
    const uint32_t last[WordCount] = {0, kNoBlock, 0, 0, 0, kTagLock, 0};
    std::memcpy(heap->m_arena, first, sizeof first);
    std::memcpy(heap->m_arena + end, last, sizeof last);
    return heap;
}

CFixedHeap::~CFixedHeap()
{
    delete[] m_arena;
}

void CFixedHeap::init()
{
    m_handles.clear();
    m_arena = nullptr;
    m_arenaSize = 0;
    purgeCallback = nullptr;
}

uint32_t CFixedHeap::word(uint32_t block, Word w) const
{
    uint32_t value;
    std::memcpy(&value, m_arena + block + 4 * w, 4);
    return value;
}

void CFixedHeap::setWord(uint32_t block, Word w, uint32_t value)
{
    std::memcpy(m_arena + block + 4 * w, &value, 4);
}

bool CFixedHeap::isValid(uint32_t handle) const
{
    if (handle == 0 || handle >= m_handles.size())
        return false;
    const uint32_t block = m_handles[handle].block;
    return block != kFreeSlot && word(block, Handle) == handle;
}

uint32_t CFixedHeap::newHandle()
{
    for (;;) {
        for (uint32_t h = 1; h < m_handles.size(); ++h) {
            if (m_handles[h].block == kFreeSlot)
                return h;
        }
        // Slot 0 is never handed out, so a table of n slots holds handles 1 to n - 1.
        if (m_handles.empty())
            m_handles.push_back(Slot{kFreeSlot, nullptr});
        m_handles.push_back(Slot{kFreeSlot, nullptr});
    }
}

void CFixedHeap::releaseHandle(uint32_t handle)
{
    if (isValid(handle))
        m_handles[handle] = Slot{kFreeSlot, nullptr};
}

uint32_t CFixedHeap::findBestFit(unsigned n) const
{
    uint32_t best = kNoBlock;
    for (uint32_t b = firstBlock(); b != kNoBlock; b = word(b, Next)) {
        const uint32_t capacity = word(b, Capacity);
        if (word(b, Tag) == kTagFree && capacity >= n && (best == kNoBlock || capacity <= word(best, Capacity)))
            best = b;
    }
    return best;
}

void CFixedHeap::splitBlock(uint32_t block, unsigned n)
{
    const uint32_t capacity = word(block, Capacity);
    if (static_cast<uint64_t>(capacity) > static_cast<uint64_t>(n) + kHeaderSize) {
        const uint32_t rest = block + kHeaderSize + n;
        const uint32_t next = word(block, Next);
        const uint32_t restCapacity = capacity - n - kHeaderSize;
        const uint32_t header[WordCount] = {block, next, restCapacity, restCapacity, 0, kTagFree, 0};
        std::memcpy(m_arena + rest, header, sizeof header);
        if (next != kNoBlock)
            setWord(next, Prev, rest);
        setWord(block, Next, rest);
        setWord(block, Capacity, n);
    }
    setWord(block, Used, n);
}

void CFixedHeap::absorbNext(uint32_t block)
{
    const uint32_t next = word(block, Next);
    const uint32_t capacity = word(block, Capacity) + kHeaderSize + word(next, Capacity);
    const uint32_t after = word(next, Next);
    setWord(block, Capacity, capacity);
    setWord(block, Used, capacity);
    setWord(block, Next, after);
    if (after != kNoBlock)
        setWord(after, Prev, block);
    // The absorbed header is data now; a walk that stood on it must not take it for a block.
    setWord(next, Tag, 0);
}

uint32_t CFixedHeap::freeBlock(uint32_t block)
{
    setWord(block, Tag, kTagFree);
    setWord(block, Used, word(block, Capacity));
    setWord(block, Owner, 0);
    setWord(block, Handle, 0);
    const uint32_t next = word(block, Next);
    if (next != kNoBlock && word(next, Tag) == kTagFree)
        absorbNext(block);
    const uint32_t prev = word(block, Prev);
    if (prev != kNoBlock && word(prev, Tag) == kTagFree) {
        absorbNext(prev);
        return prev;
    }
    return block;
}

uint32_t CFixedHeap::alloc(unsigned n, void* owner)
{
    // Whole words keep every block's bytes word-aligned, as the pictures laid in them need.
    if (n > UINT32_MAX - 3)
        return 0;
    n = (n + 3) & ~3u;
    for (;;) {
        const uint32_t block = findBestFit(n);
        if (block != kNoBlock) {
            const uint32_t handle = newHandle();
            splitBlock(block, n);
            setWord(block, Tag, kTagMove);
            setWord(block, Handle, handle);
            m_handles[handle] = Slot{block, owner};
            return handle;
        }
        // A callback that claims to have freed memory but changed nothing in the arena would
        // otherwise send this loop round for ever.
        const unsigned freeBefore = totalFree();
        if (!purge(n) || totalFree() == freeBefore)
            return 0;
    }
}

uint8_t* CFixedHeap::lock(uint32_t handle)
{
    if (!isValid(handle))
        return nullptr;
    const uint32_t block = m_handles[handle].block;
    setWord(block, Tag, kTagLock);
    return m_arena + block + kHeaderSize;
}

void CFixedHeap::unlock(uint32_t handle)
{
    if (!isValid(handle))
        return;
    const uint32_t block = m_handles[handle].block;
    if (word(block, Tag) == kTagLock)
        setWord(block, Tag, kTagMove);
}

void CFixedHeap::free(uint32_t handle)
{
    if (!isValid(handle))
        return;
    const uint32_t block = m_handles[handle].block;
    if (word(block, Tag) != kTagMove)
        return;
    freeBlock(block);
    m_handles[handle] = Slot{kFreeSlot, nullptr};
}

uint32_t CFixedHeap::handleOf(const void* data) const
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t h = 1; h < m_handles.size(); ++h) {
        const uint32_t block = m_handles[h].block;
        if (block != kFreeSlot && m_arena + block + kHeaderSize == bytes)
            return h;
    }
    return 0;
}

unsigned CFixedHeap::largestFree() const
{
    unsigned largest = 0;
    for (uint32_t b = firstBlock(); b != kNoBlock; b = word(b, Next)) {
        if (word(b, Tag) == kTagFree && word(b, Capacity) > largest)
            largest = word(b, Capacity);
    }
    return largest;
}

unsigned CFixedHeap::totalFree() const
{
    unsigned total = 0;
    for (uint32_t b = firstBlock(); b != kNoBlock; b = word(b, Next)) {
        if (word(b, Tag) == kTagFree)
            total += word(b, Capacity);
    }
    return total;
}

bool CFixedHeap::purge(unsigned n)
{
    if (!purgeCallback)
        return false;
    const int bytes = n > static_cast<unsigned>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                  : static_cast<int>(n);
    return purgeCallback(bytes) != 0;
}

const char* CFixedHeap::describeBlock(bool first, void** ownerOut)
{
    if (first || m_walk == kNoBlock) {
        m_walk = firstBlock();
    } else if (m_walk != endBlock()) {
        // Blocks freed since the last step may have merged the position away: then the walk ends.
        const uint32_t tag = word(m_walk, Tag);
        const uint32_t next = tag == kTagFree || tag == kTagLock || tag == kTagMove ? word(m_walk, Next) : kNoBlock;
        m_walk = next != kNoBlock && next <= endBlock() ? next : endBlock();
    }
    if (m_walk == endBlock())
        return nullptr;
    const uint32_t tag = word(m_walk, Tag);
    if (ownerOut) {
        const uint32_t handle = word(m_walk, Handle);
        *ownerOut = tag != kTagFree && isValid(handle) ? m_handles[handle].owner : nullptr;
    }
    const char* tagWord = tag == kTagFree   ? "Free"
                          : tag == kTagLock ? "Locked"
                          : tag == kTagMove ? "Unlocked"
                                            : "Unknown";
    std::snprintf(m_describeText, sizeof m_describeText, "%s %d", tagWord, static_cast<int>(word(m_walk, Capacity)));
    return m_describeText;
}

void CFixedHeap::dump(const char*)
{
}

void* CFixedHeap::ownerOf(uint32_t handle) const
{
    return isValid(handle) ? m_handles[handle].owner : nullptr;
}

std::vector<CFixedHeap::BlockInfo> CFixedHeap::blocks() const
{
    std::vector<BlockInfo> list;
    for (uint32_t b = firstBlock(); b != kNoBlock; b = word(b, Next))
        list.push_back(BlockInfo{b, word(b, Capacity), word(b, Used), word(b, Tag), word(b, Handle)});
    return list;
}
