// CRC-32 by table: entry i is i in the top byte shifted left eight times, each time combined
// with the polynomial when the bit shifted out was 1.
#include "foundation/Crc32.h"

#include "foundation/CodecConstants.h"

#include <array>

namespace {

constexpr std::array<unsigned, 256> buildTable()
{
    std::array<unsigned, 256> table {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned entry = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 0x80000000u) ? (entry << 1) ^ CRC32_POLYNOMIAL : entry << 1;
        table[i] = entry;
    }
    return table;
}

constexpr std::array<unsigned, 256> crcTable = buildTable();

}

unsigned crc32Update(unsigned crc, const unsigned char* data, int length)
{
    for (int i = 0; i < length; ++i)
        crc = (crc << 8) ^ crcTable[(crc >> 24) ^ data[i]];
    return crc;
}
