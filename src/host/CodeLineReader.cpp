// The line reader shared by every code stream kind.
#include "host/CodeLineReader.h"

#include <algorithm>
#include <cstring>

namespace {

// True when one of the eight bytes of word is zero.
bool hasZeroByte(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    return ((word - ones) & ~word & highs) != 0;
}

// The first CR or LF from from up to limit, or limit: eight bytes at a time while eight remain.
const uint8_t* findLineEnd(const uint8_t* from, const uint8_t* limit)
{
    constexpr uint64_t crs = 0x0D0D0D0D0D0D0D0Dull;
    constexpr uint64_t lfs = 0x0A0A0A0A0A0A0A0Aull;
    for (; limit - from >= 8; from += 8) {
        uint64_t word;
        std::memcpy(&word, from, sizeof word);
        if (hasZeroByte(word ^ crs) || hasZeroByte(word ^ lfs))
            break;
    }
    while (from < limit && *from != '\r' && *from != '\n')
        ++from;
    return from;
}

}

char* readCodeLine(const uint8_t*& position, const uint8_t* end, char* buffer, int size, bool& reachedEnd)
{
    if (position >= end) {
        reachedEnd = true;
        return nullptr;
    }
    if (!buffer || size < 2)
        return nullptr;
    const uint8_t* limit = position + std::min<int64_t>(end - position, size - 1);
    const uint8_t* lineEnd = findLineEnd(position, limit);
    int stored = static_cast<int>(lineEnd - position);
    std::memcpy(buffer, position, static_cast<size_t>(stored));
    uint8_t last = 0;
    bool lineEnded = lineEnd < limit;
    position = lineEnd;
    if (lineEnded)
        last = *position++;
    if (!lineEnded && stored == size - 1) {
        // The line fills the buffer: the rest of it is dropped so that it cannot be taken for
        // a line of its own.
        position = findLineEnd(position, end);
        if (position < end) {
            last = *position++;
            lineEnded = true;
        }
    }
    if (position >= end && !lineEnded)
        reachedEnd = true;
    if (stored == 0)
        return nullptr;
    buffer[stored] = 0;
    if (lineEnded && last == '\r' && position < end && *position == '\n')
        ++position;
    return buffer;
}
