// Saves of the File natives in a running title, through the engine executable: a title killed with
// SIGKILL while it copies and moves files across file systems, or while it saves a preference file
// and the registry, leaves partial files with their claims, which the title started again removes
// as it saves to the same targets; two titles, each the first process of a PID namespace of its
// own, copy over one file without a failed copy or a torn read; targets named with as many bytes as
// a file name may have are saved by each kind of save, and a killed save's leftovers beside such a
// target are removed by the next save of that target only; a title past the file size limit
// (ulimit -f) goes on, and each failed write warns once, in one line, naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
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
#include "support/PartialWriters.h"
#include "support/PidNamespaceRace.h"
#include "support/TitleSession.h"

namespace {

const char* const kSettings = "[Video]\r\nDevice=GDI\r\n";

// The names in folder that hold marker.
std::vector<std::string> partialsIn(const std::string& folder, const std::string& marker = ".part")
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(marker) != std::string::npos)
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

// Runs the title folder/t (with the environment, as runTitle takes it) and kills it with SIGKILL as
// soon as a file whose name starts with victim appears in one of the watched folders (at the latest
// after the patience of a peer). The path of that file, or "" when none appeared.
std::string killWhenMade(const std::string& folder, const std::vector<std::string>& watched, const std::string& victim,
    const std::vector<std::pair<std::string, std::string>>& environment = {})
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
    }, 60, environment);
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

// Code that pushes a string of 1 MiB of "v" letters, made by doubling a shorter one.
std::string pushBigValue()
{
    std::string doubled = "  push_string \"" + std::string(4096, 'v') + "\"\n";
    for (int i = 0; i < 8; ++i)
        doubled += "  dup\n  add_str\n";
    return doubled;
}

// A title that saves a value of 1 MiB as "value" of the section "Saves" in the preference file
// prefs and in the registry, then runs ending.
std::string savingTitle(const std::string& prefs, const std::string& ending)
{
    return ".class t\n.method boot()V script static\nround:\n  push_string \"" + prefs + "\"\n  push_string \"Saves\"\n"
        "  push_string \"value\"\n" + pushBigValue() + "  push_int8 0\n  syscall 60017\n"
        "  push_int8 1\n  push_string \"Saves\"\n  push_string \"value\"\n" + pushBigValue() + "  syscall 60027\n"
        + ending + "  end\n";
}

TEST(FileSaves, ATitleKilledWhileItSavesPreferencesLeavesNoTemporaryFileOnceStartedAgain)
{
    const std::string here = makeTestFolder();
    const std::string registry = here + "/config/gorvax";
    std::filesystem::create_directories(registry);
    const std::vector<std::pair<std::string, std::string>> environment = { { "XDG_CONFIG_HOME", here + "/config" } };
    const std::string prefs = here + "/prefs.ini";
    const std::string looping = makeTitleFolder("t", titleLumps("t", kSettings, savingTitle(prefs, "  jump round\n")));
    // A kill that came only after the rename leaves nothing: that try is made again.
    for (const char* victim : { "prefs.ini.tmp-", "current-user.reg.tmp-" }) {
        std::string made;
        for (int attempt = 0; attempt < 5 && (made.empty() || !std::filesystem::exists(made)); ++attempt)
            made = killWhenMade(looping, { here, registry }, victim, environment);
        EXPECT_TRUE(std::filesystem::exists(made)) << victim << " was never left behind";
    }

    const std::string again
        = makeTitleFolder("t", titleLumps("t", kSettings, savingTitle(prefs, "  push_int8 0\n  quit\n")));
    const EngineRun run = runTitle(again, "t", {}, {}, 60, environment);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(partialsIn(here, ".tmp-"), std::vector<std::string> {});
    EXPECT_EQ(partialsIn(registry, ".tmp-"), std::vector<std::string> {});
    const std::string value(size_t(4096) << 8, 'v');
    EXPECT_NE(readHostFile(prefs).find("value=" + value + "\r\n"), std::string::npos);
    EXPECT_NE(readHostFile(registry + "/current-user.reg").find(value + "\n"), std::string::npos);
}

// A title that copies source over target until the file stop appears, then writes to result how
// many copies it made and how many of them failed, as two 32-bit numbers.
std::string racingCopyTitle(const std::string& name, const std::string& source, const std::string& target,
    const std::string& stop, const std::string& result)
{
    return ".class " + name + R"(
.method boot()V script static
.locals INT32 INT32 INT32
round:
  push_string ")" + source + R"("
  push_string ")" + target + R"("
  syscall 20019
  push_local 2
  add_int
  pop_local 2
  push_local 1
  push_int8 1
  add_int
  pop_local 1
  push_string ")" + stop + R"("
  syscall 20006
  if_neq round
  push_string ")" + result + R"("
  push_int8 1
  syscall 20001
  pop_local 3
  push_int8 32
  push_local 1
  push_local 3
  syscall 20009
  push_int8 32
  push_local 2
  push_local 3
  syscall 20009
  push_local 3
  syscall 20004
  push_int8 0
  quit
  end
)";
}

// Two titles (two names, so that no one-instance lock keeps one out), each the first process of a
// PID namespace of its own as in two containers (both are process 1), copy their own file over one
// target again and again while the test reads it: every read is one of the two files whole, no
// copy fails, and nothing is left beside the target.
TEST(FileSaves, TitlesInTwoPidNamespacesCopyingOverOneFileNeitherFailNorTear)
{
    const std::string refusal = pidNamespaceRefusal();
    if (!refusal.empty())
        GTEST_SKIP() << "no PID namespace can be made here: " << refusal;
    const std::string shared = makeTestFolder();
    const std::string target = shared + "/save.dat", stop = shared + "/stop";
    std::vector<std::string> wholes, folders;
    std::vector<std::function<int()>> titles;
    for (const std::string name : { "a", "b" }) {
        std::string bytes(size_t(256) << 10, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * (name == "a" ? 7 : 13) + i / 4096);
        writeHostFile(shared + "/" + name + ".src", bytes);
        wholes.push_back(bytes);
        const std::string folder = makeTitleFolder(name, titleLumps(name, kSettings,
            racingCopyTitle(name, shared + "/" + name + ".src", target, stop, shared + "/" + name + ".result")));
        std::filesystem::create_directories(folder + "/run");
        folders.push_back(folder);
        titles.push_back([folder, name]() -> int {
            if (!freopen("/dev/null", "w", stdout))
                return 121;
            execTitle(folder, name, {});
        });
    }
    const RaceReads race = raceInPidNamespaces(titles, target, wholes, std::chrono::seconds(3), stop);
    EXPECT_TRUE(race.allSeen) << "not every title's copy was read";
    EXPECT_EQ(race.torn, 0) << "of " << race.reads << " reads; the first: " << race.firstTorn;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string name = i ? "b" : "a";
        EXPECT_EQ(race.exits[i], 0) << errorOutputSoFar(folders[i]);
        const std::string result = readHostFile(shared + "/" + name + ".result");
        ASSERT_EQ(result.size(), 8u) << name;
        uint32_t copies, failures;
        std::memcpy(&copies, result.data(), 4);
        std::memcpy(&failures, result.data() + 4, 4);
        EXPECT_GT(copies, 0u) << name;
        EXPECT_EQ(failures, 0u) << name << " failed that many of " << copies << " copies";
    }
    EXPECT_EQ(
        namesIn(shared), (std::vector<std::string> { "a.result", "a.src", "b.result", "b.src", "save.dat", "stop" }));
}

// The engine paths "d/<name>" (".\d\<name>" for System:setPref, whose plain names lie in "$game\")
// stay within the engine's 259 characters for any name a file may have.
const size_t kLongNameLengths[] = { 229, 230, 240, 255 };

// A title that saves into the folder "d" of its folder, for each long name length n: a preference
// store's close and System:setPref each write "value=<n>" in the section "Long" to the file named
// with n "p" and n "s" letters, File:copy copies source to the file of n "c" letters, and File:move
// moves "<n>.bin" from the folder elsewhere (on another file system) to the file of n "m" letters.
std::string longNameSavingTitle(const std::string& source, const std::string& elsewhere)
{
    std::string code = ".class t\n.method boot()V script static\n.locals INT32\n  syscall 60029\n  pop_local 1\n";
    for (const size_t length : kLongNameLengths) {
        const std::string n = std::to_string(length);
        const std::string setValue
            = "  push_string \"Long\"\n  push_string \"value\"\n  push_string \"" + n + "\"\n  push_int8 0\n";
        code += "  push_local 1\n  push_string \"d/" + std::string(length, 'p')
            + "\"\n  syscall 60030\n  push_local 1\n" + setValue + "  syscall 60037\n  push_local 1\n  syscall 60031\n";
        code += "  push_string \"./d/" + std::string(length, 's') + "\"\n" + setValue + "  syscall 60017\n";
        code += "  push_string \"" + source + "\"\n  push_string \"d/" + std::string(length, 'c')
            + "\"\n  syscall 20019\n  pop\n";
        code += "  push_string \"" + elsewhere + "/" + n + ".bin\"\n  push_string \"d/" + std::string(length, 'm')
            + "\"\n  syscall 20016\n  pop\n";
    }
    return code + "  push_int8 0\n  quit\n  end\n";
}

TEST(FileSaves, TargetsNamedWithAsManyBytesAsAFileNameMayHaveAreSavedByEveryKindOfSave)
{
    const std::string source(size_t(64) << 10, 'c');
    const std::string sources = makeTestFolder();
    const FolderOnAnotherFileSystem elsewhere(sources);
    if (elsewhere.path().empty())
        GTEST_SKIP() << "neither /dev/shm nor the build folder lies on another file system than " << sources;
    writeHostFile(sources + "/src.bin", source);
    for (const size_t length : kLongNameLengths)
        writeHostFile(elsewhere.path() + "/" + std::to_string(length) + ".bin", "moved " + std::to_string(length));
    const std::string folder
        = makeTitleFolder("t", titleLumps("t", kSettings, longNameSavingTitle(sources + "/src.bin", elsewhere.path())));
    std::filesystem::create_directory(folder + "/d");

    const EngineRun run = runTitle(folder, "t", {});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    std::vector<std::string> saved;
    for (const size_t length : kLongNameLengths) {
        SCOPED_TRACE(length);
        const std::string value = "[Long]\r\nvalue=" + std::to_string(length) + "\r\n";
        for (const char letter : { 'p', 's', 'c', 'm' })
            saved.push_back(std::string(length, letter));
        EXPECT_NE(readHostFile(folder + "/d/" + std::string(length, 'p')).find(value), std::string::npos);
        EXPECT_NE(readHostFile(folder + "/d/" + std::string(length, 's')).find(value), std::string::npos);
        EXPECT_TRUE(readHostFile(folder + "/d/" + std::string(length, 'c')) == source);
        EXPECT_EQ(readHostFile(folder + "/d/" + std::string(length, 'm')), "moved " + std::to_string(length));
    }
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(namesIn(folder + "/d"), saved) << "only the targets are beside each other";
    EXPECT_EQ(namesIn(elsewhere.path()), std::vector<std::string> {}) << "every file was moved";
}

// A title that writes a value of 1 MiB with System:setPref to the file named with 255 "s" letters
// in the folder "d" and copies source to the file of 255 "c" letters there, again until the file
// "once" is in its folder.
std::string longNameRepeatingTitle(const std::string& source)
{
    const std::string setPref = "  push_string \"./d/" + std::string(255, 's')
        + "\"\n  push_string \"Saves\"\n  push_string \"value\"\n" + pushBigValue()
        + "  push_int8 0\n  syscall 60017\n";
    return ".class t\n.method boot()V script static\nround:\n" + setPref + "  push_string \"" + source
        + "\"\n  push_string \"d/" + std::string(255, 'c') + "\"\n  syscall 20019\n  pop\n"
        + "  push_string \"once\"\n  syscall 20006\n  if_neq round\n  push_int8 0\n  quit\n  end\n";
}

TEST(FileSaves, ATitleKilledWhileItSavesToALongNameLeavesNothingOnceItSavesThereAgainAndOtherTargetsKeepTheirs)
{
    std::string source(size_t(8) << 20, '\0');
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = char(i * 7 + i / 4096);
    const std::string sources = makeTestFolder();
    writeHostFile(sources + "/src.bin", source);
    const std::string folder
        = makeTitleFolder("t", titleLumps("t", kSettings, longNameRepeatingTitle(sources + "/src.bin")));
    const std::string saves = folder + "/d";
    std::filesystem::create_directory(saves);
    // Each partial's name starts with as much of its target's name as fits. A kill that came only
    // after the rename leaves nothing: that try is made again.
    for (const char letter : { 's', 'c' }) {
        std::string made;
        for (int attempt = 0; attempt < 5 && (made.empty() || !std::filesystem::exists(made)); ++attempt)
            made = killWhenMade(folder, { saves }, std::string(100, letter));
        EXPECT_TRUE(std::filesystem::exists(made)) << letter << ": nothing was left behind";
    }
    // What writers killed while they saved to other targets, whose names start alike, left.
    std::vector<std::string> left;
    for (const auto& [letter, marker] : { std::pair { 's', ".tmp-" }, std::pair { 'c', ".part-" } }) {
        const std::string name
            = leaveAbandonedPartial(saves + "/" + std::string(240, letter), marker, false).substr(saves.size() + 1);
        left.insert(left.end(), { name, name + ".lock" });
    }

    writeHostFile(folder + "/once", "");
    const EngineRun run = runTitle(folder, "t", {});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    left.insert(left.end(), { std::string(255, 's'), std::string(255, 'c') });
    std::sort(left.begin(), left.end());
    EXPECT_EQ(namesIn(saves), left);
    EXPECT_TRUE(readHostFile(saves + "/" + std::string(255, 'c')) == source) << "the copy differs from its source";
    EXPECT_NE(
        readHostFile(saves + "/" + std::string(255, 's')).find("value=" + std::string(size_t(4096) << 8, 'v') + "\r\n"),
        std::string::npos);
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
    // Each warning is one line: the report's own line end is not doubled.
    const std::string failed = " was unable to write file " + save + ": " + std::strerror(EFBIG) + "\n";
    std::string warnings;
    for (const char* native : { "File:writeString", "File:writeInt", "File:writeBlock" })
        warnings += std::string("Warning: ") + native + failed;
    EXPECT_TRUE(title->waitFor(warnings + "t: done\n")) << title->output();
    EXPECT_EQ(title->finish(), 0) << title->output();
    EXPECT_TRUE(readHostFile(save) == std::string(10000, 'x')) << "the file holds " << readHostFile(save).size() << " bytes";
}

}
