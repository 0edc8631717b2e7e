// The name index: the 32-bit FNV-1a hash of the folded name is the table's key. The hash starts
// from a basis drawn for the process, so that a file cannot be made of names that all meet in one
// run of slots (which would make every lookup walk them all).
#include "foundation/PrefsNameIndex.h"

#include <algorithm>
#include <sys/random.h>

#include "foundation/PrefsNode.h"

namespace {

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

CPrefsNode* PrefsNameIndex::find(std::string_view name, const Children& children) const
{
    const Slot* found = m_slots.find(foldedHash(name),
        [&](const Slot& slot) { return sameFolded(children[slot.placePlusOne - 1]->name, name); });
    return found ? children[found->placePlusOne - 1].get() : nullptr;
}

void PrefsNameIndex::insert(size_t place, const Children& children)
{
    m_slots.insert(Slot { foldedHash(children[place]->name), uint32_t(place + 1) });
}

void PrefsNameIndex::erase(const CPrefsNode* child, const Children& children)
{
    m_slots.erase(foldedHash(child->name),
        [&](const Slot& slot) { return children[slot.placePlusOne - 1].get() == child; });
}
