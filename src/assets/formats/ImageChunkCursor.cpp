// The chunk walk of IMAGE files held in memory.
#include "assets/formats/ImageChunkCursor.h"

#include <cstring>

namespace {

// The magic is read in host byte order; init compares it against both constants and, on a match
// with MagicBigEndian, sets swap for every tag and size read afterwards.
constexpr uint32_t MagicLittleEndian = 0x4D494646; // bytes "FFIM"
constexpr uint32_t MagicBigEndian = 0x4646494D;    // bytes "MIFF"

// Copies four bytes from any alignment through memcpy, then reverses their order when swap is set.
uint32_t readWord(const uint8_t* p, bool swap)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return swap ? __builtin_bswap32(value) : value;
}

} // namespace

bool ImageChunkCursor::init(const uint8_t* blockStart, uint32_t blockSize)
{
    // Clearing first leaves position null after a failed init, so next() returns false at once.
    clear();
    if (!blockStart || blockSize < 4)
        return false;
    const uint32_t magic = readWord(blockStart, false);
    if (magic != MagicLittleEndian && magic != MagicBigEndian)
        return false;
    start = blockStart;
    size = blockSize;
    end = blockStart + blockSize;
    swap = magic == MagicBigEndian;
    position = blockStart + 4;
    return true;
}

void ImageChunkCursor::clear()
{
    *this = ImageChunkCursor{};
}

bool ImageChunkCursor::next()
{
    // Eight bytes are needed for the tag and the size; once malformed is set, every later call
    // returns false until init or clear.
    if (!position || malformed || end - position < 8)
        return false;
    tag = readWord(position, swap);
    chunkSize = readWord(position + 4, swap);
    data = position + 8;
    // Comparing against the bytes left after the header cannot overflow: with 20 bytes left and a
    // content size of 24, the chunk is marked malformed.
    if (contentSize() > uint32_t(end - data)) {
        malformed = true;
        return false;
    }
    // A container is entered by stopping at the start of its contents, so its first child comes
    // next; a leaf's contents are skipped.
    position = (chunkSize & ContainerBit) ? data : data + chunkSize;
    return true;
}
