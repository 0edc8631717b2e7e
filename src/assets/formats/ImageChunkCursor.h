// ImageChunkCursor: walks the chunk tree of an IMAGE file held in memory.
//
//   offset  size  contents
//   0       4     magic 'MIFF': bytes "FFIM" (little-endian tags and sizes, as the engine writes)
//                 or bytes "MIFF" (big-endian tags and sizes)
//   4       ...   chunks
//
//   chunk:  u32 tag, u32 size, contents
//           size bit 31 set: a container; the low 31 bits give its contents' length and its child
//           chunks follow at once. Clear: a leaf whose contents are size bytes.
//
// The contents of chunks (header fields, palette, pixels) are never swapped.
#pragma once

#include <cstdint>

struct ImageChunkCursor {
    static constexpr uint32_t ContainerBit = 0x80000000;

    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* position = nullptr;
    uint32_t size = 0;
    bool swap = false;
    // Set when a chunk's contents run past the end of the data; the walk then stops.
    bool malformed = false;

    // The current chunk.
    uint32_t tag = 0;
    uint32_t chunkSize = 0; // with bit 31
    const uint8_t* data = nullptr;

    // Reads the magic and sets the byte order; false when the data do not start with it.
    bool init(const uint8_t* data, uint32_t size);
    void clear();
    // Moves to the next chunk at any depth, in file order: into a container, past a leaf. False
    // at the end of the data, when fewer than 8 bytes remain, or on a malformed chunk.
    bool next();

    uint32_t contentSize() const { return chunkSize & ~ContainerBit; }
};
