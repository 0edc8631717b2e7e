// Handle tables (slot order, reuse, the edge of the range) and block pools (chunking, reuse,
// failed chunks, the gate).
#include "foundation/Memory.h"
#include "support/ScriptReports.h"
#include "support/VmArrays.h"
#include "vm/FixedAllocator.h"
#include "vm/HandleTable.h"
#include "vm/PoolBlockGate.h"
#include "vm/VeskoArray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using testing::ElementsAre;

namespace {

int records[1000];

// The n-th occupied slot and the next occupied slot, found through the block counts, against a
// walk over every slot, on a table of three blocks with holes, a whole empty block and a record
// moved in place.
TEST(HandleTable, FindsOccupiedSlotsAsAWalkOverEverySlotDoes)
{
    CHandleTable table("Test", 4000000, 4999999);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 700; ++i)
        handles.push_back(table.registerRecord(&records[i]));
    for (int i = 0; i < 700; ++i)
        if (i % 3 == 0 || (i >= 260 && i < 530))
            table.release(handles[size_t(i)]);
    table.setSlot(handles[1], &records[999]);
    auto walkNth = [&](int64_t n) {
        for (int32_t slot = 0; slot < table.slotCount(); ++slot)
            if (table.get(int64_t(table.firstHandle()) + slot) && --n == 0)
                return slot;
        return -1;
    };
    auto walkNext = [&](int32_t from) {
        for (int32_t slot = std::max(from, 0); slot < table.slotCount(); ++slot)
            if (table.get(int64_t(table.firstHandle()) + slot))
                return slot;
        return -1;
    };
    for (int64_t n = -1; n <= table.liveCount() + 2; ++n)
        ASSERT_EQ(table.nthOccupiedSlot(n), walkNth(n)) << n;
    for (int32_t slot = -1; slot <= table.slotCount() + 1; ++slot)
        ASSERT_EQ(table.nextOccupiedSlot(slot), walkNext(slot)) << slot;
}

TEST(HandleTable, HandsOutSlotsInOrderThenGrows)
{
    CHandleTable table("Test", 4000000, 4999999);
    EXPECT_EQ(table.slotCount(), 256);
    for (int i = 1; i <= 255; ++i)
        ASSERT_EQ(table.registerRecord(&records[i]), 4000000u + i);
    EXPECT_EQ(table.slotCount(), 256);
    // The ring is empty: a rescan finds nothing free and the table appends slot 256, then 257.
    EXPECT_EQ(table.registerRecord(&records[256]), 4000256u);
    EXPECT_EQ(table.registerRecord(&records[257]), 4000257u);
    EXPECT_EQ(table.slotCount(), 258);
    EXPECT_EQ(table.liveCount(), 257);
    EXPECT_EQ(table.highWaterMark(), 257);
    EXPECT_EQ(table.get(4000007), &records[7]);
    EXPECT_EQ(table.get(4000000), nullptr);
    EXPECT_FALSE(table.inRange(4000258));
    EXPECT_TRUE(table.inRange(4000000));
}

TEST(HandleTable, FreedSlotsAreReusedInOrder)
{
    CHandleTable table("Test", 4000000, 4999999);
    std::vector<uint32_t> handles;
    for (int i = 1; i <= 300; ++i)
        handles.push_back(table.registerRecord(&records[i]));
    table.release(4000007);
    table.release(4000003);
    EXPECT_EQ(table.liveCount(), 298);
    EXPECT_EQ(table.get(4000007), nullptr);
    EXPECT_EQ(table.registerRecord(&records[0]), 4000007u);
    EXPECT_EQ(table.registerRecord(&records[0]), 4000003u);
    // Freeing and taking again never grows the table.
    for (int round = 0; round < 1000; ++round) {
        table.release(4000100);
        ASSERT_EQ(table.registerRecord(&records[0]), 4000100u);
    }
    EXPECT_EQ(table.slotCount(), 301);
    EXPECT_EQ(table.highWaterMark(), 300);
}

TEST(HandleTable, FullRingLeavesSlotsForTheRescan)
{
    CHandleTable table("Test", 4000000, 4999999);
    for (int i = 1; i <= 256; ++i)
        table.registerRecord(&records[i]);
    // Slots 1..255 fill the ring; slot 256 finds it full and waits for a rescan.
    for (uint32_t h = 4000001; h <= 4000256; ++h)
        table.release(h);
    for (uint32_t h = 4000001; h <= 4000255; ++h)
        ASSERT_EQ(table.registerRecord(&records[0]), h);
    EXPECT_EQ(table.registerRecord(&records[0]), 4000256u);
    EXPECT_EQ(table.slotCount(), 257);
}

// The table against a model that rescans every slot on each refill: random registrations and
// releases over thousands of slots hand out the same handles in the same order.
TEST(HandleTable, HandsOutWhatAScanOfEverySlotWould)
{
    struct Model {
        std::vector<bool> taken = std::vector<bool>(256, false);
        std::vector<int32_t> ring = std::vector<int32_t>(255, -1);
        size_t read = 0, write = 0;
        bool rescan = true;
        void queue(int32_t slot)
        {
            if (ring[write] != -1)
                return;
            ring[write] = slot;
            write = (write + 1) % ring.size();
        }
        bool refill()
        {
            if (rescan && taken.size() > 1) {
                bool seen = false;
                for (size_t slot = 1; slot < taken.size(); ++slot)
                    if (!taken[slot]) {
                        seen = true;
                        queue(int32_t(slot));
                    }
                if (seen)
                    return true;
            }
            rescan = false;
            taken.push_back(false);
            queue(int32_t(taken.size() - 1));
            return true;
        }
        int32_t take()
        {
            if (ring[read] == -1)
                refill();
            const int32_t slot = ring[read];
            ring[read] = -1;
            read = (read + 1) % ring.size();
            taken[size_t(slot)] = true;
            return slot;
        }
        void release(int32_t slot)
        {
            taken[size_t(slot)] = false;
            rescan = true;
            queue(slot);
        }
    } model;
    model.refill();

    CHandleTable table("Test", 4000000, 4999999);
    std::vector<uint32_t> live;
    uint32_t seed = 777;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int step = 0; step < 30000; ++step) {
        // Phases that grow the table to a few thousand slots and shrink it again.
        const bool growing = (step / 5000) % 2 == 0;
        if (!live.empty() && next(10) < (growing ? 3u : 7u)) {
            const size_t at = next(uint32_t(live.size()));
            table.release(live[at]);
            model.release(int32_t(live[at] - 4000000));
            live[at] = live.back();
            live.pop_back();
            continue;
        }
        const uint32_t handle = table.registerRecord(&records[1]);
        ASSERT_EQ(handle, uint32_t(4000000 + model.take())) << "step " << step;
        live.push_back(handle);
    }
    EXPECT_EQ(table.slotCount(), int(model.taken.size()));
}

TEST(HandleTable, NeverLeavesItsRange)
{
    // A range with room for exactly one slot beyond the first 256.
    CHandleTable table("Small", 4000000, 4000257);
    for (int i = 1; i <= 256; ++i)
        ASSERT_NE(table.registerRecord(&records[i]), 0u);
    // The refill that would need handle 4000257 fails, and so does every later one: the slot it
    // could not fill is never handed out.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(table.registerRecord(&records[0]), 0u);
    EXPECT_EQ(table.slotCount(), 257);
    EXPECT_FALSE(table.inRange(4000257));
    // A freed slot is found again by the rescan.
    table.release(4000100);
    EXPECT_EQ(table.registerRecord(&records[0]), 4000100u);
    EXPECT_EQ(table.registerRecord(&records[0]), 0u);
}

TEST(HandleTable, ProcessTables)
{
    EXPECT_EQ(vmArrayTable.name(), "Arrays");
    EXPECT_EQ(vmArrayTable.firstHandle(), 4000000);
    EXPECT_EQ(vmArrayTable.lastHandle(), 4999999);
    EXPECT_EQ(vmObjectTable.name(), "Objects");
    EXPECT_EQ(vmObjectTable.firstHandle(), 3000000);
    EXPECT_EQ(vmObjectTable.lastHandle(), 3999999);
}

TEST(FixedAllocator, ChunksAndReuse)
{
    CFixedAllocator pool(255, 40);
    std::vector<void*> blocks;
    for (int i = 0; i < 255; ++i)
        blocks.push_back(pool.alloc());
    // The first pop gives the highest block of the chunk.
    EXPECT_GT(blocks[0], blocks[1]);
    std::set<void*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), 255u);
    void* fromSecondChunk = pool.alloc();
    EXPECT_EQ(distinct.count(fromSecondChunk), 0u);
    EXPECT_EQ(pool.liveCount(), 256);

    // A freed block of the current chunk is the next one handed out.
    pool.free(fromSecondChunk);
    EXPECT_EQ(pool.alloc(), fromSecondChunk);
    // A freed block of the first chunk is found once the current chunk is empty.
    pool.free(blocks[17]);
    EXPECT_EQ(pool.liveCount(), 255);
    std::vector<void*> more;
    for (int i = 0; i < 254; ++i)
        more.push_back(pool.alloc());
    EXPECT_EQ(pool.alloc(), blocks[17]);
    EXPECT_EQ(pool.highWaterMark(), 510);

    // Blocks of no chunk and double frees leave the counts alone.
    int outside;
    pool.free(&outside);
    EXPECT_EQ(pool.liveCount(), 510);
}

// Frees and allocations in random order over a pool of many chunks hand out exactly the blocks
// that walking the chunks would: the current chunk's most recently freed block, else that of the
// first chunk in the list with a free block, which becomes current.
TEST(FixedAllocator, ManyChunksHandOutWhatAWalkOfTheChunksWould)
{
    constexpr int PerChunk = 7, Chunks = 40;
    CFixedAllocator pool(PerChunk, 24);
    std::map<void*, int> chunkOf;
    std::vector<void*> live;
    for (int i = 0; i < PerChunk * Chunks; ++i) {
        live.push_back(pool.alloc());
        chunkOf[live.back()] = i / PerChunk;
    }
    std::vector<std::vector<void*>> freeStacks(Chunks);
    int current = Chunks - 1;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int step = 0; step < 20000; ++step) {
        if (!live.empty() && (next(2) == 0 || live.size() == size_t(PerChunk * Chunks))) {
            const size_t at = next(uint32_t(live.size()));
            void* block = live[at];
            live[at] = live.back();
            live.pop_back();
            pool.free(block);
            freeStacks[size_t(chunkOf.at(block))].push_back(block);
            continue;
        }
        if (freeStacks[size_t(current)].empty())
            for (int c = 0; c < Chunks; ++c)
                if (!freeStacks[size_t(c)].empty()) {
                    current = c;
                    break;
                }
        void* expected = freeStacks[size_t(current)].back();
        freeStacks[size_t(current)].pop_back();
        void* block = pool.alloc();
        ASSERT_EQ(block, expected) << "step " << step;
        live.push_back(block);
    }
    EXPECT_EQ(pool.liveCount(), int(live.size()));
}

TEST(FixedAllocator, BlocksAreAligned)
{
    CFixedAllocator pool(3, 12);
    EXPECT_EQ(pool.blockSize() % alignof(std::max_align_t), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.alloc()) % alignof(std::max_align_t), 0u);
}

void* refusingHeap(std::size_t, bool)
{
    return nullptr;
}

TEST(FixedAllocator, ChunkWithoutMemoryIsDiscarded)
{
    ScriptReports reports;
    setHeapFunction(refusingHeap);
    CFixedAllocator pool(10, 16);
    void* block = pool.alloc();
    setHeapFunction(nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(pool.liveCount(), 0);
    EXPECT_FALSE(reports.fatals().empty());
    EXPECT_EQ(reports.fatals().front(), "Out of memory allocating 160 bytes");
    // With memory back the pool works.
    EXPECT_NE(pool.alloc(), nullptr);

    // A chunk whose size does not fit the allocator is refused the same way.
    reports.clear();
    CFixedAllocator huge(255, std::size_t(1) << 30);
    EXPECT_EQ(huge.alloc(), nullptr);
    EXPECT_FALSE(reports.fatals().empty());
}

// The gate sees every block handed out, reused ones included, and a refusal is a failed
// allocation like a chunk without memory.
TEST(FixedAllocator, TheGateIsAskedForEveryBlock)
{
    static std::vector<std::size_t> asked;
    static size_t allowed;
    asked.clear();
    allowed = 3;
    ScriptReports reports;
    CFixedAllocator pool(10, 16);
    pool.free(pool.alloc()); // a chunk made before the gate
    setPoolBlockGate([](std::size_t size) { return asked.push_back(size), asked.size() <= allowed; });
    void* first = pool.alloc();
    pool.free(first);
    void* reused = pool.alloc();
    void* second = pool.alloc();
    void* refused = pool.alloc();
    setPoolBlockGate(nullptr);
    EXPECT_EQ(reused, first);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(refused, nullptr);
    EXPECT_THAT(asked, ElementsAre(16u, 16u, 16u, 16u));
    EXPECT_EQ(pool.liveCount(), 2);
    EXPECT_THAT(reports.fatals(), ElementsAre("Out of memory allocating 16 bytes"));
    EXPECT_NE(pool.alloc(), nullptr);
}

TEST(FixedAllocator, ArrayRecordsComeFromThePool)
{
    ScriptReports reports;
    int before = vmArrayPool.liveCount();
    CVeskoArray* array = CVeskoArray::create(VESKO_INT32, 1, 3);
    EXPECT_EQ(vmArrayPool.liveCount(), before + 1);
    freeArray(array->handle());
    EXPECT_EQ(vmArrayPool.liveCount(), before);

    // No block: no array and no handle. The free blocks the pool already holds (as many as the
    // most arrays alive at once in this process so far) are handed out first.
    int live = vmArrayTable.liveCount();
    setHeapFunction(refusingHeap);
    std::vector<CVeskoArray*> made;
    CVeskoArray* last = nullptr;
    while (made.size() < size_t(ARRAY_HANDLE_LAST - ARRAY_HANDLE_FIRST)
        && (last = CVeskoArray::create(VESKO_INT32, 1, 0)))
        made.push_back(last);
    setHeapFunction(nullptr);
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(vmArrayTable.liveCount(), live + static_cast<int>(made.size()));
    freeAllArrays();
}

}
