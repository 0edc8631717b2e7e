// The "objects" page and the object dumps, on objects of classes assembled from text: named and
// unnamed members, destructor lists present or absent, the list closing up after deletions, a
// class name from a class file shown as text, and the dump of all objects while the debugger's
// poll deletes objects.
#include "support/PageTables.h"
#include "support/ScriptWorld.h"

#include "engine/HtmlPageWriter.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"
#include "vm/debug/ObjectPages.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Renders the object list, the object page and the object link line through objectsPage, and reads
// the dumps from the world's trace reports. render pads its arguments with zeros to
// DEBUG_PAGE_ARGS, and the first argument picks the page (0 the list, 1 one object, -1 the link
// line). Each ObjectPagesTest enables the debugger and hands it to vmInit before loading THINGS.
// It then makes three Things and one object of the class named by markup. The first Thing gets a
// string in member 2, that object in member 3 and one destructor; the second gets an empty
// destructor list.
std::string render(std::vector<int> args)
{
    CHtmlPageWriter writer;
    args.resize(DEBUG_PAGE_ARGS, 0);
    objectsPage(&writer, args.data());
    return writer.html();
}

// Does nothing, and is used only to have a destructor attached.
void noDestructor(uint32_t) {}

// A debugger that shows real class names and strings, and whose poll runs a test's action (as a
// front-end may run a collection there).
class PollingDebugger final : public RecordingDebugger {
public:
    const char* objectClassName(uint32_t handle) override { return CVeskoDebugger::objectClassName(handle); }
    const char* stringText(uint32_t handle) override { return CVeskoDebugger::stringText(handle); }
    int poll() override
    {
        if (onPoll)
            onPoll();
        return 0;
    }
    // Empty unless a test sets it; when set, each poll runs it before answering 0.
    std::function<void()> onPoll;
};

// Thing has three named members and a fourth value with no name, shown as [4] on the page and as 4
// in the dump.
const char* const THINGS = R"(
.class Thing
.member alpha INT32 1
.member beta CHAR[] 0
.member gamma OBJECT 0
.member_value INT32 4
.class "<i>Evil"
.member x INT32 0
)";

class ObjectPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        debugger.enabled = 1;
        vmInit(&debugger);
        // load answers Thing's handle, which vmNewObject takes as the class.
        const int thing = world.load(THINGS, "Thing");
        for (int& h : things)
            h = int(vmNewObject(uint32_t(thing), ""));
        evil = int(vmNewObject(uint32_t(vmFindClass("<i>Evil")), ""));
        CVeskoObject* first = objectOfHandle(uint32_t(things[0]));
        // Member indexes start at 1 (alpha), so 2 is beta and 3 is gamma; beta gets a string whose
        // text is markup.
        first->members[2] = { VESKO_STRING, CVeskoArray::create("x<y&z")->handle() };
        first->members[3] = { VESKO_OBJECT, uint32_t(evil) };
        vmAttachDestructor(uint32_t(things[0]), noDestructor);
        // An empty list still shows "Destructors attached: 0", while things[2], with no list,
        // shows no destructor cell.
        objectOfHandle(uint32_t(things[1]))->nativeDestructors = new std::vector<NativeDestructor>();
    }

    std::string traced()
    {
        std::string text;
        for (const std::string& line : world.traces())
            text += line;
        return text;
    }

    ScriptWorld world;
    PollingDebugger debugger;
    int things[3] = {};
    int evil = 0;
};

TEST_F(ObjectPagesTest, TheListShowsClassesAndDestructorListsAndClosesUpAfterDeletions)
{
    const std::string html = render({ 0, 1, 999999 });
    ParsedPage page = parsePage(html);
    EXPECT_EQ(page.title, "Objects 1 to 4 of 4");
    ASSERT_EQ(page.tables.size(), 1u);
    const std::string t0 = std::to_string(things[0]), t1 = std::to_string(things[1]), t2 = std::to_string(things[2]);
    // Each class name is followed by a space, and the destructor cell appears only for objects
    // that have a list.
    EXPECT_EQ(page.tables[0], (std::vector<std::vector<std::string>> { { t0, "Thing ", "Destructors attached: 1" },
                                  { t1, "Thing ", "Destructors attached: 0" }, { t2, "Thing " },
                                  { std::to_string(evil), "<i>Evil " } }));
    EXPECT_EQ(cellMissingFromTerminalText(page, html), "");
    EXPECT_EQ(render({ -1 }), "&nbsp&nbsp<a href='vesko://objects(0,1,999999)'>Show All Objects (4 total)</a><br>\n");

    // After the second Thing is deleted the list closes up: position 2 is now things[2] and the
    // total falls to 3.
    vmDeleteObject(uint32_t(things[1]), false);
    page = parsePage(render({ 0, 2, 2 }));
    EXPECT_EQ(page.title, "Objects 2 to 2 of 3");
    ASSERT_EQ(page.tables.size(), 1u);
    EXPECT_EQ(page.tables[0], (std::vector<std::vector<std::string>> { { t2, "Thing " } }));
}

TEST_F(ObjectPagesTest, AnObjectPageNamesItsMembersAndShowsTheirValues)
{
    const std::string html = render({ 1, things[0] });
    const ParsedPage page = parsePage(html);
    EXPECT_EQ(page.title, "Object " + std::to_string(things[0]) + " class 2000001 (Thing)");
    EXPECT_NE(html.find("<a href='vesko://classes(1,2000001)'>2000001</a>"), std::string::npos);
    EXPECT_NE(html.find("<h3>Member variables:</h3>"), std::string::npos);
    ASSERT_EQ(page.tables.size(), 1u);
    const std::string gap = std::string(NBSP) + NBSP;
    const uint32_t text = objectOfHandle(uint32_t(things[0]))->members[2].payload;
    // beta shows the string's handle and its text, and gamma shows the class of the object it
    // refers to.
    EXPECT_EQ(page.tables[0], (std::vector<std::vector<std::string>> { { gap, " alpha" + gap, "(INT32) 1" },
                                  { gap, " beta" + gap, "(CHAR[]) " + std::to_string(text) + " \"x<y&z\"" },
                                  { gap, " gamma" + gap, "(<i>Evil) " + std::to_string(evil) },
                                  { gap, " [4]" + gap, "(INT32) 4" } }));
    // The class name's markup was written as escaped text.
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_EQ(cellMissingFromTerminalText(page, html), "");
}

TEST_F(ObjectPagesTest, HandlesThatNameNoObjectAreInvalid)
{
    vmDeleteObject(uint32_t(things[2]), false);
    // A deleted object's handle is rejected like numbers that name no object.
    const std::vector<int> handles { things[2], 3000000, 2999999, 3999999, -1 };
    std::vector<std::string> htmls;
    for (int handle : handles)
        htmls.push_back(render({ 1, handle }));
    const std::vector<ParsedPage> pages = parsePages(htmls);
    for (size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(pages[i].title, "Object " + std::to_string(handles[i]) + " Invalid");
    EXPECT_EQ(render({ 2 }), "");
    EXPECT_EQ(render({ -2 }), "");
}

TEST_F(ObjectPagesTest, TheDumpsWriteTheMembersAsText)
{
    world.clearReports();
    dumpObject(objectOfHandle(uint32_t(things[0])));
    const uint32_t text = objectOfHandle(uint32_t(things[0]))->members[2].payload;
    EXPECT_EQ(traced(), "Object " + std::to_string(things[0]) + " \"Thing\":\n Thing.alpha = (INT32) 1\n"
                        " Thing.beta = (CHAR[]) " + std::to_string(text) + " \"x<y&z\"\n"
                        " Thing.gamma = (<i>Evil) " + std::to_string(evil) + "\n Thing.4 = (INT32) 4\n"
                        "Destructors attached: 1\n");
    world.clearReports();
    // things[2] minus 3000000 still selects things[2]. Its members hold their defaults, with an
    // empty reference shown as (Object) 0, and since it has no destructor list no count line
    // follows.
    debugger.dumpObjectInfo(things[2] - 3000000);
    EXPECT_EQ(traced(), "Object " + std::to_string(things[2]) + " \"Thing\":\n Thing.alpha = (INT32) 1\n"
                        " Thing.beta = (CHAR[]) 0\n Thing.gamma = (Object) 0\n Thing.4 = (INT32) 4\n");
    vmDeleteObject(uint32_t(things[2]), false);
    debugger.dumpObjectInfo(things[2]);
    EXPECT_EQ(debugger.warnings, (std::vector<std::string> { "Object handle " + std::to_string(things[2]) + " was deleted" }));
}

TEST_F(ObjectPagesTest, TheDumpOfAllObjectsLooksEachSlotUpAgainAfterThePoll)
{
    int polls = 0;
    // The first poll deletes the next two objects, as a collection run by the front-end would.
    debugger.onPoll = [&] {
        if (polls++ == 0) {
            vmDeleteObject(uint32_t(things[1]), false);
            vmDeleteObject(uint32_t(things[2]), false);
        }
    };
    world.clearReports();
    debugger.dumpObjectInfo(-1);
    // Each slot is looked up again after the poll, so the two deleted Things are skipped, the
    // total is 2, and the poll ran twice.
    EXPECT_EQ(traced(), "Object " + std::to_string(things[0]) + " \"Thing\":\nObject " + std::to_string(evil)
            + " \"<i>Evil\":\nTotal Objects = 2\n");
    EXPECT_EQ(polls, 2);
}

}
