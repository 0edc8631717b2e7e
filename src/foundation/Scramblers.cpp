// xorScrambleText and buildPermutationTable.
#include "foundation/Scramblers.h"

#include "foundation/CodecConstants.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The 16-bit linear congruential generator of the byte scrambler.
class ScramblerGenerator {
public:
    explicit ScramblerGenerator(unsigned seed)
        : m_state(seed)
    {
    }
    unsigned next()
    {
        m_state = m_state * SCRAMBLER_LCG_MULTIPLIER + SCRAMBLER_LCG_INCREMENT;
        return (m_state >> 16) & 0x7FFF;
    }

private:
    unsigned m_state;
};

unsigned foldSeed(const std::string& key)
{
    unsigned seed = 0;
    // Each byte is shifted left by its index modulo SCRAMBLER_SEED_SHIFT_SPAN before it is added,
    // so the same bytes in another order usually fold to another seed.
    for (std::size_t i = 0; i < key.size(); ++i)
        seed += static_cast<unsigned>(static_cast<unsigned char>(key[i]))
            << (i % SCRAMBLER_SEED_SHIFT_SPAN);
    seed &= SCRAMBLER_SEED_MASK;
    // A seed that masks to zero, as an empty key gives, is replaced so the generator never starts
    // from zero.
    return seed ? seed : SCRAMBLER_EMPTY_KEY_SEED;
}

}

char* xorScrambleText(const char* key, char* text)
{
    if (!key || !*key || !text)
        return text;
    std::size_t keyLength = std::strlen(key);
    for (std::size_t i = 0; text[i]; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        // Bytes outside 32 to 127 are skipped but i still advances, so the key position follows
        // the byte's index in the whole text.
        if (byte < 32 || byte > 127)
            continue;
        // Only the key byte's bits in XOR_SCRAMBLE_MASK are applied, and applying the same mask
        // twice restores the byte.
        unsigned mask = static_cast<unsigned char>(key[i % keyLength]) & XOR_SCRAMBLE_MASK;
        text[i] = static_cast<char>(byte ^ mask);
    }
    return text;
}

void buildPermutationTable(const char* key, int keyLength, unsigned char* table,
    unsigned char* inverse)
{
    std::string keyBytes;
    if (key && keyLength > 0) {
        keyBytes.assign(key, static_cast<std::size_t>(keyLength));
    } else if (key) {
        // With no length given, at most 255 bytes are read and folded to lower case, so keys that
        // differ only in case give one table.
        keyBytes.assign(key, strnlen(key, 255));
        for (char& c : keyBytes)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }

    ScramblerGenerator generator(foldSeed(keyBytes));
    unsigned char scratch[256];
    // Without table the permutation is built in scratch, which inverse still needs.
    unsigned char* permutation = table ? table : scratch;
    for (int i = 0; i < 256; ++i)
        permutation[i] = static_cast<unsigned char>(i);
    // The first generator output sets the pass count; every pass only swaps entries, so the table
    // stays a permutation of 0 to 255.
    unsigned passes = SCRAMBLER_PASS_BASE + generator.next() % SCRAMBLER_PASS_SPREAD;
    for (unsigned pass = 0; pass < passes; ++pass)
        for (int position = 0; position < 256; ++position)
            std::swap(permutation[position], permutation[generator.next() >> SCRAMBLER_POSITION_SHIFT]);
    // Reversing the mapping gives inverse[table[b]] == b for each byte b.
    if (inverse)
        for (int i = 0; i < 256; ++i)
            inverse[permutation[i]] = static_cast<unsigned char>(i);
}
