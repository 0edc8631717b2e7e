// UidIndex: a tile map's records found by uid without a walk of them all. The uid counters run for
// the whole process, so a uid names one record until a counter has gone round its 32 bits; the
// index keeps every record of a uid all the same, and a lookup takes the one that comes first in
// the map's own order of its records, the one a walk in that order would meet first.
//
// The index holds pointers it does not own: whoever destroys a record takes it out first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/LinearProbeTable.h"

template <typename Record>
class UidIndex {
public:
    // The record must not be null.
    void add(uint32_t uid, Record* record) { m_records.insert(Entry { uid, record }); }
    // Forgets that record of the uid; nothing when the index does not hold it.
    void remove(uint32_t uid, const Record* record)
    {
        m_records.erase(uid, [record](const Entry& entry) { return entry.record == record; });
    }
    // The record of the uid that comes first by before(a, b) (a comes before b); null for none.
    template <typename Before>
    Record* first(uint32_t uid, Before before) const
    {
        Record* found = nullptr;
        m_records.find(uid, [&](const Entry& entry) {
            if (!found || before(*entry.record, *found))
                found = entry.record;
            return false;
        });
        return found;
    }
    void clear() { m_records.clear(); }
    size_t size() const { return m_records.size(); }

private:
    struct Entry {
        uint32_t key = 0; // the uid
        Record* record = nullptr;
        bool used() const { return record != nullptr; }
    };

    // At most three quarters full: a lookup reads the whole run of its uid's home.
    LinearProbeTable<Entry, 6, 4> m_records;
};
