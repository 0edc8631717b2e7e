#include "vm/OwnRefIndex.h"

#include "foundation/NameHash.h"
#include "vm/VeskoClass.h"

#include <cstring>

namespace {

bool indexedType(int32_t type)
{
    return type == REF_METHOD || type == REF_MEMBER || type == REF_STATICVAR;
}

uint32_t keyOf(int32_t type, const char* name)
{
    return nameHash(name) + static_cast<uint32_t>(type);
}

}

const OwnRefIndex::Slot* OwnRefIndex::slotOf(const CVeskoClass& cls, uint32_t key, int32_t type, const char* name) const
{
    return m_slots.find(key, [&](const Slot& slot) {
        const RefEntry& ref = cls.refs[slot.ref];
        return ref.type == type && std::strcmp(cls.stringAt(ref.nameI), name) == 0;
    });
}

void OwnRefIndex::build(const CVeskoClass& cls)
{
    m_slots.clear();
    for (int i = 1; i <= cls.RefCount; ++i) {
        const RefEntry& ref = cls.refs[static_cast<size_t>(i)];
        if (ref.classI != 1 || !indexedType(ref.type))
            continue;
        const char* name = cls.stringAt(ref.nameI);
        const uint32_t key = keyOf(ref.type, name);
        // A later ref of a type and name already held is never the first.
        if (!slotOf(cls, key, ref.type, name))
            m_slots.insert(Slot { key, static_cast<uint32_t>(i) });
    }
}

int OwnRefIndex::find(const CVeskoClass& cls, int32_t type, const char* name) const
{
    if (!name || !indexedType(type))
        return 0;
    const Slot* slot = slotOf(cls, keyOf(type, name), type, name);
    return slot ? static_cast<int>(slot->ref) : 0;
}
