// Handle tables: scripts never hold pointers. Arrays and objects are named by integers from fixed
// ranges, and every use turns the handle back into the record through its table, which tells an
// out-of-range handle from a deleted one.
//
// Slot i holds the record of handle first + i. Slot 0 is never handed out, so the first handle of
// a range never names a record, and the highest handle ever handed out is last - 1. Freed slots
// wait in a ring of 255 indexes and are reused in the order they were freed; when the ring runs
// dry the table rescans its slots (when something was freed since the last fruitless scan) and
// only then appends a new slot.
//
// The table also counts the occupied slots of each block of OCCUPANCY_BLOCK slots, so that the
// n-th live record (the debugger's paged lists) is found without visiting every slot before it, a
// rescan passes over full blocks (and stops once the ring is full), and a walk over the live records
// (collection, shutdown) passes over empty blocks: a table grown large by a script's peak costs
// what is live, not what once was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

constexpr int HANDLE_RING_SIZE = 255;
constexpr int HANDLE_TABLE_INITIAL_SLOTS = 256;
constexpr int32_t OCCUPANCY_BLOCK = 256;

class CHandleTable {
public:
    // A table for the handles first..last (last - first must be at least the initial 256 slots).
    CHandleTable(const char* name, int32_t firstHandle, int32_t lastHandle);
    CHandleTable(const CHandleTable&) = delete;
    CHandleTable& operator=(const CHandleTable&) = delete;

    // True when 0 <= handle - first < slot count (the slot may be free).
    bool inRange(int64_t handle) const
    {
        const int64_t slot = handle - m_firstHandle;
        return slot >= 0 && slot < m_slotCount;
    }
    // The record of handle, or null when out of range or free. Inline: every array and object
    // access of a script goes through it.
    void* get(int64_t handle) const
    {
        return inRange(handle) ? m_slots[static_cast<size_t>(handle - m_firstHandle)] : nullptr;
    }
    // Stores a record (or null) in the slot of an in-range handle; the live count follows.
    void setSlot(int64_t handle, void* record);

    // Takes a slot for record and returns its handle, or 0 when the range is exhausted.
    uint32_t registerRecord(void* record);
    // Frees the slot of a registered handle and queues it for reuse.
    void release(uint32_t handle);
    // Returns the table to the state it was made in: the initial slots, an empty ring refilled,
    // no live record, no high-water mark and no walk counted. The records still named by handles
    // are the caller's to free first; their handles name nothing afterwards.
    void reset();

    // The slot of the n-th occupied slot counting from slot 0 (n from 1), or -1 when fewer slots are
    // occupied.
    int32_t nthOccupiedSlot(int64_t n) const;
    // The first occupied slot at or after slot, or -1 when there is none.
    int32_t nextOccupiedSlot(int32_t slot) const;

    // Calls visit(record, handle) for every occupied slot from slot 1 up, in handle order, reading
    // only the blocks that hold a record. visit may free and register records: a slot freed before
    // the walk reaches it is not visited; a record registered during the walk may or may not be.
    template <typename Visit>
    void forEachLive(Visit visit)
    {
        for (int32_t block = 0; int64_t(block) * OCCUPANCY_BLOCK < m_slotCount; ++block) {
            if (m_blockOccupancy[static_cast<size_t>(block)] == 0)
                continue;
            ++m_blocksRead;
            const int32_t end = block * OCCUPANCY_BLOCK + OCCUPANCY_BLOCK;
            for (int32_t slot = std::max(block * OCCUPANCY_BLOCK, 1); slot < std::min(end, m_slotCount); ++slot)
                if (void* record = m_slots[static_cast<size_t>(slot)])
                    visit(record, static_cast<uint32_t>(m_firstHandle + slot));
        }
    }
    // How many blocks the walks of forEachLive have read since the table was made: what a walk
    // costs, counted.
    int64_t blocksRead() const { return m_blocksRead; }

    const std::string& name() const { return m_name; }
    int32_t firstHandle() const { return m_firstHandle; }
    int32_t lastHandle() const { return m_lastHandle; }
    int32_t slotCount() const { return m_slotCount; }
    int32_t liveCount() const { return m_liveCount; }
    int32_t highWaterMark() const { return m_highWaterMark; }

private:
    bool refill();
    void queue(int32_t slot);
    // Counts slot as occupied (+1) or free (-1) in its block.
    void countOccupancy(int32_t slot, int delta);

    std::vector<void*> m_slots;
    std::vector<int32_t> m_blockOccupancy; // occupied slots of each block of OCCUPANCY_BLOCK
    int32_t m_slotCount = 0;
    int32_t m_ring[HANDLE_RING_SIZE];
    int32_t m_writePosition = 0;
    int32_t m_readPosition = 0;
    std::string m_name;
    int32_t m_firstHandle;
    int32_t m_lastHandle;
    bool m_rescan = true;
    int32_t m_liveCount = 0;
    int32_t m_highWaterMark = 0;
    int64_t m_blocksRead = 0;
};

constexpr int32_t ARRAY_HANDLE_FIRST = 4000000;
constexpr int32_t ARRAY_HANDLE_LAST = 4999999;
constexpr int32_t OBJECT_HANDLE_FIRST = 3000000;
constexpr int32_t OBJECT_HANDLE_LAST = 3999999;

// "Arrays" 4000000..4999999 and "Objects" 3000000..3999999.
extern CHandleTable vmArrayTable;
extern CHandleTable vmObjectTable;
