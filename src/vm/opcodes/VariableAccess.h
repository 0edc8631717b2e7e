// What the local, static and member variable opcodes share: the variable operand, the store rule,
// the element type of a variable's array, element reads and writes through a variable (one index,
// two indices, a string key; one word or a record of n words) and the typed pops of indices and
// keys.
//
// Variable operand (i32 after the opcode byte):
//
//   31        24 23        16 15                         0
//   +-----------+------------+---------------------------+
//   |  (unused) | word count |  local index / ref index  |
//   +-----------+------------+---------------------------+
//
// Any of bits 16..31 set selects the multi-word form on n = bits 16..23 words (n = 0 moves
// nothing); the keyed forms never look at them.
//
// Stores never convert a value's bits: the store rule admits the payload for the variable's fixed
// type word or refuses it ("Can't convert from %s to %s") and stores 0. A variable's type word is
// never changed by a store.
#pragma once

#include "vm/VeskoValue.h"

#include <cstdint>

class CVeskoArray;

struct VariableOperand {
    int32_t index;    // bits 0..15
    bool multiWord;   // any of bits 16..31
    int32_t words;    // bits 16..23 in the multi-word form, else 1
};

inline VariableOperand decodeVariableOperand(uint32_t operand)
{
    const bool multiWord = (operand & 0xFFFF0000u) != 0;
    return { static_cast<int32_t>(operand & 0xFFFFu), multiWord,
        multiWord ? static_cast<int32_t>((operand >> 16) & 0xFFu) : 1 };
}

// A variable an opcode named: its first slot (null after the report) and the slots from there to
// the end of the table that holds it (frame locals or a class's statics).
struct VariableSlots {
    VariableOperand operand;
    CVeskoValue* slot;
    int32_t available;
};

// Reports "Illegal variable type" unless the low byte is 1..10 or VESKO_ANY; returns type.
uint32_t checkVariableType(uint32_t type);
// The payload a variable of targetType receives for value under the store rule (0 when refused,
// after the report).
uint32_t convertValue(uint32_t targetType, CVeskoValue value);
// A type word that the store rule passes unchanged, without a report, into a variable of the same
// type word: a low byte of 1 to 10 or VESKO_ANY.
inline bool isPlainVariableType(uint32_t type)
{
    const uint32_t base = veskoBaseType(type);
    return (base - VESKO_INT1) <= (VESKO_STRUCT - VESKO_INT1) || base == VESKO_ANY;
}
// Both type checks, then the converted payload into the variable.
void assignVariable(CVeskoValue& variable, uint32_t type, uint32_t payload);
// The type of the elements of a variable's array: the low 16 bits, an array of arrays turned into
// an array type (CHAR[][] gives CHAR[], INT32[] gives INT32).
inline uint32_t veskoElementType(uint32_t variableType)
{
    uint32_t element = variableType & 0xFFFFu;
    if (element & VESKO_2D_BIT)
        element = (element & ~uint32_t(VESKO_2D_BIT)) | VESKO_ARRAY_BIT;
    return element;
}

// Element reads and writes through a variable. Reads give 0 after a report; writes store nothing
// after one. One index goes through the array's int-key map when it has one.
uint32_t getVarElement(const CVeskoValue& variable, int32_t index);
uint32_t getVarElement2(const CVeskoValue& variable, int32_t row, int32_t column);
void setVarElement(const CVeskoValue& variable, int32_t index, uint32_t type, uint32_t payload);
void setVarElement2(const CVeskoValue& variable, int32_t row, int32_t column, uint32_t type, uint32_t payload);
void setVarElementByKey(const CVeskoValue& variable, const char* keyText, uint32_t type, uint32_t payload);

// Where an element form points inside the variable's array.
struct ElementAddress {
    enum Kind { ONE_INDEX, TWO_INDICES, KEY } kind;
    int32_t row;
    int32_t column;       // the index of the one-index forms
    uint32_t keyHandle;   // the string of the keyed forms
};

// The operands of the element forms, taken off the stack: the index (typed INT32 or untyped),
// row and column (column first), or the key (typed CHAR[]).
ElementAddress popElementIndex(bool typed);
ElementAddress popElementIndices(bool typed);
ElementAddress popElementKey();

// The plain forms on the slots first[0 .. available - 1] (null first: the variable could not be
// resolved, already reported). The push pushes the slot, or slots index .. index + n - 1 in the
// multi-word form; the pop stores one value, or n values from the highest slot down. Slots past
// available (which the caller has reported) are not touched: the push gives zeros for them and
// the pop still takes their values off the stack.
void pushVariableSlots(const CVeskoValue* first, int32_t available, const VariableOperand& operand);
void popVariableSlots(CVeskoValue* first, int32_t available, const VariableOperand& operand);

// The element forms on one variable (null: not resolved, already reported). The push pushes the
// element typed as the element type, or the n words of its record; the pop takes the value (or
// the n words) off the stack and stores it. internalError names the handler in the report of a
// multi-word form that finds no record ("Internal error (push_local1)").
void pushVariableElement(const CVeskoValue* variable, const ElementAddress& address, const VariableOperand& operand,
    const char* internalError);
void popVariableElement(const CVeskoValue* variable, const ElementAddress& address, const VariableOperand& operand,
    const char* internalError);

// push_raw_local[]: element index of the array whose handle the slot holds, by position, without
// the variable tests.
void pushRawElement(const CVeskoValue& variable, int32_t index, const VariableOperand& operand);
