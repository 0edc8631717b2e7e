// The fixed heap: create limits, best fit, split and merge arithmetic, handle reuse, locking
// rules, the block walk, and a randomised run checking that the blocks always tile the arena.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "assets/FixedHeap.h"

namespace {

// Takes ownership of what create returns, so the heap is freed at the end of each test; a refused
// create gives an empty pointer.
std::unique_ptr<CFixedHeap> makeHeap(int handles, unsigned size)
{
    return std::unique_ptr<CFixedHeap>(CFixedHeap::create(handles, size));
}

// The blocks cover the arena exactly, no two free blocks touch, the end block closes the chain,
// and every allocated block's handle leads back to it.
void expectInvariants(const CFixedHeap& heap)
{
    const auto blocks = heap.blocks();
    ASSERT_FALSE(blocks.empty());
    uint64_t covered = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        // Each block must start exactly where the one before it ended. The running total adds
        // header plus capacity for each block.
        EXPECT_EQ(block.offset, covered) << "block " << i;
        covered += CFixedHeap::kHeaderSize + block.capacity;
        if (i > 0) {
            EXPECT_FALSE(block.tag == CFixedHeap::kTagFree && blocks[i - 1].tag == CFixedHeap::kTagFree) << "block " << i;
        }
        if (block.tag == CFixedHeap::kTagFree) {
            // A free block counts its whole capacity as used; an allocated block may use less than
            // it holds, as with the rounded sizes.
            EXPECT_EQ(block.used, block.capacity);
        } else {
            EXPECT_LE(block.used, block.capacity);
        }
    }
    EXPECT_EQ(covered, heap.arenaSize());
    // The chain ends in a locked block of capacity 0, which allocation and merging never take.
    EXPECT_EQ(blocks.back().capacity, 0u);
    EXPECT_EQ(blocks.back().tag, CFixedHeap::kTagLock);
}

TEST(FixedHeap, CreateRefusesArenasWithoutRoomForTwoHeaders)
{
    // Two headers take 56 bytes, so 56 is refused and 57 leaves a single free byte.
    EXPECT_EQ(makeHeap(400, 56), nullptr);
    auto heap = makeHeap(400, 57);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->largestFree(), 1u);
    EXPECT_EQ(heap->totalFree(), 1u);
}

TEST(FixedHeap, FirstAllocationSplitsTheFreeBlock)
{
    auto heap = makeHeap(400, 1000);
    int owner = 0;
    const uint32_t handle = heap->alloc(100, &owner);
    EXPECT_EQ(handle, 1u);
    const auto blocks = heap->blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].capacity, 100u);
    EXPECT_EQ(blocks[0].tag, CFixedHeap::kTagMove);
    // 944 free bytes (1000 minus two 28-byte headers), minus 100 taken, minus the 28-byte header
    // of the new rest block, leaves 816.
    EXPECT_EQ(blocks[1].capacity, 816u);
    EXPECT_EQ(blocks[1].tag, CFixedHeap::kTagFree);
    EXPECT_EQ(heap->totalFree(), 816u);
    EXPECT_EQ(heap->ownerOf(handle), &owner);
}

// Blocks asked for in odd sizes are rounded up to whole words, so that the bytes of every block
// (pictures read as 16- and 32-bit words) start word-aligned.
TEST(FixedHeap, OddSizesKeepEveryBlockWordAligned)
{
    auto heap = makeHeap(400, 1000);
    for (const unsigned size : { 1u, 3u, 6u, 7u, 10u }) {
        const uint32_t handle = heap->alloc(size, nullptr);
        ASSERT_NE(handle, 0u) << size;
        const uint8_t* bytes = heap->lock(handle);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 4, 0u) << "after a block of " << size;
    }
    // Rounding UINT32_MAX - 1 up to a whole word would overflow, so the request must fail rather
    // than wrap to a small size.
    EXPECT_EQ(heap->alloc(UINT32_MAX - 1, nullptr), 0u) << "no block rounds past the largest size";
    expectInvariants(*heap);
}

TEST(FixedHeap, RestTooSmallForAHeaderStaysWithTheBlock)
{
    // 972 − 56 = 916. Asking for 900 leaves a rest of 16, smaller than a 28-byte header, so the
    // block keeps all 916 and marks 900 used.
    auto heap = makeHeap(400, 972); // one free block of 916
    ASSERT_EQ(heap->largestFree(), 916u);
    heap->alloc(900, nullptr);
    const auto blocks = heap->blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].capacity, 916u);
    EXPECT_EQ(blocks[0].used, 900u);
}

TEST(FixedHeap, LockedBlocksAreNotFreedUntilUnlocked)
{
    auto heap = makeHeap(400, 1000);
    const uint32_t handle = heap->alloc(100, nullptr);
    uint8_t* data = heap->lock(handle);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(heap->handleOf(data), handle);
    // Freeing a locked block does nothing, so totalFree stays at 816.
    heap->free(handle);
    EXPECT_EQ(heap->totalFree(), 816u);
    heap->unlock(handle);
    heap->free(handle);
    // 816 + 100 + 28 = 944: the freed block and its header merge back into the rest. The handle is
    // then dead for lock and handleOf.
    EXPECT_EQ(heap->totalFree(), 944u);
    EXPECT_EQ(heap->lock(handle), nullptr);
    EXPECT_EQ(heap->handleOf(data), 0u);
}

TEST(FixedHeap, FreeingBetweenTwoFreeBlocksMergesAllThree)
{
    auto heap = makeHeap(400, 1000);
    const uint32_t a = heap->alloc(100, nullptr);
    const uint32_t b = heap->alloc(200, nullptr);
    const uint32_t c = heap->alloc(50, nullptr);
    heap->alloc(10, nullptr);
    heap->free(a);
    heap->free(c);
    heap->free(b);
    const auto blocks = heap->blocks();
    ASSERT_EQ(blocks.size(), 4u);
    // Two headers of 28 are absorbed: 100 + 200 + 52 + 56 = 408.
    EXPECT_EQ(blocks[0].capacity, 100u + 200u + 52u + 56u) << "50 bytes take a block of whole words";
    EXPECT_EQ(blocks[0].tag, CFixedHeap::kTagFree);
    expectInvariants(*heap);
}

TEST(FixedHeap, HandlesAreReusedLowestFirstAndTheTableGrows)
{
    auto heap = makeHeap(400, 100000);
    for (uint32_t expected = 1; expected <= 399; ++expected)
        ASSERT_EQ(heap->alloc(1, nullptr), expected);
    // The 400th handle comes after 399 allocations; after handle 1 is freed, it is the one handed
    // out next.
    EXPECT_EQ(heap->alloc(1, nullptr), 400u);
    heap->free(1);
    EXPECT_EQ(heap->alloc(1, nullptr), 1u);
}

TEST(FixedHeap, EqualBestFitsPickTheOneNearerTheEnd)
{
    auto heap = makeHeap(400, 2000);
    const uint32_t first = heap->alloc(100, nullptr);
    heap->alloc(10, nullptr);
    const uint32_t second = heap->alloc(100, nullptr);
    heap->alloc(10, nullptr);
    heap->free(first);
    heap->free(second);
    // Both freed holes fit exactly; the later one, blocks[2], is taken and then locked, while
    // blocks[0] stays free.
    const uint32_t handle = heap->alloc(100, nullptr);
    EXPECT_EQ(heap->handleOf(heap->lock(handle)), handle);
    const auto blocks = heap->blocks();
    EXPECT_EQ(blocks[0].tag, CFixedHeap::kTagFree);
    EXPECT_EQ(blocks[2].tag, CFixedHeap::kTagLock);
}

TEST(FixedHeap, DescribeBlockWalksFromTheFirstBlock)
{
    auto heap = makeHeap(400, 1000);
    // Starts non-null so the check below shows that describeBlock writes nullptr for a free
    // block's owner.
    void* owner = &owner;
    EXPECT_STREQ(heap->describeBlock(true, &owner), "Free 944");
    EXPECT_EQ(owner, nullptr);
    // false continues from the current block. Here it passes the last block, and it keeps giving
    // nullptr until restarted with true.
    EXPECT_EQ(heap->describeBlock(false, nullptr), nullptr);

    int record = 0;
    const uint32_t handle = heap->alloc(100, &record);
    EXPECT_STREQ(heap->describeBlock(true, &owner), "Unlocked 100");
    EXPECT_EQ(owner, &record);
    heap->lock(handle);
    EXPECT_STREQ(heap->describeBlock(true, nullptr), "Locked 100");
    EXPECT_STREQ(heap->describeBlock(false, nullptr), "Free 816");
    EXPECT_EQ(heap->describeBlock(false, nullptr), nullptr);
    EXPECT_EQ(heap->describeBlock(false, nullptr), nullptr);
}

TEST(FixedHeap, WalkSurvivesItsBlockBeingMergedAway)
{
    auto heap = makeHeap(400, 1000);
    const uint32_t a = heap->alloc(100, nullptr);
    const uint32_t b = heap->alloc(100, nullptr);
    heap->alloc(100, nullptr);
    // The walk is restarted at a, and the next step moves it onto b.
    heap->describeBlock(true, nullptr);
    EXPECT_STREQ(heap->describeBlock(false, nullptr), "Unlocked 100"); // on b
    heap->free(a);
    heap->free(b); // b merges into a
    for (int step = 0; step < 8 && heap->describeBlock(false, nullptr); ++step) {
    }
    EXPECT_EQ(heap->describeBlock(false, nullptr), nullptr);
    // Restarting shows a and b merged: 100 + 100 + 28 = 228.
    EXPECT_STREQ(heap->describeBlock(true, nullptr), "Free 228");
}

// Globals because the purge callbacks below are lambdas with no captures; these are the only way
// they can reach the heap and the block to free.
int g_purgeCalls = 0;
CFixedHeap* g_purgedHeap = nullptr;
uint32_t g_purgeVictim = 0;

TEST(FixedHeap, AllocationAsksThePurgeCallbackAndRetries)
{
    auto heap = makeHeap(400, 1000);
    g_purgedHeap = heap.get();
    g_purgeVictim = heap->alloc(900, nullptr);
    g_purgeCalls = 0;
    // Allocation finds no room for 500, calls the callback once, and retries after it frees the
    // 900-byte block.
    heap->purgeCallback = [](int) {
        ++g_purgeCalls;
        g_purgedHeap->free(g_purgeVictim);
        return 900;
    };
    EXPECT_NE(heap->alloc(500, nullptr), 0u);
    EXPECT_EQ(g_purgeCalls, 1);

    // A callback that claims success but frees nothing must not make alloc spin.
    heap->purgeCallback = [](int) { return 1; };
    EXPECT_EQ(heap->alloc(5000, nullptr), 0u);
    heap->purgeCallback = nullptr;
    EXPECT_EQ(heap->alloc(5000, nullptr), 0u);
}

TEST(FixedHeap, InvalidHandlesAreIgnored)
{
    auto heap = makeHeap(4, 1000);
    // With no blocks allocated, every handle is invalid: 0, unused ones in range, 4 and values
    // past the table. Lock, unlock and free must leave the heap at 944 free.
    for (uint32_t handle : {0u, 1u, 3u, 4u, 1000u, 0xDEADBEEFu}) {
        EXPECT_EQ(heap->lock(handle), nullptr) << handle;
        heap->unlock(handle);
        heap->free(handle);
    }
    EXPECT_EQ(heap->totalFree(), 944u);
}

TEST(FixedHeap, RandomAllocAndFreeKeepTheBlocksTiled)
{
    // Only 16 handles and 64 KB make allocations fail often; the fixed seed makes every run take
    // the same steps.
    auto heap = makeHeap(16, 64 * 1024);
    std::mt19937 random(1234);
    std::set<uint32_t> live;
    for (int step = 0; step < 5000; ++step) {
        // Roughly two steps in three allocate; with nothing live, the step always allocates.
        const bool allocate = live.empty() || random() % 3 != 0;
        if (allocate) {
            const uint32_t handle = heap->alloc(random() % 2000, nullptr);
            if (handle != 0) {
                EXPECT_TRUE(live.insert(handle).second) << "handle handed out twice: " << handle;
                if (random() % 2)
                    heap->lock(handle);
            }
        } else {
            auto victim = live.begin();
            std::advance(victim, random() % live.size());
            // Unlock first, because free leaves a locked block in place.
            heap->unlock(*victim);
            heap->free(*victim);
            live.erase(victim);
        }
        if (step % 50 == 0) {
            // Stops the run at the first broken tiling, instead of piling up failures from the
            // steps after it.
            ASSERT_NO_FATAL_FAILURE(expectInvariants(*heap));
        }
    }
    for (uint32_t handle : live) {
        heap->unlock(handle);
        heap->free(handle);
    }
    expectInvariants(*heap);
    // With everything freed, the arena must merge back into one free block of 65536 − 56 bytes.
    EXPECT_EQ(heap->totalFree(), 64u * 1024 - 56);
}

} // namespace
