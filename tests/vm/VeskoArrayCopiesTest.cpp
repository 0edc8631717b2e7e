// Copies, ranges, pastes, reference assignment, string operations and the array dump.
#include "support/ScriptReports.h"
#include "support/VmArrays.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoStrings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// TearDown releases every array a test made through freeAllArrays; reports gathers the VM's error
// and trace reports so each test can check them at its end, most often that there were none.
class ArrayCopies : public testing::Test {
protected:
    void TearDown() override { freeAllArrays(); }
    // Builds a 3 by 3 INT32 grid, rows and columns 1..3, whose element at row r, column c is 10r +
    // c, so (2,3) holds 23; the tests below read values back by that rule.
    static CVeskoArray* grid3x3()
    {
        CVeskoArray* grid = CVeskoArray::create(VESKO_INT32, 1, 3, 1, 3);
        for (int32_t r = 1; r <= 3; ++r)
            for (int32_t c = 1; c <= 3; ++c)
                grid->set2(r, c, static_cast<uint32_t>(10 * r + c));
        return grid;
    }
    ScriptReports reports;
};

TEST_F(ArrayCopies, Range1)
{
    CVeskoArray* array = makeIntArray(1, { 1, 2, 3, 4, 5 });
    struct Case {
        int32_t a, b;
        std::vector<uint32_t> expected;
    };
    // range1 takes its two indexes in either order and clamps them to lo..hi, so 3,1 becomes 1..3
    // and 0,99 becomes 1..5.
    const Case cases[] = {
        { 3, 1, { 1, 2, 3 } },
        { 0, 99, { 1, 2, 3, 4, 5 } },
        { 4, 4, { 4 } },
        { 7, 9, {} }, // crossed after clamping: empty
    };
    for (const Case& c : cases) {
        // Each range is a new array numbered from 1, whatever part of the source it covers.
        CVeskoArray* range = vmArrayPtr(array->range1(c.a, c.b));
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->lo(), 1);
        EXPECT_EQ(elementsOf(range), c.expected) << c.a << ".." << c.b;
    }
    CVeskoArray* hello = CVeskoArray::create("hello");
    // "hello" spans 1..6 with its terminator at 6, so 2..10 clamps to 2..6 and yields "ello" plus
    // the terminator, five characters.
    EXPECT_EQ(charsOf(vmArrayPtr(hello->range1(2, 10))), std::string("ello", 5));
    // A range wholly past hi still yields a string: one element holding only the terminator.
    EXPECT_EQ(charsOf(vmArrayPtr(hello->range1(8, 9))), std::string("", 1));
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(ArrayCopies, Range2AndClone)
{
    // Rows 5 and 2 are ordered and clamped to rows 2..3, with column 1 alone; the result is
    // renumbered to rows 1..2, so its (1,1) is the grid's (2,1) = 21 and its (2,1) is (3,1) = 31.
    CVeskoArray* range = vmArrayPtr(grid3x3()->range2(5, 2, 1, 1));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->rowLo(), 1);
    EXPECT_EQ(range->rowHi(), 2);
    EXPECT_EQ(range->lo(), 1);
    EXPECT_EQ(range->hi(), 1);
    EXPECT_EQ(range->get2(1, 1), 21u);
    EXPECT_EQ(range->get2(2, 1), 31u);

    CVeskoArray* grid = CVeskoArray::create(VESKO_INT32, 0, 1, 5, 7);
    grid->set2(1, 7, 17);
    // A clone keeps both dimensions and all four bounds, here rows 0..1 and columns 5..7.
    CVeskoArray* copy = vmArrayPtr(grid->clone());
    EXPECT_EQ(copy->dimensions(), 2);
    EXPECT_EQ(copy->rowLo(), 0);
    EXPECT_EQ(copy->rowHi(), 1);
    EXPECT_EQ(copy->lo(), 5);
    EXPECT_EQ(copy->hi(), 7);
    EXPECT_EQ(copy->get2(1, 7), 17u);

    // An int-keyed array copies key i to index i; flags and maps stay behind.
    CVeskoArray* keyed = CVeskoArray::create(VESKO_INT32, 1, 0);
    keyed->setByIntKey(2, 5);
    keyed->setByIntKey(1, 6);
    keyed->setOutOfBoundsDefault(9);
    CVeskoArray* keyedCopy = vmArrayPtr(keyed->clone());
    EXPECT_THAT(elementsOf(keyedCopy), ElementsAre(6, 5));
    EXPECT_FALSE(keyedCopy->hasIntKeyMap());
    EXPECT_FALSE(keyedCopy->outOfBoundsFlag());

    // Records are copied whole.
    CVeskoArray* records = CVeskoArray::create(veskoStructType(2), 1, 2);
    // insertUpper on the two-record array returns the new third record; its fields are written
    // through that pointer, and the clone must hold them at index 3.
    auto fields = static_cast<uint32_t*>(records->insertUpper(0));
    fields[0] = 4;
    fields[1] = 5;
    const uint32_t* copied = vmArrayPtr(records->clone())->record(3);
    EXPECT_EQ(copied[0], 4u);
    EXPECT_EQ(copied[1], 5u);
    EXPECT_THAT(reports.errors(), IsEmpty());

    // Each range call made on the wrong number of dimensions reports once, in call order.
    makeIntArray(1, { 1 })->range2(1, 1, 1, 1);
    grid->range1(1, 1);
    EXPECT_THAT(reports.errors(), ElementsAre("Accessing [n] as [n,n]", "Accessing [n,n] as [n]"));
}

TEST_F(ArrayCopies, Pastes)
{
    CVeskoArray* target = makeIntArray(1, { 0, 0, 0, 0, 0 });
    CVeskoArray* source = makeIntArray(1, { 7, 8, 9 });
    // The paste writes 7, 8, 9 to indexes 4, 5, 6; the first two land, but 6 is past hi 5, so the
    // array keeps its five elements.
    target->paste1(4, source->handle());
    std::string h = std::to_string(target->handle());
    EXPECT_THAT(elementsOf(target), ElementsAre(0, 0, 0, 7, 8));
    // The third element is reported by the paste and again by the write.
    EXPECT_THAT(reports.errors(),
        ElementsAre("Set " + h + "[6] out of bounds dimmed[1..5]", "Set " + h + "[6] out of bounds dimmed[1..5]"));

    reports.clear();
    CVeskoArray* grid = grid3x3();
    CVeskoArray* patch = CVeskoArray::create(VESKO_INT32, 1, 2, 1, 1);
    patch->set2(1, 1, 100);
    patch->set2(2, 1, 200);
    // paste2 lays the patch with its first row and column at row 2, column 3: patch (1,1) goes to
    // (2,3) and (2,1) goes to (3,3).
    grid->paste2(2, 3, patch->handle());
    EXPECT_EQ(grid->get2(2, 3), 100u);
    EXPECT_EQ(grid->get2(3, 3), 200u);
    // A 1-D source pasted into a grid fills one row from the given column: 7, 8, 9 go to (1,1),
    // (1,2), (1,3), with no dimension report.
    grid->paste2(1, 1, source->handle());
    EXPECT_EQ(grid->get2(1, 1), 7u);
    EXPECT_EQ(grid->get2(1, 3), 9u);
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(ArrayCopies, PastingAKeyedArrayIntoItselfEnds)
{
    CVeskoArray* keyed = CVeskoArray::create(VESKO_INT32, 1, 0);
    keyed->setByIntKey(1, 10);
    keyed->setByIntKey(2, 20);
    // Writing keys 5 and 6 adds elements; the paste still covers only the two it started with.
    keyed->paste1(5, keyed->handle());
    // Keys 1 and 2 sit at indexes 1 and 2; key 5 takes 10 into new index 3 and key 6 takes 20 into
    // index 4, so hi ends at 4.
    EXPECT_EQ(keyed->hi(), 4);
    EXPECT_EQ(keyed->getByIntKey(5), 10u);
    EXPECT_EQ(keyed->getByIntKey(6), 20u);
    // Targets past hi are reported before each write, as for any paste.
    std::string h = std::to_string(keyed->handle());
    // Each report gives the bounds as they stood at its own write: 1..2 before key 5 was added,
    // 1..3 before key 6.
    EXPECT_THAT(reports.errors(),
        ElementsAre("Set " + h + "[5] out of bounds dimmed[1..2]", "Set " + h + "[6] out of bounds dimmed[1..3]"));
}

TEST_F(ArrayCopies, ReplaceWithCopy)
{
    CVeskoArray* target = makeIntArray(1, { 1, 2 });
    CVeskoArray* source = makeIntArray(1, { 3, 4, 5 });
    uint32_t handle = target->handle();
    // The lock count of 2 and the handle are what the replacement must carry over from the target.
    target->setLockCount(2);
    // The replacement takes no new table entry and leaks none, so the live count is the same
    // afterwards.
    int live = vmArrayTable.liveCount();
    replaceArrayWithCopy(target, source);
    CVeskoArray* replaced = vmArrayPtr(handle);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->handle(), handle);
    EXPECT_EQ(replaced->lockCount(), 2);
    EXPECT_THAT(elementsOf(replaced), ElementsAre(3, 4, 5));
    EXPECT_EQ(vmArrayTable.liveCount(), live);
    // Changing the source afterwards leaves the replaced array's first element at 3, so the copy
    // shares no storage with the source.
    source->set(1, 99);
    EXPECT_EQ(replaced->get(1), 3u);
    EXPECT_THAT(elementsOf(source), ElementsAre(99, 4, 5));

    // Onto itself: nothing changes and nothing is freed.
    replaceArrayWithCopy(source, source);
    EXPECT_EQ(vmArrayPtr(source->handle()), source);
    EXPECT_THAT(elementsOf(source), ElementsAre(99, 4, 5));
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(ArrayCopies, StringCompareHasTheSignOfStrcmp)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Comparison goes byte by byte as unsigned values; a string that is a prefix of the other is
    // smaller, and "Z" (0x5A) is below "a" (0x61).
    const Case cases[] = {
        { "abc", "abd", -1 },
        { "ab", "abc", -1 },
        { "abc", "ab", 1 },
        { "same", "same", 0 },
        { "", "", 0 },
        { "\xE9", "z", 1 }, // bytes above 127 are larger than ASCII
        { "Z", "a", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringCompare(CVeskoArray::create(c.a)->handle(), CVeskoArray::create(c.b)->handle()), c.order)
            << c.a << " vs " << c.b;
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(ArrayCopies, StringsWithoutTerminatorAreEmpty)
{
    // Four 'x' characters and no zero element: the array is CHAR but holds no terminator.
    CVeskoArray* raw = CVeskoArray::create(VESKO_CHAR, 1, 4);
    for (int32_t i = 1; i <= 4; ++i)
        raw->set(i, 'x');
    std::string eos = "No EOS on string " + std::to_string(raw->handle());
    // Each of the four string calls here reports the missing terminator once and treats the array
    // as the empty string: length 0, equal to "", and just "y" when added to "y".
    EXPECT_EQ(raw->stringLength(), 0);
    EXPECT_EQ(stringCompare(raw->handle(), CVeskoArray::create("")->handle()), 0);
    EXPECT_EQ(charsOf(vmArrayPtr(stringAdd(raw->handle(), CVeskoArray::create("y")->handle()))), std::string("y", 2));
    // The append is refused outright: hi stays at 4 and nothing is written.
    stringAppend(raw->handle(), CVeskoArray::create("y")->handle());
    EXPECT_EQ(raw->hi(), 4);
    EXPECT_THAT(reports.errors(), ElementsAre(eos, eos, eos, eos));

    reports.clear();
    CVeskoArray* numbers = makeIntArray(1, { 1 });
    // One stringLength call on an INT32 array gives length 0 and two distinct reports.
    EXPECT_EQ(numbers->stringLength(), 0);
    std::string h = std::to_string(numbers->handle());
    EXPECT_THAT(reports.errors(),
        ElementsAre("Array " + h + " is not a string", "Can't do string operations on non-string array " + h));
}

TEST_F(ArrayCopies, JoiningStrings)
{
    CVeskoArray* ab = CVeskoArray::create("ab");
    CVeskoArray* cd = CVeskoArray::create("cd");
    EXPECT_EQ(ab->stringLength(), 2);
    // stringAddChar and stringAdd each return a new array and leave ab as it was, which the append
    // below relies on.
    EXPECT_EQ(charsOf(vmArrayPtr(stringAddChar(ab->handle(), 'c'))), std::string("abc", 4));
    EXPECT_EQ(charsOf(vmArrayPtr(stringAdd(ab->handle(), cd->handle()))), std::string("abcd", 5));

    uint32_t handle = ab->handle();
    // stringAppend grows ab in place: "ab" at 1..3 becomes "abcd" at 1..5, with the terminator
    // moved to 5.
    stringAppend(handle, cd->handle());
    // The pointer fetched after the first append is read again after the second, so the
    // self-append keeps the same object behind the handle.
    CVeskoArray* appended = vmArrayPtr(handle);
    EXPECT_EQ(appended->hi(), 5);
    EXPECT_EQ(charsOf(appended), std::string("abcd", 5));
    // Appending a string to itself uses its text as it was before the call, doubling "abcd" once.
    stringAppend(handle, handle);
    EXPECT_EQ(charsOf(appended), std::string("abcdabcd", 9));
    EXPECT_EQ(charsOf(cd), std::string("cd", 3));
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(ArrayCopies, Dump)
{
    CVeskoArray* numbers = makeIntArray(1, { 1, uint32_t(-2), 3 });
    int32_t h = static_cast<int32_t>(numbers->handle());
    // With true the dump opens with the handle, type name and bounds; with a limit of 3 on three
    // elements it prints two values, keeps the trailing comma and ends with "]...". INT32 values
    // print signed, so uint32_t(-2) shows as -2.
    numbers->dump(true, 3);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Array %d  INT32[1..3] = [ 1,-2, ]...\n", h);
    // One report: the debugger's console takes each report as a line.
    EXPECT_THAT(reports.traces(), ElementsAre(expected));

    reports.clear();
    // A string dump is quoted and shows the tab and the terminator each as '.', giving "a.b.".
    CVeskoArray* text = CVeskoArray::create("a\tb");
    text->dump(false, 100);
    EXPECT_EQ(reports.traceText(), "\"a.b.\"\n");

    reports.clear();
    CVeskoArray* records = CVeskoArray::create(veskoStructType(2), 1, 1);
    // setByIntKey adds a second, zeroed record under key 5; the dump marks the int map and shows
    // each record's fields in braces.
    records->setByIntKey(5, 0);
    records->dump(false, 100);
    EXPECT_EQ(reports.traceText(), "int map [ {0,0},{0,0} ]\n");

    // A FLOAT array's elements are numbers (a grid's first row); an array of FLOAT arrays holds
    // handles.
    CVeskoArray* floats = CVeskoArray::create(VESKO_FLOAT, 1, 2);
    floats->set(1, payloadOfFloat(1.5f));
    floats->set(2, payloadOfFloat(-2.25f));
    CVeskoArray* grid = CVeskoArray::create(VESKO_FLOAT, 1, 2, 0, 1);
    grid->set2(1, 0, payloadOfFloat(0.5f));
    grid->set2(2, 1, payloadOfFloat(9.0f));
    CVeskoArray* lists = CVeskoArray::create(VESKO_FLOAT | VESKO_ARRAY_BIT, 1, 1);
    lists->set(1, floats->handle());
    // The grid's dump shows only row 1, columns 0..1: the 0.5 and the unset 0.0; the 9.0 written
    // to row 2 does not appear.
    const std::pair<CVeskoArray*, std::string> floatDumps[] = {
        { floats, "[ 1.500000,-2.250000 ]\n" },
        { grid, "[ 0.500000,0.000000 ]\n" },
        { lists, "[ " + std::to_string(floats->handle()) + " ]\n" },
    };
    for (const auto& [array, shown] : floatDumps) {
        reports.clear();
        array->dump(false, 100);
        EXPECT_EQ(reports.traceText(), shown);
    }

    // A line longer than a report goes out whole, in reports of at most a report's size.
    reports.clear();
    // Values 1000001..1000300 have seven digits each, so the line is 2 + 300 * 7 + 299 + 3 = 2404
    // characters; the limit of 1000 is above 300, so every value is shown and the line spans three
    // reports.
    CVeskoArray* large = CVeskoArray::create(VESKO_INT32, 1, 300);
    std::string shown = "[ ";
    for (int32_t i = 1; i <= 300; ++i) {
        large->set(i, 1000000 + uint32_t(i));
        shown += std::to_string(1000000 + i) + (i < 300 ? "," : " ]\n");
    }
    large->dump(false, 1000);
    EXPECT_EQ(reports.traceText(), shown);
    EXPECT_EQ(reports.traces().size(), 3u);
    for (const std::string& report : reports.traces())
        EXPECT_LT(report.size(), size_t(SCRIPT_REPORT_SIZE));
}

}
