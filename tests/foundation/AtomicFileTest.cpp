// Atomic replacement of a file: a writer killed with SIGKILL mid-write leaves its temporary file,
// and the next replacement of the same file removes it; temporary files of writers that still run,
// of other files, and names that only look like them are kept. Writers in two PID namespaces of
// their own never fail each other's saves nor let a reader see half a file.
#include "foundation/AtomicFile.h"
#include "foundation/PeluPrefs.h"
#include "foundation/RegistryStore.h"
#include "support/FileTestKit.h"
#include "support/PartialWriters.h"
#include "support/PidNamespaceRace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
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

// The next replacement removes the temporary files of writers that are gone, with their claims; a
// living writer's, another file's, and names that only look like one (those of older builds, with
// a process id in them, too) stay.
TEST(AtomicFile, RemovesOnlyTheLeftoversOfThisFile)
{
    const std::string folder = makeTestFolder();
    const std::string target = folder + "/current-user.reg";
    const std::string dead = goneProcessId();
    const std::vector<std::string> lookalikes = { "current-user.reg.tmp-" + dead + "-1", "current-user.reg.tmp-1-1",
        "current-user.reg.tmp-x-1", "current-user.reg.tmp-" + partialToken(),
        "xcurrent-user.reg.tmp-" + partialToken() + ".lock" };
    for (const std::string& name : lookalikes)
        writeHostFile(folder + "/" + name, "partial");
    std::filesystem::create_directory(folder + "/current-user.reg.tmp-" + dead + "-2");
    const std::string otherFiles = leaveAbandonedPartial(folder + "/local-machine.reg", ".tmp-", false);
    const std::string leftover = leaveAbandonedPartial(target, ".tmp-", false);
    const LivePartialWriter living(target, ".tmp-", false);

    ASSERT_TRUE(replaceFileAtomically(target, "saved", 0600));
    EXPECT_EQ(readHostFile(target), "saved");
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_FALSE(std::filesystem::exists(leftover + ".lock"));
    for (const std::string& path : { living.path(), living.path() + ".lock", otherFiles, otherFiles + ".lock" })
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    for (const std::string& name : lookalikes)
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/current-user.reg.tmp-" + dead + "-2"));
}

// XDG_CONFIG_HOME set to a folder while it lives.
class ConfigHome {
public:
    explicit ConfigHome(const std::string& folder)
        : m_before(getenv("XDG_CONFIG_HOME"))
    {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() { setenv("XDG_CONFIG_HOME", m_before.c_str(), 1); }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    std::string m_before;
};

// Sets "value" of the section "Race" in the preference file and saves it: through the store's save,
// or as System:setPref does, when the store is closed.
bool savePreference(const std::string& file, const std::string& value, bool onClose)
{
    CPeluPrefs prefs;
    prefs.open(file.c_str());
    prefs.setStringValue("Race", "value", value.c_str());
    return (onClose ? prefs.closeAndSave(false) : prefs.save(true)) == 0;
}

// Two writers, each the first process of a PID namespace of its own (so both are process 1, as
// two titles in two containers are), save one file again and again through each store that
// replaces its file atomically: no save fails, and a reader only ever reads one of the two whole
// files.
TEST(AtomicFile, SavesFromTwoPidNamespacesNeitherFailNorTear)
{
    const std::string refusal = pidNamespaceRefusal();
    if (!refusal.empty())
        GTEST_SKIP() << "no PID namespace can be made here: " << refusal;
    using Save = bool (*)(const std::string& folder, const std::string& value);
    struct Store {
        const char* name;
        const char* file; // in the folder
        Save save;
    };
    const Store stores[] = {
        { "a preference store's save", "store.ini",
            [](const std::string& folder, const std::string& value) {
                return savePreference(folder + "/store.ini", value, false);
            } },
        { "a preference set and written at once (System:setPref)", "pref.ini",
            [](const std::string& folder, const std::string& value) {
                return savePreference(folder + "/pref.ini", value, true);
            } },
        { "the registry", "gorvax/current-user.reg",
            [](const std::string& folder, const std::string& value) {
                const ConfigHome home(folder);
                return openRegistryKey(RegistryCurrentUser, "Software\\Race", true)
                    && writeRegistryValue(RegistryCurrentUser, "Software\\Race", "value", { false, value, 0 });
            } },
    };
    const std::string values[] = { std::string(65536, 'a'), std::string(65536, 'b') };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        std::vector<std::string> wholes;
        for (const std::string& value : values) {
            const std::string alone = makeTestFolder();
            ASSERT_TRUE(store.save(alone, value));
            wholes.push_back(readHostFile(alone + "/" + store.file));
        }
        // The file is there from the start (the registry's key too, whose making is a save of its own).
        const std::string folder = makeTestFolder();
        const std::string stop = folder + "/stop";
        ASSERT_TRUE(store.save(folder, values[0]));
        std::vector<std::function<int()>> writers;
        for (const std::string& value : values)
            writers.push_back([&, value] {
                long saves = 0, failures = 0;
                for (; !std::filesystem::exists(stop); ++saves)
                    failures += !store.save(folder, value);
                const std::string counts = std::to_string(saves) + " " + std::to_string(failures);
                writeHostFile(folder + "/saves-" + value.substr(0, 1), counts);
                return 0;
            });
        const RaceReads race
            = raceInPidNamespaces(writers, folder + "/" + store.file, wholes, std::chrono::seconds(1), stop);
        EXPECT_TRUE(race.allSeen) << "not every writer's file was read";
        EXPECT_EQ(race.torn, 0) << "of " << race.reads << " reads; the first: " << race.firstTorn;
        EXPECT_EQ(race.exits, (std::vector<int> { 0, 0 }));
        for (const char* writer : { "a", "b" }) {
            long saves = 0, failures = -1;
            std::istringstream(readHostFile(folder + "/saves-" + writer)) >> saves >> failures;
            EXPECT_GT(saves, 0) << writer;
            EXPECT_EQ(failures, 0) << writer << " failed that many of " << saves << " saves";
        }
    }
}

// Another user who may write the folder of a title's preference file replaces the file with a link
// to a private file of the title's user (in a folder that only that user may enter). The title's
// store reads nothing through that link and its save replaces the link with the saved file: the
// private file stays as it was. A link of the title's own user is followed, as before.
TEST(AtomicFile, AStoreFollowsOnlyItsOwnUsersLinkAtItsFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user can only be made by root; this test runs as user " << geteuid();
    const FolderOfEveryUser shared;
    ASSERT_FALSE(shared.path().empty());
    const std::string privateFolder = makeTestFolder();
    const std::string privateFile = privateFolder + "/private.txt", prefsFile = shared.path() + "/x.ini";
    ASSERT_EQ(chmod(privateFolder.c_str(), 0700), 0);
    const std::string privateText = "the title user's own\n";
    struct Save {
        const char* how;
        std::function<bool()> save;
    };
    const Save saves[] = {
        { "an atomic replacement", [&] { return replaceFileAtomically(prefsFile, "[Saved]\r\n", 0600); } },
        { "a store's save", [&] { return savePreference(prefsFile, "saved", false); } },
        { "a store closed as setPref closes it", [&] { return savePreference(prefsFile, "saved", true); } },
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.how);
        writeHostFile(privateFile, privateText);
        std::filesystem::remove(prefsFile);
        ASSERT_EQ(runAsUser(kOtherUser, [&] { return symlink(privateFile.c_str(), prefsFile.c_str()) == 0 ? 0 : 1; }),
            0);
        ASSERT_TRUE(save.save());
        EXPECT_EQ(readHostFile(privateFile), privateText);
        EXPECT_FALSE(std::filesystem::is_symlink(prefsFile));
        EXPECT_EQ(readHostFile(prefsFile).find("own"), std::string::npos) << "the private file was read";

        std::filesystem::remove(prefsFile);
        std::filesystem::create_symlink(privateFile, prefsFile);
        ASSERT_TRUE(save.save());
        EXPECT_TRUE(std::filesystem::is_symlink(prefsFile));
        EXPECT_NE(readHostFile(privateFile), privateText) << "the user's own link was not followed";
    }
}

}
