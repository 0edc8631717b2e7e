// The place of a script error, from the frame being interpreted.
#include "vm/ScriptErrorPlace.h"

#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/opcodes/OpcodeTable.h"

#include <cstdint>

namespace {

ScriptErrorPlaceHook placeHook = nullptr;
// Set while the place of an error is being found: an error reported meanwhile has no place of its
// own to give.
bool findingPlace = false;

// The offset of the opcode byte of the instruction that holds byte offset of the class's code,
// found by walking the method's instructions from its first one; offset itself when the walk does
// not meet it (a jump into the middle of an instruction, or code outside the method).
int32_t instructionStart(const CVeskoClass& cls, int32_t methodStart, int32_t offset)
{
    for (int64_t at = methodStart; at >= 0 && at <= offset && at < cls.codeSize;) {
        const int64_t next = at + 1 + vmOperandWidth[cls.code[static_cast<size_t>(at)]];
        if (offset < next)
            return static_cast<int32_t>(at);
        at = next;
    }
    return offset;
}

}

std::string scriptErrorPlace()
{
    const CVeskoMethod* frame = vmCurrentMethod;
    if (!frame || !isValidClassHandle(frame->classHandle))
        return {};
    CVeskoClass* cls = vmClassTable[static_cast<size_t>(frame->classHandle - CLASS_HANDLE_BASE)].cls;
    if (!cls)
        return {};
    const char* method = methodNameOf(frame->classHandle, frame->codeIndex);
    std::string place = "Script error in " + cls->name + ":" + (method ? method : "(unknown)");
    // The handlers move the pc offset past the operands they take: one before it is a byte of the
    // running instruction.
    int32_t offset = frame->pcOffset - 1;
    if (frame->codeIndex >= 1 && frame->codeIndex <= cls->CodeCount)
        offset = instructionStart(*cls, cls->CodeEntries[static_cast<size_t>(frame->codeIndex)].codeOffset, offset);
    const int traceIndex = cls->traceIndexOfOffset(offset);
    if (traceIndex >= 0 && static_cast<size_t>(traceIndex) < cls->traceRecords.size())
        return place + " at line " + std::to_string(cls->traceRecords[static_cast<size_t>(traceIndex)].lineNumber);
    return place + " at code offset " + std::to_string(offset);
}

void setScriptErrorPlaceHook(ScriptErrorPlaceHook hook)
{
    placeHook = hook;
}

void reportScriptErrorPlace()
{
    if (!placeHook || findingPlace)
        return;
    findingPlace = true;
    const std::string place = scriptErrorPlace();
    findingPlace = false;
    if (!place.empty())
        placeHook(place);
}
