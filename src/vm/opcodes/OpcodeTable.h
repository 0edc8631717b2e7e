// The opcode table: 256 rows of {handler, printer} indexed by the opcode byte, complete from
// program start and restored by buildOpcodeTable at VM start-up. Unassigned bytes hold op_illegal_opcode and
// print_illegal_opcode. Beside it, the operand width of every row, which the interpreter checks
// against the end of the code before it dispatches, so that no handler reads past the code.
#pragma once

#include "vm/opcodes/OpcodeList.h"

#include <cstdint>

using OpcodeFunc = void (*)();

struct OpcodeEntry {
    OpcodeFunc handler;
    OpcodeFunc printer;
};

extern OpcodeEntry vmOpcodeTable[256];
// Operand bytes after each opcode byte; 0 for unassigned rows.
extern const uint8_t* const vmOperandWidth;

// Illegal in every row, then every assigned opcode of the list.
void buildOpcodeTable();
// Stores the pair in the row of opcode; an opcode outside 0..255 changes nothing.
void registerOpcode(int opcode, OpcodeFunc handler, OpcodeFunc printer);
// The trace text of an assigned opcode, null for an unassigned byte.
const char* opcodeTraceText(int opcode);

// Reports "Illegal opcode".
void op_illegal_opcode();
void print_illegal_opcode();
// Reports "Unimplemented opcode".
void op_unimplemented_opcode();

#define VESKO_DECLARE_OPCODE(byte, row, handler, text, width, printer) \
    void op_##handler();                                                \
    void print_##row();
VESKO_OPCODE_LIST(VESKO_DECLARE_OPCODE)
#undef VESKO_DECLARE_OPCODE
