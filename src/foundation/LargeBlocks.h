// Zeroed memory for large buffers (screen stores, back buffers, the window's surface), laid on
// 2 MB transparent huge pages where the kernel offers them.
//
// Memory first touched 4 KB at a time takes one page fault per page: an 800 x 600 screen store of
// 32-bit pixels is 469 faults, and under a hypervisor each costs tens of microseconds, which made
// most of a title's start-up. On a huge page the same store takes one fault. A block of at least
// kLargeBlockMinimum bytes gets a mapping of its own, 2 MB aligned and rounded up to whole 2 MB,
// marked for huge pages (the kernel's "madvise" mode; with huge pages off it is plain pages):
//
//   mapping start (2 MB aligned)                          mapping end (start + whole 2 MB units)
//   | header: mapping length, block size | block (kLargeBlockOffset from the start) | unused tail |
//
// Smaller blocks, and large ones when the registry of mappings is full, come from the heap
// (calloc). A block of at most half a huge page less the header takes half of a shared mapping
// (the header at each half's start), so that two such blocks, a screen's 16-bit buffers, share
// one huge page; the mapping goes when both halves are freed, and a freed half is never handed out
// again. freeLargeBlock, largeBlockSize and ownsLargeBlock take any block these functions
// returned; ownsLargeBlock tells a mapping's block from a heap block by its registry. Under
// AddressSanitizer the header and the tail are poisoned, so overruns are reported as on the heap.
#pragma once

#include <cstddef>

constexpr size_t kLargeBlockMinimum = 512 * 1024;
constexpr size_t kHugePageSize = 2 * 1024 * 1024;
constexpr size_t kLargeBlockOffset = 64;

// size zero bytes; null when neither a mapping nor the heap can supply them (or size is 0).
void* allocateLargeBlock(size_t size);
// Frees a block from allocateLargeBlock (null does nothing).
void freeLargeBlock(void* block);
// True when block is a mapping's block from allocateLargeBlock (not a heap block).
bool ownsLargeBlock(const void* block);
// The size a mapping's block was made with; 0 for other blocks.
size_t largeBlockSize(const void* block);
