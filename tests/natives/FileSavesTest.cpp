// Saves of the File natives in a running title, through the engine executable: a title killed with
// SIGKILL while it copies and moves files across file systems leaves "<target>.part-<pid>" files,
// which the title started again removes as it copies and moves to the same targets; a title past
// the file size limit (ulimit -f) goes on, and each failed write warns, naming the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"
#include "support/TitleSession.h"

namespace {

const char* const kSettings = "[Video]\r\nDevice=GDI\r\n";

// The names in folder that hold ".part".
std::vector<std::string> partialsIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".part") != std::string::npos)
            names.push_back(entry.path().string());
    return names;
}

// A title that copies src.bin from elsewhere to here, then moves moved.bin from here to elsewhere
// and back, and then runs ending.
std::string copyingTitle(const std::string& here, const std::string& elsewhere, const std::string& ending)
{
    const auto fileCall = [](const std::string& from, const std::string& to, int native) {
        return "  push_string \"" + from + "\"\n  push_string \"" + to + "\"\n  syscall " + std::to_string(native)
            + "\n  pop\n";
    };
    return ".class t\n.method boot()V script static\nround:\n" + fileCall(elsewhere + "/src.bin", here + "/copy.bin", 20019)
        + fileCall(here + "/moved.bin", elsewhere + "/moved.bin", 20016)
        + fileCall(elsewhere + "/moved.bin", here + "/moved.bin", 20016) + ending + "  end\n";
}

// Runs the title folder/t and kills it with SIGKILL as soon as a file whose name starts with
// victim appears in one of the watched folders (at the latest after the patience of a peer). The
// path of that file, or "" when none appeared.
std::string killWhenMade(const std::string& folder, const std::vector<std::string>& watched, const std::string& victim)
{
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    std::vector<int> folders;
    for (const std::string& path : watched)
        folders.push_back(inotify_add_watch(watch, path.c_str(), IN_CREATE));
    std::string made;
    const EngineRun run = runTitle(folder, "t", {}, [&](pid_t engine, const std::string&) {
        const auto deadline = std::chrono::steady_clock::now() + kPeerPatience;
        while (made.empty() && std::chrono::steady_clock::now() < deadline && !processHasEnded(engine)) {
            pollfd ready { watch, POLLIN, 0 };
            if (poll(&ready, 1, 100) <= 0)
                continue;
            alignas(inotify_event) char events[4096];
            const ssize_t got = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len && std::strncmp(event->name, victim.c_str(), victim.size()) == 0) {
                    kill(engine, SIGKILL);
                    for (size_t i = 0; i < folders.size(); ++i)
                        if (folders[i] == event->wd)
                            made = watched[i] + "/" + event->name;
                    break;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        kill(engine, SIGKILL);
    });
    close(watch);
    EXPECT_EQ(run.signal, SIGKILL) << run.errorOutput;
    if (made.empty())
        ADD_FAILURE() << "no " << victim << " file was made: " << run.errorOutput;
    return made;
}

TEST(FileSaves, ATitleKilledWhileItCopiesAndMovesLeavesNoPartialFileOnceStartedAgain)
{
    const std::string here = makeTestFolder();
    const FolderOnAnotherFileSystem elsewhere(here);
    if (elsewhere.path().empty())
        GTEST_SKIP() << "neither /dev/shm nor the build folder lies on another file system than " << here;
    // Large enough that a copy is still being written when the kill comes (a copy to the disk is
    // flushed before it is renamed); small enough for a small /dev/shm.
    std::string source(size_t(8) << 20, '\0'), moved(size_t(8) << 20, '\0');
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = char(i * 7 + i / 4096);
        moved[i] = char(i * 13 + i / 512);
    }
    writeHostFile(elsewhere.path() + "/src.bin", source);
    writeHostFile(here + "/moved.bin", moved);
    const std::vector<std::string> both = { here, elsewhere.path() };

    const std::string looping = makeTitleFolder("t", titleLumps("t", kSettings, copyingTitle(here, elsewhere.path(), "  jump round\n")));
    std::vector<std::string> left;
    // A kill that came only after the rename leaves nothing: that try is made again.
    for (const char* victim : { "moved.bin.part-", "copy.bin.part-" }) {
        std::string made;
        for (int attempt = 0; attempt < 5 && (made.empty() || !std::filesystem::exists(made)); ++attempt)
            made = killWhenMade(looping, both, victim);
        ASSERT_TRUE(std::filesystem::exists(made)) << victim << " was never left behind";
        left.push_back(made);
    }
    for (const std::string& path : left)
        EXPECT_TRUE(std::filesystem::exists(path)) << path << " was removed before the title started again";

    const std::string again = makeTitleFolder("t",
        titleLumps("t", kSettings, copyingTitle(here, elsewhere.path(), "  push_int8 0\n  quit\n")));
    const EngineRun run = runTitle(again, "t", {});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(partialsIn(here), std::vector<std::string> {});
    EXPECT_EQ(partialsIn(elsewhere.path()), std::vector<std::string> {});
    EXPECT_TRUE(readHostFile(here + "/copy.bin") == source) << "the copy differs from its source";
    EXPECT_TRUE(readHostFile(here + "/moved.bin") == moved) << "the moved file differs from what it was";
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path() + "/moved.bin"));
}

// The soft file size limit of this process while it lives (a child started meanwhile keeps it).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit lowered = m_before;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0) << std::strerror(errno);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_before); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before {};
};

TEST(FileSaves, WritesPastTheFileSizeLimitWarnWithTheFileNameAndTheTitleGoesOn)
{
    const std::string save = makeTestFolder() + "/save.dat";
    const std::string half(6000, 'x');
    const std::string source = R"(
.class t
.method boot()V script static
.locals INT32
  push_string ")" + save + R"("
  push_int8 1
  syscall 20001
  pop_local 1
  push_local 1
  push_string ")" + half + R"("
  syscall 20005
  push_local 1
  push_string ")" + half + R"("
  syscall 20005
  push_int8 32
  push_int32 7
  push_local 1
  syscall 20009
  push_int8 1
  push_string "block"
  push_local 1
  syscall 20014
  push_local 1
  syscall 20004
  push_string "t: done"
  debugprint
  push_int8 0
  quit
  end
)";
    const std::string folder = makeTitleFolder("t", titleLumps("t", kSettings, source));
    std::optional<TitleSession> title;
    {
        const FileSizeLimit limit(10000);
        title.emplace(folder, "t", std::vector<std::string> { "-d" });
    }
    const std::string reason = ": " + std::string(std::strerror(EFBIG)) + "\n";
    for (const char* native : { "File:writeString", "File:writeInt", "File:writeBlock" })
        EXPECT_TRUE(title->waitFor(std::string("Warning: ") + native + " was unable to write file " + save + reason))
            << title->output();
    EXPECT_TRUE(title->waitFor("t: done\n")) << title->output();
    EXPECT_EQ(title->finish(), 0) << title->output();
    EXPECT_TRUE(readHostFile(save) == std::string(10000, 'x')) << "the file holds " << readHostFile(save).size() << " bytes";
}

}
