// The operand layout of every opcode byte, used to check at load that each method's instructions
// and jump targets lie inside its class's code.
#pragma once

// Bytes of operands that follow the opcode byte (0, 1, 4, or 5 for the start forms), or -1 for an
// unassigned byte (which the interpreter reports as an illegal opcode when reached).
int opcodeOperandWidth(int opcode);
// True for the opcodes whose i32 operand is an offset counted from their own opcode byte
// (jump, if_eq, if_neq, iftop_eq, iftop_neq, gotothread_define).
bool opcodeHasCodeOffset(int opcode);
