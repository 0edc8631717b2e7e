// PrefsNameIndex: a preference key's children by name, with the ASCII letters folded to one case
// (whatever the locale), in a LinearProbeTable kept at most seven eighths full. A slot is eight
// bytes, the 32-bit hash of the folded name and the child's place among the key's children, so
// that even the table of a large key mostly stays in the processor's caches; probing reads a
// child's name only when the hashes agree, and growing reads no child at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/LinearProbeTable.h"

class CPrefsNode;

class PrefsNameIndex {
public:
    using Children = std::vector<std::unique_ptr<CPrefsNode>>;

    // The child whose name equals name ignoring case, or null.
    CPrefsNode* find(std::string_view name, const Children& children) const;
    // Adds children[place] under its own name, which no child in the index may have.
    void insert(size_t place, const Children& children);
    // Takes the child out, when it is in.
    void erase(const CPrefsNode* child, const Children& children);
    bool empty() const { return m_slots.empty(); }

private:
    struct Slot {
        uint32_t key = 0; // the hash of the folded name
        uint32_t placePlusOne = 0; // 0: empty
        bool used() const { return placePlusOne != 0; }
    };

    LinearProbeTable<Slot, 7, 3> m_slots;
};
