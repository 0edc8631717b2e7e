// The store rule, element types, and the local-variable opcodes: plain and multi-word forms, and
// element reads and writes through a local on every array kind (1-D, 2-D, string keys, int keys,
// records, bytes, lists of strings).
#include "support/MethodRunner.h"
#include "support/ScriptReports.h"
#include "support/VmArrays.h"

#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/VariableAccess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Type words used below: INT32 and BYTE arrays, and a record type of three words, alone and as an
// array.
constexpr uint32_t INT32_ARRAY = VESKO_ARRAY_BIT | VESKO_INT32;
constexpr uint32_t BYTE_ARRAY = VESKO_ARRAY_BIT | VESKO_BYTE;
const uint32_t RECORD3 = veskoStructType(3);
const uint32_t RECORD3_ARRAY = VESKO_ARRAY_BIT | veskoStructType(3);

// Builds a value from a raw type word and payload with no conversion.
CVeskoValue value(uint32_t type, uint32_t payload)
{
    return { type, payload };
}

// A negative number keeps its two's-complement bits in the payload: -4 becomes 0xFFFFFFFC.
CVeskoValue integer(int32_t number)
{
    return { VESKO_INT32, static_cast<uint32_t>(number) };
}

// memcpy yields the IEEE bit pattern of the float without breaking aliasing rules; 1.5f gives
// 0x3FC00000.
uint32_t floatBits(float number)
{
    uint32_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    return bits;
}

// get1(h, 4, 1, 3) yields "Get <h>[4] out of bounds dimmed[1..3]", the report a single-index read
// outside 1..3 makes.
std::string get1(uint32_t handle, int32_t index, int32_t lo, int32_t hi)
{
    return "Get " + std::to_string(handle) + "[" + std::to_string(index) + "] out of bounds dimmed[" +
        std::to_string(lo) + ".." + std::to_string(hi) + "]";
}

// The store report, the same text but beginning with "Set".
std::string set1(uint32_t handle, int32_t index, int32_t lo, int32_t hi)
{
    return "Set " + std::to_string(handle) + "[" + std::to_string(index) + "] out of bounds dimmed[" +
        std::to_string(lo) + ".." + std::to_string(hi) + "]";
}

using Errors = std::vector<std::string>;
using Values = std::vector<CVeskoValue>;

class VariableAccessTest : public testing::Test {
protected:
    MethodRunner runner;
};

TEST_F(VariableAccessTest, StoreRuleMatrix)
{
    // ScriptReports captures what convertValue and checkVariableType report, since no method runs
    // in these tests.
    ScriptReports reports;
    struct Case {
        uint32_t variable;
        uint32_t type;
        uint32_t payload;
        uint32_t stored;
        const char* error;
    };
    // A non-zero payload for the array cases; with payload 0 every case would pass, as the first
    // group shows.
    const uint32_t h = 4000123;
    // Each case gives the variable's type, the value's type and payload, and what convertValue
    // must return; a refused value stores 0 and adds exactly one report. CHAR takes an OBJECT and
    // BYTE takes 300 unchanged, while FLOAT and INT32 refuse each other.
    const Case cases[] = {
        { VESKO_INT32, VESKO_INT32, 5, 5, nullptr },
        // a zero payload fits every variable
        { VESKO_INT32, VESKO_FLOAT, 0, 0, nullptr },
        { INT32_ARRAY, VESKO_STRING, 0, 0, nullptr },
        { VESKO_OBJECT, VESKO_STRUCT, 0, 0, nullptr },
        // no conversion of the bits, in any direction
        { VESKO_INT32, VESKO_FLOAT, floatBits(1.5f), 0, "Can't convert from FLOAT to INT32" },
        { VESKO_FLOAT, VESKO_INT32, 5, 0, "Can't convert from INT32 to FLOAT" },
        { VESKO_OBJECT, VESKO_FLOAT, 7, 0, "Can't convert from FLOAT to OBJECT" },
        { VESKO_CHAR, VESKO_OBJECT, 3000001, 3000001, nullptr },
        { VESKO_OBJECT, VESKO_INT16, 7, 7, nullptr },
        { VESKO_BYTE, VESKO_INT32, 300, 300, nullptr },
        { VESKO_NONE, VESKO_INT32, 9, 9, nullptr },
        // array types match exactly, or through ANY and STRUCT
        { INT32_ARRAY, VESKO_STRING, h, 0, "Can't convert from CHAR[] to INT32[]" },
        { INT32_ARRAY, VESKO_INT32, 4, 0, "Can't convert from INT32 to INT32[]" },
        { VESKO_STRING, VESKO_STRING, h, h, nullptr },
        { VESKO_ANY, VESKO_STRING, h, h, nullptr },
        { VESKO_STRING, VESKO_ANY, h, h, nullptr },
        { RECORD3, VESKO_FLOAT, 3, 3, nullptr },
        { VESKO_FLOAT, VESKO_STRUCT, 3, 3, nullptr },
        // types are compared as signed words: a type with bit 31 set counts as below INT32
        { VESKO_OBJECT, 0x80000001u, 1, 1, nullptr },
    };
    for (const Case& c : cases) {
        // Cleared for each case, so each case sees only its own reports.
        reports.clear();
        // convertValue returns the word the variable would hold; a refusal returns 0, not the
        // original payload.
        EXPECT_EQ(convertValue(c.variable, { c.type, c.payload }), c.stored) << std::hex << c.variable << " " << c.type;
        Errors expected;
        if (c.error)
            expected.push_back(c.error);
        EXPECT_EQ(reports.errors(), expected) << std::hex << c.variable << " " << c.type;
    }
}

TEST_F(VariableAccessTest, VariableTypesAndElementTypes)
{
    ScriptReports reports;
    // Each rejected type word adds the same report, so the four rejected ones give four copies.
    for (uint32_t type : { 0x1u, 0xAu, 0xCu, 0x10005u, 0x30000Au })
        checkVariableType(type);
    EXPECT_EQ(reports.errors(), Errors {});
    for (uint32_t type : { 0x0u, 0xBu, 0xDu, 0x10000u })
        checkVariableType(type);
    EXPECT_EQ(reports.errors(), Errors(4, "Illegal variable type"));

    // veskoElementType removes the array bit; a record array gives plain VESKO_STRUCT rather than
    // its own record type, and a string list gives VESKO_STRING.
    EXPECT_EQ(veskoElementType(INT32_ARRAY), uint32_t(VESKO_INT32));
    EXPECT_EQ(veskoElementType(VESKO_STRING_LIST), uint32_t(VESKO_STRING));
    EXPECT_EQ(veskoElementType(RECORD3_ARRAY), uint32_t(VESKO_STRUCT));
    EXPECT_EQ(veskoElementType(VESKO_ARRAY_BIT | VESKO_ANY), uint32_t(VESKO_ANY));
}

TEST_F(VariableAccessTest, PlainLocals)
{
    struct Case {
        const char* locals;
        const char* body;
        Values supplied;
        Values recorded;
        Errors errors;
    };
    // Locals are declared from slot 1. An out-of-range message shows a half-open range: with two
    // locals slots 0..2 exist and slot 3 reports (0..3). A failed read pushes INT32 0, and a
    // stored value keeps the variable's type but not its own, so OBJECT 3000007 in an INT32 local
    // reads as INT32 3000007.
    const Case cases[] = {
        // slot 0 is the current object, none in a static method
        { "", "push_local 0|syscall 990001", {}, { value(VESKO_OBJECT, 0) }, {} },
        { "INT32 FLOAT", "push_local 2|syscall 990001", {}, { value(VESKO_FLOAT, 0) }, {} },
        { "INT32 FLOAT", "push_local 3|syscall 990001", {}, { integer(0) },
            { "Local variable 3 out of range (0..3)" } },
        { "INT32", "syscall 990004|pop_local 2", { integer(1) }, {}, { "Local variable 2 out of range (0..2)" } },
        { "INT32", "syscall 990004|pop_local 1|push_local 1|syscall 990001", { value(VESKO_OBJECT, 3000007) },
            { integer(3000007) }, {} },
        { "INT32", "syscall 990004|pop_local 1|push_local 1|syscall 990001", { value(VESKO_FLOAT, floatBits(1.5f)) },
            { integer(0) }, { "Can't convert from FLOAT to INT32" } },
        { "BYTE", "push_int32 300|pop_local 1|push_local 1|syscall 990001", {}, { value(VESKO_BYTE, 300) }, {} },
        // the variable keeps its type word
        { "ANY", "push_int8 5|pop_local 1|push_local 1|syscall 990001", {}, { value(VESKO_ANY, 5) }, {} },
        { "NONE", "push_int8 5|pop_local 1", {}, {}, { "Illegal variable type" } },
        // multi-word: the first value popped goes into the highest slot
        { "INT32 INT32 INT32 FLOAT OBJECT CHAR",
            "push_int8 1|push_int8 2|push_int8 3|pop_local 0x30004|push_local 4|syscall 990001|push_local 5|"
            "syscall 990001|push_local 6|syscall 990001",
            {}, { value(VESKO_FLOAT, 0), value(VESKO_OBJECT, 2), value(VESKO_CHAR, 3) },
            { "Can't convert from INT32 to FLOAT" } },
        { "INT32 FLOAT CHAR",
            "push_int8 9|pop_local 2|push_local 0x30001|syscall 990001|syscall 990001|syscall 990001", {},
            { value(VESKO_CHAR, 0), value(VESKO_FLOAT, 0), integer(0) }, { "Can't convert from INT32 to FLOAT" } },
        // n = 0 with a high bit set moves nothing
        { "INT32", "push_int8 4|pop_local 0x01000001|syscall 990001", {}, { integer(4) }, {} },
        { "INT32 INT32", "push_local 0x30001|syscall 990001|syscall 990001|syscall 990001", {},
            { integer(0), integer(0), integer(0) }, { "Local variable 3 out of range (0..3)" } },
    };
    // 0x30004 moves three words starting at slot 4. Popping 3, 2, 1 puts CHAR 3 in slot 6, OBJECT
    // 2 in slot 5, and offers 1 to the FLOAT in slot 4, which refuses it and keeps 0. push_local
    // 0x30001 pushes slots 1, 2, 3 in order, so 990001 records CHAR, FLOAT, INT32, the 9 having
    // been refused by the FLOAT.
    for (const Case& c : cases) {
        // Local types come as a space-separated list and the body as |-separated instructions;
        // each syscall 990004 hands out the next supplied value.
        MethodOutcome outcome = runner.run("", c.locals, c.body, c.supplied);
        EXPECT_EQ(outcome.values, c.recorded) << c.body;
        EXPECT_EQ(outcome.errors, c.errors) << c.body;
    }
}

// One element form on one array, through local 1 of the given type.
struct ElementCase {
    // Labels the case in failure messages.
    const char* name;
    // Declared type of local 1, given to run as its decimal type word.
    uint32_t localType;
    const char* body; // local 1 already holds the array; 990004 supplies the rest
    // Values after the array handle, fetched in order by further 990004 calls.
    Values supplied;
    // Every value 990001 recorded, in order.
    Values recorded;
    // Reports that must appear, all of them and in this order.
    Errors errors;
};

class ElementAccessTest : public VariableAccessTest {
protected:
    // Each case runs as a new method whose local 1 receives the array handle (0 for a null array)
    // from the first supplied value; the array itself is shared, so a write in one case is seen by
    // every later case.
    void runCases(CVeskoArray* array, const std::vector<ElementCase>& cases)
    {
        for (const ElementCase& c : cases) {
            Values supplied { value(c.localType, array ? array->handle() : 0) };
            supplied.insert(supplied.end(), c.supplied.begin(), c.supplied.end());
            MethodOutcome outcome = runner.run("", std::to_string(c.localType),
                std::string("syscall 990004|pop_local 1|") + c.body, supplied);
            EXPECT_EQ(outcome.values, c.recorded) << c.name;
            EXPECT_EQ(outcome.errors, c.errors) << c.name;
        }
    }
};

TEST_F(ElementAccessTest, OneDimensionalArray)
{
    CVeskoArray* plain = makeIntArray(1, { 10, 20, 30 });
    const uint32_t h = plain->handle();
    // A single index is not type-checked (FLOAT 3 reads element 3), but the typed row operand of
    // push_local[,] is, while pop_local[,] does not check it. Two indices on one dimension report
    // the shape and read 0, and an element form on an INT32 local reports a non-array variable.
    std::vector<ElementCase> cases = {
        { "read", INT32_ARRAY, "push_int8 2|push_local[] 1|syscall 990001", {}, { integer(20) }, {} },
        { "untyped index", INT32_ARRAY, "syscall 990004|push_local[] 1|syscall 990001",
            { value(VESKO_FLOAT, 3) }, { integer(30) }, {} },
        { "write", INT32_ARRAY, "push_int8 77|push_int8 1|pop_local[] 1|push_int8 1|push_local[] 1|syscall 990001",
            {}, { integer(77) }, {} },
        { "refused value", INT32_ARRAY,
            "syscall 990004|push_int8 1|pop_local[] 1|push_int8 1|push_local[] 1|syscall 990001",
            { value(VESKO_FLOAT, floatBits(2.0f)) }, { integer(0) }, { "Can't convert from FLOAT to INT32" } },
        { "read out of bounds", INT32_ARRAY, "push_int8 4|push_local[] 1|syscall 990001", {}, { integer(0) },
            { get1(h, 4, 1, 3) } },
        { "write out of bounds", INT32_ARRAY, "push_int8 5|push_int8 0|pop_local[] 1", {}, {}, { set1(h, 0, 1, 3) } },
        { "two indices on one dimension", INT32_ARRAY, "push_int8 1|push_int8 1|push_local[,] 1|syscall 990001", {},
            { integer(0) }, { "Accessing [n] as [n,n]" } },
        { "typed row", INT32_ARRAY, "syscall 990004|push_int8 1|push_local[,] 1|syscall 990001",
            { value(VESKO_FLOAT, 1) }, { integer(0) },
            { "Popped wrong type FLOAT, expected INT32", "Accessing [n] as [n,n]" } },
        { "untyped row in the store", INT32_ARRAY, "push_int8 5|syscall 990004|push_int8 1|pop_local[,] 1",
            { value(VESKO_FLOAT, 1) }, {}, { "Accessing [n] as [n,n]" } },
        { "element form on a non-array", VESKO_INT32, "push_int8 1|push_local[] 1|syscall 990001", {},
            { integer(0) }, { "Using array reference on non-array variable" } },
        { "store on a non-array", VESKO_INT32, "push_int8 3|push_int8 1|pop_local[] 1|syscall 990004|syscall 990001",
            { integer(8) }, { integer(8) }, { "Using array reference on non-array variable" } },
    };
    runCases(plain, cases);
    // Trace of the cases: the write puts 77 at 1, the refused FLOAT then stores 0 there, and the
    // out-of-bounds writes change nothing, leaving 0, 20, 30.
    EXPECT_EQ(elementsOf(plain), (std::vector<uint32_t> { 0, 20, 30 }));
    // makeIntArray's first argument is lo, so three elements from 1 give hi 3.
    EXPECT_EQ(plain->lo(), 1);
    EXPECT_EQ(plain->hi(), 3);
}

TEST_F(ElementAccessTest, OutOfBoundsDefault)
{
    CVeskoArray* array = makeIntArray(1, { 1, 2, 3 });
    // With a default set, reads at 9 and at 0 return 7 without a report, and the write at 4 is
    // dropped quietly, so the elements stay 1, 2, 3.
    array->setOutOfBoundsDefault(7);
    runCases(array, {
        { "read", INT32_ARRAY, "push_int8 9|push_local[] 1|syscall 990001|push_int8 0|push_local[] 1|syscall 990001",
            {}, { integer(7), integer(7) }, {} },
        { "write", INT32_ARRAY, "push_int8 5|push_int8 4|pop_local[] 1", {}, {}, {} },
    });
    EXPECT_EQ(elementsOf(array), (std::vector<uint32_t> { 1, 2, 3 }));
}

TEST_F(ElementAccessTest, TwoDimensionalArray)
{
    CVeskoArray* grid = CVeskoArray::create(VESKO_INT32, 1, 2, 0, 2); // rows 1..2, columns 0..2
    // Row 2, column 1.
    grid->set2(2, 1, 21);
    const uint32_t h = grid->handle();
    // The two reports print bounds differently: a read shows lo:hi, a write lo..hi.
    const std::string getOut = "Get " + std::to_string(h) + "[3,0] out of bounds dimmed[1:2, 0:2]";
    const std::string setOut = "Set " + std::to_string(h) + "[0,0] out of bounds dimmed[1..2, 0..2]";
    // The write puts 12 at row 1, column 2; the later single-index read of 2 reads the first row,
    // column 2, and returns that 12 after its report. A string key on a grid reports and reads 0.
    runCases(grid, {
        { "read", INT32_ARRAY, "push_int8 2|push_int8 1|push_local[,] 1|syscall 990001", {}, { integer(21) }, {} },
        { "write", INT32_ARRAY,
            "push_int8 12|push_int8 1|push_int8 2|pop_local[,] 1|push_int8 1|push_int8 2|push_local[,] 1|"
            "syscall 990001",
            {}, { integer(12) }, {} },
        { "read outside", INT32_ARRAY, "push_int8 3|push_int8 0|push_local[,] 1|syscall 990001", {}, { integer(0) },
            { getOut } },
        { "write outside", INT32_ARRAY, "push_int8 5|push_int8 0|push_int8 0|pop_local[,] 1", {}, {}, { setOut } },
        { "one index reads the first row", INT32_ARRAY, "push_int8 2|push_local[] 1|syscall 990001", {},
            { integer(12) }, { "Accessing [n,n] as [n]" } },
        { "key", INT32_ARRAY, "syscall 990004|push_local[\"\"] 1|syscall 990001",
            { value(VESKO_STRING, vmNewStringFrom("k").handle) }, { integer(0) }, { "Accessing [n,n] as [\"\"]" } },
    });
}

TEST_F(ElementAccessTest, StringKeys)
{
    // The map starts empty with lo 1 and hi 0; the default 99 makes a missing key read 99 without
    // a report.
    CVeskoArray* map = CVeskoArray::create(BYTE_ARRAY & 0xFF, 1, 0);
    map->setOutOfBoundsDefault(99);
    const uint32_t key = vmNewStringFrom("Key").handle;
    const uint32_t other = vmNewStringFrom("kEY").handle;
    const uint32_t missing = vmNewStringFrom("gone").handle;
    // Two characters with no terminating 0; used as a key, it makes both the read and the store
    // report.
    CVeskoArray* unterminated = CVeskoArray::create(VESKO_CHAR, 1, 2);
    unterminated->set(1, 'a');
    unterminated->set(2, 'b');
    const std::string noEnd = "No EOS on string " + std::to_string(unterminated->handle());
    // Keys match regardless of case, so "kEY" finds the 200 stored under "Key". By key a byte
    // reads signed, 200 - 256 = -56; by position it reads unsigned, 200. An INT32 key is reported
    // and then tried as handle 5. The unterminated key reads 0 and its store adds nothing, as hi
    // stays 1.
    runCases(map, {
        { "new key appends", BYTE_ARRAY, "push_int32 200|syscall 990004|pop_local[\"\"] 1",
            { value(VESKO_STRING, key) }, {}, {} },
        { "keys ignore case; bytes read signed", BYTE_ARRAY, "syscall 990004|push_local[\"\"] 1|syscall 990001",
            { value(VESKO_STRING, other) }, { value(VESKO_BYTE, uint32_t(-56)) }, {} },
        { "by position bytes read unsigned", BYTE_ARRAY, "push_int8 1|push_local[] 1|syscall 990001", {},
            { value(VESKO_BYTE, 200) }, {} },
        { "missing key", BYTE_ARRAY, "syscall 990004|push_local[\"\"] 1|syscall 990001",
            { value(VESKO_STRING, missing) }, { value(VESKO_BYTE, 99) }, {} },
        { "key typed", BYTE_ARRAY, "syscall 990004|push_local[\"\"] 1|syscall 990001", { integer(5) },
            { value(VESKO_BYTE, 0) }, { "Popped wrong type INT32, expected CHAR[]", "Array handle 5 out of range (4000000..4000255)" } },
        { "key without its 0", BYTE_ARRAY, "syscall 990004|push_local[\"\"] 1|syscall 990001|push_int8 1|syscall 990004|"
          "pop_local[\"\"] 1",
            { value(VESKO_STRING, unterminated->handle()), value(VESKO_STRING, unterminated->handle()) },
            { value(VESKO_BYTE, 0) }, { noEnd, noEnd } },
    });
    EXPECT_EQ(map->lo(), 1);
    EXPECT_EQ(map->hi(), 1);
}

TEST_F(ElementAccessTest, IntKeys)
{
    CVeskoArray* map = makeIntArray(1, { 10, 20, 30, 40, 50, 60 });
    map->setByIntKey(5, 555); // appended at 7
    // On an array with int keys push_local[] looks up by key, so 5 finds 555 and 2 finds no key
    // and reads 0 though position 2 holds 20; push_raw_local[] goes by position and reads 50.
    // Storing under the new key -4 appends at 8.
    runCases(map, {
        { "by key", INT32_ARRAY, "push_int8 5|push_local[] 1|syscall 990001", {}, { integer(555) }, {} },
        { "by position", INT32_ARRAY, "push_int8 5|push_raw_local[] 1|syscall 990001", {}, { integer(50) }, {} },
        { "missing key reads the default", INT32_ARRAY, "push_int8 2|push_local[] 1|syscall 990001", {},
            { integer(0) }, {} },
        { "store adds a key", INT32_ARRAY, "push_int8 9|push_int32 -4|pop_local[] 1", {}, {}, {} },
    });
    EXPECT_EQ(map->hi(), 8);
    // The value stored by the script under -4 is read back through the key.
    EXPECT_EQ(map->getByIntKey(-4), 9u);
}

TEST_F(ElementAccessTest, ListOfStrings)
{
    // The list holds string handles: a case stores the handle of "b" at 1 and reads the same
    // handle back.
    CVeskoArray* list = CVeskoArray::create(VESKO_STRING, 1, 2);
    const uint32_t first = vmNewStringFrom("a").handle;
    list->set(2, first);
    const uint32_t second = vmNewStringFrom("b").handle;
    runCases(list, {
        { "one index", VESKO_STRING_LIST, "push_int8 2|push_local[] 1|syscall 990001", {},
            { value(VESKO_STRING, first) }, {} },
        { "store a string", VESKO_STRING_LIST,
            "syscall 990004|push_int8 1|pop_local[] 1|push_int8 1|push_local[] 1|syscall 990001",
            { value(VESKO_STRING, second) }, { value(VESKO_STRING, second) }, {} },
    });
    // Rows 1..1 and columns 1..2, in the argument order of the INT32 grid above.
    CVeskoArray* grid = CVeskoArray::create(VESKO_STRING, 1, 1, 1, 2);
    grid->set2(1, 2, first);
    runCases(grid, {
        { "two indices", VESKO_STRING_LIST, "push_int8 1|push_int8 2|push_local[,] 1|syscall 990001", {},
            { value(VESKO_STRING, first) }, {} },
    });
}

TEST_F(ElementAccessTest, RecordsMoveAsWords)
{
    // Two records of three words, at indices 1..2.
    CVeskoArray* records = CVeskoArray::create(RECORD3, 1, 2);
    const uint32_t h = records->handle();
    // operand 0x30001: local 1, three words
    runCases(records, {
        { "store record 2", RECORD3_ARRAY, "push_int8 1|push_int8 2|push_int8 3|push_int8 2|pop_local[] 0x30001", {},
            {}, {} },
        { "read record 2", RECORD3_ARRAY,
            "push_int8 2|push_local[] 0x30001|syscall 990001|syscall 990001|syscall 990001", {},
            { value(VESKO_STRUCT, 3), value(VESKO_STRUCT, 2), value(VESKO_STRUCT, 1) }, {} },
        { "read outside", RECORD3_ARRAY, "push_int8 3|push_local[] 0x30001", {}, {},
            { get1(h, 3, 1, 2), "Internal error (push_local1)" } },
        { "more words than fields", RECORD3_ARRAY, "push_int8 1|push_local[] 0x40001", {}, {},
            { "Internal error (push_local1)" } },
        { "store outside", RECORD3_ARRAY, "push_int8 7|push_int8 7|push_int8 7|push_int8 0|pop_local[] 0x30001", {},
            {}, { get1(h, 0, 1, 2), "Internal error (pop_local1)" } },
        { "raw read", RECORD3_ARRAY,
            "push_int8 2|push_raw_local[] 0x30001|syscall 990001|syscall 990001|syscall 990001", {},
            { value(VESKO_STRUCT, 3), value(VESKO_STRUCT, 2), value(VESKO_STRUCT, 1) }, {} },
    });
    // Record 2 holds the stored words; record 1 was never written and stays zero.
    const uint32_t* record2 = records->record(2);
    EXPECT_EQ(std::vector<uint32_t>(record2, record2 + 3), (std::vector<uint32_t> { 1, 2, 3 }));
    const uint32_t* record1 = records->record(1);
    EXPECT_EQ(std::vector<uint32_t>(record1, record1 + 3), (std::vector<uint32_t> { 0, 0, 0 }));

    // With default 0, the store of 7s at 9 is dropped without a report, and a two-word read at 9
    // gives two zero STRUCT words.
    records->setOutOfBoundsDefault(0);
    runCases(records, {
        { "store outside, allowed", RECORD3_ARRAY,
            "push_int8 7|push_int8 7|push_int8 7|push_int8 9|pop_local[] 0x30001|syscall 990004|syscall 990001",
            { integer(4) }, { integer(4) }, {} },
        { "read outside, allowed", RECORD3_ARRAY, "push_int8 9|push_local[] 0x20001|syscall 990001|syscall 990001",
            {}, { value(VESKO_STRUCT, 0), value(VESKO_STRUCT, 0) }, {} },
    });
    // vmZeroRecord must still hold 0 after the store of 7s outside the bounds was allowed.
    EXPECT_EQ(vmZeroRecord[0], 0u);
}

TEST_F(ElementAccessTest, RawReadSkipsTheVariableTests)
{
    // push_raw_local[] reads through a local declared INT32 without the non-array report, but a
    // null handle still reports the handle range and reads 0.
    CVeskoArray* array = makeIntArray(1, { 5, 6 });
    runCases(array, {
        { "on an INT32 local", VESKO_INT32, "push_int8 2|push_raw_local[] 1|syscall 990001", {}, { integer(6) }, {} },
    });
    runCases(nullptr, {
        { "no array", INT32_ARRAY, "push_int8 2|push_raw_local[] 1|syscall 990001", {}, { integer(0) },
            { "Array handle 0 out of range (4000000..4000255)" } },
    });
}

}
