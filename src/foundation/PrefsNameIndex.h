// PrefsNameIndex: a preference key's children by name, with the ASCII letters folded to one case
// (whatever the locale): open addressing with linear probing over a power-of-two table kept at
// most half full. A slot holds the folded name's hash beside the child, so probing compares a
// child's name only when the hashes agree, and growing reads no child at all.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

class CPrefsNode;

class PrefsNameIndex {
public:
    // The child whose name equals name ignoring case, or null.
    CPrefsNode* find(std::string_view name) const;
    // Adds the child under its own name, which no child in the index may have.
    void insert(CPrefsNode* child);
    // Takes the child out, when it is in.
    void erase(const CPrefsNode* child);
    bool empty() const { return m_count == 0; }

private:
    struct Slot {
        size_t hash = 0;
        CPrefsNode* child = nullptr; // null: empty
    };

    size_t slotOf(size_t hash) const;
    // Doubles the table (at least 8 slots) and places every entry again.
    void grow();

    std::vector<Slot> m_slots;
    int m_bits = 0; // the table has 2^m_bits slots
    size_t m_count = 0;
};
