// Conversion and formatting: integer to float and back, numbers to text and back, and
// format_string. No type word is tested; a string operand's payload is looked up as an array
// handle, and every text made here is pushed as a new string.
#include "vm/ScriptError.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/FormatString.h"
#include "vm/opcodes/NumberConversions.h"
#include "vm/opcodes/OpcodeTable.h"

#include <algorithm>

namespace {

// The text of the string a popped payload names; "" after the array lookup's report.
const char* popStringText()
{
    return vmStringChars(vmDefaultStack.pop().payload);
}

// The format_string argument a popped value gives: a CHAR[] value its text, any other its word.
FormatArgument formatArgument(const CVeskoValue& value)
{
    FormatArgument argument;
    argument.word = value.payload;
    if (value.type == VESKO_STRING)
        argument.text = value.payload == 0 ? "(null)" : vmStringChars(value.payload);
    return argument;
}

}

void op_itof()
{
    vmPushFloat(veskoIntToFloat(static_cast<int32_t>(vmDefaultStack.pop().payload)));
}

void op_ftoi()
{
    vmPushInt(veskoFloatToInt(vmPopFloat()));
}

void op_itos()
{
    char text[NUMBER_TEXT_SIZE];
    veskoIntToText(static_cast<int32_t>(vmDefaultStack.pop().payload), text);
    vmPushString(text);
}

void op_ftos()
{
    char text[NUMBER_TEXT_SIZE];
    veskoFloatToText(vmPopFloat(), text);
    vmPushString(text);
}

void op_stoi()
{
    vmPushInt(veskoTextToInt(popStringText()));
}

void op_stof()
{
    vmPushFloat(veskoTextToFloat(popStringText()));
}

void op_format_string()
{
    uint32_t formatHandle = vmDefaultStack.pop().payload;
    auto count = static_cast<int32_t>(vmDefaultStack.pop().payload);
    if (count < 0 || count > FORMAT_ARGUMENT_SLOTS)
        scriptError("Format argument count %d out of range (0..%d)", count, FORMAT_ARGUMENT_SLOTS);
    if (count > vmDefaultStack.depth()) {
        vmDefaultStack.error("Stack underflow");
        count = vmDefaultStack.depth();
    }
    count = std::max(count, 0);

    // The value popped i-th is argument count - 1 - i: the first one pushed is the first argument.
    // Beyond the slots, the values pushed last are dropped.
    FormatArgument arguments[FORMAT_ARGUMENT_SLOTS];
    for (int32_t i = 0; i < count; ++i) {
        CVeskoValue value = vmDefaultStack.pop();
        int32_t slot = count - 1 - i;
        if (slot < FORMAT_ARGUMENT_SLOTS)
            arguments[slot] = formatArgument(value);
    }
    const char* format = vmStringChars(formatHandle);
    char text[FORMAT_RESULT_SIZE];
    formatString(format, arguments, std::min(count, FORMAT_ARGUMENT_SLOTS), text);
    vmPushString(text);
}
