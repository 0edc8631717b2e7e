// The trace printers: one vmPrintf call per instruction with its trace text and the word stored
// right after the opcode byte (see the printer column of the opcode list).
#include "vm/Interpreter.h"
#include "vm/opcodes/OpcodeTable.h"

#define VESKO_PRINT_N(text) vmPrintf(text)
#define VESKO_PRINT_I(text) vmPrintf(text, operandInt(0))
#define VESKO_PRINT_B(text) vmPrintf(text, operandByte(0))
#define VESKO_PRINT_F(text) vmPrintf(text, static_cast<double>(operandFloat(0)))
#define VESKO_DEFINE_PRINTER(byte, row, handler, text, width, printer, properties, effect) \
    void print_##row() { VESKO_PRINT_##printer(text); }
VESKO_OPCODE_LIST(VESKO_DEFINE_PRINTER)

void print_illegal_opcode()
{
    vmPrintf("Illegal opcode");
}
