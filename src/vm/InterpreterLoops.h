// The interpreter's two loops; interpretFrame (Interpreter.h) chooses one for each run of a frame.
// Both run the current frame (vmCurrentMethod, with vmPc and the code area set) until it returns,
// ends, yields or its thread leaves the running state.
#pragma once

#include "vm/Interpreter.h"
#include "vm/opcodes/OpcodeTable.h"

#include <cstdint>

class CVeskoMethod;

// The plain loop (PlainLoop.cpp): the common cases of the commonest rows inline, runs of
// instructions as one row, and calls of the running class's own methods in place of their callers.
void runPlainLoop(CVeskoMethod* frame);
// The debug loop (DebugLoop.cpp): every row through its handler, with the debugger's calls.
void runDebugLoop(CVeskoMethod* frame);

// Reports "Code ptr %p out of range (%p..%p)" for a pc or a jump target outside the code area.
void reportCodePointer(const uint8_t* target);
// The fetch check: false after that report when the opcode at pc or its operands leave the code.
// Inline: the plain loop makes it at every instruction near the end of the code.
inline bool instructionInsideCode(const uint8_t* pc)
{
    if (pc < vmCodeStart || pc >= vmCodeEnd || vmCodeEnd - pc - 1 < vmOperandWidth[*pc]) {
        reportCodePointer(pc);
        return false;
    }
    return true;
}
