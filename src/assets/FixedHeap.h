// CFixedHeap: an arena of fixed size, allocated once, from which lump and image memory is taken
// instead of the general heap. Blocks are named by small integer handles, locked while their
// owner uses the bytes, never moved, and released with best-fit reuse and neighbour merging.
#pragma once

#include <cstdint>
#include <vector>

class CFixedHeap {
public:
    // Asked to free at least bytes bytes; returns the bytes it freed.
    using PurgeCallback = int (*)(int bytes);

    // Block tags: the bytes "FREE", "LOCK" and "MOVE" read as little-endian words.
    static constexpr uint32_t kTagFree = 0x45455246;
    static constexpr uint32_t kTagLock = 0x4B434F4C;
    static constexpr uint32_t kTagMove = 0x45564F4D;
    // Bytes of one block header.
    static constexpr uint32_t kHeaderSize = 28;

    // A heap with handles free slots and an arena of size bytes (one free block and the end
    // block); null when size is 56 or less, too large for 32-bit offsets, handles is absurd, or
    // memory runs out.
    static CFixedHeap* create(int handles, unsigned size);
    ~CFixedHeap();
    CFixedHeap(const CFixedHeap&) = delete;
    CFixedHeap& operator=(const CFixedHeap&) = delete;

    void init();
    unsigned arenaSize() const { return m_arenaSize; }

    // A handle to a block of at least n bytes (rounded up to whole 4-byte words, so that every
    // block starts word-aligned) owned by owner, 0 when nothing fits even after asking the purge
    // callback.
    uint32_t alloc(unsigned n, void* owner);
    // Tags the block LOCK and returns its bytes; null for an invalid handle.
    uint8_t* lock(uint32_t handle);
    // A LOCK block becomes MOVE; anything else is left alone.
    void unlock(uint32_t handle);
    // Releases a MOVE block and its handle; LOCK and FREE blocks are left alone.
    void free(uint32_t handle);
    // The handle whose block's bytes start at data, 0 when none.
    uint32_t handleOf(const void* data) const;
    unsigned largestFree() const;
    unsigned totalFree() const;
    // Calls the purge callback with n; true when it freed something.
    bool purge(unsigned n);
    // One step of a walk over the blocks: "Free 944", "Locked 100", "Unlocked 12" or "Unknown n";
    // null once the walk reaches the end block. The text is overwritten by the next call.
    const char* describeBlock(bool first, void** ownerOut);
    // Diagnostic hook called when an allocation fails; writes nothing on this system.
    void dump(const char* fileName);

    PurgeCallback purgeCallback = nullptr;

    // Read access for diagnostics and tests: the owner given to alloc, and the block of a handle.
    void* ownerOf(uint32_t handle) const;
    struct BlockInfo {
        uint32_t offset, capacity, used, tag, handle;
    };
    // Every block from the first to the end block, in arena order.
    std::vector<BlockInfo> blocks() const;

private:
    CFixedHeap() = default;

    // Header words, at a block's offset in the arena.
    enum Word { Prev, Next, Capacity, Used, Owner, Tag, Handle, WordCount };
    static constexpr uint32_t kNoBlock = 0xFFFFFFFF;
    static constexpr uint32_t kFreeSlot = 0xDEADBEEF;
    // More initial slots than any title keeps lumps; the table still grows past it on demand.
    static constexpr int kMaxHandles = 1 << 20;

    uint32_t word(uint32_t block, Word w) const;
    void setWord(uint32_t block, Word w, uint32_t value);
    uint32_t firstBlock() const { return 0; }
    uint32_t endBlock() const { return m_arenaSize - kHeaderSize; }
    bool isValid(uint32_t handle) const;

    uint32_t newHandle();
    void releaseHandle(uint32_t handle);
    uint32_t findBestFit(unsigned n) const;
    void splitBlock(uint32_t block, unsigned n);
    uint32_t freeBlock(uint32_t block);
    void absorbNext(uint32_t block);

    // Slot h: the arena offset of handle h's block, or kFreeSlot. The owner pointers stay beside
    // the slots, so block headers hold no addresses.
    struct Slot {
        uint32_t block;
        void* owner;
    };
    std::vector<Slot> m_handles;
    uint8_t* m_arena = nullptr;
    uint32_t m_arenaSize = 0;
    uint32_t m_walk = kNoBlock;
    char m_describeText[32] = {};
};
