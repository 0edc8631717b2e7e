// The terminal front-end (the plug-in drave.so beside the engine) in real sessions: a title
// started with -d -b pauses before its boot method runs, before any window exists, and is then
// driven line by line, over pipes and in a tmux terminal; titles assembled as vasm assembles them
// are debugged by the lines of their source, and their script errors say where they happened.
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

// A tmux session on a private server: keys typed, the screen read back.
class Tmux {
public:
    explicit Tmux(const std::string& folder)
        : m_socket(folder + "/tmux.socket")
    {
    }
    ~Tmux() { run("kill-server"); }

    int run(const std::string& arguments) const
    {
        return std::system(("tmux -S '" + m_socket + "' " + arguments + " >/dev/null 2>&1").c_str());
    }
    void type(const std::string& line) const
    {
        EXPECT_EQ(run("send-keys -t drave -l '" + line + "'"), 0);
        EXPECT_EQ(run("send-keys -t drave Enter"), 0);
    }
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
    std::string m_socket;
};

TEST(TerminalFrontEnd, ATmuxSessionStepsShowsTheStackAndVariablesBreaksAndReadsAPage)
{
    const std::string folder = titleFolder();
    std::filesystem::create_directories(folder + "/run");
    Tmux tmux(folder);
    std::ofstream(folder + "/session.sh") << "cd '" << folder << "'\n"
                                          << "export XDG_DATA_HOME='" << folder << "/data' XDG_CONFIG_HOME='" << folder
                                          << "/config' XDG_RUNTIME_DIR='" << folder << "/run'\n"
                                          << "export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy\n"
                                          << "./t -d -b 2>stderr.txt\n"
                                          << "echo \"exit status $?\"\n"
                                          << "sleep 60\n";
    ASSERT_EQ(tmux.run("new-session -d -s drave -x 160 -y 50 'sh " + folder + "/session.sh'"), 0);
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
    EXPECT_EQ(title.finish(), 0) << title.output();
    const std::string report = "Local variable 5 out of range";
    EXPECT_EQ(title.output().find(report, title.output().find(report) + 1), std::string::npos) << title.output();
    const std::string errorOutput = readHostFile(folder + "/stderr.txt");
    EXPECT_NE(errorOutput.find("Script error in e:boot()V at line 4\n"), std::string::npos) << errorOutput;
    EXPECT_EQ(errorOutput.find(report), std::string::npos) << errorOutput;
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
