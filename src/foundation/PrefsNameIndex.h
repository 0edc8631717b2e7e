// PrefsNameIndex: a preference key's children by name, with the ASCII letters folded to one case
// (whatever the locale): open addressing with linear probing over a power-of-two table kept at
// most seven eighths full. A slot is eight bytes, the 32-bit hash of the folded name and the
// child's place among the key's children, so that even the table of a large key mostly stays in
// the processor's caches; probing reads a child's name only when the hashes agree, and growing
// reads no child at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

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
    bool empty() const { return m_count == 0; }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t placePlusOne = 0; // 0: empty
    };

    size_t slotOf(uint32_t hash) const;
    // Doubles the table (at least 8 slots) and places every entry again.
    void grow();

    std::vector<Slot> m_slots;
    int m_bits = 0; // the table has 2^m_bits slots
    size_t m_count = 0;
};
