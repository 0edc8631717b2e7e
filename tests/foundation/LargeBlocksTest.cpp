// Large zeroed blocks on their own mappings, the heap for the rest, and SDL's allocations through
// them: every block zeroed and usable end to end, freed by the right owner, contents kept by
// SDL_realloc across the boundary between heap and mapping.
#include "foundation/LargeBlocks.h"
#include "foundation/SdlLargeBlocks.h"
#include "support/SanitizedBuild.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Checks byte by byte and stops at the first nonzero byte; a size of 0 counts as all zero.
bool allZero(const void* block, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(block);
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// Byte i gets (i * 7 + seed) mod 256. With seed 3 that is 3, 10, 17, and byte 37 gets 262 mod 256
// = 6. Because 7 is odd, the pattern repeats only every 256 bytes, so a copy shifted by fewer
// bytes fails hasPattern.
void fillPattern(void* block, size_t size, uint8_t seed)
{
    auto* bytes = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
}

// Recomputes fillPattern's formula and returns false at the first byte that differs.
bool hasPattern(const void* block, size_t size, uint8_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<uint8_t>(i * 7 + seed))
            return false;
    }
    return true;
}

TEST(LargeBlocks, EveryBlockIsZeroedWritableAndFreedByItsOwner)
{
    // The first four sizes sit either side of kLargeBlockMinimum, where ownership switches from
    // the heap to a mapping. The next two sit either side of kHugePageSize - kLargeBlockOffset.
    // The last spans more than three huge pages and is not a round size.
    const size_t sizes[] = { 1, 4096, kLargeBlockMinimum - 1, kLargeBlockMinimum, kHugePageSize - kLargeBlockOffset,
        kHugePageSize - kLargeBlockOffset + 1, 3 * kHugePageSize + 5 };
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        void* block = allocateLargeBlock(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(allZero(block, size));
        // The rule under test: a block of at least kLargeBlockMinimum bytes is owned, and anything
        // smaller comes from the heap.
        EXPECT_EQ(ownsLargeBlock(block), size >= kLargeBlockMinimum);
        // largeBlockSize reports the exact requested size for an owned block and 0 for a heap
        // block, not a rounded capacity.
        EXPECT_EQ(largeBlockSize(block), ownsLargeBlock(block) ? size : 0u);
        // Writing and reading every byte shows the whole requested range is usable.
        fillPattern(block, size, 3);
        EXPECT_TRUE(hasPattern(block, size, 3));
        freeLargeBlock(block);
    }
    // A zero-byte request yields null, and freeing null must be accepted without effect.
    EXPECT_EQ(allocateLargeBlock(0), nullptr);
    freeLargeBlock(nullptr);
}

TEST(LargeBlocks, BlocksPastTheRegistryComeFromTheHeapAndFreeCleanly)
{
    std::vector<void*> blocks;
    // Eighty blocks are requested so that some outrun the registry. The checks below require at
    // least one owned block and at least one heap block.
    for (int i = 0; i < 80; ++i) {
        void* block = allocateLargeBlock(kLargeBlockMinimum);
        ASSERT_NE(block, nullptr);
        // Tagging the last byte of each block with its index shows each block really reaches its
        // full length. It also shows no two blocks overlap once all the tags are read back.
        static_cast<uint8_t*>(block)[kLargeBlockMinimum - 1] = static_cast<uint8_t>(i);
        blocks.push_back(block);
    }
    // ownsLargeBlock serves directly as the predicate, so this counts the blocks served from
    // mappings.
    const auto owned = std::count_if(blocks.begin(), blocks.end(), ownsLargeBlock);
    EXPECT_GT(owned, 0);
    EXPECT_LT(owned, 80);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(static_cast<uint8_t*>(blocks[i])[kLargeBlockMinimum - 1], static_cast<uint8_t>(i));
        freeLargeBlock(blocks[i]);
    }
    // The freed slots serve again.
    void* again = allocateLargeBlock(kLargeBlockMinimum);
    // Every block was freed above, so the registry must have room again.
    EXPECT_TRUE(ownsLargeBlock(again));
    freeLargeBlock(again);
}

TEST(SdlLargeBlocks, SdlSurfacesAndReallocationsKeepTheirContents)
{
    // Routes SDL's allocator through the large-block functions, so the surface and the SDL_malloc
    // calls below go through them.
    useLargeBlocksForSdl();
    // An 800 by 600 surface at 32 bits has a pitch of at least 3200 bytes, so it needs at least
    // 1,920,000 bytes of pixels.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface, nullptr);
    // pitch times height covers any row padding, so every byte SDL handed out is checked.
    const size_t bytes = size_t(surface->pitch) * size_t(surface->h);
    EXPECT_TRUE(allZero(surface->pixels, bytes));
    fillPattern(surface->pixels, bytes, 9);
    EXPECT_TRUE(hasPattern(surface->pixels, bytes, 9));
    SDL_FreeSurface(surface);

    struct Step {
        size_t from, to;
    };
    const Step steps[] = {
        { 100, 1000 },                                   // heap to heap
        { 1000, kLargeBlockMinimum + 10 },              // heap, grown large: stays on the heap
        { kLargeBlockMinimum, 2 * kHugePageSize },       // mapping grown past its capacity: moved
        { 2 * kHugePageSize, kLargeBlockMinimum + 100 }, // mapping shrunk, still large: kept
        { kLargeBlockMinimum + 100, kLargeBlockMinimum + 200 }, // mapping grown a little: moved
        { kLargeBlockMinimum, 64 },                      // mapping shrunk small: moved to the heap
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.from);
        void* block = SDL_malloc(step.from);
        ASSERT_NE(block, nullptr);
        fillPattern(block, step.from, 5);
        // Each step moves a filled block to a new size, crossing or keeping the heap/mapping
        // boundary as the step comments say.
        void* resized = SDL_realloc(block, step.to);
        ASSERT_NE(resized, nullptr);
        // Only the bytes both sizes share must survive. When a block shrinks from
        // kLargeBlockMinimum to 64, only 64 bytes are checked.
        EXPECT_TRUE(hasPattern(resized, std::min(step.from, step.to), 5));
        // Filling the full new size shows the resized block is usable to its end.
        fillPattern(resized, step.to, 6);
        SDL_free(resized);
    }
    // 8 times kLargeBlockMinimum / 8 requests kLargeBlockMinimum bytes.
    void* zeroed = SDL_calloc(kLargeBlockMinimum / 8, 8);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(allZero(zeroed, kLargeBlockMinimum));
    SDL_free(zeroed);
    // (SIZE_MAX / 2) * 4 does not fit in size_t. SDL_calloc must return null rather than allocate
    // a wrapped, smaller size.
    EXPECT_EQ(SDL_calloc(SIZE_MAX / 2, 4), nullptr);
}
// Rounds the address down to a multiple of 4096, because mincore needs a page-aligned start.
// mincore fails for an address with no mapping, so the result tells whether the page is mapped,
// not whether it is resident.
bool mapped(const void* address)
{
    unsigned char resident = 0;
    void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t(4095));
    return mincore(page, 1, &resident) == 0;
}

TEST(LargeBlocks, BlocksOfHalfAHugePageShareOneMappingThatGoesWithTheLastOfThem)
{
    const size_t half = kHugePageSize / 2 - kLargeBlockOffset;
    // Both orders of freeing are run, because the mapping must go with whichever block is freed
    // last.
    for (bool firstFreedFirst : { true, false }) {
        SCOPED_TRACE(firstFreedFirst);
        auto* first = static_cast<uint8_t*>(allocateLargeBlock(half));
        auto* second = static_cast<uint8_t*>(allocateLargeBlock(half));
        ASSERT_TRUE(ownsLargeBlock(first) && ownsLargeBlock(second));
        EXPECT_EQ(second - first, ptrdiff_t(kHugePageSize / 2));
        EXPECT_EQ(largeBlockSize(first), half);
        EXPECT_TRUE(allZero(first, half) && allZero(second, half));
        fillPattern(first, half, 1);
        fillPattern(second, half, 2);
        EXPECT_TRUE(hasPattern(first, half, 1));
        // Frees one half while the other is still live; the survivor must keep its pattern.
        freeLargeBlock(firstFreedFirst ? first : second);
        EXPECT_TRUE(hasPattern(firstFreedFirst ? second : first, half, firstFreedFirst ? 2 : 1));
        // A freed half is not handed out again, dirty: the next block is zeroed.
        auto* next = static_cast<uint8_t*>(allocateLargeBlock(half));
        EXPECT_TRUE(allZero(next, half));
        freeLargeBlock(firstFreedFirst ? second : first);
        // Both original halves are now freed, so their shared mapping must be unmapped.
        EXPECT_FALSE(mapped(first)) << "the mapping outlived both of its blocks";
        freeLargeBlock(next);
        // next's mapping had only one half handed out, so freeing that half alone must unmap it.
        EXPECT_FALSE(mapped(next)) << "a mapping with one half never handed out outlived its block";
    }
    // One byte more takes a whole mapping.
    auto* whole = static_cast<uint8_t*>(allocateLargeBlock(half + 1));
    auto* after = static_cast<uint8_t*>(allocateLargeBlock(half));
    // Dividing each address by kHugePageSize gives its huge-page index. Different indexes show
    // after was not placed beside whole.
    EXPECT_NE(reinterpret_cast<uintptr_t>(after) / kHugePageSize, reinterpret_cast<uintptr_t>(whole) / kHugePageSize);
    freeLargeBlock(after);
    freeLargeBlock(whole);
}

#ifdef SANITIZED_BUILD
TEST(LargeBlocksDeathTest, OverrunsPastAMappingsBlockAreReported)
{
    // volatile keeps the stray stores below from being dropped by the optimizer, so the sanitizer
    // sees them.
    volatile uint8_t* block = static_cast<uint8_t*>(allocateLargeBlock(kLargeBlockMinimum + 3));
    ASSERT_TRUE(ownsLargeBlock(const_cast<uint8_t*>(block)));
    // Writes one byte past the requested size, then one byte before the start. Both must be
    // reported even though the mapping is larger than the block.
    EXPECT_DEATH(block[kLargeBlockMinimum + 3] = 1, "AddressSanitizer");
    EXPECT_DEATH(block[-1] = 1, "AddressSanitizer");
    freeLargeBlock(const_cast<uint8_t*>(block));
    // A freed half of a shared mapping is out of bounds while the other half lives on.
    auto* first = static_cast<uint8_t*>(allocateLargeBlock(kLargeBlockMinimum));
    auto* second = static_cast<uint8_t*>(allocateLargeBlock(kLargeBlockMinimum));
    freeLargeBlock(first);
    EXPECT_DEATH(static_cast<volatile uint8_t*>(first)[0] = 1, "AddressSanitizer");
    // A write just past the live half's end must be reported too.
    EXPECT_DEATH(static_cast<volatile uint8_t*>(second)[kLargeBlockMinimum] = 1, "AddressSanitizer");
    freeLargeBlock(second);
}
#endif

} // namespace
