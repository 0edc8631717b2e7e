// Proving a class's methods (MethodProof.h): one walk per method over its own bytes.
#include "vm/MethodProof.h"

#include "vm/VeskoClass.h"
#include "vm/opcodes/OpcodeTable.h"

#include <algorithm>
#include <cstring>

namespace {

// Flags the instruction starts of the method in code[begin, end) in starts (indexed by code
// offset) when the method is proven. The loader's walk (CVeskoClass::verifyCode) already
// holds every instruction inside the code, every method's start and every jump's target on an
// instruction start of the code's walk, which the method's walk from its first byte follows up to
// end: what is left to prove is that its flow stays in the method.
void proveMethod(const std::vector<uint8_t>& code, int32_t begin, int32_t end, std::vector<bool>& starts)
{
    uint8_t last = 0;
    bool proven = true;
    for (int32_t at = begin; at < end && proven;) {
        starts[static_cast<size_t>(at)] = true;
        last = code[static_cast<size_t>(at)];
        if (opcodeJumps(last)) {
            int32_t offset;
            std::memcpy(&offset, code.data() + at + 1, sizeof offset);
            const int64_t target = static_cast<int64_t>(at) + offset;
            proven = target >= begin && target < end;
        }
        // An unassigned byte is reported as an illegal opcode when reached, and the loop goes on
        // with the next byte.
        at += 1 + std::max(0, opcodeOperandWidth(last));
    }
    if (!proven || opcodeFallsThrough(last))
        std::fill(starts.begin() + begin, starts.begin() + end, false);
}

}

void proveMethods(CVeskoClass& cls)
{
    cls.provenInstructions.assign(cls.code.size(), false);
    // The offsets at which the class's own methods begin, in order, then the end of the code.
    std::vector<int32_t> bounds;
    for (int i = 1; i <= cls.CodeCount; ++i) {
        const CodeEntry& entry = cls.CodeEntries[static_cast<size_t>(i)];
        if (entry.typesOffset != -1)
            bounds.push_back(entry.codeOffset);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    bounds.push_back(cls.codeSize);
    for (size_t k = 0; k + 1 < bounds.size(); ++k)
        proveMethod(cls.code, bounds[k], bounds[k + 1], cls.provenInstructions);
}
