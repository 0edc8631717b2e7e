// UidIndex: a tile map's records found by uid without a walk of them all. The uid counters run for
// the whole process, so a uid names one record until a counter has gone round its 32 bits; the
// index keeps every record of a uid all the same, and a lookup takes the one that comes first in
// the map's own order of its records, the one a walk in that order would meet first.
//
// The index holds pointers it does not own: whoever destroys a record takes it out first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

template <typename Record>
class UidIndex {
public:
    void add(uint32_t uid, Record* record) { m_records.emplace(uid, record); }
    // Forgets that record of the uid; nothing when the index does not hold it.
    void remove(uint32_t uid, const Record* record)
    {
        auto [first, last] = m_records.equal_range(uid);
        for (auto at = first; at != last; ++at)
            if (at->second == record) {
                m_records.erase(at);
                return;
            }
    }
    // The record of the uid that comes first by before(a, b) (a comes before b); null for none.
    template <typename Before>
    Record* first(uint32_t uid, Before before) const
    {
        Record* found = nullptr;
        auto [begin, end] = m_records.equal_range(uid);
        for (auto at = begin; at != end; ++at)
            if (!found || before(*at->second, *found))
                found = at->second;
        return found;
    }
    void clear() { m_records.clear(); }
    size_t size() const { return m_records.size(); }

private:
    std::unordered_multimap<uint32_t, Record*> m_records;
};
