// The line scrambler of trace text. Each trace line is scrambled on its own with the trace key
// and its line number; the operation is its own inverse, so the tool that writes traces uses the
// same routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The trace key: eleven lowercase letters shared with the tools that write traces.
extern const char* const TRACE_KEY;

// The scrambler of one key, for many lines: the key's share of every position's mix is worked out
// once, so that a line costs a few operations every eight bytes.
class TraceLineScrambler {
public:
    // A null or empty key leaves every line unchanged.
    explicit TraceLineScrambler(const char* key);

    // Unscrambles line (up to its zero byte) in place as line lineNumber and returns it; bytes
    // outside 32..127 stay as they are.
    char* apply(int lineNumber, char* line) const;

private:
    // (key character at p modulo the key length × 7 + p × 5) mod 32 for p over one period of both
    // (32 times the key's length), then its first eight again, so that the mixes of eight positions
    // from anywhere in the period read as one word.
    std::vector<uint8_t> m_positionMixes;
    size_t m_period = 0;
};

// Unscrambles line in place with key and lineNumber and returns it; bytes outside 32..127 stay as
// they are; a null or empty key leaves the line unchanged.
char* unscrambleTraceLine(const char* key, int lineNumber, char* line);
