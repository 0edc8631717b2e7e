// Array opcodes: list construction from stack values (with its count checks), copies, removal
// and insertion at the ends and at an index, records on the stack, searches, keyed lookup, index
// tests, first and last elements, the out-of-bounds default, and operands that are no array.
#include "support/MethodRunner.h"
#include "support/VmArrays.h"

#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <string>

namespace {

using Errors = std::vector<std::string>;
using Values = std::vector<CVeskoValue>;

// The type word of an INT32 array value: the element type with the array bit added.
constexpr uint32_t INT32_ARRAY = VESKO_ARRAY_BIT | VESKO_INT32;

CVeskoValue integer(int32_t number)
{
    return { VESKO_INT32, static_cast<uint32_t>(number) };
}

// Creates a VM string and wraps its handle in a STRING-typed value.
CVeskoValue stringValue(const char* text)
{
    return { VESKO_STRING, vmNewStringFrom(text).handle };
}

// A value pointing at an existing array, typed by its element type plus the array bit.
CVeskoValue arrayValue(CVeskoArray* array)
{
    return { array->type() | VESKO_ARRAY_BIT, array->handle() };
}

class ArrayOpcodesTest : public testing::Test {
protected:
    // Each syscall 990004 in a body takes the next supplied value onto the stack, and each syscall
    // 990001 records one value into outcome.values. That is why the bodies match their counts to
    // the supplied and expected vectors.
    MethodOutcome run(const std::string& body, Values supplied)
    {
        return runner.run("", "", body, std::move(supplied));
    }

    MethodRunner runner;
};

TEST_F(ArrayOpcodesTest, ListsFromStackValues)
{
    const uint32_t floatOne = 0x3F800000;
    // The three floats go on the stack with the count 3 on top, and poppush_array 7 builds a list
    // from them.
    MethodOutcome outcome = run("syscall 990004|syscall 990004|syscall 990004|push_int8 3|poppush_array 7|syscall 990001",
        { { VESKO_FLOAT, floatOne }, { VESKO_FLOAT, 2 }, { VESKO_FLOAT, 3 } });
    ASSERT_EQ(outcome.values.size(), 1u);
    EXPECT_EQ(outcome.values[0].type, uint32_t(VESKO_ARRAY_BIT | VESKO_FLOAT)); // the top value's type wins
    CVeskoArray* list = vmArrayPtr(outcome.values[0].payload);
    // Lists built this way start at index 1. Element payloads are copied bit for bit, in push
    // order.
    EXPECT_EQ(list->lo(), 1);
    EXPECT_EQ(elementsOf(list), (std::vector<uint32_t> { floatOne, 2, 3 }));

    // A count of 0 gives an empty INT32 list with bounds 1..0.
    outcome = run("push_int8 0|poppush_array 7|syscall 990001", {});
    ASSERT_EQ(outcome.values.size(), 1u);
    EXPECT_EQ(outcome.values[0].type, INT32_ARRAY);
    list = vmArrayPtr(outcome.values[0].payload);
    EXPECT_EQ(list->lo(), 1);
    EXPECT_EQ(list->hi(), 0);

    // A list of strings comes out typed VESKO_STRING_LIST, and its elements are typed STRING.
    outcome = run("syscall 990004|syscall 990004|syscall 990004|push_int8 3|poppush_array 7|syscall 990001",
        { stringValue("a"), stringValue("b"), stringValue("c") });
    ASSERT_EQ(outcome.values.size(), 1u);
    EXPECT_EQ(outcome.values[0].type, uint32_t(VESKO_STRING_LIST));
    EXPECT_EQ(vmArrayPtr(outcome.values[0].payload)->type(), uint32_t(VESKO_STRING));

    // records: two records of two fields, field 1 pushed first
    outcome = run("push_int8 1|push_int8 2|push_int8 3|push_int8 4|push_int8 2|poppush_array 0x20000A|syscall 990001",
        {});
    ASSERT_EQ(outcome.values.size(), 1u);
    list = vmArrayPtr(outcome.values[0].payload);
    ASSERT_EQ(list->fieldCount(), 2);
    EXPECT_EQ(std::vector<uint32_t>(list->record(1), list->record(1) + 2), (std::vector<uint32_t> { 1, 2 }));
    EXPECT_EQ(std::vector<uint32_t>(list->record(2), list->record(2) + 2), (std::vector<uint32_t> { 3, 4 }));
    EXPECT_EQ(outcome.errors, Errors {});
}

TEST_F(ArrayOpcodesTest, ListCountsAreCheckedAgainstTheStack)
{
    struct Case {
        const char* body;
        const char* error;
    };
    // Each count must match the values actually on the stack. -1 is refused outright, and in the
    // records case two records need four values but three are there. The full int32 count is
    // refused without allocating anything.
    const Case cases[] = {
        { "push_int8 1|push_int8 1|push_int32 -1|poppush_array 7|syscall 990001",
            "List of -1 elements with 2 on the stack" },
        { "push_int8 1|push_int8 3|poppush_array 7|syscall 990001", "List of 3 elements with 1 on the stack" },
        { "push_int8 1|push_int8 2|push_int8 3|push_int8 2|poppush_array 0x20000A|syscall 990001",
            "List of 2 elements with 3 on the stack" },
        { "push_int32 0x7FFFFFFF|poppush_array 0xFF0000A|syscall 990001", "List of 2147483647 elements with 0 on the stack" },
    };
    // Every refused list leaves the null handle 0, which 990001 records.
    for (const Case& c : cases) {
        MethodOutcome outcome = run(c.body, {});
        EXPECT_EQ(outcome.errors, Errors { c.error }) << c.body;
        ASSERT_EQ(outcome.values.size(), 1u) << c.body;
        EXPECT_EQ(outcome.values[0].payload, 0u) << c.body;
    }
}

TEST_F(ArrayOpcodesTest, SingleArrayOperations)
{
    struct Case {
        const char* name;
        CVeskoArray* array; // supplied last, after the operands
        Values operands;
        const char* body;   // runs after the operands and the array are on the stack
        Values recorded;
        std::string after;  // the array's elements afterwards, as text; "" to skip
        Errors errors;
    };
    // CHAR arrays print as raw text, including the zero terminator. Other arrays print as signed
    // numbers, each followed by a comma.
    auto text = [](CVeskoArray* array) {
        if (array->type() == VESKO_CHAR)
            return charsOf(array);
        std::string out;
        for (uint32_t element : elementsOf(array))
            out += std::to_string(static_cast<int32_t>(element)) + ",";
        return out;
    };
    // Rows 1..2 and columns 1..2: the first pair gives the rows, the second the columns.
    CVeskoArray* grid = CVeskoArray::create(VESKO_INT32, 1, 2, 1, 2);
    CVeskoArray* withDefault = makeIntArray(1, { 1, 2, 3 });
    CVeskoArray* keyed = makeIntArray(1, { 5, 6 });
    // The lookup below uses "SIX", so key matching ignores case.
    keyed->setStrKey("six", 2);
    CVeskoArray* strings = CVeskoArray::create(VESKO_STRING, 1, 1);
    // delete_upper and array_last see the terminator as a string's last element: "abc" keeps
    // "ab\0", and the empty string gives 0. array_first and array_last go by position, whatever lo
    // is. in_array returns the found index (2 with lo 0), and a miss gives 0. check_index gives 0
    // when a 2-D array gets only one index. A null key or a non-string key reports and gives 0.
    const Case cases[] = {
        { "delete_upper on a string", CVeskoArray::create("abc"), {}, "delete_upper|syscall 990001",
            { { VESKO_CHAR, 'c' } }, std::string("ab\0", 3), {} },
        { "array_last on the empty string", CVeskoArray::create(""), {}, "array_last|syscall 990001",
            { { VESKO_CHAR, 0 } }, std::string("\0", 1), {} },
        { "array_last on a string", CVeskoArray::create("xy"), {}, "array_last|syscall 990001",
            { { VESKO_CHAR, 'y' } }, "", {} },
        { "array_last on the empty string at the lowest index", CVeskoArray::create(VESKO_CHAR, INT32_MIN, INT32_MIN),
            {}, "array_last|syscall 990001", { { VESKO_CHAR, 0 } }, std::string("\0", 1), {} },
        { "array_last on a string ending at INT32_MAX", CVeskoArray::create(VESKO_CHAR, INT32_MAX - 1, INT32_MAX), {},
            "array_last|syscall 990001", { { VESKO_CHAR, 0 } }, "", {} },
        { "delete_lower", makeIntArray(1, { 10, 20, 30 }), {}, "delete_lower|syscall 990001", { integer(10) },
            "20,30,", {} },
        { "delete_index", makeIntArray(1, { 10, 20, 30 }), { integer(2) }, "delete_index|syscall 990001",
            { integer(20) }, "10,30,", {} },
        { "insert_lower", makeIntArray(1, { 10 }), { integer(9) }, "insert_lower", {}, "9,10,", {} },
        { "insert_upper on a string", CVeskoArray::create("ab"), { { VESKO_CHAR, 'c' } }, "insert_upper", {},
            std::string("abc\0", 4), {} },
        // ..., v, i, A
        { "insert_after", makeIntArray(1, { 1, 3 }), { integer(2), integer(1) }, "insert_after", {}, "1,2,3,", {} },
        { "insert_before", makeIntArray(1, { 1, 3 }), { integer(2), integer(2) }, "insert_before", {}, "1,2,3,",
            {} },
        { "array_first", makeIntArray(4, { 7, 8 }), {}, "array_first|syscall 990001", { integer(7) }, "", {} },
        { "array_last", makeIntArray(4, { 7, 8 }), {}, "array_last|syscall 990001", { integer(8) }, "", {} },
        { "in_array", makeIntArray(0, { 5, 6, 7 }), { integer(7) }, "in_array|syscall 990001", { integer(2) }, "",
            {} },
        { "array_find absent", makeIntArray(0, { 5, 6, 7 }), { integer(9) }, "array_find|syscall 990001",
            { integer(0) }, "", {} },
        { "check_index", makeIntArray(1, { 5 }), { integer(1) }, "check_index|syscall 990001", { integer(1) }, "",
            {} },
        { "check_index on 2-D", grid, { integer(1) }, "check_index|syscall 990001", { integer(0) }, "", {} },
        { "check_index2 on 2-D", grid, { integer(2), integer(1) }, "check_index2|syscall 990001", { integer(1) },
            "", {} },
        { "map_index", keyed, { stringValue("SIX") }, "map_index|syscall 990001", { integer(2) }, "", {} },
        { "map_index missing", keyed, { stringValue("one") }, "map_index|syscall 990001", { integer(0) }, "", {} },
        { "map_index null key", keyed, { { VESKO_STRING, 0 } }, "map_index|syscall 990001", { integer(0) }, "",
            { "Array handle 0 out of range (4000000..4000255)" } },
        { "map_index typed key", keyed, { integer(3) }, "map_index|syscall 990001", { integer(0) }, "",
            { "Popped wrong type INT32, expected CHAR[]", "Array handle 3 out of range (4000000..4000255)" } },
        { "copy1 of strings", strings, {}, "copy1|syscall 990001", {}, "", {} },
        { "array_assignoob", withDefault, { integer(7) }, "array_assignoob", {}, "1,2,3,", {} },
    };
    // One 990004 per supplied value, with the array last so it sits on top, above the operands.
    for (const Case& c : cases) {
        Values supplied = c.operands;
        supplied.push_back(arrayValue(c.array));
        std::string body;
        for (size_t i = 0; i < supplied.size(); ++i)
            body += "syscall 990004|";
        MethodOutcome outcome = run(body + c.body, supplied);
        // copy1 yields a new STRING array whose handle differs from the source.
        if (std::string(c.name) == "copy1 of strings") {
            ASSERT_EQ(outcome.values.size(), 1u);
            EXPECT_EQ(outcome.values[0].type, uint32_t(VESKO_STRING));
            EXPECT_NE(outcome.values[0].payload, c.array->handle());
        } else {
            EXPECT_EQ(outcome.values, c.recorded) << c.name;
        }
        if (!c.after.empty()) {
            EXPECT_EQ(text(c.array), c.after) << c.name;
        }
        EXPECT_EQ(outcome.errors, c.errors) << c.name;
    }
    // array_assignoob leaves the elements as they were, and get(9), past hi 3, then returns the
    // stored default 7.
    EXPECT_EQ(withDefault->get(9), 7u);
}

TEST_F(ArrayOpcodesTest, RecordsTravelAsFields)
{
    // An empty record array (bounds 1..0) with two fields per record.
    CVeskoArray* records = CVeskoArray::create(veskoStructType(2), 1, 0);
    const CVeskoValue a = arrayValue(records);
    // Two inserts add records {1,2} and {3,4}. array_find then locates {3,4} at index 2.
    // array_first pushes record 1's fields, recorded top first as 2 then 1, and delete_upper pops
    // the last record, recorded as 4 then 3. Fields come back typed ANY.
    MethodOutcome outcome = run(
        "push_int8 1|push_int8 2|syscall 990004|insert_upper|push_int8 3|push_int8 4|syscall 990004|insert_upper|"
        "push_int8 3|push_int8 4|syscall 990004|array_find|syscall 990001|"
        "syscall 990004|array_first|syscall 990001|syscall 990001|"
        "syscall 990004|delete_upper|syscall 990001|syscall 990001",
        { a, a, a, a, a });
    EXPECT_EQ(outcome.values, (Values { integer(2), { VESKO_ANY, 2 }, { VESKO_ANY, 1 }, { VESKO_ANY, 4 },
                                  { VESKO_ANY, 3 } }));
    EXPECT_EQ(outcome.errors, Errors {});
    // After one record is removed, only record 1 remains.
    EXPECT_EQ(records->hi(), 1);
}

TEST_F(ArrayOpcodesTest, OperandsThatAreNoArray)
{
    CVeskoArray* array = makeIntArray(1, { 1 });
    const uint32_t deleted = array->handle();
    freeArray(deleted);
    struct Case {
        CVeskoValue operand;
        const char* error;
    };
    // A plain INT32 value, a freed handle and the null handle: each fails the array operand rule
    // in its own way.
    const Case cases[] = {
        { integer(5), "Calling array operator on type INT32" },
        { { INT32_ARRAY, deleted }, nullptr },
        { { INT32_ARRAY, 0 }, "Array handle 0 out of range (4000000..4000255)" },
    };
    const std::string deletedText = "Array handle " + std::to_string(deleted) + " was deleted";
    for (const Case& c : cases) {
        // Three array opcodes run, and each reports once. delete_index and array_first still leave
        // a recorded value each.
        MethodOutcome outcome = run("push_int8 1|syscall 990004|delete_index|syscall 990001|syscall 990004|"
                                    "array_first|syscall 990001|push_int8 9|syscall 990004|insert_upper",
            { c.operand, c.operand, c.operand });
        EXPECT_EQ(outcome.values.size(), 2u);
        EXPECT_EQ(outcome.errors, Errors(3, c.error ? c.error : deletedText));
    }
    // delete array frees by handle; 0 does nothing
    CVeskoArray* doomed = makeIntArray(1, { 1 });
    const uint32_t handle = doomed->handle();
    // delete array takes a handle from a plain INT32 value.
    MethodOutcome outcome = run("syscall 990004|delete array|syscall 990004|delete array", { integer(handle), integer(0) });
    EXPECT_EQ(outcome.errors, Errors {});
    EXPECT_FALSE(isLiveArrayHandle(handle));
}

}
