// Direct calls of operand-less opcode handlers.
#include "support/OpcodeCalls.h"

#include "vm/VeskoStack.h"

#include <cstring>

std::vector<CVeskoValue> callOpcode(OpcodeFunc handler, std::initializer_list<CVeskoValue> operands)
{
    // Clearing before and after the call means leftovers from an earlier call neither reach the
    // handler nor stay behind for the next one.
    vmDefaultStack.clear();
    for (const CVeskoValue& operand : operands)
        vmDefaultStack.push(operand.type, operand.payload);
    handler();
    std::vector<CVeskoValue> stack;
    for (int i = 0; i < vmDefaultStack.depth(); ++i)
        stack.push_back(vmDefaultStack.entry(i));
    vmDefaultStack.clear();
    return stack;
}

CVeskoValue intValue(int32_t value)
{
    // The payload holds the two's-complement bits, so intValue(-1) has payload 0xFFFFFFFF.
    return CVeskoValue { VESKO_INT32, static_cast<uint32_t>(value) };
}

CVeskoValue floatValue(float value)
{
    CVeskoValue result { VESKO_FLOAT, 0 };
    // The float's bits are copied without conversion, so 1.0f becomes payload 0x3F800000. floatOf
    // below reverses this.
    std::memcpy(&result.payload, &value, sizeof value);
    return result;
}

float floatOf(const CVeskoValue& value)
{
    float result;
    std::memcpy(&result, &value.payload, sizeof result);
    return result;
}
