// The name index: the FNV-1a hash of the folded name, spread by Fibonacci hashing (the top bits
// of the hash times 2^64 / phi), picks a slot; the next free slot after it takes the entry. An
// erase moves later entries of the same run back, so a run never has a hole.
#include "foundation/PrefsNameIndex.h"

#include <algorithm>
#include <cstdint>

#include "foundation/PrefsNode.h"

namespace {

constexpr int SMALLEST_BITS = 3;

char foldedLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

size_t foldedHash(std::string_view name)
{
    uint64_t hash = 14695981039346656037u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(foldedLetter(c))) * 1099511628211u;
    return size_t(hash);
}

bool sameFolded(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldedLetter(x) == foldedLetter(y); });
}

}

size_t PrefsNameIndex::slotOf(size_t hash) const
{
    return size_t((uint64_t(hash) * 0x9E3779B97F4A7C15u) >> (64 - m_bits));
}

CPrefsNode* PrefsNameIndex::find(std::string_view name) const
{
    if (m_slots.empty())
        return nullptr;
    const size_t hash = foldedHash(name);
    const size_t mask = m_slots.size() - 1;
    for (size_t at = slotOf(hash); m_slots[at].child; at = (at + 1) & mask)
        if (m_slots[at].hash == hash && sameFolded(m_slots[at].child->name, name))
            return m_slots[at].child;
    return nullptr;
}

void PrefsNameIndex::insert(CPrefsNode* child)
{
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    const size_t hash = foldedHash(child->name);
    const size_t mask = m_slots.size() - 1;
    size_t at = slotOf(hash);
    while (m_slots[at].child)
        at = (at + 1) & mask;
    m_slots[at] = Slot { hash, child };
    ++m_count;
}

void PrefsNameIndex::erase(const CPrefsNode* child)
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    size_t hole = slotOf(foldedHash(child->name));
    while (m_slots[hole].child != child) {
        if (!m_slots[hole].child)
            return;
        hole = (hole + 1) & mask;
    }
    m_slots[hole] = Slot {};
    --m_count;
    // An entry after the hole moves into it unless its home slot lies after the hole (cyclically,
    // up to the entry itself): then it is still found from home without crossing the hole.
    for (size_t at = (hole + 1) & mask; m_slots[at].child; at = (at + 1) & mask) {
        const size_t home = slotOf(m_slots[at].hash);
        if (((at - home) & mask) < ((at - hole) & mask))
            continue;
        m_slots[hole] = m_slots[at];
        m_slots[at] = Slot {};
        hole = at;
    }
}

void PrefsNameIndex::grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_bits = std::max(SMALLEST_BITS, m_bits + 1);
    m_slots.assign(size_t(1) << m_bits, Slot {});
    const size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.child)
            continue;
        size_t at = slotOf(slot.hash);
        while (m_slots[at].child)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}
