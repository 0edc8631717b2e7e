// The id table: its hash and bucket placement, the walk order (visible to titles) before and after
// a resize, duplicates, removal and the bucketless start, a randomised run against a reference
// map for membership, and randomised runs against a plain model of the chains for the walk order
// and what find and remove take.
#include "engine/IdTable.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Thing {
    int tag;
};

std::vector<uint32_t> walkKeys(const CIdTable<Thing>& table)
{
    std::vector<uint32_t> keys;
    for (auto it = table.begin(); it != table.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(IdTable, HashPlacesKeysInTheBucketsComputedByHand)
{
    struct Case {
        uint32_t key;
        uint32_t hash;
        uint32_t bucketOf128;
    };
    // Worked through the six mixing steps by hand (modulo 2^32).
    for (const Case& c : { Case { 1, 1656419744u, 32 }, Case { 2, 4283240816u, 112 }, Case { 3, 737174223u, 79 },
             Case { 1000, 1723783296u, 0 } }) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(idHash(c.key), c.hash);
        EXPECT_EQ(idHash(c.key) % 128, c.bucketOf128);
    }
}

// Every bucket count places a key in bucket idHash(key) % count: the walk meets the buckets in
// ascending order.
TEST(IdTable, BucketsAreTheHashModuloTheCountForAnyCount)
{
    std::vector<Thing> things(300);
    for (uint32_t buckets : { 1u, 2u, 3u, 7u, 100u, 128u, 1000u, 4099u, 65537u, 100003u }) {
        SCOPED_TRACE(buckets);
        CIdTable<Thing> table;
        table.resize(buckets);
        for (uint32_t key = 1; key <= things.size(); ++key)
            table.insert(key * 2654435761u, &things[key - 1]);
        uint32_t previous = 0;
        for (uint32_t key : walkKeys(table)) {
            const uint32_t bucket = idHash(key) % buckets;
            ASSERT_LE(previous, bucket) << key;
            previous = bucket;
        }
        EXPECT_EQ(walkKeys(table).size(), things.size());
    }
}

TEST(IdTable, WalksInBucketOrderNewestFirstAndAResizeReversesMovedChains)
{
    Thing things[4] {};
    CIdTable<Thing> table;
    table.resize(128);
    table.insert(1, &things[0]);
    table.insert(2, &things[1]);
    table.insert(3, &things[2]);
    table.insert(1000, &things[3]);
    EXPECT_EQ(walkKeys(table), (std::vector<uint32_t> { 1000, 1, 3, 2 })); // buckets 0, 32, 79, 112

    // Into 4 buckets: 1, 2 and 1000 share bucket 0, each moved onto its head in old-bucket order.
    table.resize(4);
    EXPECT_EQ(walkKeys(table), (std::vector<uint32_t> { 2, 1, 1000, 3 }));
    // Into 2 buckets: the chain 2, 1, 1000 lands reversed; 3 goes to bucket 1.
    table.resize(2);
    EXPECT_EQ(walkKeys(table), (std::vector<uint32_t> { 1000, 1, 2, 3 }));
    EXPECT_EQ(table.count(), 4);
    for (uint32_t key : { 1u, 2u, 3u, 1000u })
        EXPECT_NE(table.find(key), nullptr) << key;

    // The same count changes nothing; 0 rehashes into as many buckets as entries.
    table.resize(2);
    EXPECT_EQ(walkKeys(table), (std::vector<uint32_t> { 1000, 1, 2, 3 }));
    table.resize(0);
    EXPECT_EQ(table.bucketCount(), 4u);
    EXPECT_EQ(walkKeys(table), (std::vector<uint32_t> { 2, 1, 1000, 3 }));
}

TEST(IdTable, DuplicatesFindTheNewestAndOneRemoveTakesOnlyIt)
{
    Thing older { 1 }, newer { 2 };
    CIdTable<Thing> table;
    table.resize(128);
    table.insert(7, &older);
    EXPECT_EQ(table.find(7), &older);
    table.insert(7, &newer); // what the key names changes even right after a find
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.find(7), &newer);
    table.remove(7);
    EXPECT_EQ(table.find(7), &older);
    table.remove(7);
    EXPECT_EQ(table.find(7), nullptr);
    table.remove(7); // unknown: nothing
    EXPECT_EQ(table.count(), 0);
}

TEST(IdTable, EmptiedTablesAndKeyZeroBehaveAsEmpty)
{
    Thing thing {};
    CIdTable<Thing> table;
    table.insert(5, &thing); // before the first resize: nothing
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.begin(), table.end());

    table.resize(128);
    table.insert(0, &thing);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.find(0), nullptr);

    table.insert(5, &thing);
    table.insert(6, &thing);
    table.remove(5);
    table.remove(6);
    EXPECT_EQ(table.find(5), nullptr);
    EXPECT_EQ(table.begin(), table.end());

    table.insert(5, &thing);
    table.clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.bucketCount(), 128u);
    EXPECT_EQ(table.begin(), table.end());
    table.insert(9, &thing); // the buckets stay after a clear
    EXPECT_EQ(table.find(9), &thing);
}

// Walk snapshots are kept while the change count stays: every edit that can change the entries or
// their order moves it, and nothing else does.
TEST(IdTable, TheChangeCountMovesWithEveryEditAndNothingElse)
{
    Thing thing {};
    CIdTable<Thing> table;
    struct Step {
        const char* what;
        std::function<void()> run;
        bool changes;
    };
    const Step steps[] = {
        { "insert before the first resize", [&] { table.insert(5, &thing); }, false },
        { "first resize", [&] { table.resize(16); }, true },
        { "insert", [&] { table.insert(5, &thing); }, true },
        { "insert of key 0", [&] { table.insert(0, &thing); }, false },
        { "insert of a duplicate", [&] { table.insert(5, &thing); }, true },
        { "find", [&] { table.find(5); }, false },
        { "walk", [&] { walkKeys(table); }, false },
        { "remove", [&] { table.remove(5); }, true },
        { "remove of an unknown key", [&] { table.remove(99); }, false },
        { "resize to the same count", [&] { table.resize(16); }, false },
        { "resize", [&] { table.resize(32); }, true },
        { "clear", [&] { table.clear(); }, true },
    };
    for (const Step& step : steps) {
        const uint64_t before = table.changes();
        step.run();
        EXPECT_EQ(table.changes() != before, step.changes) << step.what;
    }
}

TEST(IdTable, RemovingAnotherEntryKeepsTheWalkValid)
{
    Thing things[3] {};
    CIdTable<Thing> table;
    table.resize(128);
    table.insert(1, &things[0]);
    table.insert(2, &things[1]);
    table.insert(3, &things[2]);
    std::vector<uint32_t> seen;
    for (auto it = table.begin(); it != table.end(); ++it) {
        seen.push_back(it.key());
        if (it.key() == 1)
            table.remove(2); // 2 is in a later bucket (112) than 1 (32)
    }
    EXPECT_EQ(seen, (std::vector<uint32_t> { 1, 3 }));
}

TEST(IdTable, RandomRunAgreesWithAReferenceMapOnMembership)
{
    std::mt19937 random(20);
    std::vector<Thing> things(64);
    CIdTable<Thing> table;
    table.resize(16);
    std::map<uint32_t, Thing*> reference;
    for (int step = 0; step < 20000; ++step) {
        uint32_t key = std::uniform_int_distribution<uint32_t>(0, 200)(random) * 9973u;
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            // As the natives do: an id is added only when it is not there yet.
            Thing* value = &things[random() % things.size()];
            if (table.find(key) == nullptr) {
                table.insert(key, value);
                if (key != 0)
                    reference.emplace(key, value);
            }
            break;
        }
        case 3:
        case 4: {
            table.remove(key);
            reference.erase(key);
            break;
        }
        case 5:
            if (random() % 16 == 0) {
                table.clear();
                reference.clear();
            } else {
                table.resize(1 + random() % 300);
            }
            break;
        default: {
            auto found = reference.find(key);
            Thing* expected = found == reference.end() ? nullptr : found->second;
            ASSERT_EQ(table.find(key), expected) << "step " << step << " key " << key;
        }
        }
        ASSERT_EQ(table.count(), static_cast<int32_t>(reference.size()));
    }
    std::multiset<uint32_t> walked, expected;
    for (auto it = table.begin(); it != table.end(); ++it)
        walked.insert(it.key());
    for (const auto& [key, value] : reference)
        expected.insert(key);
    EXPECT_EQ(walked, expected);
}

// The chains as the table's contract describes them, each walked and searched from its head.
class ChainModel {
public:
    using Chain = std::deque<std::pair<uint32_t, Thing*>>;

    void insert(uint32_t key, Thing* value)
    {
        if (!m_chains.empty() && key != 0)
            m_chains[idHash(key) % m_chains.size()].emplace_front(key, value);
    }
    Thing* find(uint32_t key) const
    {
        if (m_chains.empty())
            return nullptr;
        for (const auto& [k, value] : m_chains[idHash(key) % m_chains.size()])
            if (k == key)
                return value;
        return nullptr;
    }
    void remove(uint32_t key)
    {
        if (m_chains.empty())
            return;
        Chain& chain = m_chains[idHash(key) % m_chains.size()];
        for (auto at = chain.begin(); at != chain.end(); ++at)
            if (at->first == key) {
                chain.erase(at);
                return;
            }
    }
    void clear()
    {
        for (Chain& chain : m_chains)
            chain.clear();
    }
    void resize(uint32_t n)
    {
        if (n == 0)
            n = uint32_t(walk().size());
        else if (n == m_chains.size())
            return;
        if (n == 0)
            return;
        std::vector<Chain> fresh(n);
        for (Chain& chain : m_chains)
            for (const auto& entry : chain)
                fresh[idHash(entry.first) % n].push_front(entry);
        m_chains = std::move(fresh);
    }
    Chain walk() const
    {
        Chain all;
        for (const Chain& chain : m_chains)
            all.insert(all.end(), chain.begin(), chain.end());
        return all;
    }

private:
    std::vector<Chain> m_chains;
};

ChainModel::Chain walkEntries(const CIdTable<Thing>& table)
{
    ChainModel::Chain entries;
    for (auto it = table.begin(); it != table.end(); ++it)
        entries.emplace_back(it.key(), *it);
    return entries;
}

// Inserts (duplicates among them, as a table allows), removes, finds, clears and resizes of every
// kind, on few keys so that chains hold several entries of one key: after each step the walk (keys
// and values, in order) and the finds of a few keys agree with the model.
TEST(IdTable, RandomRunsKeepTheWalkOrderAndTheFirstMatchOfAPlainModelOfTheChains)
{
    for (uint32_t seed : { 1u, 2u }) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::unique_ptr<Thing>> things;
        CIdTable<Thing> table;
        ChainModel model;
        const uint32_t keyCount = seed % 2 ? 12 : 400;
        auto anyKey = [&] { return std::uniform_int_distribution<uint32_t>(0, keyCount)(random) * 40503u; };
        for (int step = 0; step < 2500; ++step) {
            const uint32_t key = anyKey();
            const unsigned what = random() % 20;
            if (what < 9) {
                things.push_back(std::make_unique<Thing>(Thing { step }));
                table.insert(key, things.back().get());
                model.insert(key, things.back().get());
            } else if (what < 16) {
                table.remove(key);
                model.remove(key);
            } else if (what < 17) {
                table.clear();
                model.clear();
            } else {
                const uint32_t buckets = std::array<uint32_t, 5> { 0, 1, 7, 128, 1 + uint32_t(random() % 300) }[random() % 5];
                table.resize(buckets);
                model.resize(buckets);
            }
            const ChainModel::Chain walked = model.walk();
            ASSERT_EQ(walkEntries(table), walked) << "step " << step;
            ASSERT_EQ(table.count(), int32_t(walked.size()));
            for (int probe = 0; probe < 8; ++probe) {
                const uint32_t probed = anyKey();
                ASSERT_EQ(table.find(probed), model.find(probed)) << "step " << step << " key " << probed;
            }
        }
    }
}

}
