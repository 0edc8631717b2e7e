// The opcode table: 256 rows of {handler, printer} indexed by the opcode byte, constant and
// complete from program start. Unassigned bytes hold op_illegal_opcode and print_illegal_opcode.
// Beside it, what the opcode list says of every byte: the operand width, which the interpreter
// checks against the end of the code before it dispatches, so that no handler reads past the
// code, and the loader before it accepts a class; the trace text; the properties.
#pragma once

#include "vm/opcodes/OpcodeList.h"

#include <algorithm>
#include <cstdint>

using OpcodeFunc = void (*)();

struct OpcodeEntry {
    OpcodeFunc handler;
    OpcodeFunc printer;
};

extern const OpcodeEntry vmOpcodeTable[256];
// Operand bytes after each opcode byte; 0 for unassigned rows.
extern const uint8_t* const vmOperandWidth;
// The most operand bytes an instruction has.
constexpr int WIDEST_OPERANDS = std::max({
#define VESKO_OPERAND_WIDTH(byte, row, handler, text, width, printer, properties, effect) width,
    VESKO_OPCODE_LIST(VESKO_OPERAND_WIDTH)
#undef VESKO_OPERAND_WIDTH
});

// The opcode bytes by row name: OPCODE_add_int is 24.
enum OpcodeByte : uint8_t {
#define VESKO_OPCODE_BYTE(byte, row, handler, text, width, printer, properties, effect) OPCODE_##row = byte,
    VESKO_OPCODE_LIST(VESKO_OPCODE_BYTE)
#undef VESKO_OPCODE_BYTE
};

// Bytes of operands that follow the opcode byte, or -1 for an unassigned byte or one outside
// 0..255 (an unassigned byte is reported as an illegal opcode when reached).
int opcodeOperandWidth(int opcode);
// True for the opcodes whose i32 operand is an offset counted from their own opcode byte
// (CODE_OFFSET in the opcode list).
bool opcodeHasCodeOffset(int opcode);
// True for the jumps (JUMPS in the opcode list): they move the pc by their code offset.
bool opcodeJumps(int opcode);
// False for the opcodes after which the next instruction never runs (NO_FALL_THROUGH in the
// opcode list: the method ends or the pc jumps).
bool opcodeFallsThrough(int opcode);
// The trace text of an assigned opcode, null for an unassigned byte.
const char* opcodeTraceText(int opcode);

// Reports "Illegal opcode".
void op_illegal_opcode();
void print_illegal_opcode();
// Reports "Unimplemented opcode".
void op_unimplemented_opcode();

#define VESKO_DECLARE_OPCODE(byte, row, handler, text, width, printer, properties, effect) \
    void op_##handler();                                                           \
    void print_##row();
VESKO_OPCODE_LIST(VESKO_DECLARE_OPCODE)
#undef VESKO_DECLARE_OPCODE

// Whether a row with this handler may enter a callee (ENTERS_CALLEE in the opcode list).
template <OpcodeFunc Handler>
constexpr bool ENTERS_CALLEES = false
#define VESKO_ENTERS_CALLEES(byte, row, handler, text, width, printer, properties, effect) \
    || (Handler == op_##handler && (properties & ENTERS_CALLEE) != 0)
    VESKO_OPCODE_LIST(VESKO_ENTERS_CALLEES)
#undef VESKO_ENTERS_CALLEES
    ;
