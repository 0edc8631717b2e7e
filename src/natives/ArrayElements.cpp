// Element reads by size.
#include "natives/ArrayElements.h"

#include <cstring>

uint32_t arrayElementAt(const VeskoArrayInfo& array, int32_t i)
{
    // A null data pointer or an index outside lo..hi reads as 0, so callers need no bounds check
    // of their own.
    if (!array.data || i < array.lo || i > array.hi)
        return 0;
    // The offset is computed in 64 bits: with lo 1, i 3 and 4-byte elements it is (3 - 1) * 4,
    // byte 8.
    const uint8_t* element = array.data + (int64_t(i) - array.lo) * array.elementSize;
    if (array.elementSize == 1)
        return *element;
    if (array.elementSize != 4)
        return 0;
    uint32_t word;
    std::memcpy(&word, element, sizeof word);
    return word;
}
