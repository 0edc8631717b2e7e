// The number index: Fibonacci hashing (the top bits of the number times 2^32 / phi) picks a slot,
// the next free slot after it takes the entry.
#include "foundation/NumberIndex.h"

#include <algorithm>

namespace {

constexpr int SMALLEST_BITS = 6;

}

size_t NumberIndex::slotOf(int number) const
{
    return static_cast<size_t>((static_cast<uint32_t>(number) * 0x9E3779B9u) >> (32 - m_bits));
}

int32_t NumberIndex::find(int number) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = slotOf(number);; at = (at + 1) & mask)
        if (m_slots[at].value < 0 || m_slots[at].number == number)
            return m_slots[at].value;
}

bool NumberIndex::insert(int number, int32_t value)
{
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    size_t at = slotOf(number);
    for (; m_slots[at].value >= 0; at = (at + 1) & mask)
        if (m_slots[at].number == number)
            return false;
    m_slots[at] = Slot { number, value };
    ++m_count;
    return true;
}

void NumberIndex::grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_bits = std::max(SMALLEST_BITS, m_bits + 1);
    m_slots.assign(size_t(1) << m_bits, Slot {});
    m_count = 0;
    for (const Slot& slot : old)
        if (slot.value >= 0)
            insert(slot.number, slot.value);
}

std::vector<int> NumberIndex::numbers() const
{
    std::vector<int> numbers;
    numbers.reserve(m_count);
    for (const Slot& slot : m_slots)
        if (slot.value >= 0)
            numbers.push_back(slot.number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
