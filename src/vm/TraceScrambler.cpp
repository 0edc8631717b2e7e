// Trace line scrambling: byte p of line n (p, n from 0) whose value lies in 32..127 is XORed with
// a 5-bit value mixed from the key character at p modulo the key length, n and p:
//   (key[p % length] * 7 + n * 13 + p * 5 + n / 8) mod 32.
// Only the low five bits change, so a scrambled byte stays in 32..127 and never becomes a line end.
// The key's and the position's shares repeat every 32 key lengths; the line's share is one number
// added to each. Eight bytes are done at once: the mixes cannot carry from byte to byte (each share
// is below 32), nor can the test of a byte's range.
#include "vm/TraceScrambler.h"

#include <cstring>

const char* const TRACE_KEY = "qorvelmanti";

namespace {

constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr size_t WORD = sizeof(uint64_t);

// One bit 7 a byte of word that lies in 32..127: bit 7 clear and bit 5 or 6 set.
uint64_t scrambledBytes(uint64_t word)
{
    return ((word & 0x60 * EVERY_BYTE) + 0x60 * EVERY_BYTE) & ~word & 0x80 * EVERY_BYTE;
}

}

TraceLineScrambler::TraceLineScrambler(const char* key)
{
    const size_t keyLength = key ? std::strlen(key) : 0;
    m_period = 32 * keyLength;
    if (m_period == 0)
        return;
    m_positionMixes.resize(m_period + WORD);
    for (size_t p = 0; p < m_positionMixes.size(); ++p) {
        const unsigned k = static_cast<unsigned char>(key[p % keyLength]);
        m_positionMixes[p] = static_cast<uint8_t>((k * 7u + static_cast<unsigned>(p) * 5u) & 0x1Fu);
    }
}

char* TraceLineScrambler::apply(int lineNumber, char* line) const
{
    if (m_period == 0 || !line)
        return line;
    const unsigned n = static_cast<unsigned>(lineNumber);
    const uint8_t lineMix = static_cast<uint8_t>((n * 13u + (n >> 3)) & 0x1Fu);
    const size_t length = std::strlen(line);
    size_t p = 0;
    size_t phase = 0; // p modulo the period
    for (; length - p >= WORD; p += WORD) {
        uint64_t bytes;
        uint64_t mixes;
        std::memcpy(&bytes, line + p, WORD);
        std::memcpy(&mixes, m_positionMixes.data() + phase, WORD);
        mixes = (mixes + lineMix * EVERY_BYTE) & 0x1F * EVERY_BYTE;
        bytes ^= mixes & (scrambledBytes(bytes) >> 7) * 0xFF;
        std::memcpy(line + p, &bytes, WORD);
        phase += WORD;
        if (phase >= m_period)
            phase -= m_period;
    }
    for (; p < length; ++p, ++phase) {
        const unsigned char c = static_cast<unsigned char>(line[p]);
        if (c >= 32 && c <= 127)
            line[p] = static_cast<char>(c ^ ((m_positionMixes[phase] + lineMix) & 0x1Fu));
    }
    return line;
}

char* unscrambleTraceLine(const char* key, int lineNumber, char* line)
{
    return TraceLineScrambler(key).apply(lineNumber, line);
}
