// A map from int numbers to non-negative int32 values (indexes into a list of the owner's), for
// tables filled once and looked up often, such as the native registry: open addressing with linear
// probing over a power-of-two table kept at most half full, so that an entry needs no allocation
// of its own and neither an insert nor a find walks far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NumberIndex {
public:
    // The value of number, or -1 when it has none.
    int32_t find(int number) const;
    // Gives number the value (not below 0) and answers true; false, changing nothing, when number
    // already has one.
    bool insert(int number, int32_t value);
    // Numbers that have a value.
    size_t size() const { return m_count; }
    // Every number that has a value, ascending.
    std::vector<int> numbers() const;

private:
    struct Slot {
        int number = 0;
        int32_t value = -1; // -1: empty
    };

    size_t slotOf(int number) const;
    // Doubles the table (at least 64 slots) and places every entry again.
    void grow();

    std::vector<Slot> m_slots;
    int m_bits = 0; // the table has 2^m_bits slots
    size_t m_count = 0;
};
