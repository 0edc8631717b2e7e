// Base64 coding over the current alphabet.
//
// Three bytes make four characters of six bits each, most significant bits first:
//
//   bytes   |aaaaaaaa|bbbbbbbb|cccccccc|
//   symbols |aaaaaa|aabbbb|bbbbcc|cccccc|
//
// A last group of one or two bytes is padded with zero bits and written as two or three symbols
// followed by two or one pad characters.
#include "foundation/Base64.h"

#include "foundation/CodecConstants.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<char, 65> alphabetOf(const char* text)
{
    std::array<char, 65> alphabet {};
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        alphabet[i] = text[i];
    return alphabet;
}

std::array<char, 65> symbols = alphabetOf(STANDARD_BASE64_ALPHABET);

char padCharacter() { return symbols[64]; }

// The value of a symbol, or -1 for a character outside the alphabet.
int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == symbols[62])
        return 62;
    if (c == symbols[63])
        return 63;
    return -1;
}

}

void setBase64Alphabet(const char* alphabet)
{
    if (!alphabet)
        alphabet = STANDARD_BASE64_ALPHABET;
    if (std::strlen(alphabet) >= symbols.size())
        symbols = alphabetOf(alphabet);
}

int base64Encode(const unsigned char* in, int length, char* out, int outSize)
{
    int written = 0;
    auto put = [&](char c) {
        if (written >= outSize)
            return false;
        out[written++] = c;
        return true;
    };
    for (int at = 0; at < length; at += 3) {
        int left = length - at;
        unsigned group = static_cast<unsigned>(in[at]) << 16;
        if (left > 1)
            group |= static_cast<unsigned>(in[at + 1]) << 8;
        if (left > 2)
            group |= in[at + 2];
        char quad[4] = { symbols[(group >> 18) & 63], symbols[(group >> 12) & 63],
            left > 1 ? symbols[(group >> 6) & 63] : padCharacter(),
            left > 2 ? symbols[group & 63] : padCharacter() };
        for (char c : quad)
            if (!put(c))
                return written;
    }
    return written;
}

int base64Decode(const char* in, int length, unsigned char* out, int outSize)
{
    int written = 0;
    auto put = [&](unsigned value) {
        if (written >= outSize)
            return false;
        out[written++] = static_cast<unsigned char>(value);
        return true;
    };
    unsigned group = 0;
    int collected = 0;
    for (int at = 0; at < length && written < outSize; ++at) {
        if (in[at] == padCharacter()) {
            // One or two symbols give one byte, three give two.
            if (collected >= 1)
                put(collected == 1 ? group << 2 : group >> (collected == 2 ? 4 : 10));
            if (collected == 3)
                put(group >> 2);
            return written;
        }
        int value = valueOf(in[at]);
        if (value < 0)
            continue;
        group = (group << 6) | static_cast<unsigned>(value);
        if (++collected == 4) {
            if (!put(group >> 16) || !put(group >> 8) || !put(group))
                return written;
            group = 0;
            collected = 0;
        }
    }
    return written;
}
