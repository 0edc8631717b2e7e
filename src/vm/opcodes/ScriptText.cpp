// Script texts for the opcode handlers.
#include "vm/opcodes/ScriptText.h"

#include "vm/VeskoArray.h"

const char* scriptText(uint32_t stringHandle, const char* fallback)
{
    if (stringHandle == 0)
        return fallback;
    return vmStringChars(stringHandle);
}
