// Array operations: copies, ranges and pastes, list construction from stack values, growth and
// removal at the ends or at an index, searches, keyed lookup, index tests, first, last and random
// element, the out-of-bounds default, reference assignment and deletion.
//
// Every opcode but "delete array" pops the array first (it was pushed last). A record of a STRUCT
// array travels on the stack as its fields, field 1 pushed first; records pushed here are typed
// VESKO_ANY. When the array cannot be had (not an array type, bad handle) the opcode still takes
// its operands and pushes a neutral result.
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"

#include <cstring>

namespace {

struct ArrayOperand {
    CVeskoArray* array; // null after the report
    uint32_t type;      // the popped type word
};

ArrayOperand popArrayOperand()
{
    CVeskoValue value = vmPopRaw();
    if (!(value.type & VESKO_ARRAY_BIT)) {
        scriptError("Calling array operator on type %s", veskoTypeName(value.type));
        return { nullptr, value.type };
    }
    return { vmArrayPtr(value.payload), value.type };
}

uint32_t popPayload()
{
    return vmPopRaw().payload;
}

int32_t popIndex()
{
    return static_cast<int32_t>(vmPopRaw().payload);
}

void pushRecord(const uint32_t* record, int fields)
{
    for (int k = 0; k < fields; ++k)
        vmPushValue(VESKO_ANY, record[k]);
}

// Pops a record's fields into record (null: the fields are dropped), last field first.
void popRecordInto(void* record, int fields)
{
    for (int k = fields - 1; k >= 0; --k) {
        uint32_t word = popPayload();
        if (record)
            std::memcpy(static_cast<uint8_t*>(record) + 4 * k, &word, sizeof word);
    }
}

// The element (or record) that a removal or a read left: a record from vmDeletedRecord or from
// the array, else the value typed as the array's element type.
void pushElementResult(CVeskoArray* array, uint32_t value, const uint32_t* record)
{
    if (array->fieldCount() > 0)
        pushRecord(record, array->fieldCount());
    else
        vmPushValue(array->type(), value);
}

// insert_lower, insert_upper, insert_after, insert_before: the value, or a record's fields, go in
// through insert (which returns the new element's address, null after a report).
template <typename Insert>
void insertOperation(CVeskoArray* array, Insert insert)
{
    if (!array) {
        popPayload();
        return;
    }
    if (array->fieldCount() > 0) {
        void* record = insert(0u);
        popRecordInto(record, array->fieldCount());
        return;
    }
    insert(popPayload());
}

// Element at lo or hi, through the int-key map when the array has one.
void pushEnd(CVeskoArray* array, int32_t index)
{
    if (array->fieldCount() > 0) {
        const uint32_t* record = array->hasIntKeyMap() ? array->recordByIntKey(index) : array->record(index);
        pushRecord(record, array->fieldCount());
        return;
    }
    vmPushValue(array->type(), array->hasIntKeyMap() ? array->getByIntKey(index) : array->get(index));
}

void pushNeutral(uint32_t type)
{
    vmPushValue(type, 0);
}

}

void op_copy1()
{
    ArrayOperand a = popArrayOperand();
    if (!a.array)
        return pushNeutral(a.type);
    uint32_t type = a.array->type() | VESKO_ARRAY_BIT;
    vmPushValue(type, a.array->clone());
}

void op_range1()
{
    ArrayOperand a = popArrayOperand();
    int32_t b = popIndex();
    int32_t first = popIndex();
    if (!a.array)
        return pushNeutral(a.type);
    uint32_t type = a.array->type() | VESKO_ARRAY_BIT;
    vmPushValue(type, a.array->range1(first, b));
}

void op_range2()
{
    ArrayOperand a = popArrayOperand();
    int32_t c2 = popIndex();
    int32_t c1 = popIndex();
    int32_t r2 = popIndex();
    int32_t r1 = popIndex();
    if (!a.array)
        return pushNeutral(a.type);
    uint32_t type = a.array->type() | VESKO_ARRAY_BIT;
    vmPushValue(type, a.array->range2(r1, r2, c1, c2));
}

void op_in_array()
{
    ArrayOperand a = popArrayOperand();
    uint32_t value = popPayload();
    vmPushInt(a.array ? a.array->indexOf(value) : 0);
}

void op_poppush_array()
{
    const uint32_t listType = static_cast<uint32_t>(takeOperandInt());
    const int32_t count = popIndex();
    const bool records = veskoBaseType(listType) == VESKO_STRUCT;
    const int64_t fields = records ? veskoFieldCount(listType) : 1;
    const int64_t depth = vmStackDepth();
    if (count < 0 || int64_t(count) * fields > depth) {
        vmDefaultStack.error("List of %d elements with %d on the stack", count, static_cast<int32_t>(depth));
        return pushNeutral(listType | VESKO_ARRAY_BIT);
    }
    uint32_t elementType = listType;
    if (!records && count > 0)
        elementType = vmDefaultStack.entry(vmStackDepth() - 1).type;
    const uint32_t pushedType = (elementType & VESKO_ARRAY_BIT) ? (elementType | VESKO_2D_BIT)
                                                                : (elementType | VESKO_ARRAY_BIT);
    CVeskoArray* list = CVeskoArray::create(elementType, 1, count);
    if (records) {
        uint8_t* first = list ? list->elements() : nullptr;
        if (!first)
            scriptError("Internal error (push_local1)");
        for (int32_t i = count; i >= 1; --i)
            popRecordInto(first ? first + int64_t(i - 1) * list->elementSize() : nullptr, static_cast<int>(fields));
    } else {
        for (int32_t i = count; i >= 1; --i) {
            uint32_t value = popPayload();
            if (list)
                list->set(i, value);
        }
    }
    vmPushValue(pushedType, list ? list->handle() : 0);
}

void op_insert_lower()
{
    ArrayOperand a = popArrayOperand();
    insertOperation(a.array, [&](uint32_t value) { return a.array->insertLower(value); });
}

void op_insert_upper()
{
    ArrayOperand a = popArrayOperand();
    insertOperation(a.array, [&](uint32_t value) { return a.array->insertUpper(value); });
}

void op_insert_after()
{
    ArrayOperand a = popArrayOperand();
    int32_t index = popIndex();
    insertOperation(a.array, [&](uint32_t value) { return a.array->insertAfter(index, value); });
}

void op_insert_before()
{
    ArrayOperand a = popArrayOperand();
    int32_t index = popIndex();
    insertOperation(a.array, [&](uint32_t value) { return a.array->insertBefore(index, value); });
}

void op_delete_lower()
{
    ArrayOperand a = popArrayOperand();
    if (!a.array)
        return pushNeutral(a.type);
    uint32_t value = a.array->deleteLower();
    pushElementResult(a.array, value, vmDeletedRecord);
}

void op_delete_upper()
{
    ArrayOperand a = popArrayOperand();
    if (!a.array)
        return pushNeutral(a.type);
    uint32_t value = a.array->deleteUpper();
    pushElementResult(a.array, value, vmDeletedRecord);
}

void op_delete_index()
{
    ArrayOperand a = popArrayOperand();
    int32_t index = popIndex();
    if (!a.array)
        return pushNeutral(a.type);
    uint32_t value = a.array->deleteIndex(index, index);
    pushElementResult(a.array, value, vmDeletedRecord);
}

void op_array_find()
{
    ArrayOperand a = popArrayOperand();
    if (a.array && a.array->fieldCount() > 0) {
        uint32_t record[VESKO_RECORD_WORDS] = {};
        popRecordInto(record, a.array->fieldCount());
        vmPushInt(a.array->findRecord(record));
        return;
    }
    uint32_t value = popPayload();
    vmPushInt(a.array ? a.array->indexOf(value) : 0);
}

void op_paste1()
{
    ArrayOperand a = popArrayOperand();
    int32_t index = popIndex();
    uint32_t source = popPayload();
    if (a.array)
        a.array->paste1(index, source);
}

void op_paste2()
{
    ArrayOperand a = popArrayOperand();
    int32_t column = popIndex();
    int32_t row = popIndex();
    uint32_t source = popPayload();
    if (a.array)
        a.array->paste2(row, column, source);
}

void op_map_index()
{
    ArrayOperand a = popArrayOperand();
    uint32_t keyHandle = vmPopValue(VESKO_STRING);
    int32_t index = 0;
    if (a.array) {
        CVeskoArray* key = vmArrayPtr(keyHandle);
        const char* text = key ? key->stringText() : nullptr;
        if (text) {
            index = a.array->findStrKey(text);
            if (index == VESKO_MISSING_KEY)
                index = 0;
        }
    }
    vmPushInt(index);
}

void op_array_first()
{
    ArrayOperand a = popArrayOperand();
    if (!a.array)
        return pushNeutral(a.type);
    pushEnd(a.array, a.array->lo());
}

void op_array_last()
{
    ArrayOperand a = popArrayOperand();
    if (!a.array)
        return pushNeutral(a.type);
    if (a.array->type() == VESKO_CHAR) {
        const int64_t last = int64_t(a.array->hi()) - 1;
        vmPushValue(VESKO_CHAR, last < a.array->lo() ? 0 : a.array->get(static_cast<int32_t>(last)));
        return;
    }
    pushEnd(a.array, a.array->hi());
}

void op_array_assignref()
{
    ArrayOperand target = popArrayOperand();
    ArrayOperand source = popArrayOperand();
    if (target.array && source.array)
        replaceArrayWithCopy(target.array, source.array);
}

void op_check_index()
{
    ArrayOperand a = popArrayOperand();
    int32_t index = popIndex();
    vmPushInt(a.array && a.array->isValidIndex(index) ? 1 : 0);
}

void op_check_index2()
{
    ArrayOperand a = popArrayOperand();
    int32_t column = popIndex();
    int32_t row = popIndex();
    vmPushInt(a.array && a.array->isValidIndex2(row, column) ? 1 : 0);
}

void op_delete_array()
{
    freeArray(popPayload());
}

void op_array_assignoob()
{
    ArrayOperand a = popArrayOperand();
    uint32_t value = popPayload();
    if (a.array)
        a.array->setOutOfBoundsDefault(value);
}

void op_array_rand()
{
    ArrayOperand a = popArrayOperand();
    if (!a.array)
        return pushNeutral(a.type);
    if (a.array->fieldCount() > 0) {
        int32_t index = 0;
        const uint32_t* record = a.array->randomIndex(index) ? a.array->record(index) : vmZeroRecord;
        pushRecord(record, a.array->fieldCount());
        return;
    }
    vmPushValue(a.array->type(), a.array->randomElement());
}
