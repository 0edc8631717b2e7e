// Test helper for opcode handlers that read no operand: pushes the operands (first one lowest),
// calls the handler directly and gives back the whole stack afterwards, bottom first.
#pragma once

#include "support/MethodRunner.h"

#include "vm/VeskoValue.h"
#include "vm/opcodes/OpcodeTable.h"

#include <initializer_list>
#include <vector>

std::vector<CVeskoValue> callOpcode(OpcodeFunc handler, std::initializer_list<CVeskoValue> operands);

CVeskoValue intValue(int32_t value);
CVeskoValue floatValue(float value);
float floatOf(const CVeskoValue& value);
