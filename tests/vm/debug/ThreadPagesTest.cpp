// The "threads", "callstack" and "activevars" pages and their text forms, on real script threads:
// two static workers that wait between passes and a thread on an object whose synchronous call
// reaches a native that reads the pages while the frame is being interpreted. Pages are read
// with html5lib and, for their order, with the terminal front-end's text.
#include "support/DebugFrontEnd.h"
#include "support/PageTables.h"

#include "debugger/EngineDebugger.h"
#include "engine/HtmlPageWriter.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/debug/ThreadPages.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The syscall number that helper(I)V executes; SetUp registers readPagesNative under it, so the
// pages are read while helper's frame is still being interpreted.
constexpr int NATIVE_READ_PAGES = 990102;

// Both static workers loop on breakhere and jump without ending, so they stay in the thread list.
// go() stores 4 in its local 1 and calls helper with 42, and helper stores 9 in its local 2 before
// the syscall. The trace names worker's seed and steps, helper's what and go's four. Helper's
// local 2 has no name, so the pages show it by index as [2].
const char* const TASKS = R"(
.class Tasks
.static total INT32 7 static
.member count INT32 3
.member label CHAR[] 0
.method worker(I)V script static
.locals INT32 INT32
.args 1
  push_int8 5
  pop_local 2
loop:
  breakhere
  jump loop
.method helper(I)V
.locals INT32 INT32
.args 1
  push_int8 9
  pop_local 2
  syscall 990102
  end
.method go()V script
.locals INT32
  push_int8 4
  pop_local 1
  push_int8 42
  call_me helper(I)V
  end
.trace
$tasks.vsk
#1#0#worker
@worker(I)V@1@seed
@worker(I)V@2@steps
@helper(I)V@1@what
@go()V@1@four
%
.endtrace
)";

// Calls the handler with DEBUG_PAGE_ARGS zeroed ints whose first is the page number n, and returns
// what the writer collected. The tests use 0 for the page, a positive n for one item, -1 for a
// link line and -2 for nothing.
std::string render(DebugPageHandler handler, int n)
{
    CHtmlPageWriter writer;
    std::vector<int> args(DEBUG_PAGE_ARGS, 0);
    args[0] = n;
    handler(&writer, args.data());
    return writer.html();
}

// What the native saw while helper(I)V was being interpreted.
std::map<std::string, std::string> pagesSeen;
// The return value of dumpActiveVariables(1), taken while helper's frame is current.
std::string activeVariablesText;

// Runs inside helper's syscall, so the call stack holds go() then helper. Each page variant is
// stored under keys such as "callstack(2)". Numbers 99, 3 and -5 probe past the ends of the lists.
void readPagesNative()
{
    // The second worker is suspended, to show the status column.
    CVeskoThread* second = CVeskoScheduler::head()->next;
    // The head thread is the first worker and its next is the second. The second is suspended
    // before the pages are read and resumed at the end, so the later thread dump shows it RUNNING
    // again.
    CVeskoScheduler::suspendThreads(1, second->id);
    for (int n : { 0, 2, 99 })
        pagesSeen["threads(" + std::to_string(n) + ")"] = render(threadsPage, n);
    for (int n : { 0, 1, 2, 3, -5 })
        pagesSeen["callstack(" + std::to_string(n) + ")"] = render(callStackPage, n);
    pagesSeen["activevars(0)"] = render(activeVariablesPage, 0);
    activeVariablesText = vmDebugger->dumpActiveVariables(1);
    CVeskoScheduler::suspendThreads(0, second->id);
}

class ThreadPagesTest : public ::testing::Test {
protected:
    // The syscall is registered and the captures are cleared before any thread starts, because
    // starting go() here is what runs helper and fills pagesSeen; the tests read pagesSeen right
    // after SetUp.
    void SetUp() override
    {
        registerSyscall(NATIVE_READ_PAGES, readPagesNative);
        pagesSeen.clear();
        activeVariablesText.clear();
        classHandle = d.world.load(TASKS, "Tasks");
        // The pushed int is worker's argument seed (11 here, 22 below). Thread IDs follow start
        // order: 5000001, 5000002, then 5000003 for go().
        vmPushInt(11);
        ASSERT_EQ(vmStartStatic(uint32_t(classHandle), "worker(I)V"), 1);
        vmPushInt(22);
        ASSERT_EQ(vmStartStatic(uint32_t(classHandle), "worker(I)V"), 1);
        object = int(vmNewObject(uint32_t(classHandle), ""));
        ASSERT_EQ(vmStartMethod(uint32_t(object), "go()V"), 1);
        // errors()[0] is only streamed when the assertion fails, so an empty list is never
        // indexed.
        ASSERT_TRUE(d.world.errors().empty()) << d.world.errors()[0];
    }

    DebuggedWorld d;
    int classHandle = 0;
    int object = 0;
};

// Static threads name their method with ':' and link "static" to classes(1,handle). The thread on
// the object uses '.' and links the handle to objects(1,handle). The current thread's first cell
// holds the arrow image, which parses as "", while the other rows hold NBSP. A page number past
// the last thread falls back to the table.
TEST_F(ThreadPagesTest, TheThreadTableListsEveryThreadWithItsRootFrame)
{
    const std::string html = pagesSeen.at("threads(0)");
    const ParsedPage page = parsePage(html);
    EXPECT_EQ(page.title, "Threads");
    ASSERT_EQ(page.tables.size(), 1u);
    const std::string o = std::to_string(object);
    EXPECT_EQ(page.tables[0],
        (std::vector<std::vector<std::string>> {
            { NBSP, "Method", "Handle", "Thread ID", "Object", "Order", "Break", "Status" },
            { NBSP, "Tasks:worker(I)V", "1", "5000001", "static", "0", "0", "RUNNING" },
            { NBSP, "Tasks:worker(I)V", "2", "5000002", "static", "0", "0", "SUSPEND" },
            { "", "Tasks.go()V", "3", "5000003", o, "0", "0", "RUNNING" } }));
    // An empty result means no table cell is absent from the terminal front-end's text of the
    // page.
    EXPECT_EQ(cellMissingFromTerminalText(page, html), "");
    EXPECT_NE(html.find("<td align=left><a href='vesko://threads(3)'>Tasks.go()V</a></td>"), std::string::npos);
    EXPECT_NE(html.find("<a href='vesko://classes(1," + std::to_string(classHandle) + ")'>static</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href='vesko://objects(1," + o + ")'>" + o + "</a>"), std::string::npos);
    EXPECT_NE(html.find("<img width=10 src='c:\\veskobin\\images\\current_arrow.gif'>"), std::string::npos);
    EXPECT_NE(html.find("<tr align=center>"), std::string::npos);
    EXPECT_EQ(pagesSeen.at("threads(99)"), html) << "beyond the list: the table";
}

// Page 2 is the second worker's root frame. Slot [0] is unnamed and shows (Object) 0 for a static
// method, seed is 22 and steps is the 5 stored by the first instructions.
TEST_F(ThreadPagesTest, AThreadsPageShowsTheLocalsOfItsRootFrame)
{
    const ParsedPage page = parsePage(pagesSeen.at("threads(2)"));
    EXPECT_EQ(page.title, "worker(I)V");
    ASSERT_EQ(page.tables.size(), 1u);
    EXPECT_EQ(page.tables[0],
        (std::vector<std::vector<std::string>> { { NBSP + std::string(NBSP), "[0]" + std::string(NBSP) + NBSP, "(Object) 0" },
            { std::string(NBSP) + NBSP, std::string("seed") + NBSP + NBSP, "(INT32) 22" },
            { std::string(NBSP) + NBSP, std::string("steps") + NBSP + NBSP, "(INT32) 5" } }));
}

// Rows run from the root frame to the current one, and each row carries the object and class
// handle. Frame links count from 1 at the root, so helper links to callstack(2). Frame 3 is past
// the depth and -5 is negative, so both give "No Method".
TEST_F(ThreadPagesTest, TheCallStackRunsFromTheRootFrameAlongTheCalls)
{
    const std::string o = std::to_string(object);
    const std::string c = std::to_string(classHandle);
    const std::string html = pagesSeen.at("callstack(0)");
    const ParsedPage page = parsePage(html);
    EXPECT_EQ(page.title, "Call stack");
    ASSERT_EQ(page.tables.size(), 1u);
    EXPECT_EQ(page.tables[0], (std::vector<std::vector<std::string>> { { "Function", "Object", "Class" },
                                  { "Tasks.go()V", o, c }, { "Tasks.helper(I)V", o, c } }));
    EXPECT_EQ(cellMissingFromTerminalText(page, html), "");
    EXPECT_NE(html.find("<a href='vesko://callstack(2)'>Tasks.helper(I)V</a>"), std::string::npos);

    const std::vector<ParsedPage> frames
        = parsePages({ pagesSeen.at("callstack(1)"), pagesSeen.at("callstack(2)"), pagesSeen.at("callstack(3)"),
            pagesSeen.at("callstack(-5)") });
    EXPECT_EQ(frames[0].title, "go()V");
    ASSERT_EQ(frames[0].tables.size(), 1u);
    // Row 0 is slot [0], so row 1 is go's first named local.
    EXPECT_EQ(frames[0].tables[0][1][1], std::string("four") + NBSP + NBSP);
    EXPECT_EQ(frames[0].tables[0][1][2], "(INT32) 4");
    EXPECT_EQ(frames[1].title, "helper(I)V");
    ASSERT_EQ(frames[1].tables.size(), 1u);
    // Helper's slot [0] holds the object typed by its class, what is the argument 42, and the
    // unnamed local holding 9 shows its index.
    EXPECT_EQ(frames[1].tables[0],
        (std::vector<std::vector<std::string>> { { std::string(NBSP) + NBSP, std::string("[0]") + NBSP + NBSP, "(Tasks) " + o },
            { std::string(NBSP) + NBSP, std::string("what") + NBSP + NBSP, "(INT32) 42" },
            { std::string(NBSP) + NBSP, std::string("[2]") + NBSP + NBSP, "(INT32) 9" } }));
    EXPECT_EQ(frames[2].title, "No Method");
    EXPECT_EQ(frames[3].title, "No Method");
}

// The page holds three tables under Static, Member and Local headings, and member names carry a
// leading space. The text form returns the title and prints only the headings to the console. The
// values go to the trace, with ':' for statics and '.' for members.
TEST_F(ThreadPagesTest, ActiveVariablesShowTheStaticsMembersAndLocalsOfTheCurrentFrame)
{
    const std::string html = pagesSeen.at("activevars(0)");
    const ParsedPage page = parsePage(html);
    EXPECT_EQ(page.title, "Tasks:helper(I)V");
    for (const char* heading : { "<h3>Static:</h3>", "<h3>Member:</h3>", "<h3>Local:</h3>" })
        EXPECT_NE(html.find(heading), std::string::npos) << heading;
    ASSERT_EQ(page.tables.size(), 3u);
    const std::string gap = std::string(NBSP) + NBSP;
    EXPECT_EQ(page.tables[0], (std::vector<std::vector<std::string>> { { gap, "total" + gap, "(INT32) 7" } }));
    EXPECT_EQ(page.tables[1], (std::vector<std::vector<std::string>> { { gap, " count" + gap, "(INT32) 3" },
                                  { gap, " label" + gap, "(CHAR[]) 0" } }));
    EXPECT_EQ(page.tables[2].size(), 3u);
    EXPECT_EQ(cellMissingFromTerminalText(page, html), "");

    EXPECT_EQ(activeVariablesText, "Tasks:helper(I)V");
    const std::string o = std::to_string(object);
    EXPECT_EQ(d.frontEnd.console, "Tasks:helper(I)V\n\nStatic:\n\nMember:\n\nLocal:\n");
    std::string traced;
    for (const std::string& line : d.world.traces())
        traced += line;
    EXPECT_EQ(traced, " Tasks:total = (INT32) 7\n Tasks.count = (INT32) 3\n Tasks.label = (CHAR[]) 0\n"
                      " Tasks:helper(I)V[0] = (Tasks) " + o + "\n Tasks:helper(I)V:what = (INT32) 42\n"
                      " Tasks:helper(I)V[2] = (INT32) 9\n");
}

// After SetUp returns, go() and helper have ended, so no method is current. The call stack page
// keeps only its title, and frame pages and active variables render nothing. dumpActiveVariables
// still returns the last frame's title but prints nothing.
TEST_F(ThreadPagesTest, BetweenFramesTheCallStackHasOnlyItsTitleAndActiveVariablesAreEmpty)
{
    ASSERT_EQ(vmCurrentMethod, nullptr);
    const ParsedPage stack = parsePage(render(callStackPage, 0));
    EXPECT_EQ(stack.title, "Call stack");
    EXPECT_TRUE(stack.tables.empty());
    EXPECT_EQ(render(callStackPage, 1), "");
    EXPECT_EQ(render(activeVariablesPage, 0), "");
    d.frontEnd.console.clear();
    EXPECT_STREQ(d.debugger.dumpActiveVariables(1), "Tasks:helper(I)V") << "the text of the last frame dumped";
    EXPECT_EQ(d.frontEnd.console, "");
}

// Page -1 is a link line to the page's number 0, and -2 gives nothing for all three handlers.
TEST_F(ThreadPagesTest, ViewLinksAndCommandLinks)
{
    EXPECT_EQ(render(threadsPage, -1), "&nbsp&nbsp<a href='vesko://threads(0)'>Show Threads</a><br>\n");
    EXPECT_EQ(render(callStackPage, -1), "&nbsp&nbsp<a href='vesko://callstack(0)'>Show Call Stack</a><br>\n");
    EXPECT_EQ(render(activeVariablesPage, -1), "&nbsp&nbsp<a href='vesko://activevars(0)'>Show Active Variables</a><br>\n");
    for (DebugPageHandler handler : { threadsPage, callStackPage, activeVariablesPage })
        EXPECT_EQ(render(handler, -2), "");
}

// A suspended thread shows SUSPEND whatever its state, and in the status line it is parenthesised.
// State 2 shows UNKNOWN. The line prints order 3 as "03", breakCount 2 as "02" and wakeTime 1500
// as "1500.00".
TEST_F(ThreadPagesTest, StatusWordsAreSevenCharactersWide)
{
    struct Case {
        int32_t state;
        bool suspended;
        const char* page;
        const char* line;
    };
    const Case cases[] = {
        { THREAD_RUNNING, false, "RUNNING", "RUNNING" },
        { THREAD_DEAD, false, "DEAD   ", "DEAD   " },
        { THREAD_ENDED, false, "ENDED  ", "ENDED  " },
        { 2, false, "UNKNOWN", "UNKNOWN" },
        { THREAD_DEAD, true, "SUSPEND", "(SUSPEND)" },
    };
    for (const Case& c : cases) {
        CVeskoThread thread(5000077);
        thread.state = c.state;
        thread.suspended = c.suspended;
        thread.order = 3;
        thread.breakCount = 2;
        thread.wakeTime = 1500;
        thread.waitFor = 5000001;
        CVeskoScheduler::append(&thread);
        const std::string html = render(threadsPage, 0);
        // Clearing first leaves exactly the one status line in the traces.
        d.world.clearReports();
        threadStatusLine(&thread);
        // The stack thread is unlinked before the loop body ends, so the scheduler list never
        // keeps the address of a destroyed thread.
        thread.unlink();
        EXPECT_NE(html.find(std::string("<td>") + c.page + "</td>"), std::string::npos) << c.page;
        ASSERT_EQ(d.world.traces().size(), 1u);
        EXPECT_EQ(d.world.traces()[0], std::string("5000077 (5000077): 03 02 1500.00 5000001 ") + c.line + " \n");
    }
}

// Only the two workers are listed because go() has ended, and both show RUNNING because
// readPagesNative resumed the second. Each status line ends with the root method, followed by that
// frame's slots.
TEST_F(ThreadPagesTest, TheThreadDumpWritesAStatusLinePerThreadAndTheLocalsOfEveryFrame)
{
    d.world.clearReports();
    CVeskoScheduler::dumpThreads(true);
    std::string traced;
    for (const std::string& line : d.world.traces())
        traced += line;
    EXPECT_EQ(traced, "5000001 (5000001): 00 00 0.00 0 RUNNING Tasks:worker(I)V \n"
                      " Tasks:worker(I)V[0] = (Object) 0\n Tasks:worker(I)V:seed = (INT32) 11\n"
                      " Tasks:worker(I)V:steps = (INT32) 5\n"
                      "5000002 (5000002): 00 00 0.00 0 RUNNING Tasks:worker(I)V \n"
                      " Tasks:worker(I)V[0] = (Object) 0\n Tasks:worker(I)V:seed = (INT32) 22\n"
                      " Tasks:worker(I)V:steps = (INT32) 5\n");
}

}
