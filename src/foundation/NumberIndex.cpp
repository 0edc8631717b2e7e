/*
 * Keys a LinearProbeTable by each number's own bits; insert finds first, so a duplicate number
 * leaves its earlier value.
 */
#include "foundation/NumberIndex.h"

#include <algorithm>

int32_t NumberIndex::find(int number) const
{
    const Slot* found = m_slots.find(uint32_t(number), [](const Slot&) { return true; });
    return found ? found->value : -1;
}

bool NumberIndex::insert(int number, int32_t value)
{
    if (find(number) >= 0)
        return false;
    m_slots.insert(Slot { uint32_t(number), value });
    return true;
}

std::vector<int> NumberIndex::numbers() const
{
    std::vector<int> numbers;
    numbers.reserve(m_slots.size());
    m_slots.forEach([&](const Slot& slot) { numbers.push_back(int(slot.key)); });
    // Keys cast back to int sort signed: a stored -1 (0xFFFFFFFF) comes before 0.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
