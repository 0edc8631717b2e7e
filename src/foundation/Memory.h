// Heap allocation with reported failures, the tagged forms the script machine uses, and the block
// fills and copy of the pixel code. Every block comes from one heap: memFree, vmFree and the
// allocators below are interchangeable.
#pragma once

#include <cstddef>

// size bytes, or null: a size below 1 gives null without a report; a heap that cannot supply the
// block reports "Out of memory allocating %d bytes" through fatalCode with code 6.
void* memAlloc(int size);
// size zero bytes, or null after the report "out of memory allocating %d bytes" with code 6.
void* memAllocZeroed(int size);
void memFree(void* block);
// block (from any of these allocators, or null) resized to size bytes, keeping its first keep
// bytes (at most size; the rest of the block is not cleared), where the heap can without moving
// them. Null after memAllocZeroed's report, "out of memory allocating %d bytes" with code 6, when
// the heap cannot supply the block or size is below 1: block is then left as it was. A heap
// installed by setHeapFunction gives a new block into which the kept bytes are copied.
void* memResize(void* block, std::size_t keep, int size);
// A heap copy of text, freed with memFree; null when the heap is exhausted (no report).
char* memStrdup(const char* text);
// size bytes, or null without any report when the heap cannot supply them: for callers that
// report the failure in their own words. Freed with memFree.
void* memAllocUnreported(std::size_t size);

// The script machine's forms: the tag names the use and is not kept.
void* vmAlloc(int size, const char* tag);
void* vmAllocZeroed(int size, const char* tag);
void* vmResize(void* block, std::size_t keep, int size, const char* tag);
void vmFree(void* block);
// The memory service keeps no record of its blocks: always 0.
int memReportNext();

// count pixels of 1, 2 or 4 bytes set to the low bits of value; other widths write nothing.
void fillPixels(void* destination, int count, int bytesPerPixel, unsigned value);
void fill8(void* destination, int count, unsigned value);
void fill16(void* destination, int count, unsigned value);
void fill32(void* destination, int count, unsigned value);
// Copies count bytes and returns count.
int copyBytes(void* destination, const void* source, int count);

// Makes the system heap keep what is freed for reuse rather than hand it back to the system at
// once: blocks below 32 MiB come from the heap (not from mappings unmapped when freed), and up to
// 64 MiB free at the heap's top stay. A frame that frees a message, a string or a picture and takes
// another of the same size then reuses pages it has touched: a fresh page costs a fault (16 MiB of
// them about 50 ms on a virtual machine, against 1 ms to rewrite the same bytes). The engine sets
// it when it is made; it holds for the whole process.
void keepFreedBlocksForReuse();

// Where memAlloc and memAllocZeroed take their blocks; null restores malloc/calloc. Tests install
// a heap that refuses, to see the failure reports.
using HeapFunction = void* (*)(std::size_t size, bool zeroed);
void setHeapFunction(HeapFunction heap);
