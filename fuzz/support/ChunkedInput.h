// Fuzz inputs that say where their bytes are cut into the chunks a peer's data arrives in: a count
// byte, that many chunk sizes (each a byte + 1), then the bytes themselves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Takes the count and the sizes from the front of the input.
inline std::vector<size_t> chunkSizes(const uint8_t*& data, size_t& size)
{
    std::vector<size_t> sizes;
    if (size == 0)
        return sizes;
    size_t count = *data++;
    --size;
    for (; count && size; --count, --size)
        sizes.push_back(size_t(*data++) + 1);
    return sizes;
}

// Feeds the bytes in chunks of the sizes; what is left after the last size goes in one chunk.
template <class Feed>
void inChunks(const uint8_t* data, size_t size, const std::vector<size_t>& sizes, Feed feed)
{
    size_t at = 0;
    for (size_t i = 0; at < size; ++i) {
        const size_t n = i < sizes.size() ? std::min(sizes[i], size - at) : size - at;
        feed(data + at, n);
        at += n;
    }
}
