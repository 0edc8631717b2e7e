// The "arrays" page and the array dumps, on arrays made in the VM: string previews with escaped
// text, the preview's limit, handles shown as links, STRUCT records, empty and two-dimensional
// arrays, keyed arrays, locked (kept) arrays, bounds at the top of the int range, and the dump of
// all arrays while the debugger's poll frees arrays.
#include "support/PageTables.h"
#include "support/ScriptWorld.h"

#include "engine/HtmlPageWriter.h"
#include "vm/ClassTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"
#include "vm/debug/ArrayPages.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

// Pads the arguments with zeros to DEBUG_PAGE_ARGS, because arraysPage reads that fixed count. A
// short list such as { -1 } therefore still reads as defined values. The page's HTML comes back as
// one string.
std::string render(std::vector<int> args)
{
    CHtmlPageWriter writer;
    args.resize(DEBUG_PAGE_ARGS, 0);
    arraysPage(&writer, args.data());
    return writer.html();
}

// A poll hook lets a test change the VM while a dump is in progress. poll always returns 0,
// whether or not a hook is set.
class PollingDebugger final : public RecordingDebugger {
public:
    int poll() override
    {
        if (onPoll)
            onPoll();
        return 0;
    }
    std::function<void()> onPoll;
};

std::string handleLink(const char* page, uint32_t handle)
{
    const std::string h = std::to_string(handle);
    return std::string("<a href='vesko://") + page + "(1," + h + ")'>" + h + "</a>";
}

class ArrayPagesTest : public ::testing::Test {
protected:
    // The debugger is enabled and passed to vmInit before anything loads. The nine arrays are made
    // in the order the list test expects its rows. Each one covers a case of the preview: escaped
    // text, more than 99 elements, mixed handles, STRUCT records, no elements, two dimensions,
    // keys, a lock, and bounds at INT_MAX.
    void SetUp() override
    {
        debugger.enabled = 1;
        vmInit(&debugger);
        // Loading Holder provides the class handle 2000001 that vmNewObject and the handles array
        // use.
        world.load(".class Holder\n.member x INT32 0\n", "Holder");
        object = vmNewObject(2000001, "");
        text = CVeskoArray::create("a<b&");
        numbers = CVeskoArray::create(VESKO_INT32, 1, 150);
        for (int32_t i = 1; i <= 150; ++i)
            numbers->set(i, uint32_t(i));
        // Its four elements are an object handle, a class handle, an array handle and a plain
        // number. The tests check that only the first three become links.
        handles = CVeskoArray::create(VESKO_INT32, 0, 3);
        handles->set(0, object);
        handles->set(1, 2000001);
        handles->set(2, text->handle());
        handles->set(3, uint32_t(-5));
        // veskoStructType(2) gives records of two words. record() returns a const pointer, so the
        // fields are filled through a cast.
        records = CVeskoArray::create(veskoStructType(2), 1, 2);
        for (int32_t i = 1; i <= 2; ++i) {
            auto* fields = const_cast<uint32_t*>(records->record(i));
            fields[0] = uint32_t(i);
            fields[1] = uint32_t(10 * i);
        }
        // hi = lo - 1 gives an array with no elements; its preview is "[  ]".
        empty = CVeskoArray::create(VESKO_INT32, 1, 0);
        grid = CVeskoArray::create(VESKO_INT32, 1, 2, 5, 7);
        for (int32_t c = 5; c <= 7; ++c) {
            grid->set2(1, c, uint32_t(c));
            grid->set2(2, c, uint32_t(100 + c));
        }
        keyed = CVeskoArray::create(VESKO_INT32, 1, 0);
        // Both key maps are started. The preview then reads "int map str map" before the empty
        // element list.
        keyed->startIntKeyMap();
        keyed->setStrKey("k", 1);
        kept = CVeskoArray::create(VESKO_INT32, 1, 1);
        // A lock count of 1 keeps the array in the list, but the dumps skip it.
        kept->setLockCount(1);
        // The upper bound is INT_MAX, so walking up to hi must not overflow. Element INT_MAX holds
        // 7, which the array's own page shows.
        top = CVeskoArray::create(VESKO_INT32, INT_MAX - 1, INT_MAX);
        top->set(INT_MAX, 7);
    }

    std::string traced()
    {
        std::string all;
        for (const std::string& line : world.traces())
            all += line;
        return all;
    }

    ScriptWorld world;
    PollingDebugger debugger;
    uint32_t object = 0;
    CVeskoArray* text = nullptr;
    CVeskoArray* numbers = nullptr;
    CVeskoArray* handles = nullptr;
    CVeskoArray* records = nullptr;
    CVeskoArray* empty = nullptr;
    CVeskoArray* grid = nullptr;
    CVeskoArray* keyed = nullptr;
    CVeskoArray* kept = nullptr;
    CVeskoArray* top = nullptr;
};

// Arguments 0, 1, 999999 ask for the list of arrays 1 to 999999, which covers all nine. The
// numbers preview stops after 99 elements with "...". The text preview shows its terminator as
// '.'.
TEST_F(ArrayPagesTest, TheListPreviewsTheFirstRowOfEveryArray)
{
    const std::string html = render({ 0, 1, 999999 });
    const ParsedPage page = parsePage(html);
    EXPECT_EQ(page.title, "Arrays 1 to 9 of 9");
    ASSERT_EQ(page.tables.size(), 1u);
    std::string counted = "[ ";
    for (int i = 1; i <= 99; ++i)
        counted += std::to_string(i) + ", ";
    counted += "... ]";
    auto h = [](const CVeskoArray* a) { return std::to_string(a->handle()); };
    EXPECT_EQ(page.tables[0],
        (std::vector<std::vector<std::string>> {
            { h(text), "CHAR ", "[1...5] ", "\"a<b&.\"" },
            { h(numbers), "INT32 ", "[1...150] ", counted },
            { h(handles), "INT32 ", "[0...3] ", "[ " + std::to_string(object) + ", 2000001, " + h(text) + ", -5 ]" },
            { h(records), "STRUCT ", "[1...2] ", "[ {struct}, {struct} ]" },
            { h(empty), "INT32 ", "[1...0] ", "[  ]" },
            { h(grid), "INT32 ", "[1...2,5...7] ", "[ 5, 6, 7 ]" },
            { h(keyed), "INT32 ", "[1...0] ", "int map str map [  ]" },
            { h(kept), "INT32 ", "[1...1] ", "[ 0 ]" },
            { h(top), "INT32 ", "[2147483646...2147483647] ", "[ ... ]" } }));
    EXPECT_EQ(cellMissingFromTerminalText(page, html), "");
    EXPECT_NE(html.find(handleLink("objects", object)), std::string::npos);
    EXPECT_NE(html.find(handleLink("classes", 2000001)), std::string::npos);
    EXPECT_NE(html.find("<td>" + handleLink("arrays", text->handle()) + "</td>"), std::string::npos);
    // -1 writes only a link to the full list with the total count. -2 and 3 write nothing.
    EXPECT_EQ(render({ -1 }), "&nbsp&nbsp<a href='vesko://arrays(0,1,999999)'>Show All Arrays (9 total)</a><br>\n");
    EXPECT_EQ(render({ -2 }), "");
    EXPECT_EQ(render({ 3 }), "");
}

TEST_F(ArrayPagesTest, AnArrayPageListsEveryElementOfTheFirstRow)
{
    // An argument list of 1 and a handle selects one array's page. Handle 4000000 and the class
    // handle 3000001 both get an "Invalid Array" title.
    const std::string numbersPage = render({ 1, int(numbers->handle()) });
    const std::vector<ParsedPage> pages = parsePages({ render({ 1, int(text->handle()) }), numbersPage,
        render({ 1, int(records->handle()) }), render({ 1, int(empty->handle()) }), render({ 1, int(grid->handle()) }),
        render({ 1, int(top->handle()) }), render({ 1, 4000000 }), render({ 1, 3000001 }) });
    const std::string h = std::to_string(text->handle());
    EXPECT_EQ(pages[0].title, "Array " + h + "[1...5]");
    EXPECT_NE(pages[0].text.find("[1] = a (97)\n[2] = < (60)\n[3] = b (98)\n[4] = & (38)\n[5] = . (0)\n"),
        std::string::npos) << pages[0].text;
    EXPECT_NE(pages[1].text.find("[150] = 150\n"), std::string::npos);
    // The element page has one <br> for each of the 150 elements, so it has no 99-element limit
    // like the preview.
    size_t lines = 0;
    for (size_t at = 0; (at = numbersPage.find("<br>", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 150u);
    EXPECT_NE(pages[2].text.find("[1] = { 110}\n[2] = { 220}\n"), std::string::npos) << pages[2].text;
    EXPECT_NE(pages[3].text.find("empty"), std::string::npos);
    EXPECT_EQ(pages[4].title, "Array " + std::to_string(grid->handle()) + "[1...2,5...7]");
    EXPECT_NE(pages[4].text.find("[5] = 5\n[6] = 6\n[7] = 7\n"), std::string::npos);
    // For the two-dimensional grid, only row 1 (5, 6, 7) is listed. Row 2's 105 must be absent.
    EXPECT_EQ(pages[4].text.find("105"), std::string::npos) << "the first row only";
    EXPECT_NE(pages[5].text.find("[2147483646] = 0\n[2147483647] = 7\n"), std::string::npos);
    EXPECT_EQ(pages[6].title, "Invalid Array 4000000");
    EXPECT_EQ(pages[7].title, "Invalid Array 3000001");
}

// A FLOAT array's elements are numbers, even one whose bits name a live array; an array of FLOAT
// arrays holds handles, linked.
TEST_F(ArrayPagesTest, FloatElementsAreNumbersAndArraysOfFloatArraysHoldHandles)
{
    CVeskoArray* floats = CVeskoArray::create(VESKO_FLOAT, 1, 3);
    floats->set(1, payloadOfFloat(1.5f));
    floats->set(2, payloadOfFloat(-2.25f));
    // The third element holds the bits of a live array handle. It still prints as the float those
    // bits give, 0.000000, and not as a link.
    floats->set(3, text->handle());
    CVeskoArray* lists = CVeskoArray::create(VESKO_FLOAT | VESKO_ARRAY_BIT, 1, 1);
    lists->set(1, floats->handle());
    const std::string h = std::to_string(floats->handle());

    const std::string list = render({ 0, 1, 999999 });
    const ParsedPage page = parsePage(list);
    ASSERT_EQ(page.tables.size(), 1u);
    const auto& rows = page.tables[0];
    ASSERT_GE(rows.size(), 2u);
    // The two arrays made in this test are the last two rows of the list.
    EXPECT_EQ(rows[rows.size() - 2], (std::vector<std::string> { h, "FLOAT ", "[1...3] ", "[ 1.500000, -2.250000, 0.000000 ]" }));
    EXPECT_EQ(rows.back(), (std::vector<std::string> { std::to_string(lists->handle()), "FLOAT[] ", "[1...1] ", "[ " + h + " ]" }));
    EXPECT_NE(list.find("[ " + handleLink("arrays", floats->handle()) + " ]"), std::string::npos) << list;

    const std::string elements = render({ 1, int(floats->handle()) });
    EXPECT_NE(parsePage(elements).text.find("[1] = 1.500000\n[2] = -2.250000\n[3] = 0.000000\n"), std::string::npos)
        << elements;
    EXPECT_EQ(elements.find("<a "), std::string::npos) << elements;
    EXPECT_NE(render({ 1, int(lists->handle()) }).find("[1] = " + handleLink("arrays", floats->handle())), std::string::npos);
}

TEST_F(ArrayPagesTest, WriteHandleLinkLinksLiveHandlesOnly)
{
    // A freed handle prints as a plain number, like every case below that names no live class,
    // array or object.
    const uint32_t gone = CVeskoArray::create(VESKO_INT32, 1, 1)->handle();
    freeArray(gone);
    const std::pair<int32_t, std::string> cases[] = {
        { 2000001, handleLink("classes", 2000001) },
        { 2000000, "2000000" },
        { 2000002, "2000002" },
        { int32_t(text->handle()), handleLink("arrays", text->handle()) },
        { int32_t(gone), std::to_string(gone) },
        { int32_t(object), handleLink("objects", object) },
        { 3000000, "3000000" },
        { -1, "-1" },
        { INT_MIN, "-2147483648" },
        { INT_MAX, "2147483647" },
    };
    for (const auto& [value, expected] : cases) {
        CHtmlPageWriter writer;
        writeHandleLink(&writer, value);
        EXPECT_EQ(writer.html(), expected) << value;
    }
}

TEST_F(ArrayPagesTest, TheDumpsSkipKeptArraysAndReportIllegalHandles)
{
    world.clearReports();
    // Neither the locked array nor a handle 100 above text's writes any trace.
    dumpArrayByHandle(int32_t(kept->handle()), true, 1000);
    dumpArrayByHandle(int32_t(text->handle()) + 100, true, 1000);
    EXPECT_EQ(traced(), "");
    // 999 is reported as handle 4000999, outside the range printed in the message.
    debugger.dumpArrayInfo(999);
    EXPECT_EQ(traced(), "Illegal array handle 4000999 (4000000,4000255)\n");
    world.clearReports();
    debugger.dumpArrayInfo(int(text->handle()));
    EXPECT_EQ(traced(), "Array " + std::to_string(text->handle()) + "   CHAR[1..5] = \"a<b&.\"\n");
}

TEST_F(ArrayPagesTest, TheDumpOfAllArraysLooksEachSlotUpAgainAfterThePoll)
{
    int polls = 0;
    // The first poll frees two arrays while the dump walks the slots. The dump must look each slot
    // up again after polling, so neither freed array appears.
    debugger.onPoll = [&] {
        if (polls++ == 0) {
            freeArray(numbers->handle());
            freeArray(handles->handle());
        }
    };
    world.clearReports();
    debugger.dumpArrayInfo(-1);
    const std::string all = traced();
    EXPECT_EQ(all.find("[1..150]"), std::string::npos);
    EXPECT_NE(all.find("Array " + std::to_string(top->handle())), std::string::npos);
    EXPECT_EQ(all.find("Array " + std::to_string(kept->handle()) + " "), std::string::npos) << "kept";
    // Nine arrays, minus the two freed and the kept one, leave the six counted. The test expects
    // six polls.
    EXPECT_TRUE(all.ends_with("Total Arrays = 6 of 256\n")) << all;
    EXPECT_EQ(polls, 6);
}

}
