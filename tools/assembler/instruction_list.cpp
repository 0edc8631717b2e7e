// instruction_list: the instruction list of the assembler's README, written from the script
// machine's opcode list (src/vm/opcodes/OpcodeList.h: byte, stack effect and what the instruction
// does) and the assembler's opcode table (mnemonic, how the operand is written).
//   instruction_list README.md            status 1, naming the first line that differs, when the
//                                         README's list is not the one the opcode list gives
//   instruction_list --update README.md   writes the list into the README
// The list is the Markdown table that follows the heading "## Instruction list".
#include "assembler/AsmOpcodeTable.h"
#include "vm/opcodes/OpcodeList.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char kHeading[] = "## Instruction list";

const char kUsage[] = "usage: instruction_list [--update] README.md\n"
                      "  checks the instruction list of the assembler's README against the opcode list\n"
                      "  (status 1 when it differs); --update writes it\n";

// How the assembly text writes each kind of operand.
const char* operandText(AsmOperand operand) {
  switch (operand) {
  case AsmOperand::None: return "";
  case AsmOperand::U8: return "number 0..255";
  case AsmOperand::I32: return "32-bit number";
  case AsmOperand::F32: return "float (`1.5`, `-0.0`, `inf`, `nan`, raw bits `0x7FC00001`)";
  case AsmOperand::Jump: return "label, or offset from the opcode byte";
  case AsmOperand::Goto: return "label, or offset from the opcode byte (0 clears)";
  case AsmOperand::MethodRef: return "method: `sig`, `Class.sig` or ref number";
  case AsmOperand::ClassRef: return "class name or ref number";
  case AsmOperand::MemberRef: return "member: `name`, `Class.name` or number";
  case AsmOperand::StaticRef: return "static: `name`, `Class.name` or number";
  case AsmOperand::StringIndex: return "quoted text or string index";
  case AsmOperand::TypeWord: return "type word (`INT32`, `CHAR[]`) or number";
  case AsmOperand::Start: return "start mode, then method as for `call_method`";
  }
  return "";
}

// The effect column of every assigned byte, null for the others.
constexpr std::array<const char*, 256> effects() {
  std::array<const char*, 256> rows{};
#define VESKO_EFFECT_ROW(byte, row, handler, text, width, printer, properties, effect) rows[byte] = effect;
  VESKO_OPCODE_LIST(VESKO_EFFECT_ROW)
#undef VESKO_EFFECT_ROW
  return rows;
}

// A table cell: '|' escaped so that it does not end the cell.
std::string cell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// The table rows, or an empty list with error set when the opcode list and the assembler's table
// disagree on a byte or an effect does not begin with its stack picture.
std::vector<std::string> instructionRows(std::string& error) {
  std::vector<std::string> rows{"| Byte | Instruction | Operand | Stack | What it does |", "|---|---|---|---|---|"};
  const std::array<const char*, 256> effect = effects();
  for (int opcode = 0; opcode < 256; ++opcode) {
    const AsmOpcode* row = asmOpcodeByByte(opcode);
    if (!row != !effect[opcode]) {
      error = "opcode " + std::to_string(opcode) + " is in only one of the opcode list and the assembler's table";
      return {};
    }
    if (!row) continue;
    const std::string_view text = effect[opcode];
    const size_t close = text.find(" )");
    if (text.rfind("( ", 0) != 0 || close == std::string_view::npos) {
      error = "the effect of opcode " + std::to_string(opcode) + " does not begin with its stack picture";
      return {};
    }
    const std::string_view stack = text.substr(0, close + 2);
    const std::string_view does = text.substr(std::min(text.size(), close + 3));
    rows.push_back("| " + std::to_string(opcode) + " | `" + std::string(row->mnemonic) + "` | " +
                   cell(operandText(row->operand)) + " | `" + cell(stack) + "` | " + cell(does) + " |");
  }
  return rows;
}

bool readLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
  bool update = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--update") update = true;
    else if (!arg.empty() && arg[0] != '-' && path.empty()) path = arg;
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  const std::vector<std::string> rows = instructionRows(error);
  if (rows.empty()) {
    std::fprintf(stderr, "instruction_list: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> lines;
  if (!readLines(path, lines)) {
    std::fprintf(stderr, "instruction_list: cannot read %s\n", path.c_str());
    return 1;
  }
  // The table: the first run of lines beginning with '|' after the heading.
  size_t first = 0;
  while (first < lines.size() && lines[first] != kHeading) ++first;
  while (first < lines.size() && lines[first].rfind('|', 0) != 0) ++first;
  if (first == lines.size()) {
    std::fprintf(stderr, "%s: no table after the heading \"%s\"\n", path.c_str(), kHeading);
    return 1;
  }
  size_t end = first;
  while (end < lines.size() && lines[end].rfind('|', 0) == 0) ++end;
  if (update) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(end));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), rows.begin(), rows.end());
    std::ostringstream text;
    for (const std::string& line : lines) text << line << '\n';
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
      std::fprintf(stderr, "instruction_list: cannot write %s\n", path.c_str());
      return 1;
    }
    return 0;
  }
  for (size_t i = 0; i < std::max(rows.size(), end - first); ++i) {
    const bool same = i < rows.size() && i < end - first && lines[first + i] == rows[i];
    if (!same) {
      std::fprintf(stderr,
                   "%s:%zu: the instruction list is not the one the opcode list gives; "
                   "run instruction_list --update %s\n  expected: %s\n",
                   path.c_str(), first + i + 1, path.c_str(), i < rows.size() ? rows[i].c_str() : "(the table ends)");
      return 1;
    }
  }
  return 0;
}
