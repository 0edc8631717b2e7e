// The terminal front-end (the plug-in drave.so beside the engine) in real sessions: a title
// started with -d -b pauses before its boot method runs, before any window exists, and is then
// driven line by line, by lines sent at once, and in a tmux terminal (typed, pasted, interrupted);
// titles assembled as vasm assembles them are debugged by the lines of their source, which the
// console lists, and their script errors say where they happened.
#include "assembler/CAssembler.h"
#include "support/CommandOutput.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/TitleSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Offsets 0, 7, 14: three assignments; 21 the print; 27 the quit.
const char* const TITLE = R"(
.class t
.static count INT32 0
.method boot()V script static
  push_int8 1
  pop_static count
  push_int8 2
  pop_static count
  push_int8 3
  pop_static count
  push_string "t: done"
  debugprint
  push_int8 0
  quit
.trace
$t.vsk
#10#0#count = 1
#11#7#count = 2
#12#14#count = 3
#13#21#print "t: done"
#14#27#quit
#15#100#
%
.endtrace
)";

std::string titleFolder()
{
    return makeTitleFolder("t", titleLumps("t", "[Video]\r\nDevice=GDI\r\n", TITLE));
}

TEST(TerminalFrontEnd, PipedLinesDriveTheDebuggerAndTheBreakpointsOutliveTheRun)
{
    const std::string folder = titleFolder();
    {
        TitleSession title(folder, "t", { "-d", "-b" });
        ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
        title.send(":page");
        ASSERT_TRUE(title.waitFor("vesko://home\nvesko://debugger\n")) << title.output();
        title.send(":page vesko://debugger(-2)");
        ASSERT_TRUE(title.waitFor("Debugger Commands:")) << title.output();
        ASSERT_TRUE(title.waitFor("Show Asset loading[1]")) << title.output();
        ASSERT_TRUE(title.waitFor("Free Unused Assets[5]")) << title.output();
        title.send(":follow 1");
        ASSERT_TRUE(title.waitFor("Show loads ON\n")) << title.output();
        ASSERT_TRUE(title.waitFor("Showing asset loads")) << title.output();
        title.send(":follow 9");
        ASSERT_TRUE(title.waitFor("No link [9] on the last page")) << title.output();
        title.send(":page vesko://nowhere(1)");
        ASSERT_TRUE(title.waitFor("No such page: vesko://nowhere(1)")) << title.output();
        title.send(":break Nobody 3");
        ASSERT_TRUE(title.waitFor("No class Nobody")) << title.output();
        title.send(":break t 99");
        ASSERT_TRUE(title.waitFor("t has no code on line 99")) << title.output();
        title.send(":break t 11");
        ASSERT_TRUE(title.waitFor("Breakpoint at t line 11: count = 2")) << title.output();
        title.send("nonsense");
        ASSERT_TRUE(title.waitFor("Unknown debug command")) << title.output();
        title.send("help");
        ASSERT_TRUE(title.waitFor("drave commands:\n")) << title.output();
        ASSERT_TRUE(title.waitFor(":breakpoints")) << title.output();
        ASSERT_TRUE(title.waitFor(":clear Class line")) << title.output();
        ASSERT_TRUE(title.waitFor(":clear all")) << title.output();
        ASSERT_TRUE(title.waitFor("Console commands")) << title.output();
        ASSERT_TRUE(title.waitFor("drave> ")) << title.output();
        title.send("quit");
        EXPECT_EQ(title.finish(), 0) << title.output();
    }
    EXPECT_EQ(readHostFile(folder + "/breakpoints.info"), "[BreakPoints]\r\nBreakPoint1=t.vsk,t,1\r\n");

    // The next run starts with the breakpoint: it stops there without -b.
    TitleSession again(folder, "t", { "-d" });
    ASSERT_TRUE(again.waitFor("Paused in t line 11: count = 2")) << again.output();
    again.send("r");
    // The title's own lines keep their line ends.
    ASSERT_TRUE(again.waitFor("Running\nt: done\n")) << again.output();
    EXPECT_EQ(again.finish(), 0) << again.output();
}

TEST(TerminalFrontEnd, AConsoleReplyShowsControlCharactersAndTheTitlesOutputKeepsThem)
{
    const char* const source = R"(
.class c
.method boot()V script static
  push_string "c: \x1b[7mbell\x07"
  debugprint
  push_int8 0
  quit
)";
    TitleSession title(makeTitleFolder("c", titleLumps("c", "[Video]\r\nDevice=GDI\r\n", source)), "c", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("drave> ")) << title.output();
    // The class dump lists the string constant, whose bytes come from the class file.
    title.send("class 1");
    ASSERT_TRUE(title.waitFor("'c: \\x1b[7mbell\\x07'")) << title.output();
    title.send("r");
    ASSERT_TRUE(title.waitFor("Running\nc: \x1b[7mbell\x07\n")) << title.output();
    EXPECT_EQ(title.finish(), 0) << title.output();
}

// Trace lines at the console's 1023 characters: a longer one is cut there and still ends its line,
// with or without a line end of its own, so the next one starts a line of its own (the cut line
// once lost the line end it was given, and the next line ran on).
TEST(TerminalFrontEnd, ATraceLineCutAtItsLimitKeepsItsLineEnd)
{
    struct Case {
        std::string printed;
        std::string shown;
    };
    const Case cases[] = {
        { std::string(1022, 'a'), std::string(1022, 'a') + "\n" },
        { std::string(1023, 'b'), std::string(1023, 'b') + "\n" },
        { std::string(1024, 'c'), std::string(1023, 'c') + "\n" },
        { std::string(1100, 'd') + "\\n", std::string(1023, 'd') + "\n" },
        { "l: done", "l: done\n" },
    };
    std::string source = "\n.class l\n.method boot()V script static\n";
    std::string expected = "Running\n";
    for (const Case& c : cases) {
        source += "  push_string \"" + c.printed + "\"\n  debugprint\n";
        expected += c.shown;
    }
    source += "  push_int8 0\n  quit\n";
    TitleSession title(makeTitleFolder("l", titleLumps("l", "[Video]\r\nDevice=GDI\r\n", source)), "l", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("drave> ")) << title.output();
    title.send("r");
    EXPECT_TRUE(title.waitFor(expected)) << title.output();
    EXPECT_EQ(title.finish(), 0) << title.output();
}

// A tmux session on a private server: keys typed, the screen read back.
class Tmux {
public:
    explicit Tmux(const std::string& folder)
        : m_folder(folder)
        , m_socket(folder + "/tmux.socket")
    {
    }
    ~Tmux() { run("kill-server"); }

    // Starts the session: a shell running the script's lines in the folder, with the engine's
    // folders for data, settings and sockets below it, the screen 160 x 50.
    bool start(const std::string& script) const
    {
        std::filesystem::create_directories(m_folder + "/run");
        std::ofstream(m_folder + "/session.sh") << "cd '" << m_folder << "'\n"
                                                << "export XDG_DATA_HOME='" << m_folder << "/data' XDG_CONFIG_HOME='"
                                                << m_folder << "/config' XDG_RUNTIME_DIR='" << m_folder << "/run'\n"
                                                << "export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy\n"
                                                << script;
        return run("new-session -d -s drave -x 160 -y 50 'sh " + m_folder + "/session.sh'") == 0;
    }

    int run(const std::string& arguments) const
    {
        return std::system(("tmux -S '" + m_socket + "' " + arguments + " >/dev/null 2>&1").c_str());
    }
    void type(const std::string& line) const
    {
        EXPECT_EQ(run("send-keys -t drave -l '" + line + "'"), 0);
        EXPECT_EQ(run("send-keys -t drave Enter"), 0);
    }
    // Pastes text as a terminal does: all of it in one write.
    void paste(const std::string& text) const
    {
        const std::string file = m_socket + ".paste";
        writeHostFile(file, text);
        EXPECT_EQ(run("load-buffer -b typed '" + file + "'"), 0);
        EXPECT_EQ(run("paste-buffer -d -b typed -t drave"), 0);
    }
    void key(const std::string& name) const { EXPECT_EQ(run("send-keys -t drave " + name), 0); }
    std::string screen() const { return commandOutput("tmux -S '" + m_socket + "' capture-pane -p -J -S -200 -t drave"); }
    // Waits until the screen shows text after the first `after` characters of it.
    bool shows(const std::string& text, size_t& after) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string now = screen();
            const size_t at = now.find(text, after);
            if (at != std::string::npos) {
                after = at + text.size();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::string m_folder;
    std::string m_socket;
};

TEST(TerminalFrontEnd, ATmuxSessionStepsShowsTheStackAndVariablesBreaksAndReadsAPage)
{
    Tmux tmux(titleFolder());
    ASSERT_TRUE(tmux.start("./t -d -b 2>stderr.txt\necho \"exit status $?\"\nsleep 60\n"));
    size_t seen = 0;
    ASSERT_TRUE(tmux.shows("Paused before the script runs", seen)) << tmux.screen();
    tmux.type("step");
    ASSERT_TRUE(tmux.shows("Paused in t line 10: count = 1", seen)) << tmux.screen();
    tmux.type("step");
    ASSERT_TRUE(tmux.shows("Paused in t line 11: count = 2", seen)) << tmux.screen();
    tmux.type("stack");
    ASSERT_TRUE(tmux.shows("Total Stack Entries = 0", seen)) << tmux.screen();
    tmux.type("vars");
    ASSERT_TRUE(tmux.shows("t:boot()V", seen)) << tmux.screen();
    // The static by the name the class file gives it.
    ASSERT_TRUE(tmux.shows("t:count = (INT32) 1", seen)) << tmux.screen();
    ASSERT_TRUE(tmux.shows("Local:", seen)) << tmux.screen();
    tmux.type(":break t 13");
    ASSERT_TRUE(tmux.shows("Breakpoint at t line 13: print \"t: done\"", seen)) << tmux.screen();
    tmux.type("run");
    ASSERT_TRUE(tmux.shows("Running", seen)) << tmux.screen();
    ASSERT_TRUE(tmux.shows("Paused in t line 13: print \"t: done\"", seen)) << tmux.screen();
    tmux.type(":page vesko://debugger(-2)");
    ASSERT_TRUE(tmux.shows("Debugger Commands:", seen)) << tmux.screen();
    ASSERT_TRUE(tmux.shows("Garbage Collect[4]", seen)) << tmux.screen();
    tmux.type(":follow 4");
    ASSERT_TRUE(tmux.shows("Debugger Command Executed", seen)) << tmux.screen();
    ASSERT_TRUE(tmux.shows("Garbage collected", seen)) << tmux.screen();
    tmux.type("run");
    ASSERT_TRUE(tmux.shows("t: done", seen)) << tmux.screen();
    ASSERT_TRUE(tmux.shows("exit status 0", seen)) << tmux.screen();
}

// A title whose boot method returns: the engine then runs on, with its window, until it is told to
// quit.
std::string runningTitleFolder()
{
    const char* const source = ".class r\n"
                               ".method boot()V script static\n"
                               "  push_string \"r: booted\"\n"
                               "  debugprint\n"
                               "  end\n";
    return makeTitleFolder("r", titleLumps("r", "[Video]\r\nDevice=GDI\r\n", source));
}

// What the terminal shows of the session script's titles: Ctrl+C while paused and while running
// ends the title as the quit message does, and a paste of three steps runs three steps.
TEST(TerminalFrontEnd, ATmuxSessionRunsPastedLinesInTurnAndCtrlCEndsTheTitlePausedOrRunning)
{
    const std::string running = runningTitleFolder();
    Tmux tmux(titleFolder());
    // The shell outlives the Ctrl+C its title gets, as an interactive one does.
    const std::string tScript = "trap : INT\n"
                                "./t -d -b 2>stderr.txt\n"
                                "echo \"t exit status $?\"\n";
    ASSERT_TRUE(tmux.start(tScript + "cd '" + running + "'\n"
        + "./r -d -b 2>stderr.txt\n"
          "echo \"paused r exit status $?\"\n"
          "./r -d 2>stderr.txt\n"
          "echo \"running r exit status $?\"\n"
          "sleep 60\n"));
    size_t seen = 0;
    ASSERT_TRUE(tmux.shows("Paused before the script runs", seen)) << tmux.screen();
    tmux.paste("step\nstep\nstep\n");
    for (const char* line : { "10: count = 1", "11: count = 2", "12: count = 3" })
        ASSERT_TRUE(tmux.shows("Paused in t line " + std::string(line), seen)) << tmux.screen();
    tmux.type("run");
    ASSERT_TRUE(tmux.shows("t: done", seen)) << tmux.screen();
    ASSERT_TRUE(tmux.shows("t exit status 0", seen)) << tmux.screen();

    ASSERT_TRUE(tmux.shows("Paused before the script runs", seen)) << tmux.screen();
    tmux.key("C-c");
    ASSERT_TRUE(tmux.shows("paused r exit status 0", seen)) << tmux.screen();
    ASSERT_TRUE(tmux.shows("r: booted", seen)) << tmux.screen();
    tmux.key("C-c");
    ASSERT_TRUE(tmux.shows("running r exit status 0", seen)) << tmux.screen();
}

TEST(TerminalFrontEnd, ALineRunsAtOnceWhileTheTitleRunsAndRunningIsSaidOnlyWhenItWasPaused)
{
    TitleSession title(runningTitleFolder(), "r", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("Running\nr: booted\n")) << title.output();
    // The first class named after start-up: its name, no listing.
    ASSERT_TRUE(title.waitFor("Source: r\n")) << title.output();
    title.send("garbage trace");
    ASSERT_TRUE(title.waitFor("Garbage tracing ON\n")) << title.output();
    EXPECT_NE(title.output().find("Source: r\nGarbage tracing ON\n"), std::string::npos) << title.output();
    title.send("run");
    title.send("garbage trace");
    ASSERT_TRUE(title.waitFor("Garbage tracing OFF\n")) << title.output();
    title.send("quit");
    EXPECT_EQ(title.finish(), 0) << title.output();
    const std::string& output = title.output();
    EXPECT_EQ(output.find("Running", output.find("Running") + 1), std::string::npos) << output;
}

// A class file whose first class is not the one the title boots: the class named after boot is
// the booted one.
TEST(TerminalFrontEnd, TheClassNamedAfterBootIsTheBootedOne)
{
    const char* const source = ".class Helper\n"
                               ".method help()V script static\n"
                               "  end\n"
                               ".class q\n"
                               ".method boot()V script static\n"
                               "  push_string \"q: booted\"\n"
                               "  debugprint\n"
                               "  end\n";
    TitleSession title(makeTitleFolder("q", titleLumps("q", "[Video]\r\nDevice=GDI\r\n", source)), "q", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("Running\nq: booted\n")) << title.output();
    ASSERT_TRUE(title.waitFor("Source: ")) << title.output();
    ASSERT_TRUE(title.waitFor("\n")) << title.output();
    EXPECT_NE(title.output().find("Source: q\n"), std::string::npos) << title.output();
    title.send("quit");
    EXPECT_EQ(title.finish(), 0) << title.output();
}

// A title folder whose classes are assembled from source as vasm assembles the file
// "<name>.vasm": with the trace its source lines give.
std::string sourceTracedTitleFolder(const std::string& name, const std::string& source)
{
    std::vector<PanLumpInput> lumps = titleLumps(name, "[Video]\r\nDevice=GDI\r\n", source);
    CAssembler assembler;
    assembler.traceSourceLines(name + ".vasm");
    lumps[1].data.clear();
    EXPECT_TRUE(assembler.assemble(source, lumps[1].data)) << assembler.lastError();
    return makeTitleFolder(name, lumps);
}

// Line 1 of the source is the empty one after R"(.
const char* const SUM = R"(
.class m
.method boot()V script static
.locals INT32 INT32
  push_int8 20
  pop_local 1
  push_int8 22
  pop_local 2
  push_local 1
  push_local 2
  add_int
  pop_local 1
  push_string "m: sum "
  push_local 1
  itos
  add_str
  debugprint
  push_int8 0
  quit
)";

TEST(TerminalFrontEnd, ABreakpointOnASourceLineStepsAndShowsTheLocals)
{
    TitleSession title(sourceTracedTitleFolder("m", SUM), "m", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
    title.send(":break m 9");
    ASSERT_TRUE(title.waitFor("Breakpoint at m line 9: push_local 1\n")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("Paused in m line 9: push_local 1\ndrave> ")) << title.output();
    title.send("vars");
    ASSERT_TRUE(title.waitFor(" m:boot()V[1] = (INT32) 20\n m:boot()V[2] = (INT32) 22\n")) << title.output();
    title.send("step");
    ASSERT_TRUE(title.waitFor("Paused in m line 10: push_local 2\ndrave> ")) << title.output();
    // The value stack by positions, not host addresses.
    title.send("stack");
    ASSERT_TRUE(title.waitFor("0: (INT32) 20\nTotal Stack Entries = 1\n")) << title.output();
    for (const char* line : { "11: add_int", "12: pop_local 1", "13: push_string \"m: sum \"" }) {
        title.send("step");
        ASSERT_TRUE(title.waitFor("Paused in m line " + std::string(line) + "\ndrave> ")) << title.output();
    }
    title.send("vars");
    ASSERT_TRUE(title.waitFor(" m:boot()V[1] = (INT32) 42\n")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("Running\nm: sum 42\n")) << title.output();
    EXPECT_EQ(title.finish(), 0) << title.output();
}

// A title whose boot method keeps floats, a FLOAT array, a number and an INT32 array in its statics
// and a float in its local, and yields (line 23) with a float and a number on the stack, which it
// pops in its next slice.
const char* const FLOATS = R"(
.class f
.static half FLOAT 0.5
.static floats FLOAT[] 0
.static count INT32 7
.static ints INT32[] 0
.method boot()V script static
.locals FLOAT
  push_float 0.75
  pop_local 1
  push_float 1.5
  push_float 2.25
  push_int8 2
  poppush_array FLOAT
  pop_static floats
  push_int8 3
  push_int8 4
  push_int8 2
  poppush_array INT32
  pop_static ints
  push_float 4.5
  push_int8 9
  breakhere
  pop_static count
  pop_static half
  push_int8 0
  quit
)";

// Stopped on the yield, every command and page that shows a value shows a float as its number and
// an array, a FLOAT array too, by its handle.
TEST(TerminalFrontEnd, FloatsShowAsNumbersAndFloatArraysByTheirHandles)
{
    TitleSession title(sourceTracedTitleFolder("f", FLOATS), "f", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
    title.send(":break f 23");
    ASSERT_TRUE(title.waitFor("Breakpoint at f line 23: breakhere\n")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("Paused in f line 23: breakhere\ndrave> ")) << title.output();
    for (const auto& [line, answer] : std::vector<std::pair<std::string, std::string>> {
             { "stack", "0: (FLOAT) 4.500000\n1: (INT32) 9\nTotal Stack Entries = 2\n" },
             { "array",
                 "Array 4000002  FLOAT[1..2] = [ 1.500000,2.250000 ]\nArray 4000003  INT32[1..2] = [ 3,4 ]\n"
                 "Total Arrays = 3 of 256\n" },
             { "vars",
                 "Static:\n f:half = (FLOAT) 0.500000\n f:floats = (FLOAT[]) 4000002\n f:count = (INT32) 7\n"
                 " f:ints = (INT32[]) 4000003\n\nLocal:\n f:boot()V[0] = (Object) 0\n f:boot()V[1] = (FLOAT) 0.750000\n" },
             { "vars f:half", " f:half = 0.500000\n" },
             { "vars f:floats", " f:floats = 4000002\n" },
             { "vars f:count", " f:count = 7\n" },
             { ":page vesko://activevars",
                 "    half    (FLOAT) 0.500000\n    floats    (FLOAT[]) 4000002[1]\n    count    (INT32) 7\n"
                 "    ints    (INT32[]) 4000003[2]\n" },
             { ":page vesko://activevars", "    [1]    (FLOAT) 0.750000\n" },
             { ":page vesko://arrays",
                 "4000002[2]  FLOAT   [1...2]   [ 1.500000, 2.250000 ]\n4000003[3]  INT32   [1...2]   [ 3, 4 ]\n" },
             { ":page vesko://arrays(1,4000002)", "[1] = 1.500000\n[2] = 2.250000\n" },
         }) {
        title.send(line);
        ASSERT_TRUE(title.waitFor(answer)) << line << "\n" << title.output();
        ASSERT_TRUE(title.waitFor("drave> ")) << line << "\n" << title.output();
    }
    title.send(":clear all");
    ASSERT_TRUE(title.waitFor("Every breakpoint cleared\ndrave> ")) << title.output();
    title.send("quit");
    EXPECT_EQ(title.finish(), 0) << title.output();
}

// The values a thread leaves on the stack when it yields stay there until the next slice of a
// thread is about to run, and are dropped then; the pop that wanted them underflows.
TEST(TerminalFrontEnd, ValuesLeftOnTheStackAtAYieldAreDroppedAndThePopThatWantsThemUnderflows)
{
    const std::string folder = sourceTracedTitleFolder("f", FLOATS);
    {
        TitleSession title(folder, "f", { "-d", "-b" });
        ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
        for (const auto& [line, answer] : std::vector<std::pair<std::string, std::string>> {
                 { "frame", "Break before frame 1\nPaused between frames\n" },
                 { "stack", "0: (FLOAT) 4.500000\n1: (INT32) 9\nTotal Stack Entries = 2\n" },
                 { "step", "Warning: Stack not empty between threads\nPaused in f line 24: pop_static count\n" },
                 { "stack", "Total Stack Entries = 0\n" },
                 { "run", "Running\nError: Stack underflow\nPaused in f line 24: pop_static count\n" },
                 { "run", "Can't continue after an error\nPaused in f line 24: pop_static count\n" },
             }) {
            title.send(line);
            ASSERT_TRUE(title.waitFor(answer + "drave> ")) << line << "\n" << title.output();
        }
        title.send("quit");
        EXPECT_EQ(title.finish(), 1) << title.output();
    }
    // Without the debugger the values go without a word, and the underflow ends the title.
    TitleSession title(folder, "f", {});
    EXPECT_EQ(title.finish(), 1) << title.output();
    const std::string errorOutput = readHostFile(folder + "/stderr.txt");
    EXPECT_NE(errorOutput.find("Script error in f:boot()V at line 24\nStack underflow"), std::string::npos) << errorOutput;
    EXPECT_EQ(errorOutput.find("Stack not empty"), std::string::npos) << errorOutput;
}

// The source of m as the console lists it, the marks put in by the test.
std::string sumListing(const char* line9Marks, const char* line12Marks)
{
    return std::string("Source: m\n"
                       "       5  push_int8 20\n"
                       "       6  pop_local 1\n"
                       "       7  push_int8 22\n"
                       "       8  pop_local 2\n")
        + line9Marks + "     9  push_local 1\n"
        + "      10  push_local 2\n"
          "      11  add_int\n"
        + line12Marks + "    12  pop_local 1\n"
        + "      13  push_string \"m: sum \"\n"
          "      14  push_local 1\n"
          "      15  itos\n"
          "      16  add_str\n"
          "      17  debugprint\n"
          "      18  push_int8 0\n"
          "      19  quit\n";
}

TEST(TerminalFrontEnd, SourceListsAClassAndBreakpointsAreListedAndClearedAcrossRuns)
{
    const std::string folder = sourceTracedTitleFolder("m", SUM);
    {
        TitleSession title(folder, "m", { "-d", "-b" });
        ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
        title.send("source");
        ASSERT_TRUE(title.waitFor("No source line is current: source <class> lists a class\ndrave> "))
            << title.output();
        title.send(":breakpoints");
        ASSERT_TRUE(title.waitFor("No breakpoints\ndrave> ")) << title.output();
        title.send(":break m 9");
        ASSERT_TRUE(title.waitFor("drave> ")) << title.output();
        title.send(":break m 12");
        ASSERT_TRUE(title.waitFor("drave> ")) << title.output();
        title.send("source m");
        ASSERT_TRUE(title.waitFor(sumListing(" *", " *") + "drave> ")) << title.output();
        // The pause names its line; the listing is the console's.
        title.send("run");
        ASSERT_TRUE(title.waitFor("Running\nPaused in m line 9: push_local 1\ndrave> ")) << title.output();
        title.send("source");
        ASSERT_TRUE(title.waitFor(sumListing(">*", " *") + "drave> ")) << title.output();
        title.send(":clear m 9");
        ASSERT_TRUE(title.waitFor("Breakpoint cleared at m line 9: push_local 1\ndrave> ")) << title.output();
        title.send("source m");
        ASSERT_TRUE(title.waitFor(sumListing("> ", " *") + "drave> ")) << title.output();
        for (const auto& [line, answer] : std::vector<std::pair<std::string, std::string>> {
                 { ":clear m 9", "No breakpoint on m line 9" },
                 { ":clear m 99", "No breakpoint on m line 99" },
                 { ":clear Nobody 1", "No class Nobody" },
                 { ":breakpoints", "Breakpoint 2 at m line 12: pop_local 1" },
                 { "source Nobody", "Class Nobody not found" },
             }) {
            title.send(line);
            ASSERT_TRUE(title.waitFor(answer + "\ndrave> ")) << line << "\n" << title.output();
        }
        title.send("quit");
        EXPECT_EQ(title.finish(), 0) << title.output();
    }
    // Slot 1 was cleared: the file keeps the slot number of the breakpoint left.
    EXPECT_EQ(readHostFile(folder + "/breakpoints.info"), "[BreakPoints]\r\nBreakPoint2=m.vasm,m,7\r\n");

    TitleSession again(folder, "m", { "-d" });
    ASSERT_TRUE(again.waitFor("Paused in m line 12: pop_local 1\ndrave> ")) << again.output();
    again.send(":clear all");
    ASSERT_TRUE(again.waitFor("Every breakpoint cleared\ndrave> ")) << again.output();
    again.send(":breakpoints");
    ASSERT_TRUE(again.waitFor("No breakpoints\ndrave> ")) << again.output();
    again.send("run");
    ASSERT_TRUE(again.waitFor("m: sum 42\n")) << again.output();
    EXPECT_EQ(again.finish(), 0) << again.output();
    EXPECT_FALSE(std::filesystem::exists(folder + "/breakpoints.info"));
}

// Lines sent in one write, then the end of the input: each line after one that lets the title run
// waits for the next pause, and at the end of the input the title runs on to its own end.
TEST(TerminalFrontEnd, LinesSentAtOnceWaitForEachPauseAndTheEndOfInputLetsTheTitleRunOn)
{
    TitleSession title(sourceTracedTitleFolder("m", SUM), "m", { "-d", "-b" });
    title.send(":break m 9\nrun\nvars\nstep\nstep");
    title.closeInput();
    for (const char* answer :
        { "Paused before the script runs\n", "Breakpoint at m line 9: push_local 1\n", "Running\n",
            "Paused in m line 9: push_local 1\n", " m:boot()V[1] = (INT32) 20\n", "Paused in m line 10: push_local 2\n",
            "Paused in m line 11: add_int\n", "drave: end of input; the title runs on\nRunning\nm: sum 42\n" })
        ASSERT_TRUE(title.waitFor(answer)) << "awaiting " << answer << "\n" << title.output();
    EXPECT_EQ(title.finish(), 0) << title.output();
}

// A title started with its standard input closed has no input: at its first pause the debugger
// lets it run on, to its own end. (The descriptor was the next one the engine opened, the quit
// signal's pipe, which the front-end then waited on for ever.)
TEST(TerminalFrontEnd, AClosedStandardInputIsTheEndOfTheInput)
{
    const std::string folder = titleFolder();
    std::filesystem::create_directories(folder + "/run");
    const std::string output = commandOutput("cd '" + folder + "' && XDG_DATA_HOME='" + folder
        + "/data' XDG_CONFIG_HOME='" + folder + "/config' XDG_RUNTIME_DIR='" + folder
        + "/run' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL 60 ./t -d -b <&- 2>stderr.txt;"
          " echo \"status $?\"");
    const size_t paused = output.find("Paused before the script runs\n");
    ASSERT_NE(paused, std::string::npos) << output;
    EXPECT_NE(output.find("drave: end of input; the title runs on\nRunning\nt: done\n", paused), std::string::npos)
        << output;
    EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
}

// However it is cut into reads, an overlong line never turns into a shorter one: what it ends with
// ("xxquit" quits) is not run.
TEST(TerminalFrontEnd, ALineTooLongIsDroppedWholeAndSaidSo)
{
    TitleSession title(titleFolder(), "t", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
    title.send(std::string(5120, 'x') + "quit");
    ASSERT_TRUE(title.waitFor("drave: a line longer than 4096 characters was dropped\ndrave> ")) << title.output();
    title.send("garbage trace");
    ASSERT_TRUE(title.waitFor("Garbage tracing ON\ndrave> ")) << title.output();
    title.send("quit");
    EXPECT_EQ(title.finish(), 0) << title.output();
}

TEST(TerminalFrontEnd, AtTheEndOfInputATitleHeldByAScriptErrorEndsWithTheErrorStatus)
{
    TitleSession title(
        sourceTracedTitleFolder("e", ".class e\n.method boot()V script static\n.locals INT32\n  push_local 5\n  end\n"),
        "e", { "-d" });
    title.closeInput();
    ASSERT_TRUE(title.waitFor("Error: Local variable 5 out of range")) << title.output();
    ASSERT_TRUE(title.waitFor("drave: end of input; the title cannot go on after its error and ends\n"))
        << title.output();
    EXPECT_EQ(title.finish(), 1) << title.output();
}

// A title that quits from its play()V thread, whose unboot()V lacks the script flag: starting it on
// the way out is a script error.
const char* const UNBOOT_FAILS = R"(
.class u
.method play()V script static
  push_int8 0
  quit
.method unboot()V static
  end
.method boot()V script static
  start_static 1 play()V
  end
)";

// The title ends with status 1, as after any script error: without the debugger, and under it
// whether its input ends or the user types quit at the error.
TEST(TerminalFrontEnd, AScriptErrorOnTheWayOutEndsWithTheErrorStatus)
{
    const std::string folder = makeTitleFolder("u", titleLumps("u", "[Video]\r\nDevice=GDI\r\n", UNBOOT_FAILS));
    const EngineRun plain = runTitle(folder, "u", {}, {}, 30);
    EXPECT_EQ(plain.exitStatus, 1) << plain.errorOutput;
    EXPECT_NE(plain.errorOutput.find("called as a method"), std::string::npos) << plain.errorOutput;
    for (const bool typesQuit : { false, true }) {
        SCOPED_TRACE(typesQuit ? "quit typed" : "end of input");
        TitleSession title(folder, "u", { "-d" });
        ASSERT_TRUE(title.waitFor("Error: Script @")) << title.output();
        ASSERT_TRUE(title.waitFor(" called as a method\n")) << title.output();
        ASSERT_TRUE(title.endAtTheError(typesQuit)) << title.output();
        EXPECT_EQ(title.finish(), 1) << title.output();
    }
}

// A title whose unboot()V meets a script error in a method it calls (line 22), after storing a
// setting; boot stored one too, and set a shutdown callback. After the error nothing of the script
// may run: neither the rest of the callee nor that of unboot()V (a line, a setting, a file
// written).
const char* const UNBOOT_ERROR = R"(
.class u
.method play()V script static
  push_int8 0
  quit
  end

.method store(C[)V static
.locals CHAR[] CHAR[]
.args 1
  push_local 2
  push_string "Test"
  push_local 1
  push_string "1"
  push_int8 0
  syscall 60017
  end

.method check()V static
.locals CHAR[] INT32
  push_local 1
  strlen
  pop_local 2
  push_string "u: after the error, in check"
  debugprint
  end

.method unboot()V script static
.locals INT32
  push_string "unbooted"
  call_static store(C[)V
  call_static check()V
  push_string "u: after the error, in unboot"
  debugprint
  push_string "after"
  call_static store(C[)V
  push_string "$user\\after.txt"
  push_int8 1
  syscall 20001
  pop_local 1
  push_local 1
  push_string "written after the error"
  syscall 20005
  push_local 1
  syscall 20004
  end

.method bye()V script static
  push_string "u: shutdown callback"
  debugprint
  end

.method boot()V script static
  push_string "booted"
  call_static store(C[)V
  class_handle u
  push_string "bye()V"
  syscall 60028
  start_static 1 play()V
  end
)";

// The error ends unboot()V where it stands, as it ends boot or a thread, and the title with status 1:
// without the debugger, and under it at the end of its input, after a quit typed at the error and
// after one typed before the error (at a pause in play()V: there is no pause at the error then, and
// unboot()V ran on past it). The rest of the shutdown still runs, as after an error in boot: the
// shutdown callback, the settings stored before the error saved in the user's settings file, the
// debugger's breakpoints in breakpoints.info.
TEST(TerminalFrontEnd, AScriptErrorInUnbootRunsNoLaterInstructionAndTheShutdownGoesOn)
{
    const std::string folder = sourceTracedTitleFolder("u", UNBOOT_ERROR);
    const std::string userFolder = folder + "/data/Pelorin/u";
    const auto expectTheShutdownWithoutTheRest = [&](const std::string& output) {
        EXPECT_NE(output.find("Array handle 0 out of range"), std::string::npos) << output;
        EXPECT_EQ(output.find("\nu: after the error"), std::string::npos) << output;
        EXPECT_NE(output.find("u: shutdown callback\n"), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(userFolder + "/after.txt"));
        EXPECT_EQ(readHostFile(userFolder + "/u.ini"), "[Test]\r\nbooted=1\r\nunbooted=1\r\n");
        EXPECT_NE(
            readHostFile(folder + "/stderr.txt").find("Script error in u:check()V at line 22\n"), std::string::npos);
        std::filesystem::remove_all(folder + "/data");
    };
    const EngineRun plain = runTitle(folder, "u", {});
    EXPECT_EQ(plain.exitStatus, 1) << plain.errorOutput;
    expectTheShutdownWithoutTheRest(plain.errorOutput);
    enum class Ending { END_OF_INPUT, QUIT_AT_THE_ERROR, QUIT_BEFORE_THE_ERROR };
    struct Case {
        Ending ending;
        const char* name;
        std::string breakpoints; // breakpoints.info at the end
    };
    const Case cases[] = {
        { Ending::END_OF_INPUT, "end of input", "[BreakPoints]\r\nBreakPoint1=u.vasm,u,19\r\n" },
        { Ending::QUIT_AT_THE_ERROR, "quit typed at the error", "[BreakPoints]\r\nBreakPoint1=u.vasm,u,19\r\n" },
        { Ending::QUIT_BEFORE_THE_ERROR, "quit typed before the error",
            "[BreakPoints]\r\nBreakPoint1=u.vasm,u,19\r\nBreakPoint2=u.vasm,u,0\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder + "/breakpoints.info");
        TitleSession title(folder, "u", { "-d", "-b" });
        ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
        title.send(":break u 33");
        ASSERT_TRUE(title.waitFor("Breakpoint at u line 33: push_string \"u: after the error, in unboot\"\n"))
            << title.output();
        if (c.ending == Ending::QUIT_BEFORE_THE_ERROR) {
            title.send(":break u 4");
            ASSERT_TRUE(title.waitFor("Breakpoint at u line 4: push_int8 0\n")) << title.output();
        }
        title.send("run");
        if (c.ending == Ending::END_OF_INPUT)
            title.closeInput();
        if (c.ending == Ending::QUIT_BEFORE_THE_ERROR) {
            ASSERT_TRUE(title.waitFor("Paused in u line 4: push_int8 0\ndrave> ")) << title.output();
            title.send("quit");
        }
        ASSERT_TRUE(title.waitFor("Error: Array handle 0 out of range")) << title.output();
        if (c.ending == Ending::QUIT_AT_THE_ERROR) {
            ASSERT_TRUE(title.waitFor("Paused in u line 22: strlen\ndrave> ")) << title.output();
            title.send("quit");
        } else if (c.ending == Ending::END_OF_INPUT) {
            ASSERT_TRUE(title.waitFor("Paused in u line 22: strlen\n")) << title.output();
            ASSERT_TRUE(title.waitFor("drave: end of input; the title cannot go on after its error and ends\n"))
                << title.output();
        }
        EXPECT_EQ(title.finish(), 1) << title.output();
        expectTheShutdownWithoutTheRest(title.output());
        EXPECT_EQ(readHostFile(folder + "/breakpoints.info"), c.breakpoints);
    }
}

TEST(TerminalFrontEnd, AScriptErrorIsShownOnceAndStandardErrorSaysWhere)
{
    // Line 4: a local the method does not have.
    const std::string folder = sourceTracedTitleFolder(
        "e", ".class e\n.method boot()V script static\n.locals INT32\n  push_local 5\n  pop_local 1\n  end\n");
    TitleSession title(folder, "e", { "-d" });
    ASSERT_TRUE(title.waitFor("Error: Local variable 5 out of range")) << title.output();
    ASSERT_TRUE(title.waitFor("drave> ")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("Can't continue after an error\n")) << title.output();
    title.send("quit");
    EXPECT_EQ(title.finish(), 1) << title.output(); // the status of a title its error ended
    const std::string report = "Local variable 5 out of range";
    EXPECT_EQ(title.output().find(report, title.output().find(report) + 1), std::string::npos) << title.output();
    const std::string errorOutput = readHostFile(folder + "/stderr.txt");
    EXPECT_NE(errorOutput.find("Script error in e:boot()V at line 4\n"), std::string::npos) << errorOutput;
    EXPECT_EQ(errorOutput.find(report), std::string::npos) << errorOutput;
}

// Two script threads that yield once a frame: ticks on a Counter object, and a static clock.
const char* const THREADS = R"(
.class Counter
.member count INT32 0
.method tick()V script
next:
  push_me count
  push_int8 1
  add_int
  pop_me count
  breakhere
  jump next
.class w
.method clock()V script static
next:
  breakhere
  jump next
.method boot()V script static
  start_static 1 clock()V
  new Counter
  start_method 1 Counter.tick()V
  push_string "w: booted"
  debugprint
  end
)";

// Between frames no method runs: the pause says so and names no line, neither before frame 2 (the
// boot and the threads have run) nor after a trace, which reported the lines it ran through. The
// threads page marks the thread of the method that runs.
TEST(TerminalFrontEnd, APauseBetweenFramesNamesNoLineAndTheThreadsPageMarksTheCurrentThread)
{
    TitleSession title(sourceTracedTitleFolder("w", THREADS), "w", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
    title.send("frame");
    ASSERT_TRUE(title.waitFor("Running\nw: booted\nSource: w\nBreak before frame 1\nPaused between frames\ndrave> "))
        << title.output();
    title.send("frame");
    ASSERT_TRUE(title.waitFor("Running\nBreak before frame 2\nPaused between frames\ndrave> ")) << title.output();
    title.send(":break Counter 10");
    ASSERT_TRUE(title.waitFor("Breakpoint at Counter line 10: breakhere\ndrave> ")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("Running\nPaused in Counter line 10: breakhere\ndrave> ")) << title.output();
    title.send(":page vesko://threads(0)");
    ASSERT_TRUE(title.waitFor("\n   w:clock()V[1]  2  5000002  static[2]  0  0  RUNNING\n"
                              ">  Counter.tick()V[3]  3  5000003  3000001[4]  0  0  RUNNING\ndrave> "))
        << title.output();
    title.send(":clear all");
    ASSERT_TRUE(title.waitFor("Every breakpoint cleared\ndrave> ")) << title.output();
    title.send("trace");
    ASSERT_TRUE(title.waitFor("Break before frame 3\nPaused between frames\ndrave> ")) << title.output();
    // No variables: the prompt comes next.
    const size_t beforeVars = title.output().size() - title.unread().size();
    title.send("vars");
    ASSERT_TRUE(title.waitFor("drave> ")) << title.output();
    EXPECT_EQ(title.output().substr(beforeVars, title.output().size() - title.unread().size() - beforeVars), "drave> ");
    for (const auto& [line, answer] : std::vector<std::pair<std::string, std::string>> {
             { "source", "No source line is current: source <class> lists a class\ndrave> " },
             { ":page vesko://threads(0)", "\n   Counter.tick()V[3]  3  5000003  3000001[4]  0  0  RUNNING\ndrave> " },
         }) {
        title.send(line);
        ASSERT_TRUE(title.waitFor(answer)) << line << "\n" << title.output();
    }
    title.send("quit");
    EXPECT_EQ(title.finish(), 0) << title.output();
    EXPECT_EQ(title.output().find("Paused in", title.output().find("Break before frame 3")), std::string::npos)
        << title.output();
}

// A title assembled without a trace block: its trace comes from the assembly text, so a
// breakpoint goes on a line of that text, and the run stops there.
TEST(TerminalFrontEnd, ABreakpointGoesOnASourceLineOfAnAssembledTitle)
{
    const std::string source = ".class t\n"                 // 1
                               ".static count INT32 0\n"   // 2
                               ".method boot()V script static\n"
                               "  push_int8 1\n"            // 4
                               "  pop_static count\n"       // 5
                               "  push_string \"t: done\"\n" // 6
                               "  debugprint\n"
                               "  push_int8 0\n"
                               "  quit\n";
    TitleSession title(sourceTracedTitleFolder("t", source), "t", { "-d", "-b" });
    ASSERT_TRUE(title.waitFor("Paused before the script runs\ndrave> ")) << title.output();
    title.send(":break t 3");
    ASSERT_TRUE(title.waitFor("t has no code on line 3")) << title.output();
    title.send(":break t 6");
    ASSERT_TRUE(title.waitFor("Breakpoint at t line 6: push_string \"t: done\"")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("Paused in t line 6: push_string \"t: done\"")) << title.output();
    title.send("run");
    ASSERT_TRUE(title.waitFor("t: done")) << title.output();
    EXPECT_EQ(title.finish(), 0) << title.output();
}

}
