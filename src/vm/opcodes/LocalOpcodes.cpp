// Local variables of the running method: the plain forms and their multi-word forms; the element
// forms are not built yet.
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"

namespace {

constexpr uint32_t VARIABLE_INDEX_MASK = 0xFFFF;
constexpr uint32_t VARIABLE_MULTIWORD_MASK = 0xFFFF0000;

struct LocalRange {
    int32_t first;
    int32_t count; // -1 for the plain one-word form
};

// The slots an operand names, or count 0 after the report when they leave the frame.
LocalRange localRange(uint32_t operand)
{
    int32_t index = static_cast<int32_t>(operand & VARIABLE_INDEX_MASK);
    int32_t words = (operand & VARIABLE_MULTIWORD_MASK) ? static_cast<int32_t>((operand >> 16) & 0xFF) : 1;
    int32_t slots = vmCurrentMethod->localCount;
    if (index >= slots) {
        scriptError("Local variable %d out of range (%d..%d)", index, 0, slots);
        return { index, 0 };
    }
    if (index + words > slots) {
        scriptError("Local variable %d out of range (%d..%d)", index + words - 1, 0, slots);
        return { index, 0 };
    }
    return { index, words };
}

}

void op_push_local()
{
    LocalRange range = localRange(static_cast<uint32_t>(takeOperandInt()));
    for (int32_t i = 0; i < range.count; ++i) {
        const CVeskoValue& slot = vmCurrentMethod->locals[range.first + i];
        vmPushValue(slot.type, slot.payload);
    }
}

void op_pop_local()
{
    uint32_t operand = static_cast<uint32_t>(takeOperandInt());
    LocalRange range = localRange(operand);
    int32_t words = (operand & VARIABLE_MULTIWORD_MASK) ? static_cast<int32_t>((operand >> 16) & 0xFF) : 1;
    for (int32_t i = words - 1; i >= 0; --i) {
        CVeskoValue value = vmPopRaw();
        if (i >= range.count)
            continue;
        CVeskoValue& slot = vmCurrentMethod->locals[range.first + i];
        slot.payload = bindArgument(slot.type, value.type, value.payload);
    }
}

VESKO_UNIMPLEMENTED_OPCODE(push_local1)
VESKO_UNIMPLEMENTED_OPCODE(pop_local1)
VESKO_UNIMPLEMENTED_OPCODE(push_local2)
VESKO_UNIMPLEMENTED_OPCODE(pop_local2)
VESKO_UNIMPLEMENTED_OPCODE(push_local_map)
VESKO_UNIMPLEMENTED_OPCODE(pop_local_map)
VESKO_UNIMPLEMENTED_OPCODE(push_raw_local1)
