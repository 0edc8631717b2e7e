// CIdTable: the chained hash table from script ids to the engine objects they name (sprites,
// bitmaps, sounds). It never grows by itself: the engine gives each table its bucket count once,
// and the chains lengthen with the objects a title makes.
//
// The order of a walk is visible to titles (destroying all sprites, the per-frame sprite and sound
// updates, the debugger pages), so it is part of the contract:
//   - an entry lives in bucket idHash(key) % bucketCount;
//   - an insert pushes the entry at the head of its bucket's chain;
//   - a walk visits the buckets in ascending order, each chain from its head (newest first);
//   - a resize moves each old bucket in ascending order, entry by entry from its head, onto the
//     head of its new bucket, so a moved chain is reversed.
// find and remove take the first entry of the key in its chain.
//
//   bucket array          entry               entry
//   [0] ───────────────> {value, key, hash} ─> {value, key, hash} ─> null
//   [1] ─> null
//   ...
//
// The chains lengthen with the objects (10^5 sprites make chains of about 800), so find and remove
// do not walk them: an index beside the chains maps each key to its first entry, the entries of one
// key are linked to one another in chain order, and each entry knows the link that points at it, so
// that it is unlinked without a walk. The chains alone decide the walk order.
//
// The table never owns or frees the values; it reports nothing (callers turn a null find into their
// own message). Main thread only.
//
// Natives look the same id up many times in a row, so find remembers the entry it found last
// (forgotten at every change of the table); the bucket of a hash is computed with a precomputed
// reciprocal in place of a division. The per-frame walks keep their snapshot of a walk while the
// table's change count stays the same.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/LinearProbeTable.h"

// Thomas Wang's 32-bit integer mix (all arithmetic modulo 2^32, logical shifts).
constexpr uint32_t idHash(uint32_t key)
{
    uint32_t h = key + ~(key << 15);
    h ^= h >> 10;
    h += h << 3;
    h ^= h >> 6;
    h += ~(h << 11);
    h ^= h >> 16;
    return h;
}

template <class T>
class CIdTable {
    struct Entry {
        T* value;
        uint32_t key;
        uint32_t hash;
        Entry* next;
        Entry** link;  // the bucket slot or the next field that points at this entry
        Entry* sameKey; // the next entry of this key in its chain, or null
    };
    // A key's first entry in its chain.
    struct FirstOfKey {
        uint32_t key = 0;
        Entry* first = nullptr;
        bool used() const { return first != nullptr; }
    };
    static constexpr auto anyEntry = [](const FirstOfKey&) { return true; };

public:
    // Empty and without buckets: inserts do nothing until the first resize.
    CIdTable() = default;
    // Frees every entry and the bucket array; the values are left alone.
    virtual ~CIdTable() { freeEntries(); }
    CIdTable(const CIdTable&) = delete;
    CIdTable& operator=(const CIdTable&) = delete;

    // A walk over the values in bucket order (see the head of this file). Removing an entry other
    // than the current one keeps the walk valid; removing the current one does not.
    class iterator {
    public:
        T* operator*() const { return m_entry->value; }
        // The id of the current entry.
        uint32_t key() const { return m_entry->key; }
        iterator& operator++()
        {
            if (m_entry->next) {
                m_entry = m_entry->next;
                return *this;
            }
            for (uint32_t b = m_bucket + 1; b < m_table->m_bucketCount; ++b) {
                if (m_table->m_buckets[b]) {
                    m_entry = m_table->m_buckets[b];
                    m_bucket = b;
                    return *this;
                }
            }
            m_entry = nullptr;
            m_bucket = 0;
            return *this;
        }
        bool operator==(const iterator& other) const { return m_entry == other.m_entry; }

    private:
        friend class CIdTable;
        iterator(Entry* entry, uint32_t bucket, const CIdTable* table)
            : m_entry(entry)
            , m_bucket(bucket)
            , m_table(table)
        {
        }
        Entry* m_entry;
        uint32_t m_bucket;
        const CIdTable* m_table;
    };

    iterator begin() const
    {
        if (!m_buckets || m_count == 0)
            return end();
        for (uint32_t b = 0; b < m_bucketCount; ++b)
            if (m_buckets[b])
                return iterator(m_buckets[b], b, this);
        return end();
    }
    iterator end() const { return iterator(nullptr, 0, this); }

    // Adds an entry at the head of the key's bucket; nothing for key 0 or before the first resize.
    // The table does not look for an entry of the same key: callers find before they add.
    void insert(uint32_t key, T* value)
    {
        if (!m_buckets || key == 0)
            return;
        uint32_t hash = idHash(key);
        Entry* entry = new Entry { value, key, hash, nullptr, nullptr, nullptr };
        pushOnto(m_buckets[bucketOf(hash)], entry);
        // The head of the chain comes before every older entry of the key.
        if (FirstOfKey* held = m_index.find(key, anyEntry)) {
            entry->sameKey = held->first;
            held->first = entry;
        } else {
            m_index.insert(FirstOfKey { key, entry });
        }
        ++m_count;
        changed();
    }

    // The value of the first entry of key in its chain (the newest, unless a resize has reversed
    // the chain); null when there is none.
    T* find(uint32_t key) const
    {
        if (m_lastFound && m_lastFound->key == key)
            return m_lastFound->value;
        const FirstOfKey* held = m_index.find(key, anyEntry);
        if (!held)
            return nullptr;
        m_lastFound = held->first;
        return m_lastFound->value;
    }

    // Unlinks and frees the entry find would take; the value stays alive. Nothing when there is
    // none.
    void remove(uint32_t key)
    {
        FirstOfKey* held = m_index.find(key, anyEntry);
        if (!held)
            return;
        Entry* entry = held->first;
        if (entry->sameKey)
            held->first = entry->sameKey;
        else
            m_index.erase(key, anyEntry);
        *entry->link = entry->next;
        if (entry->next)
            entry->next->link = entry->link;
        delete entry;
        --m_count;
        changed();
    }

    // Frees every entry (count 0) and keeps the buckets; a table without a bucket array gets a
    // zeroed one of bucketCount slots.
    void clear()
    {
        changed();
        if (!m_buckets) {
            if (m_bucketCount)
                m_buckets = std::make_unique<Entry*[]>(m_bucketCount);
            m_count = 0;
            return;
        }
        for (uint32_t b = 0; b < m_bucketCount; ++b)
            freeChain(m_buckets[b]);
        m_count = 0;
        m_index.clear();
    }

    // Rehashes into n buckets. n 0 asks for as many buckets as entries (and rehashes even when that
    // is the current count); another n equal to the current count changes nothing; a result of no
    // buckets leaves the table as it is.
    void resize(uint32_t n)
    {
        if (n == 0)
            n = static_cast<uint32_t>(m_count);
        else if (n == m_bucketCount)
            return;
        if (n == 0)
            return;
        auto fresh = std::make_unique<Entry*[]>(n);
        if (m_buckets) {
            for (uint32_t b = 0; b < m_bucketCount; ++b) {
                while (Entry* e = m_buckets[b]) {
                    m_buckets[b] = e->next;
                    pushOnto(fresh[reduce(e->hash, n, reciprocalOf(n))], e);
                }
            }
            // The entries of a key share a chain and were moved one by one onto its head: their
            // order is reversed too.
            m_index.forEach([](FirstOfKey& held) { held.first = reversed(held.first); });
        }
        m_buckets = std::move(fresh);
        m_bucketCount = n;
        changed();
        m_reciprocal = reciprocalOf(n);
    }

    int32_t count() const { return m_count; }
    // Counts the inserts, removes, clears and resizes: while it stays the same, so do the entries
    // and their walk order.
    uint64_t changes() const { return m_changes; }
    uint32_t bucketCount() const { return m_bucketCount; }

private:
    // hash % n without a division: with r = ⌊(2^64 - 1) / n⌋ + 1, the high 64 bits of the 128-bit
    // product (r × hash mod 2^64) × n are exactly hash % n for every 32-bit hash and n.
    static uint64_t reciprocalOf(uint32_t n) { return n ? UINT64_MAX / n + 1 : 0; }
    static uint32_t reduce(uint32_t hash, uint32_t n, uint64_t reciprocal)
    {
        const uint64_t low = reciprocal * hash;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * n) >> 64);
    }
    uint32_t bucketOf(uint32_t hash) const { return reduce(hash, m_bucketCount, m_reciprocal); }

    // Counts a change of the entries or their order; the entry found last may no longer be the
    // one its key names.
    void changed()
    {
        ++m_changes;
        m_lastFound = nullptr;
    }

    static void pushOnto(Entry*& head, Entry* entry)
    {
        entry->next = head;
        entry->link = &head;
        if (head)
            head->link = &entry->next;
        head = entry;
    }
    // Reverses the list of one key's entries that starts at first; the new first entry.
    static Entry* reversed(Entry* first)
    {
        Entry* done = nullptr;
        while (first) {
            Entry* following = first->sameKey;
            first->sameKey = done;
            done = first;
            first = following;
        }
        return done;
    }

    static void freeChain(Entry*& head)
    {
        while (Entry* e = head) {
            head = e->next;
            delete e;
        }
    }
    void freeEntries()
    {
        if (!m_buckets)
            return;
        for (uint32_t b = 0; b < m_bucketCount; ++b)
            freeChain(m_buckets[b]);
        m_count = 0;
        changed();
        m_buckets.reset();
        m_index.clear();
    }

    int32_t m_count = 0;
    uint64_t m_changes = 1;
    uint32_t m_bucketCount = 0;
    uint64_t m_reciprocal = 0;
    std::unique_ptr<Entry*[]> m_buckets;
    LinearProbeTable<FirstOfKey, 6, 4> m_index;
    mutable Entry* m_lastFound = nullptr;
};
