// Array shape: dimensioning array variables (dim[], dim[,], dim[int]), their bounds and the
// length of a string.
//
// The dim opcodes pop the declared type word of the variable being dimensioned (its payload is
// not used) and push that type word with the new array's handle, or with 0 when the array could
// not be made (a refused element type or a size over the array cap, reported by the array
// constructor). Bounds below 1 make an empty array.
//
// Array operand rule of strlen and the bound opcodes: the type word must carry the array bit,
// else "Calling array operator on type %s" is reported; the payload is looked up as an array
// handle either way, and a bad handle gives 0.
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"

namespace {

// Bits cleared from a declared type to get the element type of dim[] and dim[,]: the array bit
// with the rest of bits 16..19, and bits 28..31. The base type, the 2-D bit and the STRUCT field
// count stay.
constexpr uint32_t DECLARED_ONLY_BITS = 0xF00F0000u;
constexpr uint32_t INT_KEYED_ELEMENT_BITS = 0x0000FFFFu;

// The declared type word, or nothing after the report when it is no array type.
bool popDeclaredType(uint32_t& declared)
{
    declared = vmDefaultStack.pop().type;
    if (declared & VESKO_ARRAY_BIT)
        return true;
    scriptError("Can't dim a non-array variable %s", veskoTypeName(declared));
    return false;
}

void pushDimensioned(uint32_t declared, const CVeskoArray* array)
{
    vmPushValue(declared, array ? array->handle() : 0);
}

CVeskoArray* popArrayOperand()
{
    CVeskoValue value = vmDefaultStack.pop();
    if (!(value.type & VESKO_ARRAY_BIT))
        scriptError("Calling array operator on type %s", veskoTypeName(value.type));
    return vmArrayPtr(value.payload);
}

// The bound an array gives, 0 for a bad handle. Counts wrap like the 32-bit bounds they come from.
template <typename Bound>
void pushBound(Bound bound)
{
    const CVeskoArray* array = popArrayOperand();
    vmPushInt(array ? static_cast<int32_t>(static_cast<uint32_t>(bound(*array))) : 0);
}

}

void op_dim1()
{
    uint32_t declared;
    if (!popDeclaredType(declared))
        return;
    auto count = static_cast<int32_t>(vmDefaultStack.pop().payload);
    pushDimensioned(declared, CVeskoArray::create(declared & ~DECLARED_ONLY_BITS, 1, count));
}

void op_dim2()
{
    uint32_t declared;
    if (!popDeclaredType(declared))
        return;
    int32_t columns = vmPopInt();
    int32_t rows = vmPopInt();
    pushDimensioned(declared, CVeskoArray::create(declared & ~DECLARED_ONLY_BITS, 1, rows, 1, columns));
}

void op_dim_int()
{
    uint32_t declared;
    if (!popDeclaredType(declared))
        return;
    CVeskoArray* array = CVeskoArray::create(declared & INT_KEYED_ELEMENT_BITS, 1, 0);
    if (array)
        array->startIntKeyMap();
    pushDimensioned(declared, array);
}

void op_col_size()
{
    pushBound([](const CVeskoArray& array) { return int64_t(array.hi()) - array.lo() + 1; });
}

void op_col_upper()
{
    pushBound([](const CVeskoArray& array) { return array.hi(); });
}

void op_col_lower()
{
    pushBound([](const CVeskoArray& array) { return array.lo(); });
}

void op_row_size()
{
    pushBound([](const CVeskoArray& array) { return int64_t(array.rowHi()) - array.rowLo() + 1; });
}

void op_row_upper()
{
    pushBound([](const CVeskoArray& array) { return array.rowHi(); });
}

void op_row_lower()
{
    pushBound([](const CVeskoArray& array) { return array.rowLo(); });
}

void op_strlen()
{
    CVeskoArray* array = popArrayOperand();
    vmPushInt(array ? array->stringLength() : 0);
}
