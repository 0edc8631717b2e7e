// Partial files: the sweep removes a partial only while no writer holds its claim (the writer's
// lock, not its process id, is the proof of life) and both belong to the sweeping user, and never
// anything else, whatever its name looks like, even where another user renames things to such
// names; writers never share a name, and a partial leaves nothing behind once renamed or given up,
// but what was put under its name meanwhile. Targets whose names are too long for a partial's name
// beside them save too, and each target's sweep finds only its own partials.
#include "foundation/PartialFiles.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileTransfer.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"
#include "support/PartialWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string nameOf(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// Whether text is UTF-8 throughout.
bool isUtf8(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1
            : (lead >> 5) == 6            ? 2
            : (lead >> 4) == 14           ? 3
            : (lead >> 3) == 30           ? 4
                                          : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

// The saves that sweep a target's partials first: an atomic replacement (a preference file's
// save) sweeps those of ".tmp-", a copy those of ".part-". A copy's source is the file "source"
// beside the target.
struct SweepingSave {
    const char* marker;
    std::function<bool(const std::string& target)> save;
};
const SweepingSave kSweepingSaves[] = {
    { ".tmp-", [](const std::string& target) { return replaceFileAtomically(target, "[Saved]\r\n", 0600); } },
    { ".part-",
        [](const std::string& target) {
            return copyHostFile(target.substr(0, target.find_last_of('/') + 1) + "source", target);
        } },
};

// Runs body as the other user (in a child process) when the test runs as root, else as the test's
// own user (whose moves can then show only what a save leaves of its own user's folders); body's
// result.
int asOtherUser(const std::function<int()>& body)
{
    return geteuid() == 0 ? runAsUser(kOtherUser, body) : body();
}

// Removes everything in the folder at path, which stays.
void emptyFolder(const std::string& path)
{
    for (const auto& entry : std::filesystem::directory_iterator(path))
        std::filesystem::remove_all(entry.path());
}

ino_t inodeOf(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(PartialFiles, OnlyPartialsWhoseClaimNoWriterHoldsAreRemoved)
{
    for (const char* marker : { ".part-", ".tmp-" }) {
        SCOPED_TRACE(marker);
        const std::string folder = makeTestFolder();
        const std::string target = folder + "/save.dat";
        const std::string m = marker;
        const std::string token = partialToken();
        writeHostFile(folder + "/elsewhere", "what a link points to");
        std::filesystem::create_directory(folder + "/elsewhere-folder");
        writeHostFile(folder + "/elsewhere-folder/kept", "kept");

        // Kept: every name a user may give, lookalikes of the pattern, old names with a process id,
        // what lies under a name without a claim, a claim that is no plain file, another target's.
        const std::vector<std::string> userFiles = { "save.dat" + m + "1", "save.dat" + m + "40000",
            "save.dat" + m + goneProcessId(), "save.dat" + m + goneProcessId() + "-1", "save.dat" + m + token,
            "save.dat" + m + "0123456789ABCDEF", "save.dat" + m + "0123456789abcde.lock",
            "save.dat" + m + "0123456789abcdef0.lock", "save.dat" + m + "0123456789abcdef.locked",
            "save.dat" + m + "0123456789abcdef.LOCK", "xsave.dat" + m + "0123456789abcdef.lock" };
        for (const std::string& name : userFiles)
            writeHostFile(folder + "/" + name, "a user's");
        for (const std::string& name : { "save.dat" + m + "40001", "save.dat" + m + partialToken() }) {
            std::filesystem::create_directory(folder + "/" + name);
            writeHostFile(folder + "/" + name + "/inner", "a user's");
        }
        const std::string linkedToken = partialToken(), folderClaimToken = partialToken();
        std::filesystem::create_symlink("elsewhere-folder", folder + "/save.dat" + m + linkedToken);
        std::filesystem::create_symlink("elsewhere", folder + "/save.dat" + m + partialToken() + ".lock");
        std::filesystem::create_directory(folder + "/save.dat" + m + folderClaimToken + ".lock");
        writeHostFile(folder + "/save.dat" + m + folderClaimToken, "under a claim that is a folder");
        leaveAbandonedPartial(folder + "/other.dat", marker, false);
        const std::vector<std::string> before = entriesIn(folder);

        // Removed once their writers are gone: a file, a folder with what it holds, a claim alone,
        // and an abandoned claim beside a link (the link, never a writer's, stays).
        writeHostFile(folder + "/save.dat" + m + linkedToken + ".lock", "");
        leaveAbandonedPartial(target, marker, false);
        leaveAbandonedPartial(target, marker, true);
        writeHostFile(target + m + partialToken() + ".lock", "");
        LivePartialWriter fileWriter(target, marker, false), folderWriter(target, marker, true);
        ASSERT_FALSE(fileWriter.path().empty() || folderWriter.path().empty());
        const std::string file = nameOf(fileWriter.path()), tree = nameOf(folderWriter.path());
        std::vector<std::string> writers = { file, file + ".lock", tree + "/", tree + ".lock" };
        for (const std::string& inTree : entriesIn(folderWriter.path()))
            writers.push_back(tree + "/" + inTree);

        std::vector<std::string> whileWriting = before;
        whileWriting.insert(whileWriting.end(), writers.begin(), writers.end());
        std::sort(whileWriting.begin(), whileWriting.end());
        removeAbandonedPartials(target, marker);
        EXPECT_EQ(entriesIn(folder), whileWriting) << "the live writers' partials and claims are kept";

        fileWriter.kill();
        folderWriter.kill();
        removeAbandonedPartials(target, marker);
        EXPECT_EQ(entriesIn(folder), before) << "the killed writers' partials are removed";
    }
}

// A target without a folder is looked for in the current one.
TEST(PartialFiles, ATargetWithoutAFolderIsSweptInTheCurrentOne)
{
    const std::string folder = makeTestFolder();
    leaveAbandonedPartial(folder + "/save.dat", ".part-", false);
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    removeAbandonedPartials("save.dat", ".part-");
    std::filesystem::current_path(before);
    EXPECT_EQ(entriesIn(folder), std::vector<std::string> {});
}

TEST(PartialFiles, WritersNeverShareANameAndLeaveNothingOnceDone)
{
    const std::string folder = makeTestFolder();
    const std::string target = folder + "/copy.bin";
    {
        std::set<std::string> names;
        std::vector<std::unique_ptr<PartialFile>> partials;
        for (int i = 0; i < 50; ++i) {
            partials.push_back(
                i % 2 ? PartialFile::makeFolder(target, ".part-") : PartialFile::makeFile(target, ".part-", 0600));
            ASSERT_TRUE(partials.back()) << std::strerror(errno);
            EXPECT_TRUE(names.insert(partials.back()->path()).second) << partials.back()->path();
            EXPECT_TRUE(std::filesystem::exists(partials.back()->path() + ".lock"));
        }
        removeAbandonedPartials(target, ".part-");
        EXPECT_EQ(namesIn(folder).size(), 50u * 2) << "a writer's own partials are kept while it holds them";
    }
    EXPECT_EQ(entriesIn(folder), std::vector<std::string> {}) << "a partial given up is removed with its claim";

    // Renamed: the claim goes and the target stays; a rename refused leaves the partial to be removed.
    writeHostFile(target, "old");
    {
        const std::unique_ptr<PartialFile> refused = PartialFile::makeFile(target, ".part-", 0600);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->renameOver(target, true));
        const std::unique_ptr<PartialFile> renamed = PartialFile::makeFile(target, ".part-", 0600);
        ASSERT_TRUE(renamed);
        writeHostFile(renamed->path(), "new");
        EXPECT_TRUE(renamed->renameOver(target, false));
    }
    EXPECT_EQ(entriesIn(folder), std::vector<std::string> { "copy.bin" });
    EXPECT_EQ(readHostFile(target), "new");

    // No folder to write in: nothing is made.
    EXPECT_FALSE(PartialFile::makeFile(folder + "/missing/copy.bin", ".part-", 0600));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(PartialFile::makeFolder(folder + "/missing/copy.bin", ".part-"));
}

// The sweep runs as the title's user in a folder that another user may write too (mode 0777, no
// sticky bit). That user renames folders of the title's user, which it cannot empty itself, to
// partials' names: beside a claim of its own, beside an empty file of the title's user renamed to
// a claim's name, and in the place of the partial that a killed writer of the title's user left
// (renamed away); and it leaves claims and partials of its own. All of it stays through the
// title's save but for the two claims of the title's user, while what a writer of the title's user
// left when it was killed is removed.
TEST(PartialFiles, TheSweepTakesOnlyClaimsAndPartialsOfItsOwnUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "two users can only be made by root; this test runs as user " << geteuid();
    for (const SweepingSave& save : kSweepingSaves) {
        SCOPED_TRACE(save.marker);
        const FolderOfEveryUser shared;
        ASSERT_FALSE(shared.path().empty());
        const std::string& folder = shared.path();
        writeHostFile(folder + "/source", "copied");
        const int reachable = runAsUser(kTitleUser, [&] { return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1; });
        if (reachable == -1)
            GTEST_SKIP() << "no child process could become user " << kTitleUser;
        if (reachable != 0)
            GTEST_SKIP() << "another user cannot reach " << folder;
        const std::string target = folder + "/x.ini", m = save.marker;
        const std::string renamed = target + m + partialToken(), underOwnClaim = target + m + partialToken();
        const std::string underEmptyFile = target + m + partialToken();

        // The title's user: folders that only it may change, an empty file, a claim whose name the
        // other user's folder takes, and what a writer killed mid-write leaves.
        std::string abandoned;
        const int titleUsersMade = runAsUser(kTitleUser, [&] {
            writeHostFile(underOwnClaim + ".lock", "");
            writeHostFile(folder + "/empty", "");
            for (const char* mine : { "/mine", "/also-mine", "/mine-too" }) {
                if (mkdir((folder + mine).c_str(), 0700) != 0)
                    return 1;
                writeHostFile(folder + mine + "/secret.txt", "the title user's");
            }
            return leaveAbandonedPartial(target, save.marker, true).empty() ? 1 : 0;
        });
        EXPECT_EQ(titleUsersMade, 0);
        for (const std::string& name : entriesIn(folder))
            if (name.size() == nameOf(target).size() + m.size() + 17 && name.back() == '/'
                && folder + "/" + name != underOwnClaim + "/")
                abandoned = folder + "/" + name.substr(0, name.size() - 1);
        ASSERT_FALSE(abandoned.empty()) << "the title user's killed writer left no folder";
        const int otherUsersMade = runAsUser(kOtherUser, [&] {
            if (unlink((folder + "/mine/secret.txt").c_str()) == 0 || errno != EACCES)
                return 1;
            if (rename((folder + "/mine").c_str(), renamed.c_str()) != 0
                || rename(abandoned.c_str(), (folder + "/moved-away").c_str()) != 0
                || rename((folder + "/also-mine").c_str(), abandoned.c_str()) != 0
                || rename((folder + "/mine-too").c_str(), underEmptyFile.c_str()) != 0
                || rename((folder + "/empty").c_str(), (underEmptyFile + ".lock").c_str()) != 0)
                return 2;
            writeHostFile(renamed + ".lock", "");
            leaveAbandonedPartial(target, save.marker, false);
            leaveAbandonedPartial(target, save.marker, true);
            writeHostFile(target + m + partialToken() + ".lock", "");
            std::filesystem::create_directory(underOwnClaim);
            writeHostFile(underOwnClaim + "/inner", "the other user's");
            return 0;
        });
        EXPECT_EQ(otherUsersMade, 0) << "1: the other user could remove the title user's file, 2: or not rename it";
        const std::vector<std::string> kept = entriesIn(folder);

        // The title's user saves after two of its writers were killed mid-write.
        const int saved = runAsUser(kTitleUser, [&] {
            const std::string file = leaveAbandonedPartial(target, save.marker, false);
            const std::string tree = leaveAbandonedPartial(target, save.marker, true);
            const std::vector<std::string> killed = { file, file + ".lock", tree, tree + ".lock" };
            for (const std::string& path : killed)
                if (!std::filesystem::exists(path))
                    return 1;
            if (!save.save(target))
                return 2;
            for (const std::string& path : killed)
                if (std::filesystem::exists(path))
                    return 3;
            return 0;
        });
        EXPECT_EQ(saved, 0) << "1: no writer's leftovers, 2: the save failed, 3: leftovers stayed";

        std::vector<std::string> afterwards = kept;
        afterwards.push_back("x.ini");
        std::erase(afterwards, nameOf(abandoned) + ".lock");
        std::erase(afterwards, nameOf(underEmptyFile) + ".lock");
        std::sort(afterwards.begin(), afterwards.end());
        EXPECT_EQ(entriesIn(folder), afterwards);
        for (const std::string& place : { renamed, abandoned, underEmptyFile })
            EXPECT_EQ(readHostFile(place + "/secret.txt"), "the title user's") << place;
    }
}

// A writer that gives its partial up removes what it made under the name only: a folder or a file
// of the user's put there in its place (its own partial renamed elsewhere) stays.
TEST(PartialFiles, AWriterGivingUpLeavesWhatWasPutUnderItsNameInItsPlace)
{
    for (const bool folder : { false, true })
        for (const bool mineIsAFolder : { true, false }) {
            SCOPED_TRACE(std::string(folder ? "folder" : "file")
                + (mineIsAFolder ? ", a folder put in its place" : ", a file put in its place"));
            const std::string place = makeTestFolder();
            if (mineIsAFolder) {
                std::filesystem::create_directory(place + "/mine");
                writeHostFile(place + "/mine/kept", "the user's");
            } else
                writeHostFile(place + "/mine", "the user's");
            std::string name;
            {
                const std::unique_ptr<PartialFile> partial = folder
                    ? PartialFile::makeFolder(place + "/save.dat", ".part-")
                    : PartialFile::makeFile(place + "/save.dat", ".part-", 0600);
                ASSERT_TRUE(partial);
                name = nameOf(partial->path());
                ASSERT_EQ(std::rename(partial->path().c_str(), (place + "/elsewhere").c_str()), 0);
                ASSERT_EQ(std::rename((place + "/mine").c_str(), partial->path().c_str()), 0);
            }
            EXPECT_EQ(namesIn(place), (std::vector<std::string> { "elsewhere", name }));
            if (mineIsAFolder) {
                EXPECT_EQ(entriesIn(place + "/" + name), std::vector<std::string> { "kept" });
            } else {
                EXPECT_EQ(readHostFile(place + "/" + name), "the user's");
            }
        }
}

// Targets whose names leave no room for a partial's name beside them (a file name has at most 255
// bytes) are saved, and the save of each removes the leftovers of its own killed writers and no
// other target's: also not those of targets whose names start alike, of a target named like the
// start of another's partials, or of a name cut inside a character.
TEST(PartialFiles, LongTargetNamesAreSavedAndSweptByTheirOwnSavesOnly)
{
    for (const SweepingSave& save : kSweepingSaves) {
        SCOPED_TRACE(save.marker);
        const std::string folder = makeTestFolder();
        writeHostFile(folder + "/source", "copied");
        std::map<std::string, std::vector<std::string>> leftovers; // of each target's name
        std::vector<std::string> names;
        const auto leaveKilledWriters = [&](const std::string& name) {
            for (const bool tree : { false, true }) {
                const std::string left = nameOf(leaveAbandonedPartial(folder + "/" + name, save.marker, tree));
                leftovers[name].insert(leftovers[name].end(), { left, left + ".lock" });
            }
            names.push_back(name);
        };
        std::string accented;
        for (int i = 0; i < 120; ++i)
            accented += "\xc3\xa9"; // é
        for (const std::string& name :
            { std::string(229, 'n'), std::string(230, 'n'), std::string(240, 'n'), std::string(255, 'n'), accented })
            leaveKilledWriters(name);
        for (const std::string& left : leftovers[accented])
            EXPECT_TRUE(isUtf8(left)) << left;
        const std::string longest = leftovers[std::string(255, 'n')][0];
        leaveKilledWriters(longest.substr(0, longest.find(save.marker)));
        leaveKilledWriters(longest.substr(0, longest.size() - 16));

        for (size_t saved = 0; saved < names.size(); ++saved) {
            SCOPED_TRACE(names[saved].size());
            EXPECT_TRUE(save.save(folder + "/" + names[saved])) << std::strerror(errno);
            for (size_t other = 0; other < names.size(); ++other)
                for (const std::string& left : leftovers[names[other]])
                    EXPECT_EQ(std::filesystem::exists(folder + "/" + left), other > saved)
                        << names[other].size() << " " << left;
        }
        names.push_back("source");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(entriesIn(folder), names);
    }
}

// A killed writer's claim notes (for a folder) the secret its tree lies under. Another user
// removes the partial, which an empty folder or a file is, and the title's user later makes a
// folder, which the file system may give the same inode number (ext4 gives a freed number again at
// once; elsewhere any folder serves); the other user renames that folder to the partial's name.
// The next save keeps it with its contents.
TEST(PartialFiles, AFolderGivenTheNumberOfARemovedPartialStays)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "two users can only be made by root; this test runs as user " << geteuid();
    for (const SweepingSave& save : kSweepingSaves) {
        for (const bool folderWriter : { false, true }) {
            SCOPED_TRACE(std::string(save.marker) + (folderWriter ? " folder" : " file"));
            const FolderOfEveryUser shared;
            ASSERT_FALSE(shared.path().empty());
            const std::string& folder = shared.path();
            const std::string target = folder + "/x.ini";
            writeHostFile(folder + "/source", "copied");
            std::string partial;
            ASSERT_EQ(runAsUser(kTitleUser,
                          [&] {
                              partial = leaveAbandonedPartial(target, save.marker, folderWriter);
                              // A folder writer killed before it made its tree in its folder.
                              if (!partial.empty() && folderWriter)
                                  emptyFolder(partial);
                              return partial.empty();
                          }),
                0);
            for (const std::string& name : entriesIn(folder))
                if (name.find(save.marker) != std::string::npos && !name.ends_with(".lock"))
                    partial = folder + "/" + (name.back() == '/' ? name.substr(0, name.size() - 1) : name);
            const ino_t removedInode = inodeOf(partial);
            ASSERT_NE(removedInode, 0u);
            ASSERT_EQ(asOtherUser([&] { return std::filesystem::remove(partial) ? 0 : 1; }), 0);

            // The title's user makes folders until one has the freed number.
            const int made = runAsUser(kTitleUser, [&] {
                for (int attempt = 0; attempt < 64; ++attempt) {
                    const std::string mine = folder + "/mine-" + std::to_string(attempt);
                    if (mkdir(mine.c_str(), 0700) != 0)
                        return 1;
                    if (inodeOf(mine) == removedInode) {
                        writeHostFile(mine + "/secret.txt", "the title user's");
                        return rename(mine.c_str(), (folder + "/mine").c_str()) == 0 ? 0 : 1;
                    }
                    rmdir(mine.c_str());
                }
                // No number given again here: any folder of the title user's serves.
                const std::string mine = folder + "/mine";
                if (mkdir(mine.c_str(), 0700) != 0)
                    return 1;
                writeHostFile(mine + "/secret.txt", "the title user's");
                return 2;
            });
            ASSERT_TRUE(made == 0 || made == 2) << made;
            RecordProperty(std::string(save.marker) + (folderWriter ? "folder" : "file"),
                made == 0 ? "the number was given again" : "the note was rewritten");
            ASSERT_EQ(asOtherUser([&] { return rename((folder + "/mine").c_str(), partial.c_str()); }), 0);

            EXPECT_EQ(runAsUser(kTitleUser, [&] { return save.save(target) ? 0 : 1; }), 0);
            EXPECT_EQ(readHostFile(partial + "/secret.txt"), "the title user's");
        }
    }
}

// A claim whose note never reached the disk (a power cut after the partial was flushed: a file
// writer's note is not flushed, a folder writer's is before it fills its folder) is swept with its
// partial file or empty folder, while a folder with contents, which only the note's secret tells
// apart from another folder, stays; so is a claim with an earlier writer's note of device and
// inode numbers.
TEST(PartialFiles, ClaimsWithoutANoteOrWithAnEarlierOneAreSweptWithTheirFilesAndEmptyFolders)
{
    struct Leftover {
        const char* what;
        bool folder;
        bool emptied; // the folder's contents removed
        const char* claim; // what the claim holds then; nullptr: as its writer left it
        bool swept;
    };
    const Leftover leftovers[] = {
        { "a file whose claim lost its content", false, false, "", true },
        { "a file under an earlier note", false, false, "803:1a2b", true },
        { "a folder as its writer noted it", true, false, nullptr, true },
        { "an empty folder whose note was lost", true, true, "", true },
        { "a folder with its tree whose note was lost", true, false, "", false },
        { "an empty folder under an earlier note", true, true, "803:1a2b", true },
        { "a folder with contents under an earlier note", true, false, "803:1a2b", false },
    };
    for (const SweepingSave& save : kSweepingSaves) {
        const std::string folder = makeTestFolder();
        const std::string target = folder + "/x.ini";
        writeHostFile(folder + "/source", "copied");
        for (const Leftover& leftover : leftovers) {
            SCOPED_TRACE(std::string(save.marker) + " " + leftover.what);
            const std::string partial = leaveAbandonedPartial(target, save.marker, leftover.folder);
            if (leftover.emptied)
                emptyFolder(partial);
            if (leftover.claim)
                writeHostFile(partial + ".lock", leftover.claim);
            ASSERT_TRUE(save.save(target));
            EXPECT_EQ(std::filesystem::exists(partial), !leftover.swept);
            EXPECT_FALSE(std::filesystem::exists(partial + ".lock"));
            std::filesystem::remove_all(partial);
            std::filesystem::remove(partial + ".lock");
        }
    }
}

// The writer of a folder fills it through its descriptor. Another user who exchanges the new
// partial with a folder of the writer's user (renameat2 RENAME_EXCHANGE) gets the rename refused,
// and the writer gives up without removing what lies under the name: that folder stays whole.
TEST(PartialFiles, AFolderExchangedWithTheWritersNewOneIsNeitherFilledNorRemoved)
{
    const FolderOfEveryUser shared;
    ASSERT_FALSE(shared.path().empty());
    const std::string& folder = shared.path();
    const std::string target = folder + "/album";
    ASSERT_EQ(mkdir((folder + "/mine").c_str(), 0700), 0);
    writeHostFile(folder + "/mine/secret.txt", "the title user's");
    {
        const std::unique_ptr<PartialFile> partial = PartialFile::makeFolder(target, ".part-");
        ASSERT_TRUE(partial);
        ASSERT_EQ(asOtherUser([&] {
            return renameat2(AT_FDCWD, partial->path().c_str(), AT_FDCWD, (folder + "/mine").c_str(), RENAME_EXCHANGE);
        }),
            0);
        const int copied = openat(partial->fd(), "copied.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(copied, 0);
        close(copied);
        EXPECT_FALSE(partial->renameOver(target, true));
        EXPECT_EQ(errno, ESTALE);
    }
    const std::string exchanged = entriesIn(folder)[0];
    const std::vector<std::string> inMine = entriesIn(folder + "/mine");
    ASSERT_EQ(inMine.size(), 2u);
    EXPECT_EQ(entriesIn(folder),
        (std::vector<std::string> {
            exchanged, exchanged + "secret.txt", "mine/", "mine/" + inMine[0], "mine/" + inMine[1] }));
    EXPECT_TRUE(inMine[1].ends_with("/copied.txt"));
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A folder writer killed after it renamed its folder over the target, before it removed its claim,
// leaves a claim that names no folder: the target renamed to the partial's name by another user
// stays through the next save.
TEST(PartialFiles, AFolderWriterKilledAfterItsRenameLeavesNoNoteNamingTheTarget)
{
    const FolderOfEveryUser shared;
    ASSERT_FALSE(shared.path().empty());
    const std::string target = shared.path() + "/album";
    int says[2];
    ASSERT_EQ(pipe2(says, O_CLOEXEC), 0);
    OwnedChild writer([&] {
        const std::unique_ptr<PartialFile> partial = PartialFile::makeFolder(target, ".part-");
        const int inner = partial ? openat(partial->fd(), "inner", O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
        if (inner >= 0 && close(inner) == 0 && partial->renameOver(target, true))
            writeFully(says[1], partial->path().data(), partial->path().size());
        close(says[1]);
        for (;;)
            pause();
    });
    close(says[1]);
    const std::string partial = readAll(says[0]);
    close(says[0]);
    writer.stop(SIGKILL);
    ASSERT_FALSE(partial.empty()) << "the writer renamed no folder";
    EXPECT_EQ(readHostFile(partial + ".lock"), "") << "the claim still names the folder";
    ASSERT_EQ(asOtherUser([&] { return rename(target.c_str(), partial.c_str()); }), 0);
    removeAbandonedPartials(target, ".part-");
    EXPECT_TRUE(std::filesystem::exists(partial + "/inner"));
    EXPECT_FALSE(std::filesystem::exists(partial + ".lock"));
}

// The note a rename's claim holds for the placeholder that info tells of, as its writer notes it.
std::string placeholderNoteOf(const struct stat& info)
{
    char nanoseconds[16];
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09ld", long(info.st_ctim.tv_nsec));
    return "placeholder " + std::to_string(info.st_ino) + " changed " + std::to_string(info.st_ctim.tv_sec) + "."
        + nanoseconds;
}

// A rename killed after it made its placeholder at the target (an empty folder without permission
// bits, where the file system refuses RENAME_NOREPLACE) leaves the placeholder's claim, which
// notes the folder: the sweep of that target, and of the whole folder, removes that very folder
// with the claim, and keeps any other there: the placeholder with permission bits or a tree
// renamed into it, an empty folder without permission bits renamed into its place or made there
// later, and a placeholder whose claim an earlier writer wrote without its identity.
TEST(PartialFiles, AKilledRenamesPlaceholderGoesAndNothingElseAtItsTarget)
{
    enum class Then { Nothing, PermissionBits, Filled, FolderRenamedIn, FolderMadeLater, NoteWithoutIdentity };
    struct AtTarget {
        const char* what;
        Then then;
        bool swept;
    };
    const AtTarget leftovers[] = {
        { "the placeholder", Then::Nothing, true },
        { "the placeholder given permission bits", Then::PermissionBits, false },
        { "the placeholder with a tree renamed into it", Then::Filled, false },
        { "a user's empty folder without permission bits renamed into its place", Then::FolderRenamedIn, false },
        { "a user's empty folder without permission bits made in its place later", Then::FolderMadeLater, false },
        { "a placeholder noted without its identity by an earlier writer", Then::NoteWithoutIdentity, false },
    };
    for (const bool wholeFolder : { false, true })
        for (const AtTarget& leftover : leftovers) {
            SCOPED_TRACE(std::string(leftover.what) + (wholeFolder ? ", the folder swept" : ", the target swept"));
            const std::string folder = makeTestFolder(), target = folder + "/album";
            const std::string claim = target + ".part-" + partialToken() + ".lock";
            ASSERT_EQ(mkdir(target.c_str(), 0), 0);
            struct stat placeholder;
            ASSERT_EQ(lstat(target.c_str(), &placeholder), 0);
            writeHostFile(
                claim, leftover.then == Then::NoteWithoutIdentity ? "placeholder" : placeholderNoteOf(placeholder));
            if (leftover.then == Then::PermissionBits) {
                ASSERT_EQ(chmod(target.c_str(), 0700), 0);
            }
            if (leftover.then == Then::Filled) {
                ASSERT_EQ(chmod(target.c_str(), 0700), 0);
                writeHostFile(target + "/a.txt", "renamed in");
                ASSERT_EQ(chmod(target.c_str(), 0), 0);
            }
            if (leftover.then == Then::FolderRenamedIn) {
                ASSERT_EQ(mkdir((folder + "/mine").c_str(), 0), 0);
                ASSERT_EQ(rename((folder + "/mine").c_str(), target.c_str()), 0);
            }
            if (leftover.then == Then::FolderMadeLater) {
                struct stat made;
                ASSERT_NO_FATAL_FAILURE(remakeFolderLater(target, placeholder, made));
            }
            if (wholeFolder)
                removeAbandonedPartialsIn(folder, ".part-");
            else
                removeAbandonedPartials(target, ".part-");
            chmod(target.c_str(), 0700);
            EXPECT_EQ(std::filesystem::exists(target), !leftover.swept);
            EXPECT_FALSE(std::filesystem::exists(claim));
        }
}

// Where every user may write a folder and link other users' files (fs.protected_hardlinks 0),
// another user can give a file of the title user's that is empty or holds a writer's note a claim's
// name, and the title user's target a partial's name beside it. A claim with two links is no
// writer's: the sweep keeps it, the partial's name and the target, whatever the claim holds.
TEST(PartialFiles, AClaimWithTwoLinksIsNoWritersAndTheSweepKeepsAll)
{
    for (const char* note : { "", "file", "link", "placeholder" }) {
        SCOPED_TRACE(std::string("a claim holding \"") + note + "\"");
        const std::string folder = makeTestFolder(), target = folder + "/x.ini";
        writeHostFile(target, "the title user's settings");
        struct stat info;
        ASSERT_EQ(lstat(target.c_str(), &info), 0);
        const std::string text = std::string(note) == "link" ? "link " + std::to_string(info.st_ino)
            : std::string(note) == "placeholder"             ? placeholderNoteOf(info)
                                                             : note;
        writeHostFile(folder + "/notes.txt", text);
        const std::string partial = target + ".part-" + partialToken();
        ASSERT_EQ(link((folder + "/notes.txt").c_str(), (partial + ".lock").c_str()), 0);
        ASSERT_EQ(link(target.c_str(), partial.c_str()), 0);
        const std::vector<std::string> before = entriesIn(folder);
        EXPECT_FALSE(removeAbandonedPartials(target, ".part-", &info));
        EXPECT_EQ(entriesIn(folder), before);
        EXPECT_EQ(readHostFile(target), "the title user's settings");
    }
}

// A move across file systems killed between the link that put its copy at the target and the
// removal of the copy's partial name leaves the copy's claim and the link's claim: one sweep
// removes the partial's name and then the link's claim, whose link then no longer stands beside
// another name, whichever of the two claims it comes to first. The target stays.
TEST(PartialFiles, ASweepRemovesALinksClaimOnceThePartialLinkedGoesWithItsOwn)
{
    for (const bool linkClaimFirst : { true, false })
        for (int attempt = 0; attempt < 4; ++attempt) {
            SCOPED_TRACE(std::string(linkClaimFirst ? "the link's claim made first" : "the copy's claim made first")
                + ", attempt " + std::to_string(attempt));
            const std::string folder = makeTestFolder(), target = folder + "/save.dat";
            writeHostFile(target, "the copy");
            struct stat info;
            ASSERT_EQ(lstat(target.c_str(), &info), 0);
            const std::string partial = target + ".part-" + partialToken();
            ASSERT_EQ(link(target.c_str(), partial.c_str()), 0);
            const std::string linkClaim = target + ".part-" + partialToken() + ".lock";
            const auto claimTheLink = [&] { writeHostFile(linkClaim, "link " + std::to_string(info.st_ino)); };
            if (linkClaimFirst)
                claimTheLink();
            writeHostFile(partial + ".lock", "file");
            if (!linkClaimFirst)
                claimTheLink();
            removeAbandonedPartials(target, ".part-");
            EXPECT_EQ(namesIn(folder), std::vector<std::string> { "save.dat" });
            EXPECT_EQ(readHostFile(target), "the copy");
        }
}

// A disk attached again may come back under another device number: the leftovers of writers killed
// while it was attached before are swept all the same. The test makes an ext4 disk in a file and
// mounts it, in a mount namespace of its own, through one loop device and then through another.
TEST(PartialFiles, LeftoversOnADiskAttachedAgainUnderAnotherDeviceNumberAreSwept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can attach a disk; this test runs as user " << geteuid();
    const std::string folder = makeTestFolder();
    const std::string image = folder + "/disk.img", mountPoint = folder + "/disk";
    std::filesystem::create_directory(mountPoint);
    const std::string made
        = commandOutput("truncate -s 8M '" + image + "' && mkfs.ext4 -q -I 256 -F '" + image + "' 2>&1 && echo made");
    if (!made.ends_with("made\n"))
        GTEST_SKIP() << "no ext4 disk can be made here: " << made;
    enum Outcome { Swept, NoNamespace, NoLoopDevice, NotMounted, SameDevice, Left };
    const int outcome = runAsUser(0, [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return int(NoNamespace);
        // Each attachment goes once its disk is unmounted; the first stays attached until the
        // second is made, so that the two differ.
        const auto attach = [&] {
            const std::string device = commandOutput("losetup -f --show '" + image + "' 2>/dev/null");
            return device.substr(0, device.find('\n'));
        };
        const std::string first = attach();
        if (first.empty())
            return int(NoLoopDevice);
        const auto mountOn = [&](const std::string& device) {
            return mount(device.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) == 0;
        };
        std::vector<std::string> left;
        struct stat before {}, after {};
        if (!mountOn(first)) {
            commandOutput("losetup -d " + first);
            return int(NotMounted);
        }
        stat(mountPoint.c_str(), &before);
        for (const char* marker : { ".part-", ".tmp-" })
            for (const bool tree : { false, true })
                left.push_back(leaveAbandonedPartial(mountPoint + "/x.ini", marker, tree));
        umount(mountPoint.c_str());
        const std::string second = attach();
        const bool mounted = !second.empty() && mountOn(second);
        stat(mountPoint.c_str(), &after);
        int result = Left;
        if (!mounted)
            result = NotMounted;
        else if (after.st_dev == before.st_dev)
            result = SameDevice;
        else {
            removeAbandonedPartials(mountPoint + "/x.ini", ".part-");
            removeAbandonedPartials(mountPoint + "/x.ini", ".tmp-");
            result = Swept;
            for (const std::string& partial : left)
                if (std::filesystem::exists(partial) || std::filesystem::exists(partial + ".lock"))
                    result = Left;
            umount(mountPoint.c_str());
        }
        commandOutput("losetup -d " + first + (second.empty() ? "" : " " + second));
        return result;
    });
    if (outcome == NoNamespace || outcome == NoLoopDevice || outcome == NotMounted)
        GTEST_SKIP() << "no disk can be attached here (" << outcome << ")";
    EXPECT_EQ(outcome, int(Swept)) << "4: both attachments had one device number, 5: leftovers stayed";
}

}
