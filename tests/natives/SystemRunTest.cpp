// System:run in its three modes: exit statuses of shell commands (a signal as 128 + its number);
// Windows command lines split exactly as a Windows program receives them, checked by a recording
// child program, against the examples of the C runtime's rules and against Python's list2cmdline
// (which quotes by those rules); targets opened through xdg-open with a recording handler in
// private XDG folders; no child left a zombie, and no child of someone else's ever waited for.
#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ChildProcesses.h"
#include "natives/EngineHooks.h"
#include "natives/SystemNativeParts.h"
#include "support/FileTestKit.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"

namespace {

using Texts = std::vector<std::string>;

const std::string kRecorder = std::string(GORVAX_BINARY_DIR) + "/tools/record_args/record_args";

struct Recorded {
    int pid = 0;
    Texts arguments;
};

class SystemRun : public testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTestFolder();
        recordFile = folder + "/record";
        setenv("GORVAX_RECORD_FILE", recordFile.c_str(), 1);
    }
    void TearDown() override { unsetenv("GORVAX_RECORD_FILE"); }

    int32_t run(int32_t mode, const std::string& command)
    {
        return callForInt(60012, { intArg(mode), textArg(command.c_str()) });
    }

    // Waits (at most ten seconds) for the recorder's file, reads and removes it.
    Recorded awaitRecord()
    {
        Recorded record;
        for (int i = 0; i < 1000 && !std::filesystem::exists(recordFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string bytes = readHostFile(recordFile);
        std::filesystem::remove(recordFile);
        const size_t line = bytes.find('\n');
        if (line == std::string::npos)
            return record;
        record.pid = std::atoi(bytes.substr(0, line).c_str());
        for (size_t at = line + 1; at < bytes.size();) {
            const size_t end = bytes.find('\0', at);
            record.arguments.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
        return record;
    }

    // Reaps as the frame tick does until the process is gone (at most ten seconds): true when no
    // process and no zombie of that id is left.
    static bool goneAfterTicks(int pid)
    {
        const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
        for (int i = 0; i < 1000; ++i) {
            stampFrameStart();
            if (!std::filesystem::exists(stat))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    NativesWorld world;
    std::string folder;
    std::string recordFile;
};

TEST_F(SystemRun, ShellCommandsGiveTheirExitStatus)
{
    struct Case {
        const char* command;
        int32_t status;
    };
    const Case cases[] = {
        { "exit 0", 0 },
        { "exit 3", 3 },
        { "true && exit 255", 255 },
        { "kill -KILL $$", 128 + 9 },
        { "kill -TERM $$", 128 + 15 },
        { "no-such-command-gorvax 2>/dev/null", 127 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(1, c.command), c.status) << c.command;

    // The signals the engine ignores are at their defaults in the command: a pipeline's writer
    // ends when its reader has gone, and a write past the file size limit ends the writer.
    struct sigaction ignore { }, pipeBefore { }, sizeBefore { };
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &pipeBefore);
    sigaction(SIGXFSZ, &ignore, &sizeBefore);
    EXPECT_EQ(run(1, "kill -PIPE $$"), 128 + SIGPIPE);
    EXPECT_EQ(run(1, "ulimit -f 1; head -c 4096 /dev/zero > '" + folder + "/big'"), 128 + SIGXFSZ);
    EXPECT_EQ(run(1, "yes 2>'" + folder + "/yes-errors' | head -1 >/dev/null"), 0);
    EXPECT_EQ(readHostFile(folder + "/yes-errors"), "");
    sigaction(SIGPIPE, &pipeBefore, nullptr);
    sigaction(SIGXFSZ, &sizeBefore, nullptr);

    // The text reaches the shell as UTF-8, "%" signs as they are.
    EXPECT_EQ(run(1, "printf '%s' 'Caf\xE9 100%n' > '" + folder + "/out'"), 0);
    EXPECT_EQ(readHostFile(folder + "/out"), "Caf\xC3\xA9 100%n");
    // A byte without a character goes out as its own control character, as in file names: never as a
    // "?" that the shell would take for a wildcard.
    EXPECT_EQ(run(1, "printf '%s' x\x81y > '" + folder + "/out'"), 0);
    EXPECT_EQ(readHostFile(folder + "/out"), "x\xC2\x81y");
    writeHostFile(folder + "/a1", "");
    EXPECT_EQ(run(1, "test -e '" + folder + "'/a\x81"), 1);
    EXPECT_EQ(pendingChildren(), 0); // waited for: nothing left to reap
}

TEST_F(SystemRun, UnknownModesRunNothing)
{
    for (int32_t mode : { 0, 4, 7, -1 })
        EXPECT_EQ(run(mode, "touch '" + folder + "/ran'"), 1) << mode;
    EXPECT_FALSE(std::filesystem::exists(folder + "/ran"));
}

// The examples of the C runtime's documentation and a few more, each with what the program gets.
TEST_F(SystemRun, CommandLinesSplitByTheWindowsRules)
{
    struct Case {
        std::string arguments;
        Texts expected;
    };
    const Case cases[] = {
        { R"("a b c" d e)", { "a b c", "d", "e" } },
        { R"("ab\"c" "\\" d)", { "ab\"c", "\\", "d" } },
        { R"(a\\\b d"e f"g h)", { "a\\\\\\b", "de fg", "h" } },
        { R"(a\\\"b c d)", { "a\\\"b", "c", "d" } },
        { R"(a\\\\"b c" d e)", { "a\\\\b c", "d", "e" } },
        { R"(a"b"" c d)", { "ab\" c d" } },
        { "  spaced\tout  ", { "spaced", "out" } },
        { R"("" x)", { "", "x" } },
        { R"(C:\Program Files\x "C:\dir\\")", { "C:\\Program", "Files\\x", "C:\\dir\\" } },
        { "100%n%s", { "100%n%s" } },
        { "", {} },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(2, kRecorder + " " + c.arguments), 0) << c.arguments;
        const Recorded record = awaitRecord();
        EXPECT_EQ(record.arguments, c.expected) << c.arguments;
        EXPECT_TRUE(goneAfterTicks(record.pid)) << "zombie left: " << record.pid;
    }
    EXPECT_EQ(splitWindowsCommandLine(kRecorder + " a")[0], kRecorder);
}

// Python's list2cmdline quotes argument lists by the C runtime's rules; the child gets the list
// back.
TEST_F(SystemRun, ArgumentsQuotedByPythonArriveWhole)
{
    const std::vector<Texts> lists = {
        { "plain", "with blank", "tab\there" },
        { "quote\"inside", "\"quoted\"", "trailing\\", "both \\\" kinds" },
        { "back\\\\slashes\\", "ends in backslash \\", "", "x" },
        { "C:\\Program Files\\Game\\", "a\\\\\"b" },
    };
    for (const Texts& list : lists) {
        std::vector<std::string> argv = { "/usr/bin/python3", "-c",
            "import subprocess, sys; sys.stdout.write(subprocess.list2cmdline(sys.argv[1:]))" };
        argv.insert(argv.end(), list.begin(), list.end());
        const std::string commandLine = programOutput(argv);
        ASSERT_FALSE(commandLine.empty());
        ASSERT_EQ(run(2, kRecorder + " " + commandLine), 0) << commandLine;
        const Recorded record = awaitRecord();
        EXPECT_EQ(record.arguments, list) << commandLine;
        EXPECT_TRUE(goneAfterTicks(record.pid));
    }
}

// A program name in quotes may hold blanks; a Windows-form path is mapped to the host; a program
// that does not exist gives 1. Script texts reach the child as UTF-8.
TEST_F(SystemRun, ProgramNamesAndFailures)
{
    const std::string spaced = folder + "/dir with blank";
    std::filesystem::create_directories(spaced);
    std::filesystem::copy_file(kRecorder, spaced + "/record args");
    ASSERT_EQ(run(2, "\"" + spaced + "/record args\" one \"Caf\xE9\""), 0);
    const Recorded record = awaitRecord();
    EXPECT_EQ(record.arguments, (Texts { "one", "Caf\xC3\xA9" }));
    EXPECT_TRUE(goneAfterTicks(record.pid));

    // The engine's own form of the same path.
    std::string enginePath = spaced + "/record args";
    for (char& c : enginePath)
        if (c == '/')
            c = '\\';
    ASSERT_EQ(run(2, "\"" + enginePath + "\" two"), 0);
    EXPECT_EQ(awaitRecord().arguments, Texts { "two" });

    EXPECT_EQ(run(2, folder + "/missing-program a"), 1);
    EXPECT_EQ(run(2, "no-such-program-gorvax a"), 1);
    EXPECT_EQ(run(2, "q"), 1); // a name of one letter is no path either
    EXPECT_EQ(run(2, ""), 1);
    EXPECT_EQ(run(2, "\"\" a"), 1);
    EXPECT_EQ(run(2, "$nosuchalias\\program a"), 1);  // a path that names nothing
    EXPECT_EQ(run(2, "c:no-such-program-gorvax"), 1); // a drive and no folder: a path too
}

// The engine reaps its own children only: a child this test started itself is still there to be
// waited for after the engine has run and reaped programs.
TEST_F(SystemRun, OnlyItsOwnChildrenAreReaped)
{
    pid_t own = 0;
    char* argv[] = { const_cast<char*>("/bin/true"), nullptr };
    ASSERT_EQ(posix_spawn(&own, "/bin/true", nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(run(2, kRecorder + " x"), 0);
    const Recorded record = awaitRecord();
    EXPECT_TRUE(goneAfterTicks(record.pid));
    EXPECT_EQ(run(1, "exit 0"), 0);
    int status = -1;
    EXPECT_EQ(waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFEXITED(status));
}

// Mode 3 through xdg-open: a handler registered for a URL scheme in private XDG folders gets the
// target; xdg-open's failures (a missing file, a scheme without a handler) and their results.
TEST_F(SystemRun, OpeningThroughTheDesktopsHandler)
{
    const std::string data = folder + "/xdg-data";
    const std::string config = folder + "/xdg-config";
    std::filesystem::create_directories(data + "/applications");
    std::filesystem::create_directories(config);
    std::ofstream(data + "/applications/gorvax-record.desktop")
        << "[Desktop Entry]\nType=Application\nName=Gorvax record\nExec=" << kRecorder
        << " %u\nMimeType=x-scheme-handler/x-gorvax-test;\n";
    std::ofstream(config + "/mimeapps.list") << "[Default Applications]\nx-scheme-handler/x-gorvax-test=gorvax-record.desktop\n";

    const char* savedDisplay = std::getenv("DISPLAY");
    const std::string keepDisplay = savedDisplay ? savedDisplay : "";
    const std::string keepData = std::getenv("XDG_DATA_HOME");
    const std::string keepConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_DIRS", (folder + "/no-system-handlers").c_str(), 1); // only ours
    setenv("XDG_CONFIG_DIRS", (folder + "/no-system-settings").c_str(), 1);
    setenv("DISPLAY", ":4242", 1); // xdg-open asks the scheme handlers only with a display named
    unsetenv("XDG_CURRENT_DESKTOP");
    setenv("BROWSER", "/bin/false", 1); // no browser takes what no handler takes

    const int32_t opened = run(3, "x-gorvax-test:hello");
    // xdg-open's own statuses, however long it takes on a busy machine.
    const int missing = openWithDesktop(folder + "/no such file.txt", 120000);
    const int unhandled = openWithDesktop("x-gorvax-none:a", 120000);

    setenv("XDG_DATA_HOME", keepData.c_str(), 1);
    setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
    unsetenv("BROWSER");
    unsetenv("XDG_DATA_DIRS");
    unsetenv("XDG_CONFIG_DIRS");
    if (savedDisplay)
        setenv("DISPLAY", keepDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");

    EXPECT_EQ(opened, 42);
    const Recorded record = awaitRecord();
    EXPECT_EQ(record.arguments, Texts { "x-gorvax-test:hello" });
    EXPECT_TRUE(goneAfterTicks(record.pid));
    EXPECT_EQ(missing, 2);
    EXPECT_EQ(unhandled, 3);
    struct Case {
        int status;
        int32_t result;
    };
    for (const Case& c : { Case { 0, 42 }, Case { 2, 2 }, Case { 3, 31 }, Case { 4, 31 }, Case { 1, 31 }, Case { -1, 31 },
             Case { 128 + 9, 31 } })
        EXPECT_EQ(shellOpenResult(c.status), c.result) << c.status;
}

}
