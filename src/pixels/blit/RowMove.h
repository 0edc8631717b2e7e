// Moving one row of bytes as memmove does. Rows of up to 128 bytes (sprites up to 64 pixels of 16
// bits wide) are moved inline, without a call per row: as a head and a tail block of the largest
// power of two below the length, which may overlap each other, every byte read before any is
// written, so that a row may overlap its own source. Longer rows go to memmove.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rowmove {

// Block < n <= 2 Block.
template <size_t Block>
inline void headAndTail(uint8_t* destination, const uint8_t* source, size_t n)
{
    uint8_t head[Block], tail[Block];
    std::memcpy(head, source, Block);
    std::memcpy(tail, source + n - Block, Block);
    std::memcpy(destination, head, Block);
    std::memcpy(destination + n - Block, tail, Block);
}

} // namespace rowmove

inline void moveRow(uint8_t* destination, const uint8_t* source, size_t n)
{
    using rowmove::headAndTail;
    if (n > 128)
        std::memmove(destination, source, n);
    else if (n > 64)
        headAndTail<64>(destination, source, n);
    else if (n > 32)
        headAndTail<32>(destination, source, n);
    else if (n > 16)
        headAndTail<16>(destination, source, n);
    else if (n > 8)
        headAndTail<8>(destination, source, n);
    else if (n > 4)
        headAndTail<4>(destination, source, n);
    else if (n > 2)
        headAndTail<2>(destination, source, n);
    else if (n > 0)
        headAndTail<1>(destination, source, n);
}
