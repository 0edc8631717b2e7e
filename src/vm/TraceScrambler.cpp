// Trace line scrambling: byte p of line n (p, n from 0) whose value lies in 32..127 is XORed with
// a 5-bit value mixed from the key character at p modulo the key length, n and p. Only the low
// five bits change, so a scrambled byte stays in 32..127 and never becomes a line end.
#include "vm/TraceScrambler.h"

#include <cstring>

const char* const TRACE_KEY = "qorvelmanti";

char* unscrambleTraceLine(const char* key, int lineNumber, char* line)
{
    if (!key || !*key || !line)
        return line;
    size_t keyLength = std::strlen(key);
    unsigned n = static_cast<unsigned>(lineNumber);
    for (size_t p = 0; line[p]; ++p) {
        unsigned char c = static_cast<unsigned char>(line[p]);
        if (c < 32 || c > 127)
            continue;
        unsigned k = static_cast<unsigned char>(key[p % keyLength]);
        unsigned mix = (k * 7u + n * 13u + static_cast<unsigned>(p) * 5u + (n >> 3)) & 0x1Fu;
        line[p] = static_cast<char>(c ^ mix);
    }
    return line;
}
