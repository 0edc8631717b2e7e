// Operand widths by opcode byte, taken from the one opcode list; -1 marks an unassigned byte.
#include "vm/OpcodeLayout.h"

#include "vm/opcodes/OpcodeList.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<int, 256> buildWidths()
{
    std::array<int, 256> widths {};
    widths.fill(-1);
#define VESKO_OPCODE_WIDTH(byte, row, handler, text, width, printer) widths[byte] = width;
    VESKO_OPCODE_LIST(VESKO_OPCODE_WIDTH)
#undef VESKO_OPCODE_WIDTH
    return widths;
}

constexpr std::array<int, 256> WIDTHS = buildWidths();

} // namespace

int opcodeOperandWidth(int opcode)
{
    if (opcode < 0 || opcode > 255)
        return -1;
    return WIDTHS[static_cast<std::size_t>(opcode)];
}

bool opcodeHasCodeOffset(int opcode)
{
    return opcode == 2 || opcode == 40 || opcode == 41 || opcode == 176 || opcode == 188 || opcode == 189;
}
