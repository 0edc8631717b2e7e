// Trees moved across file systems, removed and swept through descriptors of their folders: a tree
// far deeper than the descriptors a process may open is moved whole and swept, a folder that cannot
// be searched stays while the rest goes, and a walk never goes up into a folder other than the one
// it came down from.
#include "foundation/FileSystem.h"
#include "foundation/FolderTrail.h"
#include "foundation/PartialFiles.h"
#include "foundation/TreeRemoval.h"
#include "support/FileTestKit.h"
#include "support/PartialWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDepth = 600;

// The descriptors a walk may open: those under the common limit of 1024 beside the standard
// streams, fewer than two a level of a deep tree, and a handful.
constexpr int kFreeDescriptors[] = { 1021, 16 };

std::string levelOf(const std::string& root, int level)
{
    std::string path = root;
    for (int i = 0; i < level; ++i)
        path += "/d";
    return path;
}

// Makes the tree root, kDepth folders deep ("d/d/.../d"), with files and links at a few levels and
// a folder with permission bits of its own.
void makeDeepTree(const std::string& root)
{
    std::filesystem::create_directories(levelOf(root, kDepth));
    writeHostFile(root + "/top.txt", "at the top");
    writeHostFile(levelOf(root, 300) + "/middle.bin", std::string(100000, 'm'));
    commandOutput("touch -d '2019-01-01 10:00:00.25' " + levelOf(root, 300) + "/middle.bin && chmod 640 "
        + levelOf(root, 300) + "/middle.bin && chmod 750 " + levelOf(root, 450));
    writeHostFile(levelOf(root, kDepth) + "/bottom.txt", "at the bottom");
    std::filesystem::create_symlink("../../..", levelOf(root, 100) + "/up");
    std::filesystem::create_symlink("nowhere", levelOf(root, kDepth) + "/dangling");
}

TEST(TreeWalks, ADeepTreeMovesAcrossFileSystemsWithFewDescriptors)
{
    for (const int free : kFreeDescriptors) {
        SCOPED_TRACE(free);
        const std::string folder = makeTestFolder();
        const FolderOnAnotherFileSystem elsewhere(folder);
        if (elsewhere.path().empty())
            GTEST_SKIP() << "neither /dev/shm nor the build folder lies on another file system than " << folder;
        const std::string source = folder + "/tree", target = elsewhere.path() + "/tree";
        makeDeepTree(source);
        const std::string before = treeListing(source);
        EXPECT_EQ(runWithFreeDescriptors(free, [&] { return moveFile(source.c_str(), target.c_str()) ? 0 : 1; }), 0);
        EXPECT_EQ(namesIn(folder), std::vector<std::string> {}) << "the source is removed";
        EXPECT_EQ(namesIn(elsewhere.path()), std::vector<std::string> { "tree" }) << "no partial or claim is left";
        EXPECT_EQ(treeListing(target), before);
    }
}

// A move killed midway leaves its partial tree; the next move to the same place sweeps it, however
// deep it is.
TEST(TreeWalks, ADeepAbandonedPartialTreeIsSweptWithFewDescriptors)
{
    for (const int free : kFreeDescriptors) {
        SCOPED_TRACE(free);
        const std::string folder = makeTestFolder();
        const std::string target = folder + "/tree";
        const std::string partial = leaveAbandonedPartial(target, ".part-", true);
        ASSERT_FALSE(partial.empty());
        makeDeepTree(partial + "/deep");
        ASSERT_EQ(namesIn(folder).size(), 2u) << "the partial and its claim";
        const auto sweep = [&] {
            removeAbandonedPartials(target, ".part-");
            return 0;
        };
        EXPECT_EQ(runWithFreeDescriptors(free, sweep), 0);
        EXPECT_EQ(namesIn(folder), std::vector<std::string> {});
    }
}

// Removes the tree at path as the sweep removes a partial: looked at through a descriptor of its
// own, and emptied through it.
bool removeTree(const std::string& path)
{
    const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    const bool removed = fd >= 0 && fstat(fd, &info) == 0 && removeOpenedTreeAt(AT_FDCWD, path.c_str(), fd, info);
    if (fd >= 0)
        close(fd);
    return removed;
}

// A folder that the remover may not search keeps what it holds, and the rest of the tree, whatever
// comes after it, is removed.
TEST(TreeWalks, RemovalLeavesAFolderItCannotSearchAndRemovesAllElse)
{
    const FolderOfEveryUser shared;
    ASSERT_FALSE(shared.path().empty());
    const std::string tree = shared.path() + "/tree", locked = tree + "/b/locked";
    const int result = runUnprivileged([&] {
        for (const char* name : { "a", "b", "c", "d" }) {
            const std::string branch = tree + "/" + name;
            std::error_code failed;
            std::filesystem::create_directories(branch + "/deeper", failed);
            for (const char* file : { "/1", "/2", "/3", "/deeper/4" })
                writeHostFile(branch + file, "removed");
        }
        if (mkdir(locked.c_str(), 0700) != 0)
            return 1;
        writeHostFile(locked + "/kept", "kept");
        if (chmod(locked.c_str(), 0600) != 0)
            return 1;
        const bool removed = removeTree(tree);
        chmod(locked.c_str(), 0700);
        if (removed)
            return 2;
        const std::vector<std::string> left = { tree, tree + "/b", locked, locked + "/kept" };
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
            found.push_back(entry.path().string());
        found.push_back(tree);
        std::sort(found.begin(), found.end());
        return found == left ? 0 : 3;
    });
    EXPECT_EQ(result, 0) << "1: the tree could not be made, 2: its removal was reported whole, 3: more or less stayed";
}

// A walk comes back up only into the folder it went down from: after the folder it is in was moved
// elsewhere, ".." is another folder and the walk stays; and it goes into a folder only while that
// lies where it was opened.
TEST(TreeWalks, AWalkNeverGoesUpIntoAFolderItDidNotComeFrom)
{
    const std::string root = makeTestFolder();
    std::filesystem::create_directories(root + "/a/b/c");
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(rootFd, 0);
    {
        FolderTrail trail(rootFd, { "a" });
        const auto enter = [&trail](const char* name) {
            return trail.enter(openat(trail.fd(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC), name, {});
        };
        ASSERT_TRUE(enter("a"));
        ASSERT_TRUE(enter("b"));
        ASSERT_TRUE(enter("c"));
        ASSERT_EQ(std::rename((root + "/a/b/c").c_str(), (root + "/c").c_str()), 0);
        EXPECT_EQ(trail.leave(), -1);
        EXPECT_EQ(trail.depth(), 3u);
        ASSERT_EQ(std::rename((root + "/c").c_str(), (root + "/a/b/c").c_str()), 0);
        const int left = trail.leave();
        EXPECT_GE(left, 0) << "back in its place, the folder is left";
        close(left);
        EXPECT_EQ(trail.name(), "b");

        const int opened = openat(trail.fd(), "c", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(std::rename((root + "/a/b/c").c_str(), (root + "/c").c_str()), 0);
        EXPECT_FALSE(trail.enter(opened, "c", {})) << "moved away since it was opened";
        EXPECT_EQ(trail.depth(), 2u);
    }
    close(rootFd);
}

}
