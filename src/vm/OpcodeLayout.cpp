// Operand widths by opcode byte: '-' unassigned, '0' no operand, '1' u8, '4' i32 or f32,
// '5' u8 start mode followed by an i32 method ref.
#include "vm/OpcodeLayout.h"

namespace {

constexpr char kWidths[] =
    "0040001444444044444444-400000050" // 0..31
    "55------440000000044444444444044" // 32..63
    "00000000000000--4444444444-0000-" // 64..95
    "04000000000000000004000000000000" // 96..127
    "00-00000000040045000000000444444" // 128..159
    "44440000000000004000004440004411" // 160..191
    "000000--------------------------" // 192..223
    "--------------------------------"; // 224..255
static_assert(sizeof kWidths == 257);

} // namespace

int opcodeOperandWidth(int opcode) {
    if (opcode < 0 || opcode > 255 || kWidths[opcode] == '-') return -1;
    return kWidths[opcode] - '0';
}

bool opcodeHasCodeOffset(int opcode) {
    return opcode == 2 || opcode == 40 || opcode == 41 || opcode == 176 || opcode == 188 || opcode == 189;
}
