// Breakpoints: the slots (no duplicates, holes kept and refilled, at most ten) and
// "breakpoints.info", checked against Python's configparser in both directions.
#include "support/CommandOutput.h"
#include "support/DebugFrontEnd.h"
#include "support/EngineStubs.h"

#include "debugger/EngineDebugger.h"
#include "shell/Engine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Checks the debugger's fixed table of breakpoint slots and its breakpoints.info file on worlds
// built by DebuggedWorld. The slot array is read directly through stored(), as well as through the
// count and lookup calls. Saving and loading open breakpoints.info by relative path, so the tests
// write, read and remove it in the current directory. Two of them run python3 to write or parse
// that file. The last test moves into a ClassFiles directory so that engine shutdown saves there,
// then moves back.
const char* const MAIN = R"(
.class Main
.method boot()V script static
  end
.trace
$main.vsk
#1#0#end
%
.endtrace
)";
// OTHER has no trace block, so its source file stays unknown and a save writes "unknown" in place
// of a file name.
const char* const OTHER = ".class Other\n.method boot()V script static\n  end\n";

// Reads the whole file in binary mode so the \r\n line ends compared below reach the string
// unchanged.
std::string fileText(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies every slot, empty ones included, so a comparison checks which slot holds each pair and
// not only which pairs exist.
std::vector<Breakpoint> stored(CVeskoDebugger& debugger)
{
    return std::vector<Breakpoint>(std::begin(debugger.breakpoints), std::end(debugger.breakpoints));
}

TEST(Breakpoints, SlotsHoldEachPairOnceKeepTheirHolesAndNeverMoreThanTen)
{
    DebuggedWorld d;
    CEngineDebugger& b = d.debugger;
    b.addBreakpoint(2000001, 3);
    b.addBreakpoint(2000001, 3);
    // The pair that marks an empty slot is refused, so these three adds leave a single breakpoint.
    b.addBreakpoint(-1, -1);
    EXPECT_EQ(b.breakpointCount(), 1);
    EXPECT_FALSE(b.hasBreakpoint(-1, -1));
    b.addBreakpoint(2000001, 4);
    b.addBreakpoint(2000002, 3);
    // Removing the pair in slot 1 leaves that slot empty while slot 2 keeps (2000002, 3) rather
    // than shifting down.
    b.removeBreakpoint(2000001, 4);
    b.removeBreakpoint(2000009, 9); // absent: nothing
    EXPECT_EQ(b.breakpointCount(), 2);
    EXPECT_EQ(b.breakpoints[1], (Breakpoint { -1, -1 }));
    EXPECT_EQ(b.toggleBreakpoint(2000003, 1), 1); // fills the hole
    EXPECT_EQ(b.breakpoints[1], (Breakpoint { 2000003, 1 }));
    EXPECT_TRUE(b.breakpointAt(2000003, 1));
    EXPECT_EQ(b.toggleBreakpoint(2000003, 1), 0);
    EXPECT_FALSE(b.hasBreakpoint(2000003, 1));
    // Twenty adds meet slots 0 and 2 in use and slot 1 empty: the hole and slots 3 to 9 take eight
    // of them, the other twelve are dropped, and the count is ten.
    for (int line = 10; line < 30; ++line)
        b.addBreakpoint(2000001, line);
    EXPECT_EQ(b.breakpointCount(), 10);
    EXPECT_EQ(b.toggleBreakpoint(2000005, 5), 1); // no room: answers 1, adds nothing
    EXPECT_EQ(b.breakpointCount(), 10);
    EXPECT_FALSE(b.hasBreakpoint(2000005, 5));
    b.addBreakpointHere(7); // no frame is being interpreted
    b.removeBreakpointHere(3);
    EXPECT_EQ(b.breakpointCount(), 10);
    b.clearBreakpoints();
    EXPECT_EQ(b.breakpointCount(), 0);
    EXPECT_EQ(stored(b), std::vector<Breakpoint>(BREAKPOINT_SLOTS));
}

TEST(Breakpoints, SavedSlotsKeepTheirNumbersAndConfigParserReadsThem)
{
    DebuggedWorld d;
    d.world.load(MAIN, "Main");
    d.world.load(OTHER, "Other");
    d.debugger.sourceLines(2000001); // the trace names the source file
    d.debugger.addBreakpoint(2000001, 0);
    d.debugger.addBreakpoint(2000002, 12);
    d.debugger.addBreakpoint(2000001, 7);
    d.debugger.removeBreakpoint(2000002, 12);
    // Slots 0 and 2 hold (Main, 0) and (Main, 7) and slot 1 was emptied, so the keys are
    // BreakPoint1 and BreakPoint3: the key number is the slot index plus one, and empty slots
    // write no line.
    ASSERT_EQ(d.debugger.saveBreakpoints(), 1);
    EXPECT_EQ(fileText("breakpoints.info"), "[BreakPoints]\r\nBreakPoint1=main.vsk,Main,0\r\nBreakPoint3=main.vsk,Main,7\r\n");
    // optionxform = str keeps the keys' case, and sorting the items fixes the printed order so the
    // expected text is exact.
    const std::string parsed = commandOutput("/usr/bin/python3 -c \"import configparser; p = configparser.ConfigParser(); "
                                             "p.optionxform = str; p.read('breakpoints.info'); "
                                             "print(sorted(p['BreakPoints'].items()))\"");
    EXPECT_EQ(parsed, "[('BreakPoint1', 'main.vsk,Main,0'), ('BreakPoint3', 'main.vsk,Main,7')]\n");

    // A class whose trace is unread is saved as "unknown".
    d.debugger.addBreakpoint(2000002, 4);
    // The new pair fills the empty slot 1 and is saved as BreakPoint2.
    ASSERT_EQ(d.debugger.saveBreakpoints(), 1);
    EXPECT_NE(fileText("breakpoints.info").find("BreakPoint2=unknown,Other,4\r\n"), std::string::npos);

    // Without a breakpoint the file goes; while not enabled nothing is touched.
    d.debugger.clearBreakpoints();
    // With the debugger disabled the save still answers 1 but leaves the old file in place.
    d.debugger.enabled = 0;
    EXPECT_EQ(d.debugger.saveBreakpoints(), 1);
    EXPECT_TRUE(std::filesystem::exists("breakpoints.info"));
    d.debugger.enabled = 1;
    EXPECT_EQ(d.debugger.saveBreakpoints(), 1);
    EXPECT_FALSE(std::filesystem::exists("breakpoints.info"));
}

TEST(Breakpoints, AFileWrittenByConfigParserLoadsWithItsGapsAndClassFilesLoadOnTheWay)
{
    DebuggedWorld d;
    d.world.files.write("Main.sob", MAIN);
    d.world.files.write("Other.sob", OTHER);
    // The key starting with ';' is written as it stands and skipped by the loader as a comment
    // line. BreakPoint8 names a class with no class file, BreakPoint9 has no line number, and
    // BreakPoint10 repeats BreakPoint2's pair, so only BreakPoint2 and BreakPoint7 take slots.
    const std::string written = commandOutput(
        "/usr/bin/python3 -c \"import configparser; p = configparser.ConfigParser(); p.optionxform = str; "
        "p['BreakPoints'] = {'BreakPoint2': 'main.vsk,Main,12', ';BreakPoint3': 'main.vsk,Main,3', "
        "'BreakPoint7': 'other.vsk,Other,5', 'BreakPoint8': 'x.vsk,Missing,1', 'BreakPoint9': 'main.vsk,Main', "
        "'BreakPoint10': 'main.vsk,Main,12'}; "
        "f = open('breakpoints.info', 'w'); p.write(f, space_around_delimiters=False); f.close(); print('ok')\"");
    ASSERT_EQ(written, "ok\n");
    // Loading reads Main.sob and Other.sob as it meets their classes, so findClass finds both
    // afterwards.
    EXPECT_EQ(d.debugger.loadBreakpoints(), 1);
    const int mainClass = d.debugger.findClass("Main");
    const int otherClass = d.debugger.findClass("Other");
    ASSERT_NE(mainClass, 0);
    ASSERT_NE(otherClass, 0);
    // Slots fill from the first: the numbers in the file only name lines.
    std::vector<Breakpoint> expected(BREAKPOINT_SLOTS);
    expected[0] = { mainClass, 12 };
    expected[1] = { otherClass, 5 };
    EXPECT_EQ(stored(d.debugger), expected);
    EXPECT_EQ(d.debugger.breakpointCount(), 2);
}

TEST(Breakpoints, LoadingReadsBothLineEndsSkipsTheFirstLineAndDropsWhatIsIncomplete)
{
    struct Case {
        const char* file;
        std::vector<int> lines; // of class Main, slot by slot
    };
    const Case cases[] = {
        { "[BreakPoints]\r\nBreakPoint1=Main.abc,Main,12\r\n", { 12 } },
        { "[BreakPoints]\nBreakPoint1=Main.abc,Main,12\nBreakPoint2=Main.abc,Main,3", { 12, 3 } },
        { "BreakPoint1=Main.abc,Main,12\r\nBreakPoint2=Main.abc,Main,3\r\n", { 3 } },
        { "[BreakPoints]\r\n;BreakPoint2=Main.abc,Main,3\r\nBreakPoint5=Main.abc\tMain 4 trailing\r\n", { 4 } },
        { "[BreakPoints]\r\nBreakPoint1\r\n=Main\r\nBreakPoint1=,Main,2\r\nBreakPoint1=Main,Nobody,2\r\n", {} },
        { "[BreakPoints]\r\nBreakPoint1=Main.abc,Main,99999999999999999999\r\n", { INT_MAX } },
        { "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DebuggedWorld d;
        d.world.files.write("Main.sob", MAIN);
        std::ofstream("breakpoints.info", std::ios::binary) << c.file;
        EXPECT_EQ(d.debugger.loadBreakpoints(), 1);
        std::vector<int> lines;
        // Collects the lines of used slots in slot order; every pair that can load names Main, so
        // the lines alone identify them.
        for (const Breakpoint& slot : d.debugger.breakpoints)
            if (slot.classHandle != -1)
                lines.push_back(slot.lineIndex);
        EXPECT_EQ(lines, c.lines);
        d.debugger.clearBreakpoints();
    }
    DebuggedWorld none;
    EXPECT_EQ(none.debugger.loadBreakpoints(), 0);
}

TEST(Breakpoints, TheEngineSavesThemAtShutdownWhileTheClassesAreStillLoaded)
{
    ClassFiles classes;
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The engine saves into its current directory, so the test moves into the class files'
    // directory for the run and returns to the saved path at the end.
    ASSERT_EQ(chdir(classes.dir.c_str()), 0);
    {
        // The engine's scope ends before the file is read, so shutdown has finished writing by
        // then.
        EngineForTest engine("t");
        CEngine& e = *getEngine();
        e.debug = true;
        e.createVesko(false);
        ASSERT_NE(e.debugger, nullptr);
        classes.loadText(MAIN, "Main");
        e.debugger->addBreakpoint(e.debugger->findClass("Main"), 0);
        e.shutdown();
    }
    EXPECT_EQ(fileText("breakpoints.info"), "[BreakPoints]\r\nBreakPoint1=main.vsk,Main,0\r\n");
    EXPECT_EQ(chdir(here), 0);
}

}
