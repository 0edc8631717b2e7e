// A quit signal while a title waits on a modal window, on a private X server: the engine started in
// a session of its own (as setsid starts it) shows a message box (a fatal script error's, a
// question, a two-button dialog) or a file dialog (a stand-in zenity on PATH), and gets one SIGTERM
// or SIGKILL once the window, or the dialog's program, is up. SIGTERM closes it and the title goes
// on as after its default answer to the normal quit (after a fatal error's box: the error exit);
// however the engine ends, no process it started for the window is left in its session, and the
// program the title started runs on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"
#include "support/XvfbServer.h"

namespace {

// The title starts a program of its own (System:run), which is to run on after the engine as any
// such program does. The modal window comes either in the boot, before the window opens (no window
// owns it), or on a thread of the title's that waits for the first frame first (its first slice
// runs during the boot); after it the title says it went on, and its thread waits.
std::string titleSource(const std::string& modal, bool inBoot)
{
    const std::string goesOn = modal + "  push_string \"t: went on\"\n  debugprint\n";
    return R"(
.class t
.method work()V script static
  breakhere
)" + (inBoot ? "" : goesOn)
        + R"(
next:
  breakhere
  jump next
  end
.method unboot()V script static
  push_string "t: unboot"
  debugprint
  end
.method boot()V script static
  push_int8 2
  push_string "tail -f /dev/null"
  syscall 60012
  pop
)" + (inBoot ? goesOn : "")
        + R"(
  start_static 1 work()V
  end
)";
}

const char* const kFatalError = "  syscall 999999\n";
const char* const kQuestion = "  push_string \"t: answer \"\n  push_string \"Asking\"\n  push_string \"Go on?\"\n"
                              "  push_int8 4\n  syscall 60016\n  itos\n  add_str\n  debugprint\n";
const char* const kTwoButtons = "  push_string \"t: answer \"\n  push_string \"Choosing\"\n  push_string \"Which?\"\n"
                                "  push_string \"Left\"\n  push_string \"Right\"\n  syscall 60009\n  itos\n  add_str\n"
                                "  debugprint\n";
const char* const kFileDialog = "  push_string \"Opening\"\n  push_int8 0\n  syscall 20008\n  pop\n";

// Whether a top-level window of that name exists (SDL names its boxes in UTF-8, which xdotool's
// search does not read, so the tree of windows is searched).
bool windowNamed(const std::string& name)
{
    return !commandOutput("xwininfo -root -children 2>/dev/null | grep -F -- '\"" + name + "\": ('").empty();
}

// Whether a process of that command name runs in the session.
bool sessionRuns(pid_t session, const std::string& name)
{
    for (const std::string& process : processesOfSession(session)) {
        if (process.substr(process.find(' ') + 1) == name)
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(SignalWhileModalX11, TheWindowClosesAndNothingItStartedOutlivesTheEngine)
{
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    // A stand-in for zenity that waits as a dialog does until it is answered, known by its name
    // "sleep": the engine's libraries may fork for a moment of their own.
    const std::string bin = makeTestFolder();
    writeHostFile(bin + "/zenity", "#!/bin/sh\nexec sleep 600\n");
    chmod((bin + "/zenity").c_str(), 0755);
    // And one for dbus-launch, which libdbus runs to start a session bus when none is named (found on
    // PATH where it is not installed): the real one leaves the bus it starts in the engine's
    // session.
    std::filesystem::create_symlink("/bin/sleep", bin + "/dbus-daemon");
    writeHostFile(bin + "/dbus-launch", "#!/bin/sh\n\"${0%/*}/dbus-daemon\" 600 </dev/null >/dev/null 2>&1 &\nexit 1\n");
    chmod((bin + "/dbus-launch").c_str(), 0755);

    struct Case {
        const char* what;
        const char* modal;
        const char* window; // the box's name; "" for the file dialog, up once its stand-in runs
        int signal;
        int exitStatus; // -1: ended by the signal
        const char* said;
        bool inBoot = false;
    };
    const Case cases[] = {
        { "a fatal error's box, SIGTERM", kFatalError, "Error", SIGTERM, 1, "Illegal syscall: 999999" },
        { "a question box, SIGTERM", kQuestion, "Asking", SIGTERM, 0, "t: answer 7\nt: went on" },
        { "a question box before the window opens, SIGTERM", kQuestion, "Asking", SIGTERM, 0,
            "t: answer 7\nt: went on", true },
        { "a two-button dialog, SIGTERM", kTwoButtons, "Choosing", SIGTERM, 0, "t: answer 1\nt: went on" },
        { "a file dialog, SIGTERM", kFileDialog, "", SIGTERM, 0, "t: went on" },
        { "a fatal error's box, SIGKILL", kFatalError, "Error", SIGKILL, -1, "Illegal syscall: 999999" },
        { "a file dialog, SIGKILL", kFileDialog, "", SIGKILL, -1, "" },
    };
    // A session bus that is named but not there: the engine does without one, and starts none.
    const std::vector<std::pair<std::string, std::string>> environment = { { "SDL_VIDEODRIVER", "x11" },
        { "ASAN_OPTIONS", "detect_leaks=0" }, { "PATH", bin + ":" + std::getenv("PATH") },
        { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bin + "/no-bus" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder
            = makeTitleFolder("t", titleLumps("t", "[Video]\r\nDevice=GDI\r\n", titleSource(c.modal, c.inBoot)));
        std::filesystem::create_directories(folder + "/run");
        OwnedChild title(
            [&] {
                if (!freopen("/dev/null", "w", stdout))
                    _exit(121);
                // Without sound: no audio thread that may hold the sanitizer's allocator locked
                // when SDL forks the box's process.
                execTitle(folder, "t", { "-n" }, environment);
            },
            true);
        ASSERT_GT(title.pid(), 0);
        const pid_t session = title.pid();
        const bool up = waitFor([&] {
            return (c.window[0] ? windowNamed(c.window) : sessionRuns(session, "sleep"))
                || processHasEnded(title.pid());
        });
        ASSERT_TRUE(up && !processHasEnded(title.pid())) << errorOutputSoFar(folder);
        kill(title.pid(), c.signal);

        const std::optional<int> status = title.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value()) << "the engine waits on; " << errorOutputSoFar(folder);
        if (c.exitStatus >= 0) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.exitStatus) << *status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << *status;
        }
        const std::string said = errorOutputSoFar(folder);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("t: unboot") != std::string::npos, c.exitStatus == 0) << said;
        std::vector<std::string> left;
        EXPECT_TRUE(waitFor([&] {
            left = processesOfSession(session);
            return left.size() == 1 && left[0].ends_with(" tail");
        })) << "running besides the title's own program:\n"
            << joined(left);
        for (const std::string& process : left)
            kill(pid_t(std::stol(process)), SIGKILL);
        if (c.window[0]) {
            EXPECT_TRUE(waitFor([&] { return !windowNamed(c.window); })) << "the box stays on the screen";
        }
    }
}

}
