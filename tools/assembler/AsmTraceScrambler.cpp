// Trace scrambling for the assembler, through the engine's own line scrambler and key.
#include "assembler/AsmTraceScrambler.h"

#include "vm/TraceScrambler.h"

void asmAppendScrambledTrace(const std::vector<std::string>& lines, std::vector<uint8_t>& out) {
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = asmUnscrambleTraceLine(lines[n], static_cast<int>(n));
    out.insert(out.end(), line.begin(), line.end());
    out.push_back('\r');
    out.push_back('\n');
  }
}

std::string asmUnscrambleTraceLine(std::string line, int lineNumber) {
  // Bytes past an embedded zero byte are left as they are, like the engine's routine.
  unscrambleTraceLine(TRACE_KEY, lineNumber, line.data());
  return line;
}
