// Natives for script tests, registered under family 99 (no real family uses it):
//   990001 record: pops one value and appends it to recordedValues
//   990002 probe:  appends what the running frame looks like to probes
//   990003 count:  counts its calls
//   990004 supply: pushes the first value of valuesToSupply and removes it
// Registration is idempotent: the registry keeps the first handler of a number.
#pragma once

#include "vm/VeskoValue.h"

#include <string>
#include <vector>

constexpr int NATIVE_RECORD = 990001;
constexpr int NATIVE_PROBE = 990002;
constexpr int NATIVE_COUNT = 990003;
constexpr int NATIVE_SUPPLY = 990004;

struct FrameProbe {
    bool pcInStep;       // vmPc - code base == pc offset
    bool inlineLocals;   // the locals use the frame's inline storage
    int localCount;
    std::string methodName;
    int callDepth;
    int stackDepth;
};

extern std::vector<CVeskoValue> recordedValues;
// The payloads of recordedValues as integers.
std::vector<int32_t> recordedInts();
extern std::vector<FrameProbe> probes;
extern int countedCalls;
extern std::vector<CVeskoValue> valuesToSupply;

// Registers the natives and empties what they recorded.
void registerTestNatives();
