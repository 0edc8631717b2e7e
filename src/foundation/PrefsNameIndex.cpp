// The name index: the hash of the folded name (NameHash.h) is the table's key.
#include "foundation/PrefsNameIndex.h"

#include "foundation/NameHash.h"
#include "foundation/PrefsNode.h"

// Only where hashes agree is the child's name compared ignoring case; the slot holds the place
// plus one, so subtracting one indexes children.
CPrefsNode* PrefsNameIndex::find(std::string_view name, const Children& children) const
{
    const Slot* found = m_slots.find(foldedNameHash(name),
        [&](const Slot& slot) { return sameFoldedName(children[slot.placePlusOne - 1]->name, name); });
    return found ? children[found->placePlusOne - 1].get() : nullptr;
}

void PrefsNameIndex::insert(size_t place, const Children& children)
{
    // Storing place plus one keeps zero free to mark an empty slot.
    m_slots.insert(Slot { foldedNameHash(children[place]->name), uint32_t(place + 1) });
}

void PrefsNameIndex::erase(const CPrefsNode* child, const Children& children)
{
    // The slot is matched by the child's pointer, not by its name.
    m_slots.erase(
        foldedNameHash(child->name), [&](const Slot& slot) { return children[slot.placePlusOne - 1].get() == child; });
}
