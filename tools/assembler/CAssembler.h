// Assembles the Vesko assembly text form (see README.md) into class-file bytes, and trace text
// into a separate trace file. Errors name the line: "line 12: unknown mnemonic 'pusj'".
#pragma once

#include "assembler/AsmClassFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CAssembler {
public:
  // Parses text into the file model; false with lastError() set on a fault.
  bool parse(std::string_view text, AsmClassFile& file);
  // Parses and serialises; false with lastError() set on a fault.
  bool assemble(std::string_view text, std::vector<uint8_t>& bytes);
  const std::string& lastError() const { return m_error; }

private:
  std::string m_error;
};

// Trace file bytes from unscrambled lines (one per text line, without line ends).
std::vector<uint8_t> assembleTraceFile(std::string_view text);

// Parses a symbolic type word (INT32, CHAR[], OBJECT[][], ANY, STRUCT/3) or a number.
bool asmParseTypeWord(std::string_view text, uint32_t& type);
// The symbolic form of a type word when it has one, else the number in hex.
std::string asmTypeWordText(uint32_t type);
