// A start or call of a method as the other kind (static or object) than the method's is reported
// and runs nothing of the method: the start of a title's unboot()V flagged script but not static,
// in every way the title can end, and calls and starts in a title that goes on after the report
// (under -d without the debugger's front-end).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"
#include "support/TitleSession.h"
#include "support/XvfbServer.h"

namespace {

const char* const kSettings = "[Video]\r\nDevice=GDI\r\n";

// The lines of a method that writes the file $user\<file> (its one local holds the file).
std::string writesFile(const std::string& file)
{
    return ".locals INT32\n"
           "  push_string \"$user\\\\"
        + file
        + "\"\n"
          "  push_int8 1\n"
          "  syscall 20001\n"
          "  pop_local 1\n"
          "  push_local 1\n"
          "  push_string \"written\"\n"
          "  syscall 20005\n"
          "  push_local 1\n"
          "  syscall 20004\n";
}

// A title whose play()V thread writes playing.txt in its second frame (the window is open then)
// and then quits or runs on; its unboot()V, an object script, says so and writes unboot.txt; its
// shutdown callback says so.
std::string unbootTitle(bool quitsItself)
{
    return ".class u\n"
           ".method play()V script static\n"
           "  breakhere\n"
        + writesFile("playing.txt") + (quitsItself ? "  push_int8 0\n  quit\n" : "next:\n  breakhere\n  jump next\n")
        + "  end\n"
          ".method unboot()V script\n"
          "  push_string \"u: unboot ran\"\n"
          "  debugprint\n"
        + writesFile("unboot.txt")
        + "  end\n"
          ".method bye()V script static\n"
          "  push_string \"u: shutdown callback\"\n"
          "  debugprint\n"
          "  end\n"
          ".method boot()V script static\n"
          "  class_handle u\n"
          "  push_string \"bye()V\"\n"
          "  syscall 60028\n"
          "  start_static 1 play()V\n"
          "  end\n";
}

// A title's folder, removed with everything in it when this goes (a copy of the engine is large).
struct RemovedFolder {
    std::string path;
    ~RemovedFolder() { std::filesystem::remove_all(path); }
};

// The folder's title as a copy of the engine: no front-end lies beside it.
void dropTheFrontEnd(const std::string& folder, const std::string& name)
{
    std::filesystem::remove(folder + "/" + name);
    std::filesystem::copy_file(engineExecutable(), folder + "/" + name);
}

// The id of a top-level window of that name, 0 when there is none (SDL names its boxes in UTF-8,
// which xdotool's search does not read, so the tree of windows is searched).
unsigned long topLevelWindowNamed(const std::string& name)
{
    const std::string line
        = commandOutput("xwininfo -root -children 2>/dev/null | grep -F -- '\"" + name + "\": (' | head -n 1");
    return line.empty() ? 0 : std::stoul(line, nullptr, 16);
}

enum class Driver {
    PLAIN,                       // no debugger
    WINDOW,                      // no debugger, on an X server
    FRONT_END_END_OF_INPUT,      // -d; after the error the debugger's input ends
    FRONT_END_QUIT_AT_THE_ERROR, // -d; quit typed at the error
    NO_FRONT_END,                // -d without the front-end
};

struct Ending {
    const char* name;
    bool quitsItself; // else a signal or the window's closing ends it
    int signal;       // 0: none
    Driver driver;
    int status;
};

// Starting unboot()V, flagged script but not static, is the script error "Static start of object
// script @<ref>": reported as before (without the debugger on standard error, under it by the
// front-end), with the exit status as before and the rest of the shutdown (its callback), but
// nothing of the method runs: neither its line nor its file, whether the title quit itself, got
// SIGTERM or SIGINT, or had its window closed, under -d with the front-end and without.
TEST(WrongKindStart, AnUnbootOfTheWrongKindRunsNothingInEveryEnding)
{
    const Ending endings[] = {
        { "its own quit", true, 0, Driver::PLAIN, 1 },
        { "SIGTERM", false, SIGTERM, Driver::PLAIN, 1 },
        { "SIGINT", false, SIGINT, Driver::PLAIN, 1 },
        { "its window closed", false, 0, Driver::WINDOW, 1 },
        { "-d: its own quit, then the end of input", true, 0, Driver::FRONT_END_END_OF_INPUT, 1 },
        { "-d: SIGTERM, then the end of input", false, SIGTERM, Driver::FRONT_END_END_OF_INPUT, 1 },
        { "-d: SIGINT, then quit typed at the error", false, SIGINT, Driver::FRONT_END_QUIT_AT_THE_ERROR, 1 },
        { "-d without the front-end: its own quit", true, 0, Driver::NO_FRONT_END, 0 },
        { "-d without the front-end: SIGTERM", false, SIGTERM, Driver::NO_FRONT_END, 0 },
    };
    const std::string report = "Static start of object script @";
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        const std::string folder = makeTitleFolder("u", titleLumps("u", kSettings, unbootTitle(ending.quitsItself)));
        const RemovedFolder removed { folder };
        const std::string userFolder = folder + "/data/Pelorin/u";
        const auto playing = [&] { return std::filesystem::exists(userFolder + "/playing.txt"); };
        std::string output; // what the title said: standard error, or the front-end's console
        int status = -1;
        if (ending.driver == Driver::FRONT_END_END_OF_INPUT || ending.driver == Driver::FRONT_END_QUIT_AT_THE_ERROR) {
            TitleSession title(folder, "u", { "-d" });
            ASSERT_TRUE(waitFor(playing)) << title.output();
            if (ending.signal != 0)
                title.signal(ending.signal);
            ASSERT_TRUE(title.waitFor("Error: " + report)) << title.output();
            ASSERT_TRUE(title.endAtTheError(ending.driver == Driver::FRONT_END_QUIT_AT_THE_ERROR)) << title.output();
            status = title.finish();
            output = title.output();
        } else {
            std::vector<std::pair<std::string, std::string>> environment;
            XvfbServer server;
            if (ending.driver == Driver::WINDOW) {
                ASSERT_TRUE(server.start()) << server.error();
                ASSERT_FALSE(commandOutput("command -v xdotool").empty()) << "xdotool is not installed";
                environment = { { "SDL_VIDEODRIVER", "x11" }, { "ASAN_OPTIONS", "detect_leaks=0" } };
            }
            if (ending.driver == Driver::NO_FRONT_END)
                dropTheFrontEnd(folder, "u");
            // On the X server, without sound: no audio thread that may hold the sanitizer's
            // allocator locked when SDL forks the process of the error's box.
            const std::vector<std::string> arguments = ending.driver == Driver::NO_FRONT_END
                ? std::vector<std::string> { "-d" }
                : ending.driver == Driver::WINDOW ? std::vector<std::string> { "-n" }
                                                  : std::vector<std::string> {};
            const EngineRun run = runTitle(
                folder, "u", arguments,
                [&](pid_t engine, const std::string&) {
                    ASSERT_TRUE(waitFor([&] { return playing() || processHasEnded(engine); }));
                    if (ending.signal != 0)
                        kill(engine, ending.signal);
                    if (ending.driver != Driver::WINDOW)
                        return;
                    std::string window;
                    ASSERT_TRUE(waitFor([&] {
                        window = commandOutput(
                            "xdotool search --onlyvisible --pid " + std::to_string(engine) + " 2>/dev/null");
                        return !window.empty();
                    }));
                    ASSERT_TRUE(askWindowToClose(std::stoul(window.substr(0, window.find('\n')))));
                    // The report is a box on the screen, which waits to be closed.
                    unsigned long box = 0;
                    ASSERT_TRUE(waitFor([&] { return (box = topLevelWindowNamed("Error")) != 0; }));
                    ASSERT_TRUE(askWindowToClose(box));
                },
                int(kPeerPatience.count()), environment);
            ASSERT_FALSE(run.timedOut);
            status = run.exitStatus;
            output = run.errorOutput;
        }
        EXPECT_EQ(status, ending.status) << output;
        EXPECT_FALSE(std::filesystem::exists(userFolder + "/unboot.txt"));
        EXPECT_EQ(output.find("u: unboot ran"), std::string::npos) << output;
        // Without the front-end the report and the title's lines go nowhere.
        if (ending.driver == Driver::NO_FRONT_END)
            continue;
        const size_t reported = output.find(report);
        ASSERT_NE(reported, std::string::npos) << output;
        EXPECT_EQ(output.find(report, reported + 1), std::string::npos) << output;
        EXPECT_EQ(output.find("called as a method"), std::string::npos) << output;
        EXPECT_NE(output.find("u: shutdown callback\n", reported), std::string::npos) << output;
    }
}

// A call or start of the other kind than the method's, in a title that goes on after the report
// (under -d without the front-end) and then quits: the method writes nothing, the title ends with
// status 0 as such a title does, and standard error says where the report was made.
TEST(WrongKindStart, ACallOrStartOfTheWrongKindRunsNothingWhereTheTitleGoesOn)
{
    struct Case {
        const char* name;
        const char* failing; // boot's lines before its quit
    };
    const Case cases[] = {
        { "static call of an object method", "  call_static objectMethod()V\n" },
        { "object call of a static method", "  new c\n  call_method staticMethod()V\n" },
        { "static start of an object script", "  start_static 1 objectScript()V\n" },
        { "object start of a static script", "  new c\n  start_method 1 staticScript()V\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = ".class c\n.method objectMethod()V\n" + writesFile("ran.txt")
            + "  end\n.method staticMethod()V static\n" + writesFile("ran.txt")
            + "  end\n.method objectScript()V script\n" + writesFile("ran.txt")
            + "  end\n.method staticScript()V script static\n" + writesFile("ran.txt")
            + "  end\n.method boot()V script static\n" + c.failing + "  push_int8 0\n  quit\n  end\n";
        const std::string folder = makeTitleFolder("c", titleLumps("c", kSettings, source));
        const RemovedFolder removed { folder };
        dropTheFrontEnd(folder, "c");
        const EngineRun run = runTitle(folder, "c", { "-d" });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find("Script error in c:boot()V at code offset "), std::string::npos)
            << run.errorOutput;
        EXPECT_FALSE(std::filesystem::exists(folder + "/data/Pelorin/c/ran.txt"));
    }
}

} // namespace
