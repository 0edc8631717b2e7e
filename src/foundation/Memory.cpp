// Heap blocks with reported failures, and the fills and copy of the pixel code.
#include "foundation/Memory.h"

#include "foundation/Logger.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

void* systemHeap(std::size_t size, bool zeroed)
{
    return zeroed ? std::calloc(size, 1) : std::malloc(size);
}

HeapFunction heapFunction = systemHeap;

constexpr int OUT_OF_MEMORY_CODE = 6;

}

void setHeapFunction(HeapFunction heap) { heapFunction = heap ? heap : systemHeap; }

void keepFreedBlocksForReuse()
{
    // Set, the thresholds stay: glibc no longer moves them as it frees large mappings.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void* memAlloc(int size)
{
    if (size < 1)
        return nullptr;
    void* block = heapFunction(static_cast<std::size_t>(size), false);
    if (!block)
        getLogger()->fatalCode(OUT_OF_MEMORY_CODE, "Out of memory allocating %d bytes", size);
    return block;
}

// A negative size is a request the heap can never meet: reported as a failed allocation without
// asking the heap for an absurd block.
void* memAllocZeroed(int size)
{
    void* block = size < 0 ? nullptr : heapFunction(static_cast<std::size_t>(size), true);
    if (!block)
        getLogger()->fatalCode(OUT_OF_MEMORY_CODE, "out of memory allocating %d bytes", size);
    return block;
}

void memFree(void* block) { std::free(block); }

void* memResize(void* block, std::size_t keep, int size)
{
    void* resized = nullptr;
    if (size >= 1 && heapFunction == systemHeap) {
        resized = std::realloc(block, static_cast<std::size_t>(size));
    } else if (size >= 1) {
        resized = heapFunction(static_cast<std::size_t>(size), false);
        if (resized && block) {
            std::memcpy(resized, block, std::min(keep, static_cast<std::size_t>(size)));
            std::free(block);
        }
    }
    if (!resized)
        getLogger()->fatalCode(OUT_OF_MEMORY_CODE, "out of memory allocating %d bytes", size);
    return resized;
}

void* memAllocUnreported(std::size_t size) { return heapFunction(size, false); }

char* memStrdup(const char* text)
{
    if (!text)
        return nullptr;
    std::size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(heapFunction(length, false));
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

void* vmAlloc(int size, const char*) { return memAlloc(size); }
void* vmAllocZeroed(int size, const char*) { return memAllocZeroed(size); }
void* vmResize(void* block, std::size_t keep, int size, const char*) { return memResize(block, keep, size); }

void vmFree(void* block)
{
    if (block)
        memFree(block);
}

int memReportNext() { return 0; }

void fillPixels(void* destination, int count, int bytesPerPixel, unsigned value)
{
    switch (bytesPerPixel) {
    case 1:
        fill8(destination, count, value);
        break;
    case 2:
        fill16(destination, count, value);
        break;
    case 4:
        fill32(destination, count, value);
        break;
    default:
        break;
    }
}

void fill8(void* destination, int count, unsigned value)
{
    if (count > 0)
        std::memset(destination, static_cast<unsigned char>(value), static_cast<std::size_t>(count));
}

// The element loops go through memcpy so that unaligned destinations are fine; the compiler turns
// them into wide stores.
// Pairs of 16-bit units go as 32-bit units, an odd last unit after them.
void fill16(void* destination, int count, unsigned value)
{
    if (count < 1)
        return;
    const std::uint16_t unit = static_cast<std::uint16_t>(value);
    fill32(destination, count / 2, unit | static_cast<std::uint32_t>(unit) << 16);
    if (count % 2)
        std::memcpy(static_cast<unsigned char*>(destination) + 2 * static_cast<std::size_t>(count - 1), &unit, 2);
}

void fill32(void* destination, int count, unsigned value)
{
    auto* bytes = static_cast<unsigned char*>(destination);
    const std::uint32_t unit = value;
    for (int i = 0; i < count; ++i)
        std::memcpy(bytes + 4 * static_cast<std::size_t>(i), &unit, 4);
}

int copyBytes(void* destination, const void* source, int count)
{
    if (count > 0)
        std::memmove(destination, source, static_cast<std::size_t>(count));
    return count;
}
