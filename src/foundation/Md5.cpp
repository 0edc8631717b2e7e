// CMd5: RFC 1321 rounds, padding and length; the digest words are stored big-endian.
#include "foundation/Md5.h"

#include <cstring>

namespace {

// Additive constants: floor(abs(sin(i + 1)) * 2^32).
const std::uint32_t sineTable[64] = { 0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1,
    0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340,
    0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6,
    0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60,
    0xbebfbc70, 0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5,
    0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3,
    0x8f0ccc92, 0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391 };

// Rotation amounts, four per round.
const int shifts[4][4] = { { 7, 12, 17, 22 }, { 5, 9, 14, 20 }, { 4, 11, 16, 23 },
    { 6, 10, 15, 21 } };

std::uint32_t rotateLeft(std::uint32_t value, int count)
{
    // count must be from 1 to 31, since 0 would shift right by 32; the shifts table only holds 4
    // to 23.
    return (value << count) | (value >> (32 - count));
}

std::uint32_t byteSwap(std::uint32_t value)
{
    // This reverses the byte order: 0x11223344 becomes 0x44332211.
    return (value >> 24) | ((value >> 8) & 0xff00) | ((value << 8) & 0xff0000) | (value << 24);
}

}

CMd5::CMd5() { reset(); }

void CMd5::reset() { md5Init(); }

// Besides loading the initial chaining words, this zeroes the block and counters so a reused
// context starts a new message.
void CMd5::md5Init()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    std::memset(m_block, 0, sizeof m_block);
    m_count = 0;
    m_fill = 0;
}

void CMd5::update(std::uint32_t stateOut[4], const std::uint8_t* data, int length)
{
    md5Update(data, length);
    // The copied words cover only full 64-byte blocks, because bytes still waiting in m_block have
    // not been mixed in.
    if (stateOut)
        std::memcpy(stateOut, m_state, sizeof m_state);
}

void CMd5::md5Update(const std::uint8_t* data, int length)
{
    // A length of 0 or less skips the loop. For example, with m_fill at 60 and a length of 10, the
    // first piece of 4 completes the block and transforms it, and the remaining 6 start the next
    // block.
    while (length > 0) {
        int piece = 64 - m_fill;
        if (piece > length)
            piece = length;
        std::memcpy(m_block + m_fill, data, static_cast<std::size_t>(piece));
        m_fill = static_cast<std::uint8_t>(m_fill + piece);
        // m_count totals every byte added since reset, because md5Final needs the message length.
        m_count += static_cast<std::uint64_t>(piece);
        data += piece;
        length -= piece;
        if (m_fill == 64) {
            md5Transform();
            m_fill = 0;
        }
    }
}

void CMd5::md5Transform()
{
    std::uint32_t words[16];
    // Each word is assembled from four block bytes, least significant first, which does not depend
    // on the host's byte order.
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<std::uint32_t>(m_block[4 * i])
            | static_cast<std::uint32_t>(m_block[4 * i + 1]) << 8
            | static_cast<std::uint32_t>(m_block[4 * i + 2]) << 16
            | static_cast<std::uint32_t>(m_block[4 * i + 3]) << 24;
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int step = 0; step < 64; ++step) {
        // One loop covers all four rounds: step / 16 picks the round's mixing function and its
        // word order.
        int round = step / 16;
        std::uint32_t mixed;
        int word;
        switch (round) {
        case 0:
            mixed = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            mixed = (b & d) | (c & ~d);
            // For example, step 16 takes word (80 + 1) % 16 = 1, and step 17 takes word 6.
            word = (5 * step + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            word = (3 * step + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            word = (7 * step) % 16;
            break;
        }
        std::uint32_t sum = a + mixed + sineTable[step] + words[word];
        // The registers rotate: the old d becomes a, c becomes d, b becomes c, and the newly mixed
        // value becomes b.
        a = d;
        d = c;
        c = b;
        b = b + rotateLeft(sum, shifts[round][step % 4]);
    }
    // The block's result is added to the chaining state; it does not replace it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

// Padding: 0x80, zeros up to byte 56 of a block (a block of its own when fewer than 8 bytes are
// left), the message length in bits as a 64-bit little-endian number.
void CMd5::md5Final()
{
    std::uint64_t bits = m_count * 8;
    m_block[m_fill++] = 0x80;
    // If the 0x80 marker leaves more than 56 bytes in use, the length no longer fits. With 56
    // message bytes, m_fill becomes 57 and an extra block is needed; with 55 bytes, m_fill becomes
    // 56 and the length fits in this block.
    if (m_fill > 56) {
        std::memset(m_block + m_fill, 0, 64u - m_fill);
        md5Transform();
        m_fill = 0;
    }
    std::memset(m_block + m_fill, 0, 56u - m_fill);
    for (int i = 0; i < 8; ++i)
        m_block[56 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    md5Transform();
    // After the swap, final's least-significant-first byte extraction writes each word most
    // significant byte first.
    for (std::uint32_t& word : m_state)
        word = byteSwap(word);
}

std::uint32_t* CMd5::final(std::uint32_t digestOut[4])
{
    md5Final();
    // Each word big-endian in memory: the bytes of the byte-swapped word in little-endian order.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = m_state[i];
        std::uint8_t bytes[4] = { static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24) };
        std::memcpy(&digestOut[i], bytes, 4);
    }
    // After the reset, the next update starts a new message without a separate reset call.
    reset();
    return digestOut;
}

void CMd5::clear()
{
    // The chaining state is not restored here, so only reset or md5Init makes the context usable
    // again.
    m_count = 0;
    m_fill = 0;
    m_state[0] = 0;
    std::memset(m_block, 0, 16);
}
