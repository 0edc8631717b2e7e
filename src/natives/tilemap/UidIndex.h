// UidIndex: a tile map's records found by uid without a walk of them all. The uid counters run for
// the whole process, so a uid names one record until a counter has gone round its 32 bits; the
// index keeps every record of a uid all the same, and a lookup takes the one that comes first in
// the map's own order of its records, the one a walk in that order would meet first.
//
// The entries lie in one flat table (open addressing, linear probing): a lookup reads the uid's
// home slot and the few after it, with no node of its own to reach between the records. The home
// slot is the top bits of the uid times 2^64 / φ (Fibonacci hashing), which spreads runs of uids
// and uids strided by a power of two alike; a removal moves the entries after the freed slot back
// towards their homes (backward-shift deletion), so that no marker of a removed entry is left to
// walk over. The table keeps at most 3/4 of its slots filled and halves once at most 1/8 are.
//
// The index holds pointers it does not own: whoever destroys a record takes it out first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename Record>
class UidIndex {
public:
    // The record must not be null.
    void add(uint32_t uid, Record* record)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            resize(m_slots.empty() ? MIN_SLOTS : m_slots.size() * 2);
        place(Entry { uid, record });
        ++m_count;
    }
    // Forgets that record of the uid (not null); nothing when the index does not hold it.
    void remove(uint32_t uid, const Record* record)
    {
        if (m_slots.empty())
            return;
        size_t at = home(uid);
        for (; m_slots[at].record != record; at = next(at))
            if (!m_slots[at].record)
                return;
        // Each entry after the hole that may stand there (its home does not lie between the hole
        // and itself, going round) moves into it, leaving the hole in its own slot.
        size_t hole = at;
        for (size_t later = next(hole); m_slots[later].record; later = next(later)) {
            const size_t wanted = home(m_slots[later].uid);
            if (((later - wanted) & mask()) >= ((later - hole) & mask())) {
                m_slots[hole] = m_slots[later];
                hole = later;
            }
        }
        m_slots[hole] = Entry {};
        --m_count;
        if (m_slots.size() > MIN_SLOTS && m_count * 8 <= m_slots.size())
            resize(m_slots.size() / 2);
    }
    // The record of the uid that comes first by before(a, b) (a comes before b); null for none.
    template <typename Before>
    Record* first(uint32_t uid, Before before) const
    {
        Record* found = nullptr;
        if (m_slots.empty())
            return found;
        for (size_t at = home(uid); m_slots[at].record; at = next(at))
            if (m_slots[at].uid == uid && (!found || before(*m_slots[at].record, *found)))
                found = m_slots[at].record;
        return found;
    }
    void clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
    }
    size_t size() const { return m_count; }

private:
    struct Entry {
        uint32_t uid = 0;
        Record* record = nullptr; // null: an empty slot
    };
    static constexpr size_t MIN_SLOTS = 16;

    size_t mask() const { return m_slots.size() - 1; }
    size_t next(size_t at) const { return (at + 1) & mask(); }
    // The top bits of the uid times 2^64 / φ.
    size_t home(uint32_t uid) const { return size_t((uint64_t(uid) * 0x9E3779B97F4A7C15u) >> (64 - m_bits)); }
    // Puts the entry into the first empty slot from its home on.
    void place(const Entry& entry)
    {
        size_t at = home(entry.uid);
        while (m_slots[at].record)
            at = next(at);
        m_slots[at] = entry;
    }
    // Moves every entry into a table of slots (a power of two) slots.
    void resize(size_t slots)
    {
        std::vector<Entry> old = std::exchange(m_slots, std::vector<Entry>(slots));
        m_bits = unsigned(std::countr_zero(slots));
        for (const Entry& entry : old)
            if (entry.record)
                place(entry);
    }

    std::vector<Entry> m_slots; // empty, or a power of two of them, at least MIN_SLOTS
    size_t m_count = 0;
    unsigned m_bits = 0; // log2 of the slots
};
