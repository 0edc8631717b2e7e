// Proving a class's methods (MethodProof.h): one walk per method over its own bytes.
#include "vm/MethodProof.h"

#include "vm/VeskoClass.h"
#include "vm/opcodes/OpcodeTable.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether the method in code[begin, end) is proven; when it is, its instruction starts are
// flagged in starts (indexed by code offset).
bool proveMethod(const std::vector<uint8_t>& code, int32_t begin, int32_t end, std::vector<bool>& starts)
{
    std::vector<bool> own(static_cast<size_t>(end - begin), false);
    std::vector<int64_t> targets;
    uint8_t last = 0;
    for (int32_t at = begin; at < end;) {
        own[static_cast<size_t>(at - begin)] = true;
        last = code[static_cast<size_t>(at)];
        // An unassigned byte is reported as an illegal opcode when reached, and the loop goes on
        // with the next byte.
        const int width = std::max(0, opcodeOperandWidth(last));
        if (static_cast<int64_t>(at) + 1 + width > end)
            return false;
        if (opcodeJumps(last)) {
            int32_t offset;
            std::memcpy(&offset, code.data() + at + 1, sizeof offset);
            targets.push_back(static_cast<int64_t>(at) + offset);
        }
        at += 1 + width;
    }
    if (opcodeFallsThrough(last))
        return false;
    for (int64_t target : targets)
        if (target < begin || target >= end || !own[static_cast<size_t>(target - begin)])
            return false;
    for (size_t k = 0; k < own.size(); ++k)
        if (own[k])
            starts[static_cast<size_t>(begin) + k] = true;
    return true;
}

}

void proveMethods(CVeskoClass& cls)
{
    cls.provenInstructions.assign(cls.code.size(), false);
    cls.provenMethods.assign(static_cast<size_t>(std::max(0, cls.CodeCount)) + 1, false);
    // The loader keeps one zero byte after the code.
    if (cls.codeSize < 0 || cls.code.size() != static_cast<size_t>(cls.codeSize) + 1)
        return;
    // The offsets at which the class's own methods begin, in order, then the end of the code.
    std::vector<int32_t> bounds;
    for (int i = 1; i <= cls.CodeCount; ++i) {
        const CodeEntry& entry = cls.CodeEntries[static_cast<size_t>(i)];
        if (entry.typesOffset != -1 && entry.codeOffset >= 0 && entry.codeOffset < cls.codeSize)
            bounds.push_back(entry.codeOffset);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    bounds.push_back(cls.codeSize);
    std::vector<bool> provenFrom(static_cast<size_t>(cls.codeSize) + 1, false);
    for (size_t k = 0; k + 1 < bounds.size(); ++k)
        provenFrom[static_cast<size_t>(bounds[k])] = proveMethod(cls.code, bounds[k], bounds[k + 1], cls.provenInstructions);
    for (int i = 1; i <= cls.CodeCount; ++i) {
        const CodeEntry& entry = cls.CodeEntries[static_cast<size_t>(i)];
        cls.provenMethods[static_cast<size_t>(i)] = entry.typesOffset != -1 && entry.codeOffset >= 0
            && entry.codeOffset < cls.codeSize && provenFrom[static_cast<size_t>(entry.codeOffset)];
    }
}
