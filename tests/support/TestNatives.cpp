// Test natives of family 99.
#include "support/TestNatives.h"

#include "vm/Interpreter.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"

// Shared between the natives and the tests, and emptied on every registerTestNatives call.
std::vector<CVeskoValue> recordedValues;
std::vector<FrameProbe> probes;
int countedCalls = 0;
std::vector<CVeskoValue> valuesToSupply;

namespace {

void recordNative()
{
    recordedValues.push_back(vmPopRaw());
}

void probeNative()
{
    CVeskoMethod* frame = vmCurrentMethod;
    // pcInStep compares how far vmPc is into the code with the frame's saved pc offset; both
    // depths are taken at the moment of the call.
    probes.push_back({ vmPc - frame->codeBase == frame->pcOffset, frame->locals == frame->inlineLocals,
        frame->localCount, frame->methodName(), vmCallDepth, vmStackDepth() });
}

void countNative()
{
    ++countedCalls;
}

void supplyNative()
{
    // An empty queue pushes nothing and leaves the stack unchanged; otherwise values are handed
    // out first in, first out.
    if (valuesToSupply.empty())
        return;
    vmPushValue(valuesToSupply.front().type, valuesToSupply.front().payload);
    valuesToSupply.erase(valuesToSupply.begin());
}

}

void registerTestNatives()
{
    registerSyscall(NATIVE_RECORD, recordNative);
    registerSyscall(NATIVE_PROBE, probeNative);
    registerSyscall(NATIVE_COUNT, countNative);
    registerSyscall(NATIVE_SUPPLY, supplyNative);
    // Clearing after registering resets the recordings even when an earlier test already
    // registered the handlers.
    recordedValues.clear();
    probes.clear();
    countedCalls = 0;
    valuesToSupply.clear();
}

std::vector<int32_t> recordedInts()
{
    std::vector<int32_t> values;
    for (const CVeskoValue& value : recordedValues)
        values.push_back(static_cast<int32_t>(value.payload));
    return values;
}
