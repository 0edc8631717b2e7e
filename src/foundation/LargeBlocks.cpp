// allocateLargeBlock and its companions: huge-page mappings kept in a fixed registry.
#include "foundation/LargeBlocks.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The blocks handed out on mappings; a zero slot is free. A process has a handful of screen-sized
// buffers at once; past this many, large blocks come from the heap.
constexpr size_t kRegistrySlots = 64;
std::atomic<uintptr_t> registry[kRegistrySlots];

constexpr size_t kHalfPage = kHugePageSize / 2;

// Shared mappings: the second half of the newest one while it has not been handed out.
std::mutex halvesLock;
uint8_t* unusedHalf = nullptr;

std::atomic<uintptr_t>* slotOf(const void* block)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (!block || (address % kHugePageSize != kLargeBlockOffset && address % kHugePageSize != kHalfPage + kLargeBlockOffset))
        return nullptr;
    for (std::atomic<uintptr_t>& slot : registry) {
        if (slot.load(std::memory_order_acquire) == address)
            return &slot;
    }
    return nullptr;
}

bool registerBlock(uint8_t* block)
{
    for (std::atomic<uintptr_t>& slot : registry) {
        uintptr_t expected = 0;
        if (slot.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(block), std::memory_order_acq_rel))
            return true;
    }
    return false;
}

// The header of a block in the registry: the mapping's length (0 for a block in half of a shared
// mapping) and the block's size. It lies out of the block's bounds for AddressSanitizer, so it is
// read unchecked.
struct Header {
    size_t mappingLength;
    size_t blockSize;
};
static_assert(sizeof(Header) <= kLargeBlockOffset);

__attribute__((no_sanitize("address"))) Header headerOf(const void* block)
{
    Header header;
    std::memcpy(&header, static_cast<const uint8_t*>(block) - kLargeBlockOffset, sizeof header);
    return header;
}

// A 2 MB aligned mapping of length bytes (a multiple of 2 MB), or null.
uint8_t* mapAligned(size_t length)
{
    if (length > SIZE_MAX - kHugePageSize)
        return nullptr;
    void* mapped = mmap(nullptr, length + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (first + kHugePageSize - 1) & ~uintptr_t(kHugePageSize - 1);
    if (aligned > first)
        munmap(mapped, aligned - first);
    const uintptr_t tail = first + length + kHugePageSize - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    uint8_t* start = reinterpret_cast<uint8_t*>(aligned);
    // Advice only: without huge pages the mapping still works on ordinary pages.
    madvise(start, length, MADV_HUGEPAGE);
    return start;
}

// Writes the header in front of block and marks the header and the unused tail up to end out of
// bounds.
void placeBlock(uint8_t* start, uint8_t* block, size_t size, size_t mappingLength, uint8_t* end)
{
    const Header header { mappingLength, size };
    std::memcpy(start, &header, sizeof header);
    // Under AddressSanitizer the header and the unused tail are out of bounds, as a heap block's
    // neighbours would be, so that overruns are still reported.
    ASAN_POISON_MEMORY_REGION(start, kLargeBlockOffset);
    ASAN_POISON_MEMORY_REGION(block + size, size_t(end - (block + size)));
}

void* mapWholeBlock(size_t size)
{
    if (size > SIZE_MAX - kLargeBlockOffset - kHugePageSize)
        return nullptr;
    const size_t length = (size + kLargeBlockOffset + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    uint8_t* start = mapAligned(length);
    if (!start)
        return nullptr;
    uint8_t* block = start + kLargeBlockOffset;
    if (!registerBlock(block)) {
        munmap(start, length);
        return nullptr;
    }
    placeBlock(start, block, size, length, start + length);
    return block;
}

// With halvesLock held, once the block in half is out of the registry: the mapping is unmapped
// when its other half holds no block and none will be handed out there; else the freed half stays
// out of bounds until then.
void releaseHalf(uint8_t* half)
{
    uint8_t* start = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(half) & ~uintptr_t(kHugePageSize - 1));
    uint8_t* other = half == start ? start + kHalfPage : start;
    const bool otherInUse = unusedHalf != other && slotOf(other + kLargeBlockOffset) != nullptr;
    if (otherInUse) {
        ASAN_POISON_MEMORY_REGION(half, kHalfPage);
        return;
    }
    if (unusedHalf == other)
        unusedHalf = nullptr;
    ASAN_UNPOISON_MEMORY_REGION(start, kHugePageSize);
    munmap(start, kHugePageSize);
}

// Blocks of up to half a huge page less the header go two to a mapping: a screen's 16-bit buffers
// then share one huge page, and the kernel zeroes 2 MB fewer.
void* mapHalfBlock(size_t size)
{
    std::lock_guard<std::mutex> hold(halvesLock);
    uint8_t* half = unusedHalf;
    if (half) {
        unusedHalf = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(half, kHalfPage);
    } else {
        half = mapAligned(kHugePageSize);
        if (!half)
            return nullptr;
        unusedHalf = half + kHalfPage;
        ASAN_POISON_MEMORY_REGION(unusedHalf, kHalfPage);
    }
    uint8_t* block = half + kLargeBlockOffset;
    if (!registerBlock(block)) {
        releaseHalf(half);
        return nullptr;
    }
    placeBlock(half, block, size, 0, half + kHalfPage);
    return block;
}

void* mapBlock(size_t size)
{
    return size <= kHalfPage - kLargeBlockOffset ? mapHalfBlock(size) : mapWholeBlock(size);
}

} // namespace

void* allocateLargeBlock(size_t size)
{
    if (size == 0)
        return nullptr;
    if (size >= kLargeBlockMinimum) {
        if (void* block = mapBlock(size))
            return block;
    }
    return std::calloc(size, 1);
}

void freeLargeBlock(void* block)
{
    std::atomic<uintptr_t>* slot = slotOf(block);
    if (!slot) {
        std::free(block);
        return;
    }
    uint8_t* start = static_cast<uint8_t*>(block) - kLargeBlockOffset;
    const size_t length = headerOf(block).mappingLength;
    if (length == 0) {
        std::lock_guard<std::mutex> hold(halvesLock);
        slot->store(0, std::memory_order_release);
        releaseHalf(start);
        return;
    }
    ASAN_UNPOISON_MEMORY_REGION(start, length);
    slot->store(0, std::memory_order_release);
    munmap(start, length);
}

bool ownsLargeBlock(const void* block)
{
    return slotOf(block) != nullptr;
}

size_t largeBlockSize(const void* block)
{
    return ownsLargeBlock(block) ? headerOf(block).blockSize : 0;
}
