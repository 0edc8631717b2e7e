// Dimensioning, bound and string-length opcodes run from script code: element types taken from
// the declared type, bounds of new arrays, sizes the array constructor refuses, declared types
// without the array bit, and the array operand rule.
#include "support/MethodRunner.h"
#include "support/OpcodeCalls.h"

#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

namespace {

class ArrayShapeOpcodesTest : public testing::Test {
protected:
    MethodRunner runner;
};

// The part of an array's layout that dimensioning decides. A 1-D array has rows 0..-1.
struct Shape {
    uint32_t elementType;
    int dimensions;
    int32_t rowLo, rowHi, lo, hi;
    bool intKeyed;
};

bool operator==(const Shape& a, const Shape& b)
{
    return a.elementType == b.elementType && a.dimensions == b.dimensions && a.rowLo == b.rowLo && a.rowHi == b.rowHi
        && a.lo == b.lo && a.hi == b.hi && a.intKeyed == b.intKeyed;
}

// gtest calls this overload to print a Shape when EXPECT_EQ fails.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << "type 0x" << std::hex << shape.elementType << std::dec << " dims " << shape.dimensions << " rows "
         << shape.rowLo << ".." << shape.rowHi << " columns " << shape.lo << ".." << shape.hi
         << (shape.intKeyed ? " int-keyed" : "");
}

// Also checks that every element byte of a new array is zero. A missing array gives a zeroed Shape
// that no expected case matches.
Shape shapeOf(uint32_t handle)
{
    CVeskoArray* array = vmArrayPtr(handle);
    if (!array)
        return Shape {};
    for (int64_t i = 0; i < array->elementCount() * array->elementSize(); ++i)
        EXPECT_EQ(array->elements()[i], 0) << "element byte " << i;
    return Shape { array->type(), array->dimensions(), array->rowLo(), array->rowHi(), array->lo(), array->hi(),
        array->hasIntKeyMap() };
}

TEST_F(ArrayShapeOpcodesTest, DimMakesArraysOfTheDeclaredElementType)
{
    const uint32_t struct3Array = VESKO_ARRAY_BIT | veskoStructType(3);
    struct Case {
        std::string body;
        uint32_t declared;
        Shape expected;
    };
    // A non-positive size gives an empty array with bounds 1..0. In dim[,] the size pushed first
    // sets the rows and the one on top sets the columns. dim[int] takes no size and makes an empty
    // array keyed by integers.
    const Case cases[] = {
        { "push_int8 10|syscall 990004|dim[]", VESKO_ARRAY_BIT | VESKO_INT32, { VESKO_INT32, 1, 0, -1, 1, 10, false } },
        { "push_int8 0|syscall 990004|dim[]", VESKO_ARRAY_BIT | VESKO_BYTE, { VESKO_BYTE, 1, 0, -1, 1, 0, false } },
        { "push_int32 -5|syscall 990004|dim[]", VESKO_ARRAY_BIT | VESKO_FLOAT, { VESKO_FLOAT, 1, 0, -1, 1, 0, false } },
        { "push_int8 2|syscall 990004|dim[]", struct3Array, { veskoStructType(3), 1, 0, -1, 1, 2, false } },
        // The 2-D bit stays: an array of arrays.
        { "push_int8 3|syscall 990004|dim[]", VESKO_STRING_LIST, { VESKO_STRING, 1, 0, -1, 1, 3, false } },
        // Bits 16..19 and 28..31 go.
        { "push_int8 1|syscall 990004|dim[]", 0xF00F0000 | VESKO_INT32, { VESKO_INT32, 1, 0, -1, 1, 1, false } },
        { "push_int8 3|push_int8 4|syscall 990004|dim[,]", VESKO_ARRAY_BIT | VESKO_CHAR, { VESKO_CHAR, 2, 1, 3, 1, 4, false } },
        { "push_int8 0|push_int8 4|syscall 990004|dim[,]", VESKO_ARRAY_BIT | VESKO_OBJECT,
            { VESKO_OBJECT, 2, 1, 0, 1, 4, false } },
        { "syscall 990004|dim[int]", VESKO_ARRAY_BIT | VESKO_INT32, { VESKO_INT32, 1, 0, -1, 1, 0, true } },
        { "syscall 990004|dim[int]", 0xFFFF0000 | VESKO_FLOAT, { VESKO_FLOAT, 1, 0, -1, 1, 0, true } },
    };
    for (const Case& c : cases) {
        // The supplied value stands for the variable being dimensioned. Only its type word is
        // used, and 990001 records the new array in its place.
        MethodOutcome outcome = runner.run("", "", c.body + "|syscall 990001", { { c.declared, 12345 } });
        ASSERT_EQ(outcome.values.size(), 1u) << c.body;
        // The result keeps the declared type word unchanged, stray high bits included.
        EXPECT_EQ(outcome.values[0].type, c.declared) << c.body;
        EXPECT_EQ(shapeOf(outcome.values[0].payload), c.expected) << c.body;
        EXPECT_EQ(outcome.errors, std::vector<std::string> {}) << c.body;
        // Dimensioning consumes the sizes and the variable, so nothing remains once the result is
        // recorded.
        EXPECT_EQ(vmStackDepth(), 0) << c.body;
    }
}

TEST_F(ArrayShapeOpcodesTest, BoundsOfDimensionedArrays)
{
    struct Case {
        std::string body;
        uint32_t declared;
        std::vector<CVeskoValue> recorded;
    };
    // dup lets one new array answer two bound queries. dim[int] starts with no columns.
    const Case cases[] = {
        { "push_int8 10|syscall 990004|dim[]|dup|col_size|syscall 990001|col_lower|syscall 990001",
            VESKO_ARRAY_BIT | VESKO_INT32, { intValue(10), intValue(1) } },
        { "push_int8 3|push_int8 4|syscall 990004|dim[,]|dup|row_size|syscall 990001|col_size|syscall 990001",
            VESKO_ARRAY_BIT | VESKO_INT32, { intValue(3), intValue(4) } },
        { "syscall 990004|dim[int]|col_size|syscall 990001", VESKO_ARRAY_BIT | VESKO_INT32, { intValue(0) } },
    };
    for (const Case& c : cases) {
        MethodOutcome outcome = runner.run("", "", c.body, { { c.declared, 0 } });
        EXPECT_EQ(outcome.values, c.recorded) << c.body;
        EXPECT_EQ(outcome.errors, std::vector<std::string> {}) << c.body;
    }
}

TEST_F(ArrayShapeOpcodesTest, RefusedArraysPushTheNullArray)
{
    struct Case {
        std::string body;
        uint32_t declared;
        std::string errorStart;
    };
    // Sizes like 65536 by 65536 are refused, and so is a declared type with no element type or
    // with a STRUCT lacking fields. Each refusal reports once and leaves the null handle under the
    // declared type.
    const Case cases[] = {
        { "push_int32 2147483647|syscall 990004|dim[]", VESKO_ARRAY_BIT | VESKO_INT32, "Array " },
        { "push_int32 65536|push_int32 65536|syscall 990004|dim[,]", VESKO_ARRAY_BIT | VESKO_BYTE, "Array " },
        { "push_int32 2147483647|push_int32 2147483647|syscall 990004|dim[,]", VESKO_ARRAY_BIT | VESKO_INT32, "Array " },
        { "push_int8 4|syscall 990004|dim[]", VESKO_ARRAY_BIT, "Illegal array type 0x00000000" },
        { "push_int8 4|syscall 990004|dim[]", VESKO_ARRAY_BIT | VESKO_STRUCT, "Illegal array type 0x0000000a" },
        // dim[int] keeps the low 16 bits only, so a STRUCT loses its fields.
        { "syscall 990004|dim[int]", VESKO_ARRAY_BIT | veskoStructType(3), "Illegal array type 0x0000000a" },
    };
    for (const Case& c : cases) {
        MethodOutcome outcome = runner.run("", "", c.body + "|syscall 990001", { { c.declared, 0 } });
        EXPECT_EQ(outcome.values, (std::vector<CVeskoValue> { { c.declared, 0 } })) << c.body;
        ASSERT_EQ(outcome.errors.size(), 1u) << c.body;
        // rfind with position 0 is a starts-with test on the report.
        EXPECT_EQ(outcome.errors[0].rfind(c.errorStart, 0), 0u) << outcome.errors[0];
    }
}

TEST_F(ArrayShapeOpcodesTest, DimOfANonArrayVariableStopsAfterTheReport)
{
    for (const char* opcode : { "dim[]", "dim[,]", "dim[int]" }) {
        // The dim reports and stops before popping any sizes, so 10 and 7 are still there for the
        // two 990001 calls.
        MethodOutcome outcome = runner.run("", "",
            std::string("push_int8 7|push_int8 10|syscall 990004|") + opcode + "|syscall 990001|syscall 990001",
            { { VESKO_INT32, 0 } });
        EXPECT_EQ(outcome.errors, std::vector<std::string> { "Can't dim a non-array variable INT32" }) << opcode;
        EXPECT_EQ(outcome.values, (std::vector<CVeskoValue> { intValue(10), intValue(7) })) << opcode;
    }
    // Typed pops of dim[,].
    MethodOutcome outcome = runner.run("", "", "push_int8 2|push_float 0x00000003|syscall 990004|dim[,]|syscall 990001",
        { { VESKO_ARRAY_BIT | VESKO_INT32, 0 } });
    EXPECT_EQ(outcome.errors, std::vector<std::string> { "Popped wrong type FLOAT, expected INT32" });
}

TEST_F(ArrayShapeOpcodesTest, BoundsAndStringLength)
{
    // -5..5 holds 11 elements. The 2-D array has rows 3..7 (5) and columns -1..2 (4). The empty
    // one has bounds 1..0.
    CVeskoArray* oneD = CVeskoArray::create(VESKO_INT32, -5, 5);
    CVeskoArray* twoD = CVeskoArray::create(VESKO_BYTE, 3, 7, -1, 2);
    CVeskoArray* empty = CVeskoArray::create(VESKO_INT32, 1, 0);
    const CVeskoValue oneDValue { VESKO_ARRAY_BIT | VESKO_INT32, oneD->handle() };
    const CVeskoValue twoDValue { VESKO_ARRAY_BIT | VESKO_BYTE, twoD->handle() };
    const CVeskoValue emptyValue { VESKO_ARRAY_BIT | VESKO_INT32, empty->handle() };
    struct Case {
        CVeskoValue array;
        int32_t colSize, colUpper, colLower, rowSize, rowUpper, rowLower;
    };
    const Case cases[] = {
        { oneDValue, 11, 5, -5, 0, -1, 0 }, // a 1-D array has rows 0..-1
        { twoDValue, 4, 2, -1, 5, 7, 3 },
        { emptyValue, 0, 0, 1, 0, -1, 0 },
    };
    const char* body = "syscall 990004|col_size|syscall 990001|syscall 990004|col_upper|syscall 990001|"
                       "syscall 990004|col_lower|syscall 990001|syscall 990004|row_size|syscall 990001|"
                       "syscall 990004|row_upper|syscall 990001|syscall 990004|row_lower|syscall 990001";
    for (const Case& c : cases) {
        // One copy of the array for each of the six queries.
        MethodOutcome outcome = runner.run("", "", body, std::vector<CVeskoValue>(6, c.array));
        EXPECT_EQ(outcome.values,
            (std::vector<CVeskoValue> { intValue(c.colSize), intValue(c.colUpper), intValue(c.colLower), intValue(c.rowSize),
                intValue(c.rowUpper), intValue(c.rowLower) }));
        EXPECT_EQ(outcome.errors, std::vector<std::string> {});
    }

    // The array operand rule: reported, then looked up all the same.
    MethodOutcome outcome = runner.run("", "", "syscall 990004|col_size|syscall 990001", { { VESKO_INT32, oneD->handle() } });
    EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { intValue(11) });
    EXPECT_EQ(outcome.errors, std::vector<std::string> { "Calling array operator on type INT32" });
    // A bare 5 draws two reports; only the second, the out-of-range handle, is checked. The query
    // yields 0.
    outcome = runner.run("", "", "push_int8 5|row_lower|syscall 990001");
    EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { intValue(0) });
    ASSERT_EQ(outcome.errors.size(), 2u);
    EXPECT_EQ(outcome.errors[1].rfind("Array handle 5 out of range", 0), 0u);

    // A CHAR array with no zero element, so strlen reports a missing end of string and gives 0.
    CVeskoArray* unterminated = CVeskoArray::create(VESKO_CHAR, 1, 2);
    unterminated->set(1, 'a');
    unterminated->set(2, 'b');
    struct LengthCase {
        CVeskoValue value;
        int32_t expected;
        std::string lastError;
    };
    const LengthCase lengths[] = {
        { { VESKO_STRING, vmNewStringFrom("abc").handle }, 3, "" },
        { { VESKO_STRING, vmNewStringFrom("").handle }, 0, "" },
        { { VESKO_STRING, unterminated->handle() }, 0, "No EOS on string " + std::to_string(unterminated->handle()) },
        { oneDValue, 0, "Can't do string operations on non-string array " + std::to_string(oneD->handle()) },
        { { VESKO_INT32, 0 }, 0, "Array handle 0 out of range" },
    };
    for (const LengthCase& c : lengths) {
        outcome = runner.run("", "", "syscall 990004|strlen|syscall 990001", { c.value });
        EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { intValue(c.expected) }) << c.lastError;
        // An empty lastError means no report at all; otherwise only the start of the last report
        // is compared.
        if (c.lastError.empty())
            EXPECT_EQ(outcome.errors, std::vector<std::string> {});
        else
            EXPECT_EQ(outcome.errors.empty() ? "" : outcome.errors.back().substr(0, c.lastError.size()), c.lastError);
    }
    // strlen counts up to the first zero element.
    CVeskoArray* early = CVeskoArray::create("abcdef");
    // Zeroing element 3, the 'c' (strings start at index 1), cuts the length to 2.
    early->set(3, 0);
    outcome = runner.run("", "", "syscall 990004|strlen|syscall 990001", { { VESKO_STRING, early->handle() } });
    EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { intValue(2) });
}

}
