// String operations: add_str, add_chr, strcat and streq. The texts are worked on by the string
// operations of the array machinery; these handlers add the operand rule and the stack shape.
//
// String operand rule: a value passes as a string when its type word is CHAR[], when its
// payload is 0 (the null string), or when its base type is ANY or STRUCT. Any other value is
// reported ("Can't convert from %s to CHAR[]") and counts as the null string.
#include "vm/ScriptError.h"
#include "vm/VeskoStrings.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"

namespace {

// The string handle an operand gives under the string operand rule.
uint32_t stringOperand(const CVeskoValue& value)
{
    uint32_t base = veskoBaseType(value.type);
    if (value.type == VESKO_STRING || value.payload == 0 || base == VESKO_ANY || base == VESKO_STRUCT)
        return value.payload;
    scriptError("Can't convert from %s to %s", veskoTypeName(value.type), veskoTypeName(VESKO_STRING));
    return 0;
}

uint32_t popStringOperand()
{
    return stringOperand(vmDefaultStack.pop());
}

// Two null strings are equal; a null string never equals another string, not even an empty one.
bool stringsEqual(uint32_t a, uint32_t b)
{
    if (a == 0 || b == 0)
        return a == b;
    return stringCompare(a, b) == 0;
}

}

void op_add_str()
{
    uint32_t b = popStringOperand();
    uint32_t a = popStringOperand();
    vmPushValue(VESKO_STRING, stringAdd(a, b));
}

void op_add_chr()
{
    CVeskoValue b = vmDefaultStack.pop();
    uint32_t a = popStringOperand();
    uint32_t joined = b.type == VESKO_STRING ? stringAdd(a, b.payload) : stringAddChar(a, b.payload);
    vmPushValue(VESKO_STRING, joined);
}

void op_strcat()
{
    uint32_t b = popStringOperand();
    uint32_t a = popStringOperand();
    stringAppend(a, b);
}

void op_streq()
{
    CVeskoValue b = vmDefaultStack.pop();
    CVeskoValue a = vmDefaultStack.pop();
    if (a.payload == 0 || b.payload == 0) {
        vmPushInt(a.payload == b.payload ? 1 : 0);
        return;
    }
    uint32_t first = stringOperand(a);
    uint32_t second = stringOperand(b);
    vmPushInt(stringsEqual(first, second) ? 1 : 0);
}
