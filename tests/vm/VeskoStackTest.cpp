// The value stack and the native interface on it: limits, typed pops, strings and arrays made
// for natives.
#include "support/ScriptReports.h"
#include "support/VmArrays.h"
#include "vm/ScriptError.h"
#include "vm/HandleTable.h"
#include "vm/VmInterface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using testing::ElementsAre;

namespace {

// Copies the float's bits with memcpy, which avoids type-punning through pointers; the result is
// the payload a FLOAT value carries.
uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The default stack and the native-made arrays are shared across tests, so they are cleared before
// and after each test; reports collects the errors and traces that the calls emit.
class NativeInterface : public testing::Test {
protected:
    void SetUp() override { vmDefaultStack.clear(); }
    void TearDown() override
    {
        vmDefaultStack.clear();
        freeAllArrays();
    }
    ScriptReports reports;
};

TEST_F(NativeInterface, PushThatWouldOverflowIsReportedAndDropped)
{
    // The storage has 6 slots but the stack is given the limit 4. With that limit only two pushes
    // succeed and the third is refused.
    CVeskoValue storage[6] = {};
    CVeskoStack stack(storage, 4);
    stack.push(VESKO_INT32, 1);
    stack.push(VESKO_INT32, 2);
    EXPECT_TRUE(reports.errors().empty());
    stack.push(VESKO_INT32, 3);
    EXPECT_THAT(reports.errors(), ElementsAre("Stack overflow"));
    EXPECT_EQ(stack.depth(), 2);
    // Nothing was written at the limit or past it.
    EXPECT_EQ(storage[2].payload, 0u);
    EXPECT_EQ(storage[3].payload, 0u);
    // The dropped push leaves the top at 2.
    EXPECT_EQ(stack.pop().payload, 2u);
}

TEST_F(NativeInterface, DefaultStackHolds998Values)
{
    // Fills the default stack exactly to capacity.
    for (int i = 1; i <= 998; ++i)
        vmPushInt(i);
    EXPECT_TRUE(reports.errors().empty());
    vmPushInt(999);
    EXPECT_THAT(reports.errors(), ElementsAre("Stack overflow"));
    EXPECT_EQ(vmStackDepth(), 998);
    EXPECT_EQ(vmPopInt(), 998);
    // The overflow report sets vmErrorFlag, and the flag stays set after the later successful pop.
    EXPECT_EQ(vmErrorFlag, 1);
}

TEST_F(NativeInterface, PopFromEmptyStackIsReported)
{
    // Each pop from an empty stack reports once and returns zero: 0, a raw value with type 0 and
    // payload 0, and 0.0f. The depth stays at 0 rather than going negative.
    EXPECT_EQ(vmPopInt(), 0);
    CVeskoValue raw = vmPopRaw();
    EXPECT_EQ(raw.type, 0u);
    EXPECT_EQ(raw.payload, 0u);
    EXPECT_EQ(vmPopFloat(), 0.0f);
    EXPECT_THAT(reports.errors(), ElementsAre("Stack underflow", "Stack underflow", "Stack underflow"));
    EXPECT_EQ(vmStackDepth(), 0);
}

// One vmPopValue case: the value pushed, the type asked for, and the one report expected.
struct PopCase {
    CVeskoValue pushed;
    uint32_t expected;
    const char* report; // null: no report
};

TEST_F(NativeInterface, TypedPops)
{
    // ANY on either side matches any type, and a mismatch names both types in the report.
    const PopCase cases[] = {
        { { VESKO_INT32, 5 }, VESKO_INT32, nullptr },
        { { VESKO_STRING, 0 }, VESKO_INT32, nullptr }, // a null handle passes every check
        { { VESKO_FLOAT, floatBits(1.0f) }, VESKO_INT32, "Popped wrong type FLOAT, expected INT32" },
        { { VESKO_CHAR, 65 }, VESKO_INT32, "Popped wrong type CHAR, expected INT32" },
        { { VESKO_ANY, 7 }, VESKO_OBJECT, nullptr },
        { { VESKO_FLOAT, 7 }, VESKO_ANY, nullptr },
        { { 0x10007, 4000001 }, VESKO_STRING, "Popped wrong type INT32[], expected CHAR[]" },
    };
    for (const PopCase& c : cases) {
        reports.clear();
        vmPushValue(c.pushed.type, c.pushed.payload);
        // The payload comes back even when a type mismatch is reported.
        EXPECT_EQ(vmPopValue(c.expected), c.pushed.payload);
        if (c.report)
            EXPECT_THAT(reports.errors(), ElementsAre(c.report));
        else
            EXPECT_TRUE(reports.errors().empty()) << reports.errors().front();
    }
    // vmPopFloat takes any value's bits.
    reports.clear();
    // An INT32 payload is read back as float bits with no type report.
    vmPushInt(0x3F800000);
    EXPECT_EQ(vmPopFloat(), 1.0f);
    vmPushFloat(2.5f);
    EXPECT_EQ(vmPopFloat(), 2.5f);
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(NativeInterface, StringsForNatives)
{
    // A null string becomes a STRING value with handle 0; no array is made.
    vmPushString(nullptr);
    CVeskoValue null = vmPopRaw();
    EXPECT_EQ(null.type, VESKO_STRING);
    EXPECT_EQ(null.payload, 0u);

    // "hello" becomes a CHAR array 1..6 holding the five letters plus a terminating NUL, so hi is
    // the length plus 1.
    vmPushString("hello");
    CVeskoValue pushed = vmPopRaw();
    EXPECT_EQ(pushed.type, VESKO_STRING);
    CVeskoArray* array = vmArrayPtr(pushed.payload);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->lo(), 1);
    EXPECT_EQ(array->hi(), 6);
    EXPECT_EQ(charsOf(array), std::string("hello", 6));

    vmPushValue(VESKO_STRING, 0);
    // vmPopString returns the fallback for handle 0. For a live handle it returns the array's own
    // data pointer.
    EXPECT_STREQ(vmPopString("fallback"), "fallback");
    vmPushValue(VESKO_STRING, pushed.payload);
    EXPECT_EQ(vmPopString(nullptr), vmArrayData(pushed.payload));

    // A null source gives a 1..1 string holding only NUL. vmNewString(3) reserves three characters
    // plus the terminator, so hi is 4.
    VeskoArrayInfo empty = vmNewStringFrom(nullptr);
    EXPECT_EQ(empty.lo, 1);
    EXPECT_EQ(empty.hi, 1);
    EXPECT_EQ(empty.data[0], 0);
    VeskoArrayInfo room = vmNewString(3);
    EXPECT_EQ(room.hi, 4);
    EXPECT_EQ(room.type, VESKO_CHAR);
    EXPECT_EQ(room.elementSize, 1);
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(NativeInterface, UnterminatedStringPopsAsEmpty)
{
    VeskoArrayInfo info = vmNewArray(VESKO_CHAR, 1, 3);
    // Every character is 'x' and there is no NUL, so vmPopString reports it and returns "" instead
    // of the fallback.
    std::memset(info.data, 'x', 3);
    vmPushValue(VESKO_STRING, info.handle);
    EXPECT_STREQ(vmPopString("default"), "");
    EXPECT_THAT(reports.errors(), ElementsAre("No EOS on string " + std::to_string(info.handle)));
    reports.clear();
    // vmStringChars makes the same terminator check and the same report.
    EXPECT_STREQ(vmStringChars(info.handle), "");
    EXPECT_EQ(reports.errors().size(), 1u);

    // A deleted string pops as empty after the report.
    freeArray(info.handle);
    reports.clear();
    vmPushValue(VESKO_STRING, info.handle);
    EXPECT_STREQ(vmPopString("default"), "");
    EXPECT_THAT(reports.errors(), ElementsAre("Array handle " + std::to_string(info.handle) + " was deleted"));
}

TEST_F(NativeInterface, ArraysForNatives)
{
    const char letters[] = { 'a', 'b', 'c' };
    // A CHAR array is pushed as a STRING value and gets a terminator appended, so the array holds
    // "abc" plus NUL.
    uint32_t chars = vmPushArray(VESKO_CHAR, letters, 3);
    CVeskoValue pushed = vmPopRaw();
    EXPECT_EQ(pushed.type, VESKO_STRING);
    EXPECT_EQ(pushed.payload, chars);
    EXPECT_EQ(charsOf(vmArrayPtr(chars)), std::string("abc", 4));

    const int32_t numbers[] = { 7, -8 };
    uint32_t ints = vmPushArray(VESKO_INT32, numbers, 2);
    EXPECT_EQ(vmPopRaw().type, 0x10007u);
    VeskoArrayInfo info = vmGetArrayInfo(ints);
    EXPECT_EQ(info.handle, ints);
    EXPECT_EQ(info.lo, 1);
    EXPECT_EQ(info.hi, 2);
    EXPECT_EQ(info.elementSize, 4);
    // Element 2 is -8, returned as its uint32 bits.
    EXPECT_EQ(vmArrayGet(ints, 2), static_cast<uint32_t>(-8));

    // The empty array 1..0 has no data to give.
    VeskoArrayInfo none = vmNewArray(VESKO_INT32, 1, 0);
    int fallback = 0;
    // vmArrayDataOr gives the fallback pointer for an empty array or handle 0; otherwise it gives
    // the same pointer as vmArrayData.
    EXPECT_EQ(vmArrayDataOr(none.handle, &fallback), &fallback);
    EXPECT_EQ(vmArrayDataOr(0, &fallback), &fallback);
    EXPECT_EQ(vmArrayDataOr(ints, &fallback), vmArrayData(ints));

    // After removals at the lower end the data still starts at the current lo.
    vmArrayAppend(ints, 9);
    EXPECT_EQ(vmArrayPopLower(ints), 7u);
    info = vmGetArrayInfo(ints);
    EXPECT_EQ(info.lo, 1);
    EXPECT_EQ(info.hi, 2);
    int32_t first;
    std::memcpy(&first, info.data, sizeof first);
    EXPECT_EQ(first, -8);
    EXPECT_EQ(vmArrayData(ints), info.data);
    EXPECT_EQ(vmArrayPopUpper(ints), 9u);
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(NativeInterface, IntKeyedArraysAreReadByKey)
{
    // Starting from an empty array, keys 50 and 60 are set through both setters. vmArrayGet then
    // reads by key rather than by position, and the array holds two entries.
    VeskoArrayInfo info = vmNewArray(VESKO_INT32, 1, 0);
    CVeskoArray* array = vmArrayPtr(info.handle);
    array->setByIntKey(50, 500);
    vmArraySet(info.handle, 60, 600);
    EXPECT_EQ(vmArrayGet(info.handle, 50), 500u);
    EXPECT_EQ(vmArrayGet(info.handle, 60), 600u);
    EXPECT_EQ(array->hi(), 2);
    // This gives position 2 the string key "name", and a lookup by "NAME" finds the value 600
    // stored there.
    vmArraySetKey(info.handle, "name", 2);
    EXPECT_EQ(array->getByStrKey("NAME"), 600u);
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(NativeInterface, BadHandlesAreReportedWithNeutralResults)
{
    // The upper bound is taken from the table, so the expected message does not depend on the
    // table size.
    int32_t last = vmArrayTable.firstHandle() + vmArrayTable.slotCount() - 1;
    std::string range = " out of range (4000000.." + std::to_string(last) + ")";
    EXPECT_EQ(vmArrayPtr(17), nullptr);
    EXPECT_EQ(vmArrayGet(17, 1), 0u);
    vmArraySet(4999999, 1, 1);
    EXPECT_EQ(vmArrayData(17), nullptr);
    VeskoArrayInfo info = vmGetArrayInfo(17);
    EXPECT_EQ(info.handle, 0u);
    EXPECT_EQ(info.data, nullptr);
    // Each of the five calls reports once and returns a null, zero or empty result.
    EXPECT_THAT(reports.errors(),
        ElementsAre("Array handle 17" + range, "Array handle 17" + range, "Array handle 4999999" + range,
            "Array handle 17" + range, "Array handle 17" + range));
}

TEST_F(NativeInterface, LockCounts)
{
    uint32_t handle = vmNewArray(VESKO_INT32, 1, 1).handle;
    // Every lock and unlock returns 1. Locking twice and unlocking three times leaves the count at
    // -1, and only the last unlock is reported.
    EXPECT_EQ(vmLockArray(handle, 1), 1);
    EXPECT_EQ(vmLockArray(handle, 1), 1);
    EXPECT_EQ(vmLockArray(handle, 0), 1);
    EXPECT_EQ(vmLockArray(handle, 0), 1);
    EXPECT_TRUE(reports.errors().empty());
    EXPECT_EQ(vmLockArray(handle, 0), 1);
    EXPECT_THAT(reports.errors(), ElementsAre("Array " + std::to_string(handle) + " unlocked too many times"));
    EXPECT_EQ(vmArrayPtr(handle)->lockCount(), -1);
    reports.clear();
    // A handle in range with no live array is reported as deleted, and the lock returns 0.
    EXPECT_EQ(vmLockArray(4000000, 1), 0);
    EXPECT_THAT(reports.errors(), ElementsAre("Array handle 4000000 was deleted"));
}

TEST_F(NativeInterface, CallbackScopeMustBeObjectOrClass)
{
    uint32_t handle = vmNewArray(VESKO_INT32, 1, 1).handle;
    // An array handle is refused as a callback scope, and the call returns 0.
    EXPECT_EQ(vmStartCallback(handle, "tick()V"), 0);
    EXPECT_THAT(reports.errors(), ElementsAre("callback scope not a object or class"));
}

TEST_F(NativeInterface, StackDumpTracesEveryEntry)
{
    // The dump lists entries from the bottom of the stack, so -3 is at position 0.
    vmPushInt(-3);
    vmPushValue(VESKO_STRING, 0);
    vmPushFloat(4.5f);
    vmPushValue(VESKO_FLOAT | VESKO_ARRAY_BIT, 4000002);
    vmDefaultStack.dump();
    // Positions from the bottom, never host addresses; a float as its number, an array by its handle.
    EXPECT_THAT(reports.traces(),
        ElementsAre("0: (INT32) -3\n", "1: (CHAR[]) 0\n", "2: (FLOAT) 4.500000\n", "3: (FLOAT[]) 4000002\n",
            "Total Stack Entries = 4\n"));
}

}
