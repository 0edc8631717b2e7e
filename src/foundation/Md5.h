// CMd5: the MD5 message digest of RFC 1321, with one difference archives depend on: each of the
// four result words is written most significant byte first (RFC 1321 writes them least
// significant byte first), so every group of four digest bytes is reversed. abc gives
// 98500190 b04fd23c 7d3f96d6 727fe128.
#pragma once

#include <cstdint>

class CMd5 {
public:
    CMd5();

    void reset();
    // Adds length bytes (nothing for a length below 1), then copies the unfinished state words to
    // stateOut when it is not null.
    void update(std::uint32_t stateOut[4], const std::uint8_t* data, int length);
    // Finishes, writes the 16 digest bytes to digestOut (four words A, B, C, D in memory order)
    // and resets for a new message. Returns digestOut.
    std::uint32_t* final(std::uint32_t digestOut[4]);
    // Wipes the counters, the fill, the first state word and the first 16 bytes of the block; the
    // context must be reset before it is used again.
    void clear();

private:
    void md5Init();
    void md5Update(const std::uint8_t* data, int length);
    void md5Transform();
    void md5Final();

    std::uint32_t m_state[4];
    std::uint8_t m_block[64];
    std::uint64_t m_count;
    std::uint8_t m_fill;
};
