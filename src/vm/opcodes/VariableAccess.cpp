// The store rule, element access through variables and the plain and element forms shared by the
// local, static and member variable opcodes.
#include "vm/opcodes/VariableAccess.h"

#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

#include <cstring>
#include <string>

namespace {

// Type words compared as signed numbers, as the store rule does.
constexpr int32_t SIGNED_INT32 = VESKO_INT32;
constexpr int32_t SIGNED_OBJECT = VESKO_OBJECT;
// What the forms push when the variable itself could not be had.
constexpr uint32_t NEUTRAL_TYPE = VESKO_INT32;

// The array a variable holds, after the variable tests; null after a report.
CVeskoArray* arrayOfVariable(const CVeskoValue& variable)
{
    checkVariableType(variable.type);
    if (!(variable.type & VESKO_ARRAY_BIT)) {
        scriptError("Using array reference on non-array variable");
        return nullptr;
    }
    return vmArrayPtr(variable.payload);
}

// The characters of a key string; null after a report (bad handle, not a string, no 0).
const char* keyTextOf(uint32_t keyHandle)
{
    CVeskoArray* key = vmArrayPtr(keyHandle);
    return key ? key->stringText() : nullptr;
}

// Reads the k-th 4-byte word of a record with memcpy, so a record needs no alignment; k = 2 reads
// bytes 8..11.
int32_t fieldWord(const uint8_t* record, int32_t k)
{
    uint32_t word;
    std::memcpy(&word, record + 4 * int64_t(k), sizeof word);
    return static_cast<int32_t>(word);
}

// Out-of-bounds reads of arrays that allow them share this record; callers compare against its
// address to keep writes away from it.
const uint8_t* const ZERO_RECORD = reinterpret_cast<const uint8_t*>(vmZeroRecord);

// The record an element form addresses in a record array: its first byte; ZERO_RECORD when it lies
// outside the bounds of an array that allows that; null when there is none (reported where the
// array operations report). byIntKey: one index goes through the int-key map when there is one.
const uint8_t* elementRecord(CVeskoArray* array, const ElementAddress& address, bool byIntKey)
{
    // An array with no fields per element has no record to give.
    if (array->fieldCount() == 0)
        return nullptr;
    // The row length of a two-index array: lo 0 and hi 4 give 5 columns.
    const int64_t columns = int64_t(array->hi()) - array->lo() + 1;
    int64_t position; // elements from the first one
    if (address.kind == ElementAddress::ONE_INDEX) {
        int32_t index = address.column;
        if (byIntKey && array->hasIntKeyMap()) {
            if (array->dimensions() == 2) {
                scriptError("Accessing [n,n] as [\"\"]");
                return nullptr;
            }
            // The index is replaced by the slot the int-key map gives, and must still be a valid
            // index of the array.
            index = array->findIntKey(index);
            if (index == VESKO_MISSING_KEY || !array->isValidIndex(index))
                return nullptr;
        } else {
            // Reported but not refused: the access goes on with the index counted from the first
            // element.
            if (array->dimensions() == 2)
                scriptError("Accessing [n,n] as [n]");
            if (index < array->lo() || index > array->hi()) {
                // Only arrays whose out-of-bounds flag is set get the zero record; others report
                // and give null.
                if (array->outOfBoundsFlag())
                    return ZERO_RECORD;
                scriptError("Get %d[%d] out of bounds dimmed[%d..%d]", static_cast<int32_t>(array->handle()), index,
                    array->lo(), array->hi());
                return nullptr;
            }
        }
        position = int64_t(index) - array->lo();
    } else {
        if (array->dimensions() == 1) {
            scriptError("Accessing [n] as [n,n]");
            return nullptr;
        }
        if (!array->isValidIndex2(address.row, address.column)) {
            if (array->outOfBoundsFlag())
                return ZERO_RECORD;
            scriptError("Get %d[%d,%d] out of bounds dimmed[%d:%d, %d:%d]", static_cast<int32_t>(array->handle()),
                address.row, address.column, array->rowLo(), array->rowHi(), array->lo(), array->hi());
            return nullptr;
        }
        // Row-major: rows from rowLo, columns lo 0 to hi 4 (5 columns), row 2 of rows from 1,
        // column 3 gives 5 * 1 + 3 = 8 elements in.
        position = columns * (int64_t(address.row) - array->rowLo()) + (int64_t(address.column) - array->lo());
    }
    const uint8_t* elements = array->elements();
    // Positions count elements, so the byte offset is position times element size; with no element
    // storage there is no record.
    return elements ? elements + position * array->elementSize() : nullptr;
}

// The record of a multi-word element form, or null after the handler's internal-error report
// (also when n words would run past the record).
uint8_t* recordForWords(CVeskoArray* array, const ElementAddress& address, int32_t words, bool byIntKey,
    const char* internalError)
{
    const uint8_t* record = array ? elementRecord(array, address, byIntKey) : nullptr;
    // A form asking for more words than the record has fields gets no record; the zero record is
    // not held to this test.
    if (record && record != ZERO_RECORD && words > array->fieldCount())
        record = nullptr;
    if (!record)
        scriptError("Internal error (%s)", internalError);
    return const_cast<uint8_t*>(record);
}

void pushRecordWords(const uint8_t* record, int32_t words, uint32_t elementType)
{
    for (int32_t k = 0; k < words; ++k)
        vmPushValue(elementType, record ? static_cast<uint32_t>(fieldWord(record, k)) : 0);
}

// The checks of every element store; the payload to store, or false when nothing is stored.
bool prepareElementStore(const CVeskoValue& variable, uint32_t type, uint32_t& payload)
{
    checkVariableType(variable.type);
    checkVariableType(type);
    if (!(variable.type & VESKO_ARRAY_BIT)) {
        scriptError("Using array reference on non-array variable");
        return false;
    }
    // The payload is converted to the array's element type, not to the variable's array type.
    payload = convertValue(veskoElementType(variable.type), CVeskoValue { type, payload });
    return true;
}

}

uint32_t checkVariableType(uint32_t type)
{
    uint32_t base = veskoBaseType(type);
    // Only base types from INT1 through STRUCT, or ANY, pass; the report does not stop the caller,
    // which goes on with the type.
    if (!((base >= VESKO_INT1 && base <= VESKO_STRUCT) || base == VESKO_ANY))
        scriptError("Illegal variable type");
    return type;
}

uint32_t convertValue(uint32_t targetType, CVeskoValue value)
{
    const int32_t target = static_cast<int32_t>(targetType);
    const int32_t source = static_cast<int32_t>(value.type);
    // Identical type words pass first, before any other rule, so even an ANY-to-ANY or
    // STRUCT-to-STRUCT store never reaches the report.
    if (value.type == targetType)
        return value.payload;
    // A zero payload is admitted into any type with no report, which is how the null value of any
    // kind is stored.
    if (value.payload == 0)
        return 0;
    // ANY on either side admits the payload unchanged.
    if (veskoBaseType(value.type) == VESKO_ANY || veskoBaseType(targetType) == VESKO_ANY)
        return value.payload;
    // The comparisons are signed, so any type word numerically at or below INT32, including one
    // with bit 31 set, counts as an int here; an OBJECT may go into such a type, and such a type
    // into OBJECT or another such type.
    if (source == SIGNED_OBJECT && target <= SIGNED_INT32)
        return value.payload;
    if (source <= SIGNED_INT32 && (target == SIGNED_OBJECT || target <= SIGNED_INT32))
        return value.payload;
    // STRUCT on either side admits the payload; anything left is refused with a report and stores
    // 0.
    if (veskoBaseType(value.type) == VESKO_STRUCT || veskoBaseType(targetType) == VESKO_STRUCT)
        return value.payload;
    scriptError("Can't convert from %s to %s", veskoTypeName(value.type), veskoTypeName(targetType));
    return 0;
}

void assignVariable(CVeskoValue& variable, uint32_t type, uint32_t payload)
{
    checkVariableType(variable.type);
    checkVariableType(type);
    // Only the payload is written: the variable's own type word decides the conversion and never
    // changes.
    variable.payload = convertValue(variable.type, CVeskoValue { type, payload });
}

uint32_t getVarElement(const CVeskoValue& variable, int32_t index)
{
    CVeskoArray* array = arrayOfVariable(variable);
    if (!array)
        return 0;
    // With an int-key map the index is a key, not a position.
    return array->hasIntKeyMap() ? array->getByIntKey(index) : array->get(index);
}

uint32_t getVarElement2(const CVeskoValue& variable, int32_t row, int32_t column)
{
    CVeskoArray* array = arrayOfVariable(variable);
    return array ? array->get2(row, column) : 0;
}

void setVarElement(const CVeskoValue& variable, int32_t index, uint32_t type, uint32_t payload)
{
    if (!prepareElementStore(variable, type, payload))
        return;
    // prepareElementStore has converted the payload already; a bad handle stores nothing.
    CVeskoArray* array = vmArrayPtr(variable.payload);
    if (!array)
        return;
    if (array->hasIntKeyMap())
        array->setByIntKey(index, payload);
    else
        array->set(index, payload);
}

void setVarElement2(const CVeskoValue& variable, int32_t row, int32_t column, uint32_t type, uint32_t payload)
{
    if (!prepareElementStore(variable, type, payload))
        return;
    if (CVeskoArray* array = vmArrayPtr(variable.payload))
        array->set2(row, column, payload);
}

void setVarElementByKey(const CVeskoValue& variable, const char* keyText, uint32_t type, uint32_t payload)
{
    if (!prepareElementStore(variable, type, payload) || !keyText)
        return;
    CVeskoArray* array = vmArrayPtr(variable.payload);
    if (!array)
        return;
    // The key may be the characters of this very array, which a new key moves.
    const std::string key(keyText);
    array->setByStrKey(key.c_str(), payload);
}

ElementAddress popElementIndex(bool typed)
{
    // The typed pop converts the value to INT32; the untyped pop takes the raw payload of any
    // type.
    uint32_t index = typed ? vmPopValue(VESKO_INT32) : vmPopRaw().payload;
    return { ElementAddress::ONE_INDEX, 0, static_cast<int32_t>(index), 0 };
}

ElementAddress popElementIndices(bool typed)
{
    // The column is on top of the stack, so the script pushes the row first, then the column.
    uint32_t column = typed ? vmPopValue(VESKO_INT32) : vmPopRaw().payload;
    uint32_t row = typed ? vmPopValue(VESKO_INT32) : vmPopRaw().payload;
    return { ElementAddress::TWO_INDICES, static_cast<int32_t>(row), static_cast<int32_t>(column), 0 };
}

ElementAddress popElementKey()
{
    // The key stays a string handle here; its characters are fetched only when the element is
    // accessed.
    return { ElementAddress::KEY, 0, 0, vmPopValue(VESKO_STRING) };
}

void pushVariableSlots(const CVeskoValue* first, int32_t available, const VariableOperand& operand)
{
    // Exactly operand.words values are pushed whether or not the slots exist, so a failed resolve
    // leaves the stack as the bytecode expects; n = 0 pushes nothing.
    for (int32_t k = 0; k < operand.words; ++k) {
        if (first && k < available)
            vmPushValue(first[k].type, first[k].payload);
        else
            vmPushValue(NEUTRAL_TYPE, 0);
    }
}

void popVariableSlots(CVeskoValue* first, int32_t available, const VariableOperand& operand)
{
    // Runs from the highest slot down because the last value pushed is on top: for n = 3 the top
    // value goes to slot 2, the one under it to slot 1, the lowest to slot 0.
    for (int32_t k = operand.words - 1; k >= 0; --k) {
        CVeskoValue value = vmPopRaw();
        if (first && k < available)
            assignVariable(first[k], value.type, value.payload);
    }
}

void pushVariableElement(const CVeskoValue* variable, const ElementAddress& address, const VariableOperand& operand,
    const char* internalError)
{
    // With no variable the neutral type is pushed so the form's result still has a type word.
    const uint32_t elementType = variable ? veskoElementType(variable->type) : NEUTRAL_TYPE;
    // The keyed forms ignore the word count and fall through to the single-word access.
    if (operand.multiWord && address.kind != ElementAddress::KEY) {
        CVeskoArray* array = variable ? arrayOfVariable(*variable) : nullptr;
        // A missing record is reported inside recordForWords and pushes n zeros.
        pushRecordWords(recordForWords(array, address, operand.words, true, internalError), operand.words,
            elementType);
        return;
    }
    uint32_t result = 0;
    if (variable) {
        switch (address.kind) {
        case ElementAddress::ONE_INDEX:
            result = getVarElement(*variable, address.column);
            break;
        case ElementAddress::TWO_INDICES:
            result = getVarElement2(*variable, address.row, address.column);
            break;
        case ElementAddress::KEY:
            if (CVeskoArray* array = arrayOfVariable(*variable)) {
                if (const char* key = keyTextOf(address.keyHandle))
                    result = array->getByStrKey(key);
            }
            break;
        }
    }
    vmPushValue(elementType, result);
}

void popVariableElement(const CVeskoValue* variable, const ElementAddress& address, const VariableOperand& operand,
    const char* internalError)
{
    if (operand.multiWord && address.kind != ElementAddress::KEY) {
        CVeskoArray* array = variable ? arrayOfVariable(*variable) : nullptr;
        uint8_t* record = recordForWords(array, address, operand.words, true, internalError);
        for (int32_t k = operand.words - 1; k >= 0; --k) {
            // All n words are popped even with no record, so the stack stays balanced after a
            // report.
            uint32_t word = vmPopRaw().payload;
            // Out of bounds of an array that allows it: the values go, the shared zeros stay.
            if (record && record != ZERO_RECORD)
                std::memcpy(record + 4 * int64_t(k), &word, sizeof word);
        }
        return;
    }
    // The value is popped before the variable test, so an unresolved variable still consumes it.
    CVeskoValue value = vmPopRaw();
    if (!variable)
        return;
    switch (address.kind) {
    case ElementAddress::ONE_INDEX:
        setVarElement(*variable, address.column, value.type, value.payload);
        break;
    case ElementAddress::TWO_INDICES:
        setVarElement2(*variable, address.row, address.column, value.type, value.payload);
        break;
    case ElementAddress::KEY:
        setVarElementByKey(*variable, keyTextOf(address.keyHandle), value.type, value.payload);
        break;
    }
}

void pushRawElement(const CVeskoValue& variable, int32_t index, const VariableOperand& operand)
{
    // The element type comes from the slot's type word, but no variable tests are made and the
    // handle is used directly.
    const uint32_t elementType = veskoElementType(variable.type);
    CVeskoArray* array = vmArrayPtr(variable.payload);
    if (operand.multiWord) {
        const ElementAddress address { ElementAddress::ONE_INDEX, 0, index, 0 };
        // Unlike the variable forms, the index here is a position: the int-key map is never
        // consulted.
        pushRecordWords(recordForWords(array, address, operand.words, false, "push_local1"), operand.words,
            elementType);
        return;
    }
    // A bad handle pushes 0, still typed as the element type.
    vmPushValue(elementType, array ? array->get(index) : 0);
}
