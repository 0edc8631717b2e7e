// The plain loop's dispatch copy of a class's code: one 16-bit row number per code byte (and one
// for the code's end). At an instruction start of a method the loader proved (MethodProof.h) it
// holds the opcode, or the row of a run of instructions of the fused row list that begins there
// (all of the run's instructions in that method); a jump into a run or a run left early goes on
// instruction by instruction. Every other byte, and the code's end, holds the checked row: the
// loop checks that the opcode and its operands lie inside the code, and a jump's target, before
// it runs the instruction there. Operands are always read from the code itself, so the copy only
// decides which row the loop runs at an instruction.
#pragma once

#include "vm/FusedRowList.h"
#include "vm/VeskoClass.h"

#include <cstdint>
#include <vector>

// Dispatch row numbers: 0..255 are the opcode rows, then one per fused row in list order, then the
// trap row of the watched copies (BreakpointTraps.h), then the checked row.
enum DispatchRow : uint16_t {
    DISPATCH_LAST_OPCODE_ROW = 255,
#define VESKO_FUSED_NUMBER(name, ...) FUSED_ROW_##name,
    VESKO_FUSED_ROW_LIST(VESKO_FUSED_NUMBER)
#undef VESKO_FUSED_NUMBER
    DISPATCH_BREAKPOINT_TRAP,
    DISPATCH_CHECKED_FETCH,
    DISPATCH_ROW_COUNT
};

// Fills rows (code.size() entries) with a dispatch copy of the class's code. With trapped (one
// flag per code byte), every trapped byte holds the trap row and no fused row holds an instruction
// that begins on one. A class without the loader's proof runs all checked.
void buildDispatchRows(const CVeskoClass& cls, const std::vector<bool>* trapped, std::vector<uint16_t>& rows);

// Builds the class's dispatch copy.
const uint16_t* buildDispatchCode(CVeskoClass* cls);

// The dispatch copy of the class's code (code.size() entries), built on first use.
inline const uint16_t* dispatchCodeOf(CVeskoClass* cls)
{
    return cls->dispatchCode.size() == cls->code.size() ? cls->dispatchCode.data() : buildDispatchCode(cls);
}

// A dispatch copy of a class's code (rows) looked up by code address: the row of the instruction
// at pc is the entry at 2 * pc + bias (modulo the address width), one addressing mode for the
// processor.
class DispatchByAddress {
public:
    DispatchByAddress(const CVeskoClass* cls, const uint16_t* rows)
        : m_bias(reinterpret_cast<uintptr_t>(rows) - 2 * reinterpret_cast<uintptr_t>(cls->code.data()))
    {
    }
    uint16_t rowAt(const uint8_t* pc) const
    {
        return *reinterpret_cast<const uint16_t*>(m_bias + 2 * reinterpret_cast<uintptr_t>(pc));
    }

private:
    uintptr_t m_bias;
};
