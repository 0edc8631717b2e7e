// Handle tables: slots, the ring of freed slot indexes, rescans and growth within the range.
#include "vm/HandleTable.h"

CHandleTable vmArrayTable("Arrays", ARRAY_HANDLE_FIRST, ARRAY_HANDLE_LAST);
CHandleTable vmObjectTable("Objects", OBJECT_HANDLE_FIRST, OBJECT_HANDLE_LAST);

CHandleTable::CHandleTable(const char* name, int32_t firstHandle, int32_t lastHandle)
    : m_name(name)
    , m_firstHandle(firstHandle)
    , m_lastHandle(lastHandle)
{
    reset();
}

void CHandleTable::reset()
{
    m_slots.assign(HANDLE_TABLE_INITIAL_SLOTS, nullptr);
    m_slots.shrink_to_fit();
    m_blockOccupancy.assign((HANDLE_TABLE_INITIAL_SLOTS + OCCUPANCY_BLOCK - 1) / OCCUPANCY_BLOCK, 0);
    m_blockOccupancy.shrink_to_fit();
    m_slotCount = HANDLE_TABLE_INITIAL_SLOTS;
    for (int32_t& entry : m_ring)
        entry = -1;
    m_writePosition = 0;
    m_readPosition = 0;
    m_liveCount = 0;
    m_highWaterMark = 0;
    m_blocksRead = 0;
    // With every slot free this queues slots 1..255 and leaves the rescan flag set.
    m_rescan = true;
    refill();
    m_rescan = true;
}

void CHandleTable::setSlot(int64_t handle, void* record)
{
    if (!inRange(handle))
        return;
    const auto slot = static_cast<int32_t>(handle - m_firstHandle);
    void*& stored = m_slots[static_cast<size_t>(slot)];
    if (!stored != !record) {
        countOccupancy(slot, record ? 1 : -1);
        m_liveCount += record ? 1 : -1;
    }
    stored = record;
}

void CHandleTable::countOccupancy(int32_t slot, int delta)
{
    m_blockOccupancy[static_cast<size_t>(slot / OCCUPANCY_BLOCK)] += delta;
}

int32_t CHandleTable::nthOccupiedSlot(int64_t n) const
{
    if (n < 1)
        return -1;
    int32_t slot = 0;
    for (int32_t count : m_blockOccupancy) {
        if (n > count) {
            n -= count;
            slot += OCCUPANCY_BLOCK;
            continue;
        }
        for (;; ++slot)
            if (m_slots[static_cast<size_t>(slot)] && --n == 0)
                return slot;
    }
    return -1;
}

int32_t CHandleTable::nextOccupiedSlot(int32_t slot) const
{
    for (slot = slot < 0 ? 0 : slot; slot < m_slotCount;) {
        if (m_blockOccupancy[static_cast<size_t>(slot / OCCUPANCY_BLOCK)] == 0) {
            slot = (slot / OCCUPANCY_BLOCK + 1) * OCCUPANCY_BLOCK;
            continue;
        }
        if (m_slots[static_cast<size_t>(slot)])
            return slot;
        ++slot;
    }
    return -1;
}

void CHandleTable::queue(int32_t slot)
{
    if (m_ring[m_writePosition] != -1)
        return; // the ring is full: a later rescan finds the slot
    m_ring[m_writePosition] = slot;
    m_writePosition = (m_writePosition + 1) % HANDLE_RING_SIZE;
}

bool CHandleTable::refill()
{
    if (m_rescan && m_slotCount > 1) {
        bool seen = false;
        for (int32_t slot = 1; slot < m_slotCount; ++slot) {
            // A block whose every slot is taken has none to queue.
            if (slot % OCCUPANCY_BLOCK == 0
                && m_blockOccupancy[static_cast<size_t>(slot / OCCUPANCY_BLOCK)] == OCCUPANCY_BLOCK) {
                slot += OCCUPANCY_BLOCK - 1;
                continue;
            }
            if (!m_slots[static_cast<size_t>(slot)]) {
                seen = true;
                queue(slot);
                // Once the ring is full nothing more would be queued (no slot leaves it during the
                // scan): the rest of a large table is not read.
                if (m_ring[m_writePosition] != -1)
                    break;
            }
        }
        if (seen)
            return true;
    }
    m_rescan = false;
    // A new slot is added only when its handle stays below the range's last handle.
    if (int64_t(m_firstHandle) + m_slotCount >= m_lastHandle)
        return false;
    m_slots.push_back(nullptr);
    if (m_slotCount % OCCUPANCY_BLOCK == 0)
        m_blockOccupancy.push_back(0);
    queue(m_slotCount);
    ++m_slotCount;
    return true;
}

uint32_t CHandleTable::registerRecord(void* record)
{
    if (m_ring[m_readPosition] == -1 && !refill())
        return 0;
    int32_t slot = m_ring[m_readPosition];
    if (slot == -1)
        return 0;
    m_ring[m_readPosition] = -1;
    m_readPosition = (m_readPosition + 1) % HANDLE_RING_SIZE;
    m_slots[static_cast<size_t>(slot)] = record;
    countOccupancy(slot, 1);
    ++m_liveCount;
    if (m_liveCount > m_highWaterMark)
        m_highWaterMark = m_liveCount;
    return static_cast<uint32_t>(m_firstHandle + slot);
}

void CHandleTable::release(uint32_t handle)
{
    if (!get(handle))
        return;
    int32_t slot = static_cast<int32_t>(int64_t(handle) - m_firstHandle);
    --m_liveCount;
    m_slots[static_cast<size_t>(slot)] = nullptr;
    countOccupancy(slot, -1);
    m_rescan = true;
    queue(slot);
}
