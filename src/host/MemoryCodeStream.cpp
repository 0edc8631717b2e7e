// Readers of a memory block, shared with the lump stream. A value wider than the bytes left reads
// the bytes there are (little-endian, missing high bytes 0) and ends the data.
#include "host/MemoryCodeStream.h"

#include "host/CodeLineReader.h"

#include <cstring>

namespace {

// Reads up to width bytes, low byte first, and stops at end, so a short tail gives a smaller
// value. The bytes 0x12 0x34 read with width 4 give 0x3412.
uint32_t readLittleEndian(const uint8_t*& position, const uint8_t* end, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width && position < end; ++i)
        value |= static_cast<uint32_t>(*position++) << (8 * i);
    return value;
}

} // namespace

bool CMemoryCodeStream::setBuffer(const void* data, int length)
{
    m_start = m_position = static_cast<const uint8_t*>(data);
    // Null data or a length of 0 or less gives an empty range, so eof() is true at once.
    m_size = data && length > 0 ? length : 0;
    m_end = m_start + m_size;
    m_error = false;
    return true;
}

bool CMemoryCodeStream::open(const char*)
{
    // error() is set, so a caller that ignores the false return still sees the failure.
    m_error = true;
    return false;
}

uint32_t CMemoryCodeStream::readU32()
{
    return readLittleEndian(m_position, m_end, 4);
}

uint16_t CMemoryCodeStream::readU16()
{
    return static_cast<uint16_t>(readLittleEndian(m_position, m_end, 2));
}

uint8_t CMemoryCodeStream::readU8()
{
    return static_cast<uint8_t>(readLittleEndian(m_position, m_end, 1));
}

void CMemoryCodeStream::readBytes(void* destination, int count)
{
    if (!destination || count <= 0)
        return;
    // left is never negative, because every reader stops m_position at m_end.
    int64_t left = m_end - m_position;
    int64_t copied = count < left ? count : left;
    if (copied > 0)
        std::memcpy(destination, m_position, static_cast<size_t>(copied));
    // Bytes past the end are zero-filled, and the position stops at m_end.
    if (copied < count)
        std::memset(static_cast<uint8_t*>(destination) + (copied > 0 ? copied : 0), 0,
            static_cast<size_t>(count - (copied > 0 ? copied : 0)));
    if (copied > 0)
        m_position += copied;
}

char* CMemoryCodeStream::readLine(char* buffer, int size)
{
    // The end flag is dropped, because eof() is computed from the position alone.
    bool reachedEnd = false;
    return readCodeLine(m_position, m_end, buffer, size, reachedEnd);
}
