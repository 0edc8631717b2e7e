// The method checks: the argument letters of a signature counted, and the paths through a
// method's code followed instruction by instruction as the script machine would run them.
#include "assembler/AsmMethodChecks.h"

#include "assembler/AsmClassFile.h"
#include "assembler/AsmOpcodeTable.h"

#include <algorithm>

std::optional<uint32_t> asmSignatureArgumentCount(std::string_view signature) {
  size_t open = signature.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = signature.find(')', open);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view letters = signature.substr(open + 1, close - open - 1);
  return static_cast<uint32_t>(letters.size() - std::count(letters.begin(), letters.end(), '['));
}

namespace {

// Where the instruction at offset may go next, besides on past its end when it goes on at all.
struct Successors {
  bool goesOn;
  std::optional<int64_t> branch;
};

Successors successorsOf(const std::vector<uint8_t>& code, size_t offset, const AsmOpcode& op) {
  // quit ends the process: it never comes back to the method.
  if (op.mnemonic == "end" || op.mnemonic == "return" || op.mnemonic == "stop_me" || op.mnemonic == "quit")
    return {false, std::nullopt};
  if (op.operand != AsmOperand::Jump && op.operand != AsmOperand::Goto) return {true, std::nullopt};
  const int32_t distance = static_cast<int32_t>(asmWordAt(code, offset + 1));
  // gotothread_define with 0 clears its slot and names no target.
  std::optional<int64_t> branch;
  if (op.operand == AsmOperand::Jump || distance != 0) branch = static_cast<int64_t>(offset) + distance;
  return {op.mnemonic != "jump", branch};
}

// The first instruction at or after offset.
std::vector<AsmInstructionLine>::const_iterator firstFrom(const std::vector<AsmInstructionLine>& instructions,
                                                          size_t offset) {
  return std::lower_bound(instructions.begin(), instructions.end(), offset,
                          [](const AsmInstructionLine& i, size_t at) { return i.offset < at; });
}

} // namespace

std::optional<int> asmLineRunningOffTheEnd(const std::vector<uint8_t>& code, size_t begin, size_t end, int methodLine,
                                           const std::vector<AsmInstructionLine>& instructions) {
  const auto first = firstFrom(instructions, begin);
  const size_t count = static_cast<size_t>(firstFrom(instructions, end) - first);
  if (count == 0) return methodLine;
  std::vector<bool> reached(count, false);
  std::vector<size_t> pending{0};
  reached[0] = true;
  std::optional<size_t> lastRunningOff;
  // Control can go from instruction `from` to target.
  auto follow = [&](size_t from, int64_t target) {
    if (target == static_cast<int64_t>(end)) lastRunningOff = std::max(lastRunningOff.value_or(0), from);
    if (target < static_cast<int64_t>(begin) || target >= static_cast<int64_t>(end)) return;
    auto at = firstFrom(instructions, static_cast<size_t>(target));
    const size_t index = static_cast<size_t>(at - first);
    if (index >= count || at->offset != static_cast<size_t>(target) || reached[index]) return;
    reached[index] = true;
    pending.push_back(index);
  };
  while (!pending.empty()) {
    const size_t current = pending.back();
    pending.pop_back();
    const size_t offset = first[current].offset;
    const AsmOpcode& op = *asmOpcodeByByte(code[offset]);
    const Successors next = successorsOf(code, offset, op);
    if (next.goesOn) follow(current, static_cast<int64_t>(offset) + 1 + asmOperandWidth(op.operand));
    if (next.branch) follow(current, *next.branch);
  }
  if (!lastRunningOff) return std::nullopt;
  return first[*lastRunningOff].line;
}
