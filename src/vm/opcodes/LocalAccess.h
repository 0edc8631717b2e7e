// The common case of the plain local-variable forms push_local and pop_local (one word, an index
// inside the frame), inline so that the interpreter loop runs it without a call; their handlers
// run the same code. Everything else (multi-word forms, an index outside the frame) goes to the
// out-of-line routines of LocalOpcodes.cpp with the operand.
#pragma once

#include "vm/Interpreter.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/VariableAccess.h"

void pushLocalOperand(uint32_t operand);
void popLocalOperand(uint32_t operand);

// A type word whose value the store rule passes unchanged into a variable of the same type
// without any report: a low byte of 1 to 10 or VESKO_ANY.
inline bool isPlainVariableType(uint32_t type)
{
    const uint32_t base = veskoBaseType(type);
    return (base - VESKO_INT1) <= (VESKO_STRUCT - VESKO_INT1) || base == VESKO_ANY;
}

// One word at an index inside the frame (bits 16..31 are 0 and the index is below the count):
// done here; false for everything else.
inline bool pushLocalFast(const CVeskoMethod* frame, uint32_t operand)
{
    if (operand >= static_cast<uint32_t>(frame->localCount)) [[unlikely]]
        return false;
    const CVeskoValue& slot = frame->locals[operand];
    vmPushValue(slot.type, slot.payload);
    return true;
}

inline bool popLocalFast(CVeskoMethod* frame, uint32_t operand)
{
    if (operand >= static_cast<uint32_t>(frame->localCount)) [[unlikely]]
        return false;
    const CVeskoValue value = vmPopRaw();
    CVeskoValue& slot = frame->locals[operand];
    if (value.type == slot.type && isPlainVariableType(slot.type)) [[likely]]
        slot.payload = value.payload;
    else
        assignVariable(slot, value.type, value.payload);
    return true;
}
