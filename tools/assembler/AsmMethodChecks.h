// The assembler's checks of a method that would otherwise assemble and then run wrong: an
// argument count other than the one its signature declares, and code that can run on past the
// method's last byte into the next method or off the end of the class's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// How many arguments a method signature declares: the letters between its parentheses, each '['
// belonging to the letter before it (`twice(I)I` takes 1, `boot(C[[)V` 1, `text(OC[)V` 2). None
// when the signature has no parenthesised list.
std::optional<uint32_t> asmSignatureArgumentCount(std::string_view signature);

// An instruction the assembler wrote: the offset of its opcode byte and the text line it came from.
struct AsmInstructionLine {
  size_t offset;
  int line;
};

// Follows every path through a method whose code is code[begin, end), from its first instruction,
// as the script machine would run it; instructions lists every instruction of the class in offset
// order. A path ends at end, return, stop_me, quit or jump; a conditional jump and
// gotothread_define go on both ways. Gives the line of the last instruction from which a path
// reaches end (by going on past it or by a branch to a label placed there), if there is one, and
// methodLine for a method without instructions, which runs on at once. Targets outside the method
// and inside an instruction are not followed.
std::optional<int> asmLineRunningOffTheEnd(const std::vector<uint8_t>& code, size_t begin, size_t end, int methodLine,
                                           const std::vector<AsmInstructionLine>& instructions);
