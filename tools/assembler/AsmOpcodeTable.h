// The assembler's own table of Vesko opcodes: mnemonic and operand layout of every assigned
// opcode byte. Kept apart from the VM's dispatch table on purpose; a test compares the two.
#pragma once

#include <cstdint>
#include <string_view>

// How the bytes after an opcode byte are laid out and what the text form writes there.
enum class AsmOperand : uint8_t {
  None,        // no operand
  U8,          // one unsigned byte (push_int8, eq_struct)
  I32,         // signed 32-bit number (push_int32, local operands, native numbers)
  F32,         // single-precision float: decimal, nan, inf, or raw bits as 0x........
  Jump,        // i32 offset counted from the opcode byte; a label or a number
  Goto,        // i32 goto offset, same base as a jump (gotothread_define)
  MethodRef,   // i32 method ref index; a signature, Class.signature or a number
  ClassRef,    // i32 class ref index; a class name or a number
  MemberRef,   // i32 member ref operand; a member name, Class.name or a number
  StaticRef,   // i32 static ref operand; a static name, Class.name or a number
  StringIndex, // i32 string index; a quoted text or a number
  TypeWord,    // i32 VeskoType word; a symbolic type (INT32, CHAR[]) or a number
  Start,       // u8 start mode then i32 method ref
};

struct AsmOpcode {
  int opcode;
  std::string_view mnemonic;
  AsmOperand operand;
};

// The row of an assigned opcode, or null for an unassigned byte.
const AsmOpcode* asmOpcodeByByte(int opcode);
// The row whose mnemonic matches exactly, or null.
const AsmOpcode* asmOpcodeByMnemonic(std::string_view mnemonic);
// Bytes the operands of an operand kind take after the opcode byte.
int asmOperandWidth(AsmOperand operand);
// Number of assigned opcodes (186).
int asmAssignedOpcodeCount();
