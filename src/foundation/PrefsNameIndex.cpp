// The name index: the 32-bit FNV-1a hash of the folded name, spread by Fibonacci hashing (the top
// bits of the hash times 2^32 / phi), picks a slot; the next free slot after it takes the entry.
// An erase moves later entries of the same run back, so a run never has a hole. The hash starts
// from a basis drawn for the process, so that a file cannot be made of names that all meet in one
// run of slots (which would make every lookup walk them all).
#include "foundation/PrefsNameIndex.h"

#include <algorithm>
#include <sys/random.h>

#include "foundation/PrefsNode.h"

namespace {

constexpr int SMALLEST_BITS = 3;

char foldedLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

uint32_t processHashBasis()
{
    uint32_t drawn = 0;
    if (getrandom(&drawn, sizeof drawn, GRND_NONBLOCK) != sizeof drawn)
        drawn = 0;
    return 2166136261u ^ drawn;
}

uint32_t foldedHash(std::string_view name)
{
    static const uint32_t basis = processHashBasis();
    uint32_t hash = basis;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(foldedLetter(c))) * 16777619u;
    return hash;
}

bool sameFolded(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldedLetter(x) == foldedLetter(y); });
}

}

size_t PrefsNameIndex::slotOf(uint32_t hash) const
{
    return size_t((hash * 0x9E3779B9u) >> (32 - m_bits));
}

CPrefsNode* PrefsNameIndex::find(std::string_view name, const Children& children) const
{
    if (m_slots.empty())
        return nullptr;
    const uint32_t hash = foldedHash(name);
    const size_t mask = m_slots.size() - 1;
    for (size_t at = slotOf(hash); m_slots[at].placePlusOne; at = (at + 1) & mask) {
        if (m_slots[at].hash != hash)
            continue;
        CPrefsNode* child = children[m_slots[at].placePlusOne - 1].get();
        if (sameFolded(child->name, name))
            return child;
    }
    return nullptr;
}

void PrefsNameIndex::insert(size_t place, const Children& children)
{
    if (8 * (m_count + 1) > 7 * m_slots.size())
        grow();
    const uint32_t hash = foldedHash(children[place]->name);
    const size_t mask = m_slots.size() - 1;
    size_t at = slotOf(hash);
    while (m_slots[at].placePlusOne)
        at = (at + 1) & mask;
    m_slots[at] = Slot { hash, uint32_t(place + 1) };
    ++m_count;
}

void PrefsNameIndex::erase(const CPrefsNode* child, const Children& children)
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    size_t hole = slotOf(foldedHash(child->name));
    for (;; hole = (hole + 1) & mask) {
        if (!m_slots[hole].placePlusOne)
            return;
        if (children[m_slots[hole].placePlusOne - 1].get() == child)
            break;
    }
    m_slots[hole] = Slot {};
    --m_count;
    // An entry after the hole moves into it unless its home slot lies after the hole (cyclically,
    // up to the entry itself): then it is still found from home without crossing the hole.
    for (size_t at = (hole + 1) & mask; m_slots[at].placePlusOne; at = (at + 1) & mask) {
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
        if (!slot.placePlusOne)
            continue;
        size_t at = slotOf(slot.hash);
        while (m_slots[at].placePlusOne)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}
