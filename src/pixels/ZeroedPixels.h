// The memory of a pixel buffer, black (all zero) when made. It comes zeroed from the allocator
// rather than being cleared here: a large block is fresh pages (huge pages where the kernel offers
// them, foundation/LargeBlocks.h), so making a full-screen buffer neither writes the megabytes the
// first frame is about to draw nor faults them in one 4 KB page at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/LargeBlocks.h"

class ZeroedPixels {
public:
    // size zero bytes in place of the old block; false (and no block) when the heap cannot supply them.
    bool allocate(size_t size)
    {
        m_block.reset(static_cast<uint8_t*>(allocateLargeBlock(size)));
        return m_block != nullptr;
    }
    void release() { m_block.reset(); }
    uint8_t* data() const { return m_block.get(); }

private:
    struct Free {
        void operator()(uint8_t* block) const { freeLargeBlock(block); }
    };
    std::unique_ptr<uint8_t, Free> m_block;
};
