// Assembles the Vesko assembly text form (see README.md) into class-file bytes, and trace text
// into a separate trace file. Errors name the line: "line 12: unknown mnemonic 'pusj'".
#pragma once

#include "assembler/AsmClassFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CAssembler {
public:
  // Parses text into the file model; false with lastError() set on a fault.
  bool parse(std::string_view text, AsmClassFile& file);
  // Parses and serialises; false with lastError() set on a fault.
  bool assemble(std::string_view text, std::vector<uint8_t>& bytes);
  const std::string& lastError() const { return m_error; }
  // What the last parse found that assembles but may not be meant, each naming its line as the
  // errors do: "line 9: warning: classes Pond (line 1) and pond have one name ignoring case: ...".
  const std::vector<std::string>& warnings() const { return m_warnings; }
  // From now on every class begun with .class that has no trace of its own gets one from its
  // source lines: the file named sourceName and, for each instruction line, its line number in
  // the text, the code offset of its instruction and the line itself. Breakpoints, steps and
  // script errors then refer to the lines of the assembly text.
  void traceSourceLines(std::string sourceName) { m_traceSource = std::move(sourceName); }

private:
  std::string m_error;
  std::vector<std::string> m_warnings;
  std::optional<std::string> m_traceSource;
};

// Trace file bytes from unscrambled lines (one per text line, without line ends).
std::vector<uint8_t> assembleTraceFile(std::string_view text);

// Parses a symbolic type word (INT32, CHAR[], OBJECT[][], ANY, STRUCT/3) or a number.
bool asmParseTypeWord(std::string_view text, uint32_t& type);
// The symbolic form of a type word when it has one, else the number in hex.
std::string asmTypeWordText(uint32_t type);
