#include "vm/OwnRefIndex.h"

#include "foundation/NameHash.h"
#include "vm/VeskoClass.h"

#include <cstring>

namespace {

// The slots of the first Method ref with code of a name, kept only where the first Method ref of
// that name has none: a kind of slot beside the ref types.
constexpr int32_t LATER_METHOD_WITH_CODE = 0x100 | REF_METHOD;

bool indexedType(int32_t type)
{
    return type == REF_METHOD || type == REF_MEMBER || type == REF_STATICVAR;
}

bool isOfKind(const RefEntry& ref, int32_t kind)
{
    if (kind == LATER_METHOD_WITH_CODE)
        return ref.type == REF_METHOD && ref.dataI != 0;
    return ref.type == kind;
}

uint32_t keyOf(int32_t kind, const char* name)
{
    return nameHash(name) + static_cast<uint32_t>(kind);
}

}

const OwnRefIndex::Slot* OwnRefIndex::slotOf(const CVeskoClass& cls, uint32_t key, int32_t kind, const char* name) const
{
    return m_slots.find(key, [&](const Slot& slot) {
        const RefEntry& ref = cls.refs[slot.ref];
        return isOfKind(ref, kind) && std::strcmp(cls.stringAt(ref.nameI), name) == 0;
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
        const Slot* first = slotOf(cls, key, ref.type, name);
        if (!first) {
            m_slots.insert(Slot { key, static_cast<uint32_t>(i) });
            continue;
        }
        // A later ref of a type and name already held is never the first; but a Method ref with
        // code behind a first one without may be the first with code.
        if (ref.type != REF_METHOD || ref.dataI == 0 || cls.refs[first->ref].dataI != 0)
            continue;
        const uint32_t laterKey = keyOf(LATER_METHOD_WITH_CODE, name);
        if (!slotOf(cls, laterKey, LATER_METHOD_WITH_CODE, name))
            m_slots.insert(Slot { laterKey, static_cast<uint32_t>(i) });
    }
}

int OwnRefIndex::find(const CVeskoClass& cls, int32_t type, const char* name) const
{
    if (!name || !indexedType(type))
        return 0;
    const Slot* slot = slotOf(cls, keyOf(type, name), type, name);
    return slot ? static_cast<int>(slot->ref) : 0;
}

int OwnRefIndex::findMethodWithCode(const CVeskoClass& cls, const char* name) const
{
    const int first = find(cls, REF_METHOD, name);
    if (first == 0 || cls.refs[static_cast<size_t>(first)].dataI != 0)
        return first;
    const Slot* later = slotOf(cls, keyOf(LATER_METHOD_WITH_CODE, name), LATER_METHOD_WITH_CODE, name);
    return later ? static_cast<int>(later->ref) : 0;
}
