// The dispatch table and what the opcode list says of every byte, filled from the list at compile
// time, so that no script can ever dispatch through an empty row.
#include "vm/opcodes/OpcodeTable.h"

#include "vm/Interpreter.h"
#include "vm/ScriptError.h"

#include <array>

namespace {

// Four parallel arrays indexed by the opcode byte; opcodeOperandWidth treats a null entry in texts
// as an unassigned byte.
struct OpcodeRows {
    std::array<OpcodeEntry, 256> entries;
    std::array<uint8_t, 256> widths;
    std::array<const char*, 256> texts;
    std::array<uint8_t, 256> propertyBits;
};

// Every byte first gets the illegal row, then each opcode list entry overwrites its own byte, so a
// byte listed twice keeps its last entry.
constexpr OpcodeRows assignedRows()
{
    OpcodeRows rows {};
    for (int opcode = 0; opcode < 256; ++opcode) {
        rows.entries[opcode] = OpcodeEntry { op_illegal_opcode, print_illegal_opcode };
        rows.widths[opcode] = 0;
        rows.texts[opcode] = nullptr;
        rows.propertyBits[opcode] = NO_PROPERTY;
    }
#define VESKO_ASSIGN_ROW(byte, row, handler, text, width, printer, properties, effect) \
    rows.entries[byte] = OpcodeEntry { op_##handler, print_##row };            \
    rows.widths[byte] = width;                                                 \
    rows.texts[byte] = text;                                                   \
    rows.propertyBits[byte] = properties;
    VESKO_OPCODE_LIST(VESKO_ASSIGN_ROW)
#undef VESKO_ASSIGN_ROW
    return rows;
}

// Built by constant evaluation, so vmOpcodeTable and vmOperandWidth never see a partly filled
// table.
constexpr OpcodeRows ROWS = assignedRows();

bool isOpcodeByte(int opcode)
{
    return opcode >= 0 && opcode <= 255;
}

}

// Copies ROWS.entries element by element, sixteen groups of sixteen, so all 256 rows come from
// assignedRows.
const OpcodeEntry vmOpcodeTable[256] = {
#define VESKO_ROW_ENTRY(index) ROWS.entries[index],
#define VESKO_ROW_ENTRIES_16(base)                                                                                     \
    VESKO_ROW_ENTRY(base + 0)                                                                                          \
    VESKO_ROW_ENTRY(base + 1) VESKO_ROW_ENTRY(base + 2) VESKO_ROW_ENTRY(base + 3) VESKO_ROW_ENTRY(base + 4)            \
        VESKO_ROW_ENTRY(base + 5) VESKO_ROW_ENTRY(base + 6) VESKO_ROW_ENTRY(base + 7) VESKO_ROW_ENTRY(base + 8)        \
            VESKO_ROW_ENTRY(base + 9) VESKO_ROW_ENTRY(base + 10) VESKO_ROW_ENTRY(base + 11) VESKO_ROW_ENTRY(base + 12) \
                VESKO_ROW_ENTRY(base + 13) VESKO_ROW_ENTRY(base + 14) VESKO_ROW_ENTRY(base + 15)
    VESKO_ROW_ENTRIES_16(0) VESKO_ROW_ENTRIES_16(16) VESKO_ROW_ENTRIES_16(32) VESKO_ROW_ENTRIES_16(48)
        VESKO_ROW_ENTRIES_16(64) VESKO_ROW_ENTRIES_16(80) VESKO_ROW_ENTRIES_16(96) VESKO_ROW_ENTRIES_16(112)
            VESKO_ROW_ENTRIES_16(128) VESKO_ROW_ENTRIES_16(144) VESKO_ROW_ENTRIES_16(160) VESKO_ROW_ENTRIES_16(176)
                VESKO_ROW_ENTRIES_16(192) VESKO_ROW_ENTRIES_16(208) VESKO_ROW_ENTRIES_16(224) VESKO_ROW_ENTRIES_16(240)
#undef VESKO_ROW_ENTRIES_16
#undef VESKO_ROW_ENTRY
};

// ROWS lives for the whole program, so this pointer stays valid; unassigned bytes read 0 here but
// -1 through opcodeOperandWidth.
const uint8_t* const vmOperandWidth = ROWS.widths.data();

int opcodeOperandWidth(int opcode)
{
    // Returning -1 separates a byte with no instruction from an assigned opcode that simply has
    // width 0.
    if (!isOpcodeByte(opcode) || !ROWS.texts[opcode])
        return -1;
    return ROWS.widths[opcode];
}

bool opcodeHasCodeOffset(int opcode)
{
    return isOpcodeByte(opcode) && (ROWS.propertyBits[opcode] & CODE_OFFSET) != 0;
}

bool opcodeJumps(int opcode)
{
    return isOpcodeByte(opcode) && (ROWS.propertyBits[opcode] & JUMPS) != 0;
}

bool opcodeFallsThrough(int opcode)
{
    // Out-of-range values count as falling through, the opposite default from opcodeJumps and
    // opcodeHasCodeOffset; for example opcodeFallsThrough(300) is true while opcodeJumps(300) is
    // false.
    return !isOpcodeByte(opcode) || (ROWS.propertyBits[opcode] & NO_FALL_THROUGH) == 0;
}

const char* opcodeTraceText(int opcode)
{
    return isOpcodeByte(opcode) ? ROWS.texts[opcode] : nullptr;
}

void op_illegal_opcode()
{
    scriptError("Illegal opcode");
}

void op_unimplemented_opcode()
{
    scriptError("Unimplemented opcode");
}
