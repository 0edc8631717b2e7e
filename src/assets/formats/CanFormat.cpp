// Checks of CAN lump contents that the animation and the cel decoders read without lengths.
#include "assets/formats/CanFormat.h"

#include <algorithm>

namespace {

constexpr uint32_t maxClassNameBytes = 260;

// Walks one row from position start; the position after its last operation when the counts end
// exactly at the width inside the lump, otherwise 0.
template <int ValueSize>
uint64_t rowEnd(const uint8_t* data, uint32_t size, uint64_t start, uint32_t width)
{
    uint64_t at = start;
    uint64_t pixels = 0;
    while (pixels < width) {
        if (!canRangeInside(at, 2 * ValueSize, size))
            return 0;
        const unsigned op = canCelValue<ValueSize>(data + at);
        const uint64_t n = canCelValue<ValueSize>(data + at + ValueSize);
        at += 2 * ValueSize;
        uint64_t values = 0;
        switch (op) {
        case 0:
            break;
        case 1:
            values = 1;
            break;
        case 2:
        case 4:
            values = n;
            break;
        default:
            return 0;
        }
        if (!canRangeInside(at, values * ValueSize, size))
            return 0;
        at += values * ValueSize;
        pixels += n;
    }
    return pixels == width ? at : 0;
}

}

bool canCelIsValid(const uint8_t* data, uint32_t size, uint32_t celOffset)
{
    if (!canRangeInside(celOffset, CanCelHeaderSize, size))
        return false;
    const uint32_t width = canWord(data, celOffset);
    const uint32_t height = canWord(data, uint64_t(celOffset) + 4);
    const uint32_t tag = canWord(data, uint64_t(celOffset) + 8);
    if (width > CanMaxCelSide || height > CanMaxCelSide || (tag != CanTagXrl8 && tag != CanTagXrl6))
        return false;
    const uint64_t rowTable = uint64_t(celOffset) + CanCelHeaderSize;
    if (!canRangeInside(rowTable, 4 * uint64_t(height), size))
        return false;
    // Rows follow each other without gaps, so the walk reads each byte of the cel once.
    uint64_t expected = rowTable + 4 * uint64_t(height);
    for (uint32_t row = 0; row < height; ++row) {
        const uint64_t start = rowTable + canWord(data, rowTable + 4 * uint64_t(row));
        if (start != expected)
            return false;
        expected = tag == CanTagXrl8 ? rowEnd<1>(data, size, start, width) : rowEnd<2>(data, size, start, width);
        if (expected == 0)
            return false;
    }
    return true;
}

uint32_t canCheckedClassCodeOffset(const uint8_t* data, uint32_t size, uint32_t offset)
{
    if (offset == 0 || offset >= size)
        return 0;
    const uint64_t nameEnd = offset + uint64_t(maxClassNameBytes);
    const void* terminator = std::memchr(data + offset, 0, size_t(std::min<uint64_t>(nameEnd, size) - offset));
    if (!terminator)
        return 0;
    const uint64_t count = static_cast<const uint8_t*>(terminator) - data + 1;
    if (!canRangeInside(count, 4, size))
        return 0;
    return canRangeInside(count + 4, canWord(data, count), size) ? offset : 0;
}
