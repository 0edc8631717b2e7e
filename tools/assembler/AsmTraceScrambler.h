// Trace text as the engine reads it: each line scrambled with the trace key and its line number,
// ended with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Scrambles lines 0..n-1 and appends them, each followed by CR LF, to out.
void asmAppendScrambledTrace(const std::vector<std::string>& lines, std::vector<uint8_t>& out);
// Unscrambles one line read from a trace (the same routine: scrambling is its own inverse).
std::string asmUnscrambleTraceLine(std::string line, int lineNumber);
