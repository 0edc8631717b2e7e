// The "classes" page and the class dumps, on classes assembled from text, read by html5lib and
// checked against the terminal front-end's text: the paging arithmetic, the class page with its
// parent, named and unnamed statics and raw tables, hostile names from a class file shown as
// text, string constants whose control bytes the terminal front-end shows, and the trace dumps.
#include "support/DebugFrontEnd.h"
#include "support/PageTables.h"

#include "TerminalText.h"

#include "debugger/EngineDebugger.h"
#include "engine/HtmlPageWriter.h"
#include "vm/ClassTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoClass.h"
#include "vm/debug/ClassPages.h"

#include <gtest/gtest.h>

namespace {

// Renders the class list, the class page and the class link line through classesPage, and reads
// the dumps from the world's trace reports, on classes assembled from text into a DebuggedWorld.
// render pads its arguments with zeros up to DEBUG_PAGE_ARGS, so callers give only the leading
// ones. The first argument picks the page (0 the list, 1 one class, -1 the link line), and the
// rest give the handle or the range. The title is copied out of the writer when asked for. Class
// handles start at 2000001 in load order, and vmClassTable is indexed by handle minus 2000000, its
// slot 0 holding no class.
std::string render(std::vector<int> args, std::string* title = nullptr)
{
    CHtmlPageWriter writer;
    args.resize(DEBUG_PAGE_ARGS, 0);
    classesPage(&writer, args.data());
    if (title)
        *title = writer.pageTitle();
    return writer.html();
}

// A class file whose names are markup and printf directives.
const char* const HOSTILE = R"(
.class Base
.static shared INT32 1 static
.class "%n<script>"
.parent Base
.static "<b>%s" INT32 5 static
.static_value INT32 9
.member "a&b" INT32 1
.method "m<i>()V" script static
  push_string "a<b"
  end
.ref static flagged static script data=1
)";

// Base is loaded first and the class named by markup second, so they take the first two handles.
constexpr int BASE = 2000001;
constexpr int HOSTILE_CLASS = 2000002;

class ClassPagesTest : public ::testing::Test {
protected:
    // Loading starts from Base, and the text holds both classes, so both are in the table
    // afterwards.
    void SetUp() override { d.world.load(HOSTILE, "Base"); }

    // Index 2 of the class table is the second class loaded, HOSTILE_CLASS.
    CVeskoClass* hostile() { return vmClassTable[2].cls; }

    DebuggedWorld d;
};

TEST_F(ClassPagesTest, TheClassPageShowsHostileNamesAsText)
{
    const std::string html = render({ 1, HOSTILE_CLASS });
    // The raw markup never reaches the HTML, yet the parsed title below still holds it, so it was
    // written as escaped text.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>%s"), std::string::npos);
    const ParsedPage page = parsePage(html);
    EXPECT_EQ(page.title, "Class 2000002 (%n<script>) from 2000001 (Base)");
    EXPECT_NE(html.find("from <a href='vesko://classes(1,2000001)'>2000001</a> (Base)"), std::string::npos);
    ASSERT_EQ(page.tables.size(), 2u);
    // Two non-breaking spaces fill the first cell and follow each name in the statics table.
    const std::string gap = std::string(NBSP) + NBSP;
    // The named static shows its name, while the unnamed value given by .static_value shows its
    // index, [2].
    EXPECT_EQ(page.tables[0], (std::vector<std::vector<std::string>> { { gap, "<b>%s" + gap, "(INT32) 5" },
                                  { gap, "[2]" + gap, "(INT32) 9" } }));

    const auto& refs = page.tables[1];
    // One header row plus one row per ref entry.
    ASSERT_EQ(refs.size(), size_t(hostile()->RefCount) + 1);
    EXPECT_EQ(refs[0], (std::vector<std::string> { "", "type", "ref", "fixup", "data", "flags" }));
    // Ref 001 is the class itself, named class:class, with no flags.
    EXPECT_EQ(refs[1], (std::vector<std::string> { "001", "Class", "%n<script>:%n<script>", "0", "0", "" }));
    bool sawStatic = false, sawFlagged = false, sawMember = false, sawMethod = false;
    for (const auto& row : refs) {
        // Each row is compared with its own first cell, so the ref number is not checked and these
        // rows may come in any order.
        sawStatic |= row == std::vector<std::string> { row[0], "StaticVar", "%n<script>:<b>%s", "0", "1", "Static " };
        sawFlagged |= row == std::vector<std::string> { row[0], "StaticVar", "%n<script>:flagged", "0", "1", "Static Script " };
        sawMember |= row == std::vector<std::string> { row[0], "Member", "%n<script>:a&b", "0", "1", "" };
        sawMethod |= row[1] == "Method" && row[2] == "%n<script>:m<i>()V" && row[5] == "Static Script ";
    }
    EXPECT_TRUE(sawStatic && sawFlagged && sawMember && sawMethod);

    // Lines of the advanced section, including quoted string constants and the counts of members,
    // statics and code.
    for (const std::string& line : std::vector<std::string> { "Static variables:", "Advanced information:", "Framework count: 1",
             "Member variables: 1", "[1] = ( INT32 , 1 )", "Static variables: 2", "[2] = ( INT32 , 9 )",
             "CodeCount: 1", "StringCount: " + std::to_string(hostile()->StringCount), "'%n<script>'", "'a<b'", "'a&b'" })
        EXPECT_NE(page.text.find(line), std::string::npos) << line;
    EXPECT_EQ(cellMissingFromTerminalText(page, html), "");
}

TEST_F(ClassPagesTest, AClassWithoutParentHasNoParentPartAndBadHandlesAreInvalid)
{
    std::string title;
    // Base has no parent, so its title stops after its name.
    render({ 1, BASE }, &title);
    EXPECT_EQ(title, "Class 2000001 (Base)");
    // Just below the first handle, just past the last, negative and zero are all rejected.
    for (int handle : { 2000000, 2000003, -5, 0 }) {
        render({ 1, handle }, &title);
        EXPECT_EQ(title, "Class handle " + std::to_string(handle) + " invalid");
    }
    EXPECT_EQ(render({ 2, BASE }), "");
    EXPECT_EQ(render({ -2 }), "");
    EXPECT_EQ(render({ -1 }), "&nbsp&nbsp<a href='vesko://classes(0,1,999999)'>Show All Classes (3 total)</a><br>\n");
}

TEST_F(ClassPagesTest, TheListLinksEveryClass)
{
    // Start 1 with an end far past the last handle lists both classes, each handle linking to its
    // class page.
    const std::string html = render({ 0, 1, 999999 });
    const ParsedPage page = parsePage(html);
    EXPECT_EQ(page.title, "Classes 1 to 3 of 3");
    ASSERT_EQ(page.tables.size(), 1u);
    EXPECT_EQ(page.tables[0], (std::vector<std::vector<std::string>> { { "2000001", "Base" }, { "2000002", "%n<script>" } }));
    EXPECT_NE(html.find("<a href='vesko://classes(1,2000002)'>2000002</a>"), std::string::npos);
    EXPECT_EQ(cellMissingFromTerminalText(page, html), "");
}

TEST_F(ClassPagesTest, TheDumpsWriteTheTablesAsText)
{
    d.world.clearReports();
    dumpClass(hostile());
    std::string text;
    for (const std::string& line : d.world.traces())
        text += line;
    const std::string dashes(56, '-');
    // The dump opens with a line of 56 dashes and the class, parent and framework counts, and
    // closes with the same dashes.
    EXPECT_EQ(text.rfind(dashes + "\nClassHandle = 2000002\nParentHandle = 2000001\nFrameworkCount = 1\n", 0), 0u) << text;
    // In the summary lines the unnamed static is listed under its index, 2, in place of a name.
    for (const char* line : { "MemberCount = 1\n  MemberVars[1] = (7,1)\n",
             "StaticCount = 2\n  StaticVars[1] = (7,5)\n  StaticVars[2] = (7,9)\n",
             "  RefEntry[001] = type=02 classI=001 nameI=001 fixupR=000 dataI=000 flags=0000\n",
             "  StringEntries[001] = 0 '%n<script>'\n",
             "Static Count = 2\n %n<script>:<b>%s = (INT32) 5\n %n<script>:2 = (INT32) 9\n" })
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_TRUE(text.ends_with(dashes + "\n"));

    d.world.clearReports();
    // -1 dumps every class as one line plus one line per static, then the number of classes.
    d.debugger.dumpClassInfo(-1);
    text.clear();
    for (const std::string& line : d.world.traces())
        text += line;
    EXPECT_EQ(text, "Class 2000001 \"Base\" from 0\n Base:shared = (INT32) 1\n"
                    "Class 2000002 \"%n<script>\" from 2000001\n %n<script>:<b>%s = (INT32) 5\n %n<script>:2 = (INT32) 9\n"
                    "Total Classes = 2\n");

    d.world.clearReports();
    // Element 0 of the traces is the dash line, so the handle is in element 1.
    d.debugger.dumpClassInfo(1);
    ASSERT_FALSE(d.world.traces().empty());
    EXPECT_EQ(d.world.traces()[1], "ClassHandle = 2000001\n") << "a small number is taken from the first handle";
    d.frontEnd.console.clear();
    // 5 becomes 2000005, past the last handle, so the console gets only a warning naming the valid
    // range.
    d.debugger.dumpClassInfo(5);
    EXPECT_EQ(d.frontEnd.console, "Warning: Class handle 2000005 out of range (2000001..2000002)\n");
}

TEST(ClassPagesPaging, ListArithmeticOver800Classes)
{
    DebuggedWorld d;
    std::string text;
    for (int i = 1; i <= 800; ++i)
        text += ".class C" + std::to_string(i) + "\n";
    d.world.load(text, "C1");
    // 800 classes plus the unused slot 0.
    ASSERT_EQ(vmClassTable.size(), 801u);
    struct Case {
        std::vector<int> args;
        const char* title;
        size_t rows;
    };
    // The expected titles show the rules. With no end, the end is start + 249 (300 gives 549), and
    // a start below 1 becomes 1 after that sum (-7 gives 242). A given end is held to start + 250
    // (1 and 999999 give 251) and to the total (900 gives 801). The table reaches only index 800,
    // so 700 to 801 lists 101 rows. A start past the total, or an end below the start, lists none,
    // and INT_MAX as a start does not wrap.
    const Case cases[] = {
        { { 0, 300 }, "Classes 300 to 549 of 801", 250 },
        { { 0, 1, 999999 }, "Classes 1 to 251 of 801", 251 },
        { { 0, 0, 0 }, "Classes 1 to 249 of 801", 249 },
        { { 0, -7 }, "Classes 1 to 242 of 801", 242 },
        { { 0, 700, 900 }, "Classes 700 to 801 of 801", 101 },
        { { 0, 2147483647 }, "Classes 2147483647 to 801 of 801", 0 },
        { { 0, 10, -2147483647 - 1 }, "Classes 10 to -2147483648 of 801", 0 },
    };
    for (const Case& c : cases) {
        std::string title;
        const std::string html = render(c.args, &title);
        EXPECT_EQ(title, c.title);
        size_t rows = 0;
        // Counts every "<tr" in the HTML, stepping one byte past each match.
        for (size_t at = 0; (at = html.find("<tr", at)) != std::string::npos; ++at)
            ++rows;
        EXPECT_EQ(rows, c.rows) << c.title;
    }
    const std::string first = render({ 0, 1 });
    const ParsedPage page = parsePage(first);
    ASSERT_EQ(page.tables.size(), 1u);
    // A start alone gives 250 rows, handles 2000001 to 2000250.
    EXPECT_EQ(page.tables[0].size(), 250u);
    EXPECT_EQ(page.tables[0].back(), (std::vector<std::string> { "2000250", "C250" }));
    EXPECT_NE(first.find("<a href='vesko://classes(0,251)'>"), std::string::npos) << "links to the next page";
}

// The class page and the class dump show a float, a member's default as a static, as its number
// and a FLOAT array by its handle; other values as before.
TEST(ClassPages, FloatsAreShownAsNumbersAndFloatArraysByTheirHandles)
{
    DebuggedWorld d;
    d.world.load(".class Dial\n.member ratio FLOAT 0.25\n.static half FLOAT 0.5\n.static marks FLOAT[] 0\n"
                 ".static count INT32 7\n",
        "Dial");
    CVeskoClass* dial = vmClassTable[1].cls;
    // A FLOAT array is made and its handle stored in the marks static, so the page and the dump
    // have a handle to show; it is freed at the end.
    const uint32_t marks = CVeskoArray::create(VESKO_FLOAT, 1, 1)->handle();
    dial->StaticVars[2].payload = marks;
    const std::string m = std::to_string(marks);

    const ParsedPage page = parsePage(render({ 1, 2000001 }));
    d.world.clearReports();
    dumpClass(dial);
    std::string dumped;
    for (const std::string& line : d.world.traces())
        dumped += line;
    const std::string gap = std::string(NBSP) + NBSP;
    ASSERT_FALSE(page.tables.empty());
    // Floats print with six decimals, and the array shows only its handle.
    EXPECT_EQ(page.tables[0], (std::vector<std::vector<std::string>> { { gap, "half" + gap, "(FLOAT) 0.500000" },
                                  { gap, "marks" + gap, "(FLOAT[]) " + m }, { gap, "count" + gap, "(INT32) 7" } }));
    // Each expected line is paired with the text it must appear in: the page's text for the class
    // page, the traces for the dump.
    const std::pair<std::string, const std::string&> shown[] = {
        { "[1] = ( FLOAT , 0.250000 )", page.text },
        { "[1] = ( FLOAT , 0.500000 )", page.text },
        { "[2] = ( FLOAT[] , " + m + " )", page.text },
        { "[3] = ( INT32 , 7 )", page.text },
        { "  MemberVars[1] = (8,0.250000)\n", dumped },
        { "  StaticVars[1] = (8,0.500000)\n  StaticVars[2] = (65544," + m + ")\n  StaticVars[3] = (7,7)\n", dumped },
        { " Dial:half = (FLOAT) 0.500000\n Dial:marks = (FLOAT[]) " + m + "\n Dial:count = (INT32) 7\n", dumped },
    };
    for (const auto& [line, text] : shown)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    freeArray(marks);
}

TEST(ClassPages, TheTerminalShowsTheControlBytesOfStringConstantsThePageKeepsThem)
{
    DebuggedWorld d;
    // The string constant is given with escapes, so the loaded class holds the raw control bytes.
    d.world.load(".class Esc\n.method boot()V script static\n"
                 "  push_string \"\\x1b[2J\\x1b]0;owned\\x07 \\x9b" "1m\\r\"\n  end\n",
        "Esc");
    const std::string html = render({ 1, 2000001 });
    // The literal is split after \x9b so the following 1 is not taken into the hex escape.
    EXPECT_NE(html.find("\x1b[2J\x1b]0;owned\x07 \x9b" "1m\r"), std::string::npos) << html;
    const std::string text = pageAsTerminalText(html).text;
    // The terminal text shows each such byte as a \x escape, carriage return included as \x0d.
    EXPECT_NE(text.find("\\x1b[2J\\x1b]0;owned\\x07 \\x9b" "1m\\x0d"), std::string::npos) << text;
    // No C0 control byte other than newline and tab, and no byte from 0x7F to 0x9F, may remain.
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        EXPECT_FALSE((byte < 0x20 && c != '\n' && c != '\t') || (byte >= 0x7F && byte <= 0x9F)) << int(byte);
    }
}

}
