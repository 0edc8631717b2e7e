// Handle tables: slots, the ring of freed slot indexes, rescans and growth within the range.
#include "vm/HandleTable.h"

CHandleTable vmArrayTable("Arrays", ARRAY_HANDLE_FIRST, ARRAY_HANDLE_LAST);
CHandleTable vmObjectTable("Objects", OBJECT_HANDLE_FIRST, OBJECT_HANDLE_LAST);

CHandleTable::CHandleTable(const char* name, int32_t firstHandle, int32_t lastHandle)
    : m_slots(HANDLE_TABLE_INITIAL_SLOTS, nullptr)
    , m_slotCount(HANDLE_TABLE_INITIAL_SLOTS)
    , m_name(name)
    , m_firstHandle(firstHandle)
    , m_lastHandle(lastHandle)
{
    for (int32_t& entry : m_ring)
        entry = -1;
    // With every slot free this queues slots 1..255 and leaves the rescan flag set.
    refill();
    m_rescan = true;
}

void CHandleTable::setSlot(int64_t handle, void* record)
{
    if (inRange(handle))
        m_slots[static_cast<size_t>(handle - m_firstHandle)] = record;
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
            if (!m_slots[static_cast<size_t>(slot)]) {
                seen = true;
                queue(slot);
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
    m_rescan = true;
    queue(slot);
}
