// LinearProbeTable: the engine's indexes that find entries by a 32-bit key without a node of their
// own per entry. The entries lie in one flat power-of-two table (open addressing, linear probing):
// an entry's home slot is the top bits of its key times 2^64 / φ (Fibonacci hashing), which spreads
// runs of keys and keys strided by a power of two alike, and an entry goes into the first empty
// slot from its home on. A lookup reads the run of filled slots from the key's home to the first
// empty one. An erase moves the entries after the freed slot back towards their homes
// (backward-shift deletion), so that no run has a hole and no marker of an erased entry is walked
// over.
//
// The table grows (doubling, from 2^SmallestBits slots) before more than MaxEighthsFull eighths of
// its slots would be filled, and halves once an erase leaves at most one eighth filled.
//
// Entry: a default-constructed entry is an empty slot; entry.used() is false for it alone, and
// entry.key is the key it was inserted under. Keys may repeat: the entries of one key are all kept.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename Entry, unsigned MaxEighthsFull, unsigned SmallestBits>
class LinearProbeTable {
    static_assert(MaxEighthsFull >= 1 && MaxEighthsFull <= 7, "a full table would leave a run no end");

public:
    // Offers visit each entry of the key, in the order of its run, until visit answers true: that
    // entry, or null when visit answers false to every one.
    template <typename Visit>
    const Entry* find(uint32_t key, Visit visit) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t at = home(key); m_slots[at].used(); at = next(at))
            if (m_slots[at].key == key && visit(m_slots[at]))
                return &m_slots[at];
        return nullptr;
    }
    // The same, for an entry to change (all but its key).
    template <typename Visit>
    Entry* find(uint32_t key, Visit visit)
    {
        return const_cast<Entry*>(std::as_const(*this).find(key, visit));
    }
    // Adds the entry (used) under its key.
    void insert(const Entry& entry)
    {
        if (8 * (m_count + 1) > MaxEighthsFull * m_slots.size())
            resize(m_slots.empty() ? size_t(1) << SmallestBits : 2 * m_slots.size());
        place(entry);
        ++m_count;
    }
    // Erases the first entry of the key, in the order of its run, that accept answers true for;
    // false when there is none.
    template <typename Accept>
    bool erase(uint32_t key, Accept accept)
    {
        const Entry* found = find(key, accept);
        if (!found)
            return false;
        // Each entry after the hole that may stand there (its home does not lie between the hole
        // and itself, going round) moves into it, leaving the hole in its own slot.
        size_t hole = size_t(found - m_slots.data());
        for (size_t later = next(hole); m_slots[later].used(); later = next(later)) {
            const size_t wanted = home(m_slots[later].key);
            if (((later - wanted) & mask()) >= ((later - hole) & mask())) {
                m_slots[hole] = m_slots[later];
                hole = later;
            }
        }
        m_slots[hole] = Entry {};
        --m_count;
        if (m_slots.size() > size_t(1) << SmallestBits && 8 * m_count <= m_slots.size())
            resize(m_slots.size() / 2);
        return true;
    }
    // Calls visit on every entry, in the table's order; visit may change all of an entry but its
    // key.
    template <typename Visit>
    void forEach(Visit visit)
    {
        for (Entry& entry : m_slots)
            if (entry.used())
                visit(entry);
    }
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const Entry& entry : m_slots)
            if (entry.used())
                visit(entry);
    }
    // Forgets every entry and gives the table's memory back.
    void clear()
    {
        m_slots = {};
        m_count = 0;
    }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

private:
    size_t mask() const { return m_slots.size() - 1; }
    size_t next(size_t at) const { return (at + 1) & mask(); }
    size_t home(uint32_t key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15u) >> (64 - m_bits)); }
    // Puts the entry into the first empty slot from its home on.
    void place(const Entry& entry)
    {
        size_t at = home(entry.key);
        while (m_slots[at].used())
            at = next(at);
        m_slots[at] = entry;
    }
    // Places every entry again in a table of slots slots (a power of two).
    void resize(size_t slots)
    {
        const std::vector<Entry> old = std::exchange(m_slots, std::vector<Entry>(slots));
        m_bits = unsigned(std::countr_zero(slots));
        for (const Entry& entry : old)
            if (entry.used())
                place(entry);
    }

    std::vector<Entry> m_slots; // empty, or a power of two of them
    size_t m_count = 0;
    unsigned m_bits = 0; // log2 of the slots
};
