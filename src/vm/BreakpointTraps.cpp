// Trapped dispatch copies: the breakpoint lines of a class found by one walk over its code and its
// trace records, with the rule of CVeskoClass::traceIndexOfOffset (the last record with code, in
// the records' order, before the first one past the offset).
#include "vm/BreakpointTraps.h"

#include "vm/DispatchCode.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/debug/VeskoDebugger.h"

#include <algorithm>
#include <vector>

namespace {

// The line indices of the debugger's breakpoints in the class.
std::vector<int32_t> breakpointLinesOf(const CVeskoClass& cls)
{
    std::vector<int32_t> lines;
    for (const Breakpoint& breakpoint : vmDebugger->breakpoints)
        if (breakpoint.classHandle == cls.ClassHandle)
            lines.push_back(breakpoint.lineIndex);
    return lines;
}

// One flag per code byte: whether the byte lies on one of the lines.
std::vector<bool> bytesOnLines(CVeskoClass& cls, const std::vector<int32_t>& lines)
{
    const std::vector<TraceLine>& records = cls.traceLines();
    std::vector<bool> trapped(cls.code.size(), false);
    const size_t codeSize = std::min(cls.code.size(), static_cast<size_t>(std::max(0, cls.codeSize)));
    size_t next = 0;
    int lineIndex = -1;
    for (size_t offset = 0; offset < codeSize; ++offset) {
        for (; next < records.size(); ++next) {
            const int32_t recordOffset = records[next].codeOffset;
            if (recordOffset == -1)
                continue;
            if (recordOffset > static_cast<int64_t>(offset))
                break;
            lineIndex = static_cast<int>(next);
        }
        trapped[offset] = std::find(lines.begin(), lines.end(), lineIndex) != lines.end();
    }
    return trapped;
}

}

const uint16_t* watchedDispatchOf(CVeskoClass* cls)
{
    const uint16_t* plain = dispatchCodeOf(cls);
    if (!vmDebugger || vmDebugger->breakpointsStored == 0)
        return plain;
    if (cls->trapsDebugger != vmDebugger || cls->trapsGeneration != breakpointGeneration) {
        cls->trapsDebugger = vmDebugger;
        cls->trapsGeneration = breakpointGeneration;
        const std::vector<int32_t> lines = breakpointLinesOf(*cls);
        cls->trapsSet = !lines.empty();
        if (cls->trapsSet) {
            const std::vector<bool> trapped = bytesOnLines(*cls, lines);
            buildDispatchRows(*cls, &trapped, cls->trappedDispatchCode);
        }
    }
    return cls->trapsSet ? cls->trappedDispatchCode.data() : plain;
}
