// OwnRefIndex: a loaded class's own Method, Member and StaticVar refs (classI 1) by type and name,
// behind findMethodRef, findMemberRef and findStaticRef. Of the own refs of one type and one name
// it holds the first, so that a lookup gives the ref a walk of the table from 1 to RefCount would
// find first, whatever refs of other types, of other classes or of the same name come before or
// after it. Names compare as C strings (up to their first zero byte), byte for byte. Where the
// first Method ref of a name has no code (dataI 0) and a later one has, it holds the first such
// later ref too, for the starts by name, which take only a method with code.
//
// It is built once, when the class has been read and has passed the loader's checks: a ref's type,
// classI and nameI, a Method ref's dataI and the class's strings never change after that, so the
// index stays exact.
//
// A slot is eight bytes, the hash of the type and the name (NameHash.h) and the ref's index, in a
// LinearProbeTable kept at most seven eighths full; probing reads a ref's name only when the hashes
// agree.
#pragma once

#include <cstdint>

#include "foundation/LinearProbeTable.h"

class CVeskoClass;

class OwnRefIndex {
public:
    // Indexes the own Method, Member and StaticVar refs of cls, whose every ref has passed the
    // loader's checks (its name is a string of the class).
    void build(const CVeskoClass& cls);
    // The first own ref of cls of the type (REF_METHOD, REF_MEMBER or REF_STATICVAR) whose name
    // equals name; 0 when there is none or name is null.
    int find(const CVeskoClass& cls, int32_t type, const char* name) const;
    // The first own Method ref of cls whose name equals name and whose dataI is not 0; 0 when
    // there is none or name is null. At most two lookups.
    int findMethodWithCode(const CVeskoClass& cls, const char* name) const;

private:
    struct Slot {
        uint32_t key = 0; // the hash of the kind (a ref type, or a later Method with code) and the name
        uint32_t ref = 0; // 0: empty
        bool used() const { return ref != 0; }
    };
    const Slot* slotOf(const CVeskoClass& cls, uint32_t key, int32_t kind, const char* name) const;

    LinearProbeTable<Slot, 7, 3> m_slots;
};
