// The file-system utilities checked against coreutils: attributes, times, copy, move, delete,
// the trash, folders, path splitting, listings, temporary files, the search path, drives and
// the file dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/LastError.h"
#include "foundation/LinkedList.h"
#include "foundation/Memory.h"
#include "support/FileTestKit.h"
#include "support/PartialWriters.h"

namespace {

// Fixture that gives each test its own folder from makeTestFolder, plus helpers that address files
// in it and read their metadata through coreutils stat, so the engine's answers are checked
// against a separate tool.
class FileSystemTest : public testing::Test {
protected:
    // Set for each test, since gtest builds a new fixture object for every TEST_F, so no two tests
    // share files.
    std::string folder = makeTestFolder();
    std::string path(const std::string& name) const { return folder + "/" + name; }
    // Runs stat -c with the given format on a file in the test folder and keeps only the first
    // line, which drops the newline; for example, format "%a" on a file with mode 644 gives "644".
    // Both the format and the path are single-quoted, so names with spaces pass as one argument.
    std::string stat(const std::string& format, const std::string& name) const
    {
        std::string output = commandOutput("stat -c '" + format + "' '" + path(name) + "'");
        return output.substr(0, output.find('\n'));
    }
};

// Copies every name out of a collected list and frees each one with memFree. It then clears the
// list so the next collectFiles call can refill it, and returns the names sorted so the checks do
// not depend on the order the folder is read in.
std::vector<std::string> drain(CLinkedList<char*>& list)
{
    std::vector<std::string> names;
    for (char* name : list) {
        names.push_back(name);
        memFree(name);
    }
    // Clearing after freeing leaves no freed pointers in the list, which the tests reuse across
    // several collectFiles calls.
    list.clear();
    // The sort is byte-wise, so uppercase comes before lowercase: "B.TXT" sorts before "a.txt".
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileSystemTest, KindsSizesAndAttributes)
{
    // Makes a five-byte file, a folder, a dot-file and a symbolic link to the file; the link
    // checks that isFile looks through links.
    commandOutput("cd " + folder + " && printf 12345 > file.txt && mkdir sub && printf x > .hidden && ln -s file.txt link");
    EXPECT_TRUE(isFile(path("file.txt").c_str()));
    EXPECT_TRUE(isFile(path("link").c_str()));
    EXPECT_FALSE(isFile(path("sub").c_str()));
    EXPECT_TRUE(isDirectory(path("sub").c_str()));
    EXPECT_FALSE(isDirectory(path("none").c_str()));
    EXPECT_EQ(fileSizeOf(path("file.txt").c_str()), 5u);
    // A missing path gives 0 here, and also for the modified time and the attributes below, rather
    // than reporting an error.
    EXPECT_EQ(fileSizeOf(path("none").c_str()), 0u);
    // %Y prints whole seconds since the epoch, so the engine's modified time must be that same
    // Unix value.
    EXPECT_EQ(std::to_string(fileModifiedTime(path("file.txt").c_str())), stat("%Y", "file.txt"));
    EXPECT_EQ(fileModifiedTime(path("none").c_str()), 0);

    // A plain file reports only the archive bit and a folder only the directory bit; a name
    // starting with a dot adds hidden.
    EXPECT_EQ(getFileAttributes(path("file.txt").c_str()), unsigned(FileAttrArchive));
    EXPECT_EQ(getFileAttributes(path("sub").c_str()), unsigned(FileAttrDirectory));
    EXPECT_EQ(getFileAttributes(path(".hidden").c_str()), unsigned(FileAttrArchive | FileAttrHidden));
    EXPECT_EQ(getFileAttributes(path("none").c_str()), 0u);

    // Read-only removes every write bit, so stat shows 444; setting no flags brings back 644, and
    // reading the attributes back shows read-only added to archive.
    ASSERT_TRUE(setFileAttributes(path("file.txt").c_str(), FileFlagReadOnly | FileFlagArchive));
    EXPECT_EQ(stat("%a", "file.txt"), "444");
    EXPECT_EQ(getFileAttributes(path("file.txt").c_str()), unsigned(FileAttrArchive | FileAttrReadOnly));
    ASSERT_TRUE(setFileAttributes(path("file.txt").c_str(), 0));
    EXPECT_EQ(stat("%a", "file.txt"), "644");
    // Setting attributes on a missing path fails.
    EXPECT_FALSE(setFileAttributes(path("none").c_str(), 0));
}

TEST_F(FileSystemTest, DosTimesFollowTouch)
{
    commandOutput("cd " + folder + " && touch -d '2021-06-15 13:45:31' a.txt && touch b.txt");
    uint32_t stamp = getFileTime(path("a.txt").c_str());
    // Builds the expected packed stamp by hand. The date holds years since 1980 from bit 9, the
    // month from bit 5 and the day in the low bits. The time holds the hour from bit 11, the
    // minute from bit 5 and the seconds halved. For 13:45:31 that gives 13, 45 and 15, since 31/2
    // is 15.
    uint32_t date = (2021 - 1980) << 9 | 6 << 5 | 15, time = 13 << 11 | 45 << 5 | 31 / 2;
    EXPECT_EQ(stamp, date << 16 | time);
    ASSERT_TRUE(setFileTime(path("b.txt").c_str(), stamp));
    // Written back, the stamp gives 30 seconds rather than 31, because halving lost the odd
    // second; only the first 19 characters are compared, which leaves out the fraction and the
    // zone.
    EXPECT_EQ(stat("%y", "b.txt").substr(0, 19), "2021-06-15 13:45:30") << "two-second resolution";
    // Reading the time back gives the same stamp, so a stamp already at two-second steps survives
    // the round trip unchanged.
    EXPECT_EQ(getFileTime(path("b.txt").c_str()), stamp);

    EXPECT_EQ(getFileTime(path("none").c_str()), 0u);
    // A month field of 13 is out of range, so the stamp is rejected rather than rolled over into
    // the next year.
    EXPECT_FALSE(setFileTime(path("b.txt").c_str(), (41u << 9 | 13u << 5 | 1u) << 16)) << "month 13";
    // While a.txt is held open through PFileStream, getting its time gives 0 and setting it fails.
    PFileStream holder;
    ASSERT_TRUE(holder.open(path("a.txt").c_str(), 1));
    EXPECT_EQ(getFileTime(path("a.txt").c_str()), 0u) << "the file is open elsewhere";
    EXPECT_FALSE(setFileTime(path("a.txt").c_str(), stamp));
}

TEST_F(FileSystemTest, CopyKeepsTheTimeAndReplacesTheDestination)
{
    // A large random source with a fractional-second time, and an existing destination that the
    // copy must replace.
    commandOutput("cd " + folder + " && head -c 200000 /dev/urandom > src.bin && touch -d '2020-02-29 08:00:01.5' src.bin"
        " && printf old > dst.bin");
    ASSERT_TRUE(copyFileKeepTime(path("src.bin").c_str(), path("dst.bin").c_str()));
    EXPECT_EQ(commandOutput("cmp " + path("src.bin") + " " + path("dst.bin") + " && echo same"), "same\n");
    // %y prints the fraction too, so equal output shows the copy keeps the .5 seconds and not just
    // the whole seconds.
    EXPECT_EQ(stat("%y", "dst.bin"), stat("%y", "src.bin"));
    // A missing source fails, and so does a destination inside a missing folder.
    EXPECT_FALSE(copyFileKeepTime(path("none").c_str(), path("dst.bin").c_str()));
    EXPECT_FALSE(copyFileKeepTime(path("src.bin").c_str(), path("no-folder/dst.bin").c_str()));
    commandOutput("mkfifo " + path("pipe"));
    // Copying from a FIFO must fail at once rather than block waiting for a writer; the next check
    // shows dst.bin still holds the earlier copy.
    EXPECT_FALSE(copyFileKeepTime(path("pipe").c_str(), path("dst.bin").c_str())) << "a pipe is no file, and not waited on";
    EXPECT_EQ(commandOutput("cmp " + path("src.bin") + " " + path("dst.bin") + " && echo same"), "same\n");
    // Only the three known names are listed, so the failed copies left no temporary file in the
    // folder.
    EXPECT_EQ(commandOutput("ls " + folder), "dst.bin\npipe\nsrc.bin\n") << "no partial copy is left behind";
}

TEST_F(FileSystemTest, MoveRenamesAndNeverReplaces)
{
    commandOutput("cd " + folder + " && printf a > a && printf b > b && mkdir d && printf c > d/c");
    // Moving onto an existing file fails and leaves the target's content as it was.
    EXPECT_FALSE(moveFile(path("a").c_str(), path("b").c_str()));
    EXPECT_EQ(readHostFile(path("b")), "b");
    ASSERT_TRUE(moveFile(path("a").c_str(), path("moved").c_str()));
    EXPECT_EQ(readHostFile(path("moved")), "a");
    // A folder moves together with its contents.
    ASSERT_TRUE(moveFile(path("d").c_str(), path("e").c_str()));
    EXPECT_EQ(readHostFile(path("e/c")), "c");
    EXPECT_FALSE(moveFile(path("none").c_str(), path("x").c_str()));
}

TEST_F(FileSystemTest, MoveAcrossFileSystemsCopiesThenDeletes)
{
    // The helper gives an empty path when it finds no folder on a file system other than the test
    // folder's, and the test is then skipped.
    const FolderOnAnotherFileSystem elsewhere(folder);
    if (elsewhere.path().empty())
        GTEST_SKIP() << "neither /dev/shm nor the build folder lies on another file system than " << folder;
    const std::string target = elsewhere.path() + "/tree";
    // The tree holds a nested file with an old date and a relative link pointing outside the tree,
    // so the move must keep times, copy links as links and leave the outside folder alone.
    commandOutput("cd " + folder + " && mkdir -p tree/inner && printf data > tree/inner/f && touch -d 2019-01-01 tree/inner/f"
        " && mkdir outside && printf keep > outside/k && ln -s ../outside tree/link");
    // After the move the source tree is gone and the destination holds its contents.
    ASSERT_TRUE(moveFile(path("tree").c_str(), target.c_str()));
    EXPECT_FALSE(isDirectory(path("tree").c_str()));
    EXPECT_EQ(readHostFile(target + "/inner/f"), "data");
    EXPECT_EQ(commandOutput("stat -c %y " + target + "/inner/f").substr(0, 10), "2019-01-01");
    EXPECT_EQ(commandOutput("readlink " + target + "/link"), "../outside\n") << "links move as links";
    // The file the link points to keeps its content, so removing the source did not follow the
    // link.
    EXPECT_EQ(readHostFile(path("outside/k")), "keep");

    // A link or a file moved on its own; none replaces what is there already.
    commandOutput("cd " + folder + " && ln -s outside link && printf moved > file && printf again > again");
    ASSERT_TRUE(moveFile(path("link").c_str(), (elsewhere.path() + "/link").c_str()));
    ASSERT_TRUE(moveFile(path("file").c_str(), (elsewhere.path() + "/file").c_str()));
    // Neither a file moved onto an existing file nor a folder moved onto an existing link replaces
    // anything, even across file systems.
    EXPECT_FALSE(moveFile(path("again").c_str(), (elsewhere.path() + "/file").c_str()));
    EXPECT_FALSE(moveFile(path("outside").c_str(), (elsewhere.path() + "/link").c_str()));
    EXPECT_EQ(commandOutput("readlink " + elsewhere.path() + "/link"), "outside\n");
    EXPECT_EQ(readHostFile(elsewhere.path() + "/file"), "moved");
    // -A also lists dot-files, so any hidden partial or claim left behind would show up here.
    EXPECT_EQ(commandOutput("ls -A " + elsewhere.path()), "file\nlink\ntree\n") << "no partial or claim is left";
    // Failed moves leave their sources where they were.
    EXPECT_EQ(commandOutput("ls -A " + folder), "again\noutside\n");
}

// A copy, or a move across file systems, killed midway leaves its partial beside the destination,
// "<destination>.part-<token>" (a file, or a tree for a folder) with its claim. The next copy or
// move to the same destination removes those whose writer is gone, and keeps a living writer's,
// those of other destinations, and the names older builds gave them (with a process id).
TEST_F(FileSystemTest, CopiesAndMovesRemoveWhatKilledOnesLeft)
{
    // A process id that is not running, used for the older style of partial name.
    const std::string dead = goneProcessId();
    const FolderOnAnotherFileSystem elsewhere(folder);
    // The copy case always runs; a move across file systems is added only when another file system
    // is available.
    std::vector<std::string> destinations = { path("copy.bin") };
    if (!elsewhere.path().empty())
        destinations.push_back(elsewhere.path() + "/moved.bin");
    for (const std::string& destination : destinations) {
        SCOPED_TRACE(destination);
        // The folder part is everything before the last slash, and nameOf takes everything after
        // it.
        const std::string destinationFolder = destination.substr(0, destination.find_last_of('/'));
        const auto nameOf = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
        writeHostFile(path("source.bin"), "complete");
        // Two abandoned partials that differ in their last argument, one partial with a writer
        // still running, and one for the sibling destination ending in "2", which this copy or
        // move must not touch.
        leaveAbandonedPartial(destination, ".part-", false);
        leaveAbandonedPartial(destination, ".part-", true);
        const LivePartialWriter living(destination, ".part-", false);
        const std::string other = leaveAbandonedPartial(destination + "2", ".part-", false);
        // A partial named with a process id instead of a token.
        writeHostFile(destination + ".part-" + dead, "an older build's");
        // The first destination is reached by a copy and the second by a move, so both run the
        // same cleanup checks.
        const bool done = destination == destinations[0] ? copyFileKeepTime(path("source.bin").c_str(), destination.c_str())
                                                         : moveFile(path("source.bin").c_str(), destination.c_str());
        ASSERT_TRUE(done);
        EXPECT_EQ(readHostFile(destination), "complete");
        const std::string name = nameOf(destination);
        std::vector<std::string> left = namesIn(destinationFolder);
        // Only entries whose names start with the destination's name are compared, so source.bin
        // does not matter; "copy.bin2.part-…" also starts with "copy.bin", which is why the
        // sibling's partial and claim appear in the expected list.
        std::erase_if(left, [&name](const std::string& entry) { return !entry.starts_with(name); });
        // The expected survivors are the result, the partial named by process id, the living
        // writer's partial with its .lock, and the sibling's partial with its .lock; the two
        // abandoned partials must be gone.
        std::vector<std::string> kept = { name, name + ".part-" + dead, nameOf(living.path()),
            nameOf(living.path()) + ".lock", nameOf(other), nameOf(other) + ".lock" };
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(left, kept);
    }
    // Skipping here, after the loop, keeps the copy checks while marking the move checks as not
    // run.
    if (elsewhere.path().empty())
        GTEST_SKIP() << "moves across file systems untested: neither /dev/shm nor the build folder lies on another file "
                        "system than " << folder;
}

TEST_F(FileSystemTest, DeleteFileAndFolders)
{
    commandOutput("cd " + folder + " && printf a > a && mkdir empty full && printf x > full/x");
    // Deleting the same file twice fails the second time, deleteFile refuses a folder, and a path
    // through an unregistered alias fails.
    EXPECT_TRUE(deleteFile(path("a").c_str()));
    EXPECT_FALSE(deleteFile(path("a").c_str()));
    EXPECT_FALSE(deleteFile(path("empty").c_str()));
    EXPECT_FALSE(deleteFile("$unregistered\\a"));
    // removeDirectory refuses a folder that still holds a file and removes an empty one.
    EXPECT_FALSE(removeDirectory(path("full").c_str()));
    EXPECT_TRUE(removeDirectory(path("empty").c_str()));
    EXPECT_EQ(commandOutput("ls " + folder), "full\n");
}

TEST_F(FileSystemTest, DeleteTreeMovesToTheTrashWithoutFollowingLinks)
{
    // The trash is the Trash folder under XDG_DATA_HOME, with files and info subfolders; the test
    // needs that variable to be set.
    std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash";
    // victim holds a link back to precious, so trashing victim must not follow the link; the
    // checks below show precious/p survives.
    commandOutput("cd " + folder + " && mkdir -p victim/sub precious && printf 1 > victim/sub/f && printf 2 > precious/p"
        " && ln -s ../precious victim/link && ln -s precious linkdir && mkdir again");
    ASSERT_TRUE(deleteTree(path("victim").c_str()));
    EXPECT_FALSE(isDirectory(path("victim").c_str()));
    EXPECT_EQ(readHostFile(trash + "/files/victim/sub/f"), "1");
    EXPECT_EQ(readHostFile(path("precious/p")), "2");
    std::string info = readHostFile(trash + "/info/victim.trashinfo");
    // The .trashinfo starts with its header and a Path line giving the absolute original path, and
    // has a DeletionDate whose year starts with 20.
    EXPECT_EQ(info.substr(0, 18), "[Trash Info]\nPath=");
    EXPECT_NE(info.find("Path=" + folder + "/victim\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    // A link is trashed as the link; what it points to stays.
    ASSERT_TRUE(deleteTree(path("linkdir").c_str()));
    EXPECT_EQ(readHostFile(path("precious/p")), "2");
    // The trashed linkdir is still a link, and its relative target text is unchanged.
    EXPECT_EQ(commandOutput("readlink " + trash + "/files/linkdir"), "precious\n");

    // A second item of the same name gets the next free name.
    commandOutput("mkdir " + path("victim"));
    ASSERT_TRUE(deleteTree(path("victim").c_str()));
    EXPECT_TRUE(isDirectory((trash + "/files/victim.2").c_str()));
    EXPECT_EQ(readHostFile(trash + "/info/victim.2.trashinfo").substr(0, 12), "[Trash Info]");
    // Once victim is gone, trashing it again fails.
    EXPECT_FALSE(deleteTree(path("victim").c_str())) << "missing";
}

TEST_F(FileSystemTest, DeleteTreeRefusesRootsHomeAndAliasFolders)
{
    commandOutput("mkdir -p " + folder + "/title/game");
    // Registers the alias $game for a folder; below, both that folder and its parent must be
    // refused.
    addPathAlias("game", (folder + "/title/game\\").c_str());
    std::string home = getenv("HOME");
    // The refused paths cover empty text, a slash, a backslash, the home folder with and without a
    // trailing separator, the alias with and without a backslash, the alias's parent, a spelling
    // with "./" and a trailing slash, a drive with ".." climbing above it, "c:\\" and "C:". Every
    // one must be refused.
    for (std::string refused : { std::string(), std::string("/"), std::string("\\"), home, home + "/", std::string("$game"),
             std::string("$game\\"), folder + "/title", folder + "/title/./game/", std::string("c:\\..\\..\\.."), std::string("c:\\"),
             std::string("C:") }) {
        EXPECT_FALSE(deleteTree(refused.c_str())) << refused;
    }
    // The guarded folders still exist, so each refusal came before any trashing.
    EXPECT_TRUE(isDirectory((folder + "/title/game").c_str()));
    EXPECT_TRUE(isDirectory(home.c_str()));
}

TEST_F(FileSystemTest, CreateDirectoriesKeepsTheRoot)
{
    ASSERT_EQ(0, chdir(folder.c_str()));
    // find counts the entries under x. The chain made here has one entry per slash in folder; for
    // example, /tmp/t gives x/tmp and x/tmp/t, which is 2. Any folder created relative to the
    // current folder under x would raise the count.
    commandOutput("mkdir -p " + folder + "/x" + folder);
    std::string deep = folder + "/one/two/three";
    EXPECT_TRUE(createDirectories(deep.c_str()));
    EXPECT_TRUE(isDirectory(deep.c_str()));
    EXPECT_EQ(commandOutput("find " + folder + "/x -mindepth 1 | wc -l"), std::to_string(std::count(folder.begin(), folder.end(), '/')) + "\n")
        << "nothing was made relative to the current folder";
    // Backslashes, a doubled separator and a trailing separator are all accepted, and the result
    // is folder/four/five.
    std::string windowsForm = folder + "\\four\\\\five\\";
    EXPECT_TRUE(createDirectories(windowsForm.c_str()));
    EXPECT_TRUE(isDirectory((folder + "/four/five").c_str()));
    // A bare drive counts as success, and a relative engine path is created under the current
    // folder set by chdir above.
    EXPECT_TRUE(createDirectories("c:"));
    EXPECT_TRUE(createDirectories("rel\\a"));
    EXPECT_TRUE(isDirectory((folder + "/rel/a").c_str()));
    commandOutput("printf x > " + folder + "/blocker");
    // A regular file in the way makes creation fail.
    EXPECT_FALSE(createDirectories((folder + "/blocker/sub").c_str()));
}

TEST_F(FileSystemTest, SplitPathAndAppendBackslash)
{
    // Each row gives the four expected parts: the directory keeps its trailing separator, and the
    // extension keeps its dot and holds only what follows the last dot.
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        { "c:\\games\\title\\save.dat", "c:", "\\games\\title\\", "save", ".dat" },
        { "save.tar.gz", "", "", "save.tar", ".gz" },
        { "dir.d\\noext", "", "dir.d\\", "noext", "" },
        { "/home/u/x.txt", "", "/home/u/", "x", ".txt" },
        { "d:", "d:", "", "", "" },
    };
    for (const Case& c : cases) {
        char drive[kMaxPath], directory[kMaxPath], name[kMaxPath], extension[kMaxPath];
        splitPath(c.path, drive, directory, name, extension);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
    }
    char only[kMaxPath];
    // Null output pointers skip those parts, so only the name is asked for.
    splitPath("a\\b.c", nullptr, nullptr, only, nullptr);
    EXPECT_STREQ(only, "b");

    // appendBackslash adds a separator to an empty string and does not add a second one when one
    // is already at the end.
    char text[kMaxPath] = "";
    appendBackslash(text);
    EXPECT_STREQ(text, "\\");
    appendBackslash(text);
    EXPECT_STREQ(text, "\\");
    strcpy(text, "c:\\dir");
    appendBackslash(text);
    EXPECT_STREQ(text, "c:\\dir\\");
}

TEST_F(FileSystemTest, CollectFilesMatchesFindIgnoringCase)
{
    // The names differ in case, one has no dot, and the folder Sub2.txt ends in .txt, so
    // collecting files only must leave it out.
    commandOutput("cd " + folder + " && touch a.txt B.TXT c.dat noext && mkdir sub Sub2.txt");
    // The alias target ends in a backslash, so patterns starting "$list\\" expand inside the test
    // folder.
    addPathAlias("list", (folder + "\\").c_str());
    CLinkedList<char*> list;
    // false gives bare names; the true call below gives full engine paths, with a backslash before
    // the name.
    collectFiles("$list\\*.txt", list, CollectFiles, false);
    EXPECT_EQ(drain(list), (std::vector<std::string> { "B.TXT", "a.txt" }));
    collectFiles("$list\\*", list, CollectDirectories, false);
    // find lists the folders directly inside the test folder, one per line and sorted, in the same
    // shape as the collected names.
    std::string found = commandOutput("cd " + folder + " && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\\n' | sort");
    std::string collected;
    for (const std::string& name : drain(list))
        collected += name + "\n";
    EXPECT_EQ(collected, found);
    collectFiles("$list\\*.*", list, CollectBoth, false);
    // Six entries: four files plus two folders.
    EXPECT_EQ(drain(list).size(), 6u) << "*.* also matches names without a dot";
    collectFiles("$list\\sub*", list, CollectDirectories, true);
    EXPECT_EQ(drain(list), (std::vector<std::string> { folder + "\\Sub2.txt", folder + "\\sub" }));
    // 7 is none of the collect kinds, so the list stays empty.
    collectFiles("$list\\?.TXT", list, 7, false);
    EXPECT_TRUE(drain(list).empty()) << "an unknown kind keeps nothing";
    // A pattern inside a missing folder gives an empty list rather than an error.
    collectFiles("$list\\none\\*", list, CollectBoth, false);
    EXPECT_EQ(list.count(), 0u);

    // findFiles returns a new list that the caller deletes; the pattern's case differs from the
    // file's, and the file is still found.
    CLinkedList<char*>* files = findFiles("$list\\NOEXT", CollectFiles, false);
    EXPECT_EQ(drain(*files), (std::vector<std::string> { "noext" }));
    delete files;
}

TEST_F(FileSystemTest, TemporaryFilesAreCreatedExclusivelyInAPrivateFolder)
{
    // The name comes back in engine form, so toHostPath converts it to check the real file.
    char* name = makeTempFileName("_drave", ".jpg");
    ASSERT_NE(name, nullptr);
    std::string host;
    ASSERT_TRUE(toHostPath(name, host));
    EXPECT_EQ(std::string(name).find('/'), std::string::npos) << "handed back in engine form";
    EXPECT_TRUE(isFile(name)) << "created, so nobody else can take the name";
    std::string privateFolder = host.substr(0, host.find_last_of('/'));
    // The private folder is open to its owner only, and the file can only be read and written by
    // its owner.
    EXPECT_EQ(commandOutput("stat -c %a " + privateFolder), "700\n");
    EXPECT_EQ(commandOutput("stat -c %a " + host), "600\n");
    std::string base = host.substr(host.find_last_of('/') + 1);
    EXPECT_EQ(base.substr(0, 6), "_drave");
    // Six prefix characters, four hex digits and the four-character extension, e.g.
    // "_drave1a2b.jpg".
    EXPECT_EQ(base.size(), 6u + 4u + 4u);
    char* second = makeTempFileName("_drave", ".jpg");
    ASSERT_NE(second, nullptr);
    EXPECT_STRNE(name, second);
    memFree(name);
    memFree(second);

    // Every candidate taken: after 101 names it gives up.
    for (unsigned n = 0; n < 0x10000 + 101; ++n) {
        char file[64];
        snprintf(file, sizeof file, "/full%04x.t", n);
        // O_CREAT makes an empty file, and the descriptor is closed at once because only the name
        // has to be taken.
        close(open((privateFolder + file).c_str(), O_CREAT | O_WRONLY, 0600));
    }
    // With every name the loop made already present, makeTempFileName returns null.
    EXPECT_EQ(makeTempFileName("full", ".t"), nullptr);
}

TEST_F(FileSystemTest, CurrentDirectoryFullPathAndSearchPath)
{
    commandOutput("mkdir -p " + folder + "/a " + folder + "/b && touch " + folder + "/b/x.ids");
    // The working folder is a, so relative engine paths resolve against it.
    ASSERT_EQ(0, chdir((folder + "/a").c_str()));
    std::string engineFolder = folder;
    // Engine form uses backslashes, so the expected values convert the host folder to match.
    std::replace(engineFolder.begin(), engineFolder.end(), '/', '\\');
    EXPECT_EQ(std::string(getCurrentDirectory()), engineFolder + "\\a");
    // ".." and "." are collapsed: from folder/a, "..\\b\\.\\x.ids" becomes folder\\b\\x.ids. A
    // name that does not exist, such as new.txt, still resolves.
    EXPECT_EQ(std::string(getFullPath("..\\b\\.\\x.ids")), engineFolder + "\\b\\x.ids");
    EXPECT_EQ(std::string(getFullPath("new.txt")), engineFolder + "\\a\\new.txt");
    // A 300-character name makes getFullPath return null.
    EXPECT_EQ(getFullPath(std::string(300, 'x').c_str()), nullptr);

    // The search path lists host folders separated by semicolons; the result joins the folder and
    // the name with a backslash, e.g. folder/b\\x.ids.
    std::string searchPath = folder + "/a;" + folder + "/b";
    EXPECT_EQ(std::string(findFileOnPath(searchPath.c_str(), "x.ids")), folder + "/b\\x.ids");
    // When nothing is found, the result is an empty string, not null.
    EXPECT_STREQ(findFileOnPath(searchPath.c_str(), "y.ids"), "");
}

TEST(DrivesTest, PrivateDriveFirstThenMounts)
{
    CLinkedList<DriveRecord> drives;
    // The first record must be the private C drive, of the fixed type. Every root must be a letter
    // from C to Z followed by ":\\", name an existing folder, and have a type from 0 to 5. Each
    // root path is freed with memFree.
    listDrives(drives);
    ASSERT_GE(drives.count(), 1u);
    EXPECT_STREQ(drives.front().rootPath, "C:\\");
    EXPECT_EQ(drives.front().type, DriveFixed);
    for (DriveRecord& drive : drives) {
        std::string root = drive.rootPath;
        EXPECT_TRUE(root.size() == 3 && root[0] >= 'C' && root[0] <= 'Z' && root.substr(1) == ":\\") << root;
        EXPECT_TRUE(isDirectory(drive.rootPath)) << root;
        EXPECT_GE(drive.type, 0);
        EXPECT_LE(drive.type, 5);
        memFree(drive.rootPath);
    }
    EXPECT_FALSE(findDriveByLabel("NO SUCH LABEL", DriveCdRom, "cd"));
    // An empty label matches the private drive, and the alias name passed in then expands to that
    // drive's root.
    ASSERT_TRUE(findDriveByLabel("", DriveFixed, "cdrive")) << "the private drive has no label";
    EXPECT_STREQ(expandPathAlias("$cdrive\\x"), "C:\\x");
}

TEST(FileDialogTest, WithoutZenityTheDialogIsCancelled)
{
    // With PATH set to an empty folder zenity cannot be found, so both dialogs return null; PATH
    // is restored afterwards.
    std::string savedPath = getenv("PATH");
    std::string empty = makeTestFolder();
    setenv("PATH", empty.c_str(), 1);
    EXPECT_EQ(openFileDialog("Open", nullptr), nullptr);
    EXPECT_EQ(saveFileDialog("Save", "sav"), nullptr);
    setenv("PATH", savedPath.c_str(), 1);
}

TEST(FileDialogTest, ZenityGetsAnArgumentVectorAndItsAnswerComesBackInEngineForm)
{
    std::string bin = makeTestFolder();
    std::string log = bin + "/arguments";
    // A stand-in for zenity: records its arguments one per line and answers with a chosen file.
    writeHostFile(bin + "/zenity", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> " + log + "; done\n"
        "[ -n \"$ZENITY_ANSWER\" ] || exit 1\necho \"$ZENITY_ANSWER\"\n");
    // The script must be executable, and its folder goes first on PATH, so it is found before any
    // other zenity.
    chmod((bin + "/zenity").c_str(), 0755);
    std::string savedPath = getenv("PATH");
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

    // The answer contains a space, which shows the reply is taken as one whole path.
    writeHostFile(bin + "/chosen file.txt", "");
    setenv("ZENITY_ANSWER", (bin + "/chosen file.txt").c_str(), 1);
    // The title holds shell syntax. The log shows it reached the program as one literal argument,
    // and no file named pwned appears, so nothing expanded it.
    const char* chosen = openFileDialog("Pick $(touch pwned); `id`", "txt");
    ASSERT_NE(chosen, nullptr);
    std::string engineBin = bin;
    std::replace(engineBin.begin(), engineBin.end(), '/', '\\');
    EXPECT_EQ(std::string(chosen), engineBin + "\\chosen file.txt");
    // Each log line is one argument: the open dialog passes file-selection, the title and a filter
    // built from the extension.
    EXPECT_EQ(readHostFile(log), "--file-selection\n--title=Pick $(touch pwned); `id`\n--file-filter=*.txt Files | *.txt\n");
    EXPECT_FALSE(isFile("pwned"));

    unlink(log.c_str());
    // The answer has no extension, so saveFileDialog adds ".sav". The save dialog also passes
    // --save and --confirm-overwrite, and its filter has no "Files" label.
    setenv("ZENITY_ANSWER", (bin + "/save").c_str(), 1);
    const char* saved = saveFileDialog("Save", "sav");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(std::string(saved), engineBin + "\\save.sav") << "the default extension is added";
    EXPECT_EQ(readHostFile(log), "--file-selection\n--title=Save\n--save\n--confirm-overwrite\n--file-filter=*.sav | *.sav\n");

    unlink(log.c_str());
    setenv("ZENITY_ANSWER", (bin + "/chosen file.txt").c_str(), 1);
    // With no extension given, the filter is "All Files | *".
    EXPECT_NE(openFileDialog("Any", nullptr), nullptr);
    EXPECT_EQ(readHostFile(log), "--file-selection\n--title=Any\n--file-filter=All Files | *\n");

    // With no answer the script exits with 1, and the dialog returns null, as it does for a
    // cancel.
    unsetenv("ZENITY_ANSWER");
    EXPECT_EQ(openFileDialog("Cancel", nullptr), nullptr);
    setenv("PATH", savedPath.c_str(), 1);
}

// A trashing from another file system copies its item into the trash under a partial name first.
// What one killed meanwhile left (the partial and the item's .trashinfo, which keeps the name
// taken) goes at the next trashing, which then takes that name; what a trashing still copying has
// made stays.
TEST_F(FileSystemTest, WhatAKilledTrashingLeftGoesAtTheNext)
{
    // Both trash subfolders are created first so the partials can be placed in them.
    const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash";
    std::filesystem::create_directories(trash + "/files");
    std::filesystem::create_directories(trash + "/info");
    // album's partial has no living writer, and its .trashinfo holds the name; song's partial
    // belongs to a running writer, and its .trashinfo holds that name too.
    const std::string killed = leaveAbandonedPartial(trash + "/files/album", ".part-", true);
    writeHostFile(trash + "/info/album.trashinfo", "[Trash Info]\nPath=/elsewhere/album\n");
    LivePartialWriter copying(trash + "/files/song", ".part-", true);
    writeHostFile(trash + "/info/song.trashinfo", "[Trash Info]\nPath=/elsewhere/song\n");
    commandOutput("mkdir " + path("album") + " " + path("song"));

    // Trashing album removes the dead partial and its .lock, takes the name album, and rewrites
    // the .trashinfo with the real original path.
    ASSERT_TRUE(deleteTree(path("album").c_str()));
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_FALSE(std::filesystem::exists(killed + ".lock"));
    EXPECT_TRUE(isDirectory((trash + "/files/album").c_str()));
    EXPECT_NE(readHostFile(trash + "/info/album.trashinfo").find("Path=" + folder + "/album\n"), std::string::npos);

    // song is still taken, so the trashed folder becomes song.2, the running writer's partial
    // keeps its entries, and song's old .trashinfo is left unchanged.
    ASSERT_TRUE(deleteTree(path("song").c_str()));
    EXPECT_TRUE(isDirectory((trash + "/files/song.2").c_str()));
    EXPECT_FALSE(entriesIn(copying.path()).empty()) << "the live writer's tree went";
    EXPECT_EQ(readHostFile(trash + "/info/song.trashinfo"), "[Trash Info]\nPath=/elsewhere/song\n");
}

}
