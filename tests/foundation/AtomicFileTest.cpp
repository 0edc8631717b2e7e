// Atomic replacement of a file: a writer killed with SIGKILL mid-write leaves its temporary file,
// and the next replacement of the same file removes it; temporary files of writers that still run,
// of other files, and names that only look like them are kept.
#include "foundation/AtomicFile.h"
#include "support/FileTestKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> temporariesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// A child that replaces target with size bytes, killed with SIGKILL as soon as its temporary file
// appears. True when the kill came before the replacement was done (the temporary file is left).
bool killWriterMidWrite(const std::string& folder, const std::string& target, size_t size)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0)
        return false;
    const std::string payload(size, 'x');
    const pid_t child = fork();
    if (child == 0) {
        replaceFileAtomically(target, payload, 0600);
        _exit(0);
    }
    alignas(inotify_event) char events[4096];
    [[maybe_unused]] const ssize_t got = read(watch, events, sizeof events);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(watch);
    return WIFSIGNALED(status) && !temporariesIn(folder).empty();
}

TEST(AtomicFile, AWriterKilledMidWriteLeavesNothingOnceTheFileIsWrittenAgain)
{
    const std::string folder = makeTestFolder();
    const std::string target = folder + "/prefs.ini";
    bool killedMidWrite = false;
    // A writer that finished before the kill (a loaded machine) replaced the file: each try starts
    // from the old contents.
    for (size_t size = size_t(16) << 20; !killedMidWrite && size <= (size_t(256) << 20); size *= 2) {
        writeHostFile(target, "old");
        killedMidWrite = killWriterMidWrite(folder, target, size);
    }
    ASSERT_TRUE(killedMidWrite) << "every writer finished before it could be killed";
    EXPECT_EQ(readHostFile(target), "old");

    ASSERT_TRUE(replaceFileAtomically(target, "new", 0600));
    EXPECT_EQ(readHostFile(target), "new");
    EXPECT_EQ(temporariesIn(folder), std::vector<std::string> {});
}

TEST(AtomicFile, KeepsWhatIsNotALeftoverOfThisFile)
{
    const std::string folder = makeTestFolder();
    const std::string target = folder + "/current-user.reg";
    const std::string dead = goneProcessId();
    const std::string living = std::to_string(getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        { "current-user.reg.tmp-" + dead + "-1", true },
        { "current-user.reg.tmp-" + dead + "-27", true },
        { "current-user.reg.tmp-" + living + "-1", false },
        { "local-machine.reg.tmp-" + dead + "-1", false },
        { "current-user.reg.tmp-" + dead + "-", false },
        { "current-user.reg.tmp-" + dead + "-1x", false },
        { "current-user.reg.tmp-x-1", false },
        { "current-user.reg.tmp-0-1", false },
        { "current-user.reg.tmp-99999999999999999999-1", false },
        { "xcurrent-user.reg.tmp-" + dead + "-1", false },
    };
    for (const Case& c : cases)
        writeHostFile(folder + "/" + c.name, "partial");
    std::filesystem::create_directory(folder + "/current-user.reg.tmp-" + dead + "-2");

    ASSERT_TRUE(replaceFileAtomically(target, "saved", 0600));
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder + "/" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/current-user.reg.tmp-" + dead + "-2"));
    EXPECT_EQ(readHostFile(target), "saved");
}

}
