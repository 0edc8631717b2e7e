// Renames that never replace what stands under the new name (foundation/RenameWithoutReplacing.h),
// also where the file system refuses RENAME_NOREPLACE, on the tests' FUSE file system
// (tools/flushfs): a rename that fails leaves no folder made for it, and where no hard link can be
// made either, a file renamed where something appeared meanwhile replaces nothing.
#include "foundation/RenameWithoutReplacing.h"
#include "foundation/FileSystem.h"
#include "foundation/FileTransfer.h"
#include "support/FileTestKit.h"
#include "support/FlushRecordingMount.h"
#include "support/OwnedChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A folder renamed into itself or into one of its folders fails with EINVAL, wherever the file
// system stands on RENAME_NOREPLACE (the kernel refuses such a rename before the file system hears
// of it), and leaves the folder as it was: where the flag is refused, the folder made under the new
// name for the rename goes again when the rename fails.
TEST(RenameWithoutReplacing, AFolderRenamedIntoItselfStaysAsItWas)
{
    const FlushRecordingMount refusing(FlushRecordingMount::NoReplace::Refused);
    if (!refusing.refusal().empty())
        GTEST_SKIP() << refusing.refusal();
    const std::pair<std::string, const char*> places[] = {
        { makeTestFolder(), "in the test's folder" },
        { refusing.path(), "where RENAME_NOREPLACE is refused" },
    };
    for (const auto& [place, what] : places)
        for (const char* into : { "/inside", "/sub/inside" }) {
            SCOPED_TRACE(std::string(what) + ", into album" + into);
            const std::string album = place + "/album";
            std::filesystem::remove_all(album);
            std::filesystem::create_directories(album + "/sub");
            writeHostFile(album + "/a.jpg", "a picture");
            writeHostFile(album + "/sub/b.jpg", "another picture");
            const std::string before = treeListing(album);
            errno = 0;
            EXPECT_FALSE(renameWithoutReplacing(AT_FDCWD, album, album + into, kCopyPartialMarker));
            EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
            EXPECT_EQ(treeListing(album), before);
        }
}

// What stands at path: a file's bytes, a link's text, or "" for nothing.
std::string standing(const std::string& path)
{
    char text[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    if (length >= 0)
        return "link to " + std::string(text, size_t(length));
    return readHostFile(path);
}

// Renames from to to in a child that the mount kills on the way; fails the test when the child
// was not killed.
void renameKilledOnTheWay(const std::string& from, const std::string& to)
{
    OwnedChild renamer([&] { _exit(renameWithoutReplacing(AT_FDCWD, from, to, kCopyPartialMarker) ? 0 : 1); });
    const std::optional<int> status = renamer.waitFor(kPeerPatience);
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "the rename was not killed";
}

// On a file system that refuses RENAME_NOREPLACE and makes no hard links, where a file appears
// under the new name in the moment between the refused link and what the rename does then, a file
// or a link renamed there, or a file moved there from another file system, fails with EEXIST and
// replaces nothing: the file that appeared stays, and so does the source.
TEST(RenameWithoutReplacing, WhereNoLinkCanBeMadeWhatAppearedStays)
{
    const FlushRecordingMount mount(FlushRecordingMount::NoReplace::RefusedWithoutLinksAsTheTargetAppears);
    if (!mount.refusal().empty())
        GTEST_SKIP() << mount.refusal();
    const std::string elsewhere = makeTestFolder(), to = mount.path() + "/to";
    ASSERT_EQ(mkdir(to.c_str(), 0755), 0);
    const std::string target = to + "/album", probe = mount.path() + "/probe";
    writeHostFile(probe, "no link to it");
    ASSERT_NE(link(probe.c_str(), (probe + ".linked").c_str()), 0) << "the file system made a hard link";
    struct Case {
        const char* what;
        std::string source;
        bool link;
        bool move;
    };
    const Case cases[] = {
        { "a file renamed", mount.path() + "/album", false, false },
        { "a link renamed", mount.path() + "/album", true, false },
        { "a file moved from another file system", elsewhere + "/album", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(c.source);
        std::filesystem::remove(target);
        if (c.link)
            ASSERT_EQ(symlink("a.jpg", c.source.c_str()), 0);
        else
            writeHostFile(c.source, "a picture");
        const std::string before = standing(c.source);
        errno = 0;
        EXPECT_FALSE(c.move ? moveFile(c.source.c_str(), target.c_str()) : renameWithoutReplacing(AT_FDCWD, c.source, target, kCopyPartialMarker));
        EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
        EXPECT_EQ(namesIn(to), std::vector<std::string> { "album" }) << "a partial was left behind";
        EXPECT_EQ(standing(c.source), before);
        EXPECT_EQ(standing(target), "made meanwhile");
    }
}

// On a file system that refuses RENAME_NOREPLACE, a rename by link killed between the link and the
// removal of the old name leaves the file under both names and the rename's claim beside the new
// one. A rename of the new name onto itself (also written through "./") then fails with EEXIST and
// removes no name; the same rename run again removes the old name, which completes it, and leaves
// nothing beside the new one.
TEST(RenameWithoutReplacing, AKilledRenameByLinkIsCompletedByItselfAlone)
{
    FlushRecordingOptions killing;
    killing.killAt = FlushRecordingOptions::KillAt::LinkRemoval;
    const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Refused, killing);
    if (!mount.refusal().empty())
        GTEST_SKIP() << mount.refusal();
    const std::string from = mount.path() + "/album", folder = mount.path() + "/to", to = folder + "/album";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeHostFile(from, "a picture");
    ASSERT_NO_FATAL_FAILURE(renameKilledOnTheWay(from, to));
    ASSERT_EQ(standing(to), "a picture");
    for (const std::string& itself : { to, folder + "/./album" }) {
        SCOPED_TRACE(itself);
        errno = 0;
        EXPECT_FALSE(renameWithoutReplacing(AT_FDCWD, itself, to, kCopyPartialMarker));
        EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
        EXPECT_EQ(standing(to), "a picture");
        EXPECT_EQ(standing(from), "a picture");
    }
    EXPECT_TRUE(renameWithoutReplacing(AT_FDCWD, from, to, kCopyPartialMarker)) << std::strerror(errno);
    EXPECT_EQ(standing(to), "a picture");
    EXPECT_EQ(standing(from), "");
    EXPECT_EQ(namesIn(folder), std::vector<std::string> { "album" });
}

// On a file system that refuses RENAME_NOREPLACE, the claim of a rename by link killed between the
// link and the removal of the old name completes that rename alone: within one folder too, where
// the same rename run again removes the old name; but once the target names another file (the
// user removed it and linked another file there), a move of that file's other name onto it fails
// with EEXIST and removes no name, whatever the claim noted. A move of another file onto the target
// meanwhile fails the same way and leaves the claim to the rename it belongs to.
TEST(RenameWithoutReplacing, AKilledRenameByLinkCompletesOnlyTheFileItLinked)
{
    struct Case {
        const char* what;
        bool sameFolder;
        bool targetReplaced;
        bool anotherMovedFirst;
    };
    const Case cases[] = {
        { "within one folder", true, false, false },
        { "with the target replaced by another file's second name", false, true, false },
        { "after another file was moved onto the target", false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlushRecordingOptions killing;
        killing.killAt = FlushRecordingOptions::KillAt::LinkRemoval;
        const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Refused, killing);
        if (!mount.refusal().empty())
            GTEST_SKIP() << mount.refusal();
        const std::string from = mount.path() + "/album", folder = mount.path() + (c.sameFolder ? "" : "/to");
        const std::string to = folder + (c.sameFolder ? "/renamed" : "/album");
        if (!c.sameFolder) {
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        }
        writeHostFile(from, "a picture");
        ASSERT_NO_FATAL_FAILURE(renameKilledOnTheWay(from, to));
        ASSERT_EQ(standing(to), "a picture");
        const std::string other = mount.path() + "/other";
        writeHostFile(other, "another picture");
        if (c.anotherMovedFirst) {
            errno = 0;
            EXPECT_FALSE(renameWithoutReplacing(AT_FDCWD, other, to, kCopyPartialMarker));
            EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
            EXPECT_EQ(standing(other), "another picture");
        }
        if (!c.targetReplaced) {
            EXPECT_TRUE(renameWithoutReplacing(AT_FDCWD, from, to, kCopyPartialMarker)) << std::strerror(errno);
            EXPECT_EQ(standing(to), "a picture");
            EXPECT_EQ(standing(from), "");
            const std::vector<std::string> left
                = c.sameFolder ? std::vector<std::string> { "other", "renamed" } : std::vector<std::string> { "album" };
            EXPECT_EQ(namesIn(folder), left);
            continue;
        }
        ASSERT_EQ(unlink(to.c_str()), 0);
        ASSERT_EQ(link(other.c_str(), to.c_str()), 0);
        errno = 0;
        EXPECT_FALSE(renameWithoutReplacing(AT_FDCWD, other, to, kCopyPartialMarker));
        EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
        EXPECT_EQ(standing(other), "another picture");
        EXPECT_EQ(standing(to), "another picture");
        EXPECT_EQ(standing(from), "a picture");
    }
}

// On a file system that refuses RENAME_NOREPLACE, a rename by link whose old name cannot be
// removed fails with that reason and takes its link away again: the file stands under its old name
// alone, and nothing is left beside the new one.
TEST(RenameWithoutReplacing, ARenameByLinkWhoseOldNameStaysLeavesNothingAtTheNewOne)
{
    FlushRecordingOptions refusing;
    refusing.failingRemovalAfterLink = true;
    const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Refused, refusing);
    if (!mount.refusal().empty())
        GTEST_SKIP() << mount.refusal();
    const std::string from = mount.path() + "/album", folder = mount.path() + "/to";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeHostFile(from, "a picture");
    errno = 0;
    EXPECT_FALSE(renameWithoutReplacing(AT_FDCWD, from, folder + "/album", kCopyPartialMarker));
    EXPECT_EQ(errno, EACCES) << std::strerror(errno);
    EXPECT_EQ(standing(from), "a picture");
    EXPECT_EQ(namesIn(folder), std::vector<std::string> {});
}
}
