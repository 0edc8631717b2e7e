// allocateLargeBlock and its companions: huge-page mappings kept in a fixed registry.
#include "foundation/LargeBlocks.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The blocks handed out on mappings; a zero slot is free. A process has a handful of screen-sized
// buffers at once; past this many, large blocks come from the heap.
constexpr size_t kRegistrySlots = 64;
std::atomic<uintptr_t> registry[kRegistrySlots];

std::atomic<uintptr_t>* slotOf(const void* block)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (!block || address % kHugePageSize != kLargeBlockOffset)
        return nullptr;
    for (std::atomic<uintptr_t>& slot : registry) {
        if (slot.load(std::memory_order_acquire) == address)
            return &slot;
    }
    return nullptr;
}

// The header of a block in the registry: the mapping's length and the block's size. It lies out of
// the block's bounds for AddressSanitizer, so it is read unchecked.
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

void* mapBlock(size_t size)
{
    if (size > SIZE_MAX - kLargeBlockOffset - kHugePageSize)
        return nullptr;
    const size_t length = (size + kLargeBlockOffset + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    uint8_t* start = mapAligned(length);
    if (!start)
        return nullptr;
    const Header header { length, size };
    std::memcpy(start, &header, sizeof header);
    uint8_t* block = start + kLargeBlockOffset;
    for (std::atomic<uintptr_t>& slot : registry) {
        uintptr_t expected = 0;
        if (slot.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(block), std::memory_order_acq_rel)) {
            // Under AddressSanitizer the header and the unused tail are out of bounds, as a heap
            // block's neighbours would be, so that overruns are still reported.
            ASAN_POISON_MEMORY_REGION(start, kLargeBlockOffset);
            ASAN_POISON_MEMORY_REGION(block + size, length - kLargeBlockOffset - size);
            return block;
        }
    }
    munmap(start, length);
    return nullptr;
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
