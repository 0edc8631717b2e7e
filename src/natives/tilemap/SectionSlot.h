// SectionSlot: where a tile map's section grid holds a record, the section's index in the grid
// (row × sections across + column) and the record's entry in that section's vector. Ordered as a
// walk of the sections in index order, each vector in order, meets the records.
#pragma once

#include <compare>
#include <cstddef>

struct SectionSlot {
    size_t section = 0;
    size_t slot = 0;
    auto operator<=>(const SectionSlot&) const = default;
};
