// CRC-32 register arithmetic: check values, a bitwise reference and coreutils cksum.
#include "foundation/Crc32.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

unsigned crcOf(unsigned start, const std::string& bytes)
{
    return crc32Update(start, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// The register fed one bit at a time, most significant bit first.
unsigned bitwiseCrc(unsigned crc, const std::string& bytes)
{
    for (unsigned char byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            unsigned in = (byte >> bit) & 1u;
            unsigned out = crc >> 31;
            crc <<= 1;
            if (in ^ out)
                crc ^= 0x04C11DB7u;
        }
    }
    return crc;
}

TEST(Crc32, CheckValues)
{
    EXPECT_EQ(crcOf(0xFFFFFFFFu, "123456789"), 0x0376E6E7u);
    EXPECT_EQ(crcOf(0, "abc"), 0x2C17398Cu);
    EXPECT_EQ(crcOf(0x12345678u, ""), 0x12345678u);
    EXPECT_EQ(crc32Update(0x12345678u, reinterpret_cast<const unsigned char*>("x"), -1), 0x12345678u);
}

TEST(Crc32, PiecesAgreeWithABitwiseRegister)
{
    std::mt19937 random(99);
    for (int round = 0; round < 50; ++round) {
        std::string bytes(random() % 300, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        unsigned start = random();
        std::size_t split = bytes.empty() ? 0 : random() % bytes.size();
        unsigned pieces = crcOf(crcOf(start, bytes.substr(0, split)), bytes.substr(split));
        EXPECT_EQ(pieces, bitwiseCrc(start, bytes));
    }
}

// POSIX cksum runs the same register from 0 over the data followed by its length (least
// significant byte first, as few bytes as it takes) and complements the result.
TEST(Crc32, AgreesWithCksum)
{
    std::mt19937 random(5);
    for (std::size_t length : { 0u, 1u, 9u, 255u, 256u, 70000u }) {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::string lengthBytes;
        for (std::size_t rest = length; rest; rest >>= 8)
            lengthBytes += static_cast<char>(rest & 0xFF);
        unsigned expected = ~crcOf(crcOf(0, bytes), lengthBytes);
        std::string output = runOnTemporaryFile("cksum", bytes);
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(std::strtoul(output.c_str(), nullptr, 10), expected) << length;
    }
}

}
