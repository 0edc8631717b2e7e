/*
 * Hashes names with FNV-1a from a basis drawn once per process, over raw bytes or ASCII-folded
 * bytes; sameFoldedName folds the same way, so names it holds equal share a folded hash.
 */
#include "foundation/NameHash.h"

#include <algorithm>
#include <sys/random.h>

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

// FNV-1a over the name's bytes, each passed through fold first.
template <typename Fold>
uint32_t hashOf(std::string_view name, Fold fold)
{
    // Each Fold type instantiates its own static, so nameHash and foldedNameHash draw separate
    // bases and their values never match each other.
    static const uint32_t basis = processHashBasis();
    uint32_t hash = basis;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(fold(c))) * 16777619u;
    return hash;
}

}

uint32_t nameHash(std::string_view name)
{
    return hashOf(name, [](char c) { return c; });
}

uint32_t foldedNameHash(std::string_view name)
{
    return hashOf(name, foldedLetter);
}

bool sameFoldedName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldedLetter(x) == foldedLetter(y); });
}
