// A map from int numbers to non-negative int32 values (indexes into a list of the owner's), for
// tables filled once and looked up often, such as the native registry: a LinearProbeTable kept at
// most half full, so that an entry needs no allocation of its own and neither an insert nor a find
// walks far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/LinearProbeTable.h"

class NumberIndex {
public:
    // The value of number, or -1 when it has none.
    int32_t find(int number) const;
    // Gives number the value (not below 0) and answers true; false, changing nothing, when number
    // already has one.
    bool insert(int number, int32_t value);
    // Numbers that have a value.
    size_t size() const { return m_slots.size(); }
    // Every number that has a value, ascending.
    std::vector<int> numbers() const;

private:
    struct Slot {
        uint32_t key = 0; // the number's bits
        int32_t value = -1; // -1: empty
        bool used() const { return value >= 0; }
    };

    LinearProbeTable<Slot, 4, 6> m_slots;
};
