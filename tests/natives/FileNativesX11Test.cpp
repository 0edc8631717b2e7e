// File:dialog on a real display (a private Xvfb, no window manager): zenity's file selection
// answered as a user answers it, a path typed into its location field (xdotool) and Return, or
// Escape. The open dialog gives only a file that exists: a name typed into it that names none
// brings the dialog back; the save dialog takes a new name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "natives/FileNatives.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/NativeCalls.h"
#include "support/OwnedChild.h"
#include "support/VmArrays.h"
#include "support/XvfbSuite.h"

namespace {

class FileDialogX11 : public XvfbSuite {
protected:
    // zenity without the desktop's services: settings kept in memory, no accessibility bus, and a
    // session bus that is named but not there, so that none is started that outlives it. The
    // variables are put back as they were after the suite.
    static void SetUpTestSuite()
    {
        XvfbSuite::SetUpTestSuite();
        const std::string noBus = "unix:path=" + makeTestFolder() + "/no-bus";
        for (const auto& [name, value] : { std::pair<const char*, std::string> { "GSETTINGS_BACKEND", "memory" },
                 { "NO_AT_BRIDGE", "1" }, { "DBUS_SESSION_BUS_ADDRESS", noBus } }) {
            const char* before = getenv(name);
            variablesBefore().emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            setenv(name, value.c_str(), 1);
        }
    }
    static void TearDownTestSuite()
    {
        for (const auto& [name, before] : variablesBefore()) {
            if (before)
                setenv(name.c_str(), before->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        variablesBefore().clear();
        XvfbSuite::TearDownTestSuite();
    }
    static std::vector<std::pair<std::string, std::optional<std::string>>>& variablesBefore()
    {
        static std::vector<std::pair<std::string, std::optional<std::string>>> variables;
        return variables;
    }

    void SetUp() override
    {
        XvfbSuite::SetUp();
        ASSERT_FALSE(commandOutput("command -v zenity").empty()) << "zenity is not installed";
        registerFileNatives();
    }
    void TearDown() override { freeAllArrays(); }

    // Starts a process that answers the dialogs named title one after the other as they come up,
    // each with one answer: a path typed into the location field and Return, or "Escape". It adds
    // each answer to the log, a line each, as it gives it; a dialog that comes up after the last
    // answer is logged as "asked again" and cancelled, and one that an answer did not close within
    // the patience given a peer is killed, so that the test ends whatever the dialog does.
    static std::unique_ptr<OwnedChild> answerDialogs(
        const std::string& title, const std::string& log, const std::vector<std::string>& answers)
    {
        static const char* const script = R"sh(
            title=$1; log=$2; shift 2
            window() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1; }
            answer() {
                until [ -n "$(window)" ]; do sleep 0.05; done
                id=$(window)
                echo "$2" >> "$log"
                xdotool windowfocus --sync "$id" >/dev/null 2>&1
                if [ "$1" = Escape ]; then
                    xdotool key Escape >/dev/null 2>&1
                else
                    xdotool key ctrl+l >/dev/null 2>&1
                    sleep 0.5
                    xdotool type --delay 20 "$1" >/dev/null 2>&1
                    sleep 0.3
                    xdotool key Return >/dev/null 2>&1
                fi
                i=0
                while xdotool search --name "^$title\$" 2>/dev/null | grep -qx "$id"; do
                    if [ $i -eq 1800 ]; then
                        xkill -id "$id" >/dev/null 2>&1
                        exit 4
                    fi
                    sleep 0.05; i=$((i + 1))
                done
            }
            for given in "$@"; do answer "$given" "$given"; done
            while :; do answer Escape "asked again"; done)sh";
        std::vector<std::string> arguments = { "sh", "-c", script, "sh", title, log };
        arguments.insert(arguments.end(), answers.begin(), answers.end());
        return std::make_unique<OwnedChild>([&] {
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv("/bin/sh", argv.data());
        });
    }
};

// A host path as File:dialog gives it.
std::string engineForm(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST_F(FileDialogX11, TheOpenDialogGivesOnlyAFileThatExists)
{
    const std::string folder = makeTestFolder();
    const std::string existing = folder + "/picked.txt";
    const std::string missing = folder + "/nothing here.txt";
    writeHostFile(existing, "x");

    struct Case {
        const char* what;
        int32_t saveFlag;
        std::vector<std::string> answers;
        std::optional<std::string> given; // nothing: the null string
    };
    const Case cases[] = {
        { "an existing file", 0, { existing }, engineForm(existing) },
        { "a missing file, then an existing one", 0, { missing, existing }, engineForm(existing) },
        { "a missing file, then cancelled", 0, { missing, "Escape" }, std::nullopt },
        { "a missing file to save", 1, { missing }, engineForm(missing) },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string title = "Choose " + std::to_string(++round);
        const std::string log = folder + "/answered " + std::to_string(round);
        writeHostFile(log, "");
        auto answerer = answerDialogs(title, log, c.answers);
        const std::vector<CVeskoValue> left = callNative(20008, { textArg(title.c_str()), intArg(c.saveFlag) });
        ASSERT_EQ(left.size(), 1u);
        if (c.given)
            EXPECT_EQ(textOf(left[0]), *c.given);
        else
            EXPECT_EQ(left[0].payload, 0u) << textOf(left[0]);
        std::string asked;
        for (const std::string& answer : c.answers)
            asked += answer + "\n";
        EXPECT_EQ(readHostFile(log), asked) << "the dialogs that came up, by the answer each got";
    }
    EXPECT_NE(access(missing.c_str(), F_OK), 0) << "the dialogs make no file";
}

}
