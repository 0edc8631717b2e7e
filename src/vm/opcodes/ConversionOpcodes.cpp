// Conversion and formatting: itof, ftoi, itos, stoi, ftos, stof, format_string.
#include "vm/opcodes/OpcodeTable.h"

VESKO_UNIMPLEMENTED_OPCODE(itof)
VESKO_UNIMPLEMENTED_OPCODE(ftoi)
VESKO_UNIMPLEMENTED_OPCODE(itos)
VESKO_UNIMPLEMENTED_OPCODE(stoi)
VESKO_UNIMPLEMENTED_OPCODE(ftos)
VESKO_UNIMPLEMENTED_OPCODE(stof)
VESKO_UNIMPLEMENTED_OPCODE(format_string)
