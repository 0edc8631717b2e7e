// Trees moved across file systems (File:move) and trashed from another file system than the
// trash's (File:deleteTree) while the tree changes under the copy, at moments that the copy's own
// opens give, held by a watcher while the test acts (support/HeldOpens.h): the source's name, at
// the top or one level down, pointed at another folder of the title user's, by another user who may
// write the folder or by another process of the title user's, when the copy opens it, during the
// copy or at its end; files added to folders already copied, a folder renamed from one not yet
// copied into one copied, a file written to after its copy; a move killed at any of its opens.
// What the copy did not take stays where it is, whole, and nothing goes from the source that does
// not stand whole at the destination. A folder that cannot be emptied stays with what it holds, and
// its item keeps its .trashinfo. Onto a FUSE file system (tools/flushfs), a tree is on the disk,
// entry by entry, before anything of its source goes, and a rename that refuses RENAME_NOREPLACE
// neither stops a move nor lets it replace a target. Where folder flushes never reach the disk, the
// target's name is on it before the source goes; a move killed at its last step leaves nothing that
// the same move run again does not clear or complete, and what the user makes of the target after a
// killed move (or puts in a placeholder's place) outlasts later moves, copies and trashings; a
// trashed item whose flush fails after its rename keeps its .trashinfo.
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/FileTransfer.h"
#include "foundation/PartialFiles.h"
#include "foundation/TreeFlush.h"
#include "support/FileTestKit.h"
#include "support/FlushRecordingMount.h"
#include "support/HeldOpens.h"
#include "support/OwnedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

enum class Operation { Move, Trash };
const Operation kOperations[] = { Operation::Move, Operation::Trash };

const char* nameOf(Operation operation)
{
    return operation == Operation::Move ? "File:move" : "File:deleteTree";
}

// The title user's tree "album": files at the top and below, a link, folders within folders.
const std::vector<std::pair<std::string, std::string>> kAlbumFiles = {
    { "a.txt", "the first picture" },
    { "b.txt", "the second picture" },
    { "sub/c.txt", "the third picture" },
    { "sub/d.txt", "the fourth picture" },
    { "sub/deeper/e.txt", "the fifth picture" },
    { "one/inner1/f1.txt", "the sixth picture" },
    { "two/inner2/f2.txt", "the seventh picture" },
};

// Makes the tree album in folder; false when it could not.
bool makeAlbum(const std::string& folder)
{
    std::error_code failed;
    for (const auto& [path, bytes] : kAlbumFiles) {
        const std::string file = folder + "/album/" + path;
        std::filesystem::create_directories(file.substr(0, file.find_last_of('/')), failed);
        writeHostFile(file, bytes);
    }
    std::filesystem::create_symlink("a.txt", folder + "/album/link", failed);
    return !failed && readHostFile(folder + "/album/sub/deeper/e.txt") == "the fifth picture";
}

// The folders of the tree album, below it ("" for its own).
const std::vector<std::string> kAlbumFolders = { "", "sub", "sub/deeper", "one", "one/inner1", "two", "two/inner2" };

// Makes the title user's private folder (mode 0700) at path with two files; false when it could not.
bool makePhotos(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0)
        return false;
    writeHostFile(path + "/p1.jpg", "a private photo");
    writeHostFile(path + "/p2.jpg", "another private photo");
    return readHostFile(path + "/p2.jpg") == "another private photo";
}

// Where a run takes place: the folder that holds the tree, which every user may write (no sticky
// bit), and on another file system what is the title user's: the folder a move goes to ("moved")
// and the data home ("data") with its trash. Tests that use it run as root.
class Places {
public:
    Places()
        : m_elsewhere(m_shared.path())
    {
    }

    // Why the places could not be made, or "" once they are, with what the title user made there
    // by make (true when it made it).
    std::string make(const std::function<bool()>& make)
    {
        if (m_shared.path().empty())
            return "no folder of every user could be made in /tmp";
        if (m_elsewhere.path().empty() || chmod(m_elsewhere.path().c_str(), 0777) != 0)
            return "neither /dev/shm nor the build folder lies on another file system than /tmp";
        const int made = runAsUser(kTitleUser, [&] {
            std::error_code failed;
            std::filesystem::create_directories(m_elsewhere.path() + "/moved", failed);
            std::filesystem::create_directories(m_elsewhere.path() + "/data/Trash/files", failed);
            std::filesystem::create_directories(m_elsewhere.path() + "/data/Trash/info", failed);
            return !failed && make() ? 0 : 1;
        });
        if (made == -1)
            return "no child process could become user " + std::to_string(kTitleUser);
        return made == 0 ? "" : "the title user could not make its files";
    }

    const std::string& folder() const { return m_shared.path(); }
    std::string source(const std::string& name) const { return m_shared.path() + "/" + name; }
    std::string destinationFolder(Operation operation) const
    {
        return m_elsewhere.path() + (operation == Operation::Move ? "/moved" : "/data/Trash/files");
    }
    std::string destination(Operation operation) const { return destinationFolder(operation) + "/album"; }
    std::string trashInfo() const { return m_elsewhere.path() + "/data/Trash/info/album.trashinfo"; }

    // Moves or trashes the source "album" as the title user: whether the operation says it did it
    // all (-1 when it could not run).
    int operate(Operation operation) const
    {
        return runAsUser(kTitleUser, [&] {
            setenv("XDG_DATA_HOME", (m_elsewhere.path() + "/data").c_str(), 1);
            const std::string from = source("album");
            const bool done = operation == Operation::Move ? moveFile(from.c_str(), destination(operation).c_str())
                                                           : deleteTree(from.c_str());
            return done ? 1 : 0;
        });
    }

private:
    FolderOfEveryUser m_shared;
    FolderOnAnotherFileSystem m_elsewhere;
};

// Why these tests cannot run here, or "".
std::string watchedRunsRefused()
{
    if (geteuid() != 0)
        return "users can only be made, and opens held, by root; this test runs as user " + std::to_string(geteuid());
    return heldOpensRefusal();
}

// Whether the destination of the operation stands now (the watcher asks without opening it).
bool stands(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Each file of the tree as it was is where it was (its place in the source, as renamed) or at the
// destination, whole.
void expectNoFileLost(
    const std::function<std::string(const std::string&)>& placeInSource, const std::string& destination)
{
    for (const auto& [path, bytes] : kAlbumFiles)
        EXPECT_TRUE(readHostFile(placeInSource(path)) == bytes || readHostFile(destination + "/" + path) == bytes)
            << path << " was lost";
}

enum class Moment { Looked, Opening, During, End };

// Another user who may write the folder that holds the name, or another process of the title
// user's, renames what the source's name (at the top or one level down) names to "<name>.B" and
// the title user's private folder "photos" to the name: at the top, between the operation's look at
// the source and the copy's open of it (when the sweep of the destination opens its folder); when
// the copy opens the folder of that name, when it opens a file in it, or once the copy stands at
// the destination. The private folder
// keeps every file where it now is, and each file of the tree is where it was or whole at the
// destination. One level down, another user swaps two folders in the tree's top folder, which that
// user may write then: a folder that a user may not write is renamed by them only within its folder.
TEST(TreeMoves, ANameSwappedForAnotherFolderKeepsThatFolderWhole)
{
    if (const std::string refused = watchedRunsRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    struct Swap {
        const char* what;
        uid_t swapper;
        const char* name;   // below the folder of the tree, what is swapped
        const char* photos; // where the private folder lies
        const char* file;   // a file of what the name names, the copy's opening of which is "during"
    };
    const Swap swaps[] = {
        { "at the top, by another user", kOtherUser, "album", "photos", "album/a.txt" },
        { "at the top, by the title user", kTitleUser, "album", "photos", "album/a.txt" },
        { "one level down, by another user", kOtherUser, "album/sub", "album/photos", "album/sub/c.txt" },
        { "one level down, by the title user", kTitleUser, "album/sub", "photos", "album/sub/c.txt" },
    };
    struct When {
        Moment moment;
        const char* what;
    };
    const When moments[] = {
        { Moment::Looked, "between the look at it and the copy's open" },
        { Moment::Opening, "when the copy opens it" },
        { Moment::During, "during the copy" },
        { Moment::End, "at the copy's end" },
    };
    for (const Operation operation : kOperations)
        for (const Swap& swap : swaps)
            for (const When& when : moments) {
                if (when.moment == Moment::Looked && std::string(swap.name) != "album")
                    continue; // the walk below opens nothing between its look at a folder and its open
                SCOPED_TRACE(std::string(nameOf(operation)) + ", " + swap.what + ", " + when.what);
                const Moment moment = when.moment;
                Places places;
                const std::string name = places.source(swap.name), photos = places.source(swap.photos);
                const std::string refused = places.make([&] {
                    return makeAlbum(places.folder()) && makePhotos(photos)
                        && (swap.swapper == kTitleUser || chmod(places.source("album").c_str(), 0777) == 0);
                });
                ASSERT_EQ(refused, "");
                const std::string photosBefore = treeListing(photos);
                const std::string destination = places.destination(operation);
                const std::string watched = moment == Moment::Opening ? name
                    : moment == Moment::During                        ? places.source(swap.file)
                                                                      : places.destinationFolder(operation);
                // The sweep of the destination's partials opens its folder after the look at the
                // source, the second open of that folder: before the look, File:move opens it to
                // find the destination's name (whose case it matches), File:deleteTree to sweep
                // the trash's files/.
                const int sweepAfterTheLook = 2;
                HeldOpens held({ watched }, [&, swapped = false, opens = 0](size_t, pid_t) mutable {
                    ++opens;
                    if (swapped || (moment == Moment::End && !stands(destination))
                        || (moment == Moment::Looked && opens != sweepAfterTheLook))
                        return false;
                    swapped = runAsUser(swap.swapper, [&] {
                        return rename(name.c_str(), (name + ".B").c_str()) == 0
                                && rename(photos.c_str(), name.c_str()) == 0
                            ? 0
                            : 1;
                    }) == 0;
                    return swapped;
                });
                ASSERT_TRUE(held.watching());
                EXPECT_NE(places.operate(operation), -1);
                EXPECT_EQ(held.stop(), 1) << "the swap was not made";
                EXPECT_EQ(treeListing(name), photosBefore) << "the private folder lost files";
                const std::string swappedAway = std::string(swap.name) + ".B/";
                expectNoFileLost(
                    [&](const std::string& path) {
                        std::string place = "album/" + path;
                        if (place.starts_with(std::string(swap.name) + "/"))
                            place = swappedAway + place.substr(std::string(swap.name).size() + 1);
                        return places.source(place);
                    },
                    destination);
                if (operation == Operation::Trash) {
                    EXPECT_EQ(stands(places.trashInfo()), stands(destination)) << "an item and its .trashinfo";
                }
            }
}

// While the copy runs, a folder not yet copied loses its subfolder to one already copied (when the
// copy opens the second of two folders), and once the copy stands at the destination, files are
// added at the top and below and a copied file is written to. All of it stays in the source, whole,
// with the folders that hold it; the rest of the tree goes.
TEST(TreeMoves, WhatIsAddedOrChangedAfterItsCopyStaysInTheSource)
{
    if (const std::string refused = watchedRunsRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    for (const Operation operation : kOperations) {
        SCOPED_TRACE(nameOf(operation));
        Places places;
        ASSERT_EQ(places.make([&] { return makeAlbum(places.folder()); }), "");
        const std::string destination = places.destination(operation);
        const std::string album = places.source("album");
        const std::string folders[] = { "one", "two" };
        // In the watcher: which of the two folders the copy opened first (2 for none yet).
        HeldOpens held({ album + "/one", album + "/two", places.destinationFolder(operation) },
            [&, first = size_t(2), renamed = false, added = false](size_t index, pid_t) mutable {
                if (index < 2 && first == 2)
                    first = index;
                if (index < 2 && index != first && !renamed) {
                    const std::string inner = "/inner" + std::to_string(index + 1);
                    renamed = rename((album + "/" + folders[index] + inner).c_str(),
                                  (album + "/" + folders[first] + inner).c_str())
                        == 0;
                    return renamed;
                }
                if (index < 2 || added || !stands(destination))
                    return false;
                writeHostFile(album + "/new.txt", "added at the top");
                writeHostFile(album + "/sub/new.txt", "added below");
                std::FILE* written = std::fopen((album + "/sub/c.txt").c_str(), "a");
                added = written && std::fputs(", written to after its copy", written) >= 0 && std::fclose(written) == 0;
                return added;
            });
        ASSERT_TRUE(held.watching());
        EXPECT_EQ(places.operate(operation), 0) << "the operation said the whole source was gone";
        EXPECT_EQ(held.stop(), 2) << "the subfolder was not renamed or the files not added";

        ASSERT_TRUE(std::filesystem::is_directory(album)) << "the source went with what was added to it";
        // Which folder was copied first shows in the source: the one that holds both subfolders.
        const std::string early = std::filesystem::exists(album + "/one") ? "one" : "two";
        const std::string later = early == "one" ? "two" : "one", number = later == "one" ? "1" : "2";
        const std::string renamedIn = early + "/inner" + number, renamedFile = renamedIn + "/f" + number + ".txt";
        std::vector<std::string> kept
            = { "new.txt", "sub/", "sub/c.txt", "sub/new.txt", early + "/", renamedIn + "/", renamedFile };
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(entriesIn(album), kept);
        EXPECT_EQ(readHostFile(album + "/new.txt"), "added at the top");
        EXPECT_EQ(readHostFile(album + "/sub/new.txt"), "added below");
        EXPECT_EQ(readHostFile(album + "/sub/c.txt"), "the third picture, written to after its copy");
        for (const auto& [path, bytes] : kAlbumFiles) {
            if (path.starts_with(later + "/inner")) { // renamed away before its copy
                EXPECT_FALSE(std::filesystem::exists(destination + "/" + path));
                EXPECT_EQ(readHostFile(album + "/" + renamedFile), bytes);
            } else {
                EXPECT_EQ(readHostFile(destination + "/" + path), bytes) << path;
            }
        }
        if (operation == Operation::Trash) {
            EXPECT_TRUE(stands(places.trashInfo()));
        }
    }
}

// Once the copy stands at the destination, a file of the source is replaced by another of the same
// bytes and modification time: that is no file the copy took, and it stays in the source with the
// folders that hold it; the rest of the tree goes.
TEST(TreeMoves, AFileReplacedByAnotherOfTheSameBytesAndTimeStays)
{
    if (const std::string refused = watchedRunsRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    for (const Operation operation : kOperations) {
        SCOPED_TRACE(nameOf(operation));
        Places places;
        ASSERT_EQ(places.make([&] { return makeAlbum(places.folder()); }), "");
        const std::string destination = places.destination(operation);
        const std::string file = places.source("album/sub/c.txt"), twin = file + ".twin";
        HeldOpens held({ places.destinationFolder(operation) }, [&, replaced = false](size_t, pid_t) mutable {
            struct stat copied;
            if (replaced || !stands(destination) || lstat(file.c_str(), &copied) != 0)
                return false;
            writeHostFile(twin, readHostFile(file));
            const struct timespec times[2] = { copied.st_atim, copied.st_mtim };
            replaced = chown(twin.c_str(), copied.st_uid, copied.st_gid) == 0
                && chmod(twin.c_str(), copied.st_mode & 07777) == 0 && utimensat(AT_FDCWD, twin.c_str(), times, 0) == 0
                && rename(twin.c_str(), file.c_str()) == 0;
            return replaced;
        });
        ASSERT_TRUE(held.watching());
        EXPECT_EQ(places.operate(operation), 0) << "the operation said the whole source was gone";
        EXPECT_EQ(held.stop(), 1) << "the file was not replaced";
        EXPECT_EQ(entriesIn(places.source("album")), (std::vector<std::string> { "sub/", "sub/c.txt" }));
        EXPECT_EQ(readHostFile(file), "the third picture");
        for (const auto& [path, bytes] : kAlbumFiles)
            EXPECT_EQ(readHostFile(destination + "/" + path), bytes) << path;
    }
}

// A tree with a folder that its user may not write (mode 0555) is trashed from another file
// system: the item stands whole in the trash and keeps its .trashinfo, and of the source only that
// folder stays, with what it holds.
TEST(TreeMoves, AFolderThatCannotBeEmptiedStaysAndItsItemKeepsItsTrashInfo)
{
    const FolderOfEveryUser shared;
    ASSERT_FALSE(shared.path().empty());
    const FolderOnAnotherFileSystem elsewhere(shared.path());
    if (elsewhere.path().empty())
        GTEST_SKIP() << "neither /dev/shm nor the build folder lies on another file system than " << shared.path();
    ASSERT_EQ(chmod(elsewhere.path().c_str(), 0777), 0);
    const std::string album = shared.path() + "/album", trash = elsewhere.path() + "/data/Trash";
    enum Outcome { Kept, NotMade, ReportedWhole, NotInTrash, NoTrashInfo, SourceLeftWrong };
    const int outcome = runUnprivileged([&] {
        std::error_code failed;
        std::filesystem::create_directories(album + "/locked", failed);
        writeHostFile(album + "/a.txt", "removed from its place");
        writeHostFile(album + "/locked/kept.txt", "kept in its place");
        if (failed || chmod((album + "/locked").c_str(), 0555) != 0)
            return int(NotMade);
        setenv("XDG_DATA_HOME", (elsewhere.path() + "/data").c_str(), 1);
        const bool whole = deleteTree(album.c_str());
        chmod((album + "/locked").c_str(), 0755);
        if (whole)
            return int(ReportedWhole);
        if (readHostFile(trash + "/files/album/a.txt") != "removed from its place"
            || readHostFile(trash + "/files/album/locked/kept.txt") != "kept in its place")
            return int(NotInTrash);
        if (readHostFile(trash + "/info/album.trashinfo").find("\nPath=" + album + "\n") == std::string::npos)
            return int(NoTrashInfo);
        return entriesIn(album) == std::vector<std::string> { "locked/", "locked/kept.txt" } ? int(Kept)
                                                                                             : int(SourceLeftWrong);
    });
    EXPECT_EQ(outcome, int(Kept)) << "1: the tree was not made, 2: the trashing said all went, 3: the trash "
                                     "lacks the item, 4: or its .trashinfo, 5: more or less of the source stayed";
}

// A move across file systems killed at each open it makes in turn (of the source's files and
// folders and of the destination's folder: before the copy, during it, once it stands at the
// destination and while the source goes) leaves, once the next move's sweep has run, either the
// source untouched and nothing at the destination, or the whole tree at the destination.
TEST(TreeMoves, AMoveKilledAtAnyOpenLeavesTheSourceOrTheWholeTree)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may hold opens; this test runs as user " << geteuid();
    if (const std::string refused = heldOpensRefusal(); !refused.empty())
        GTEST_SKIP() << refused;
    const std::string folder = makeTestFolder();
    const FolderOnAnotherFileSystem elsewhere(folder);
    if (elsewhere.path().empty())
        GTEST_SKIP() << "neither /dev/shm nor the build folder lies on another file system than " << folder;
    const std::string source = folder + "/album", destination = elsewhere.path() + "/album";
    // How many kills came before the copy stood at the destination, after it with the source
    // whole, and while the source went.
    int beforeTheCopyStood = 0, afterItStood = 0, whileTheSourceWent = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at open " + std::to_string(killAt));
        ASSERT_LT(killAt, 1000) << "the move never ran to its end";
        std::filesystem::remove_all(source);
        std::filesystem::remove_all(destination);
        ASSERT_TRUE(makeAlbum(folder));
        const std::string before = treeListing(source);
        std::vector<std::string> watched = { elsewhere.path() };
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source))
            if (!entry.is_symlink())
                watched.push_back(entry.path().string());
        watched.push_back(source);
        HeldOpens held(watched, [killAt, opens = 0](size_t, pid_t opener) mutable {
            return ++opens == killAt && kill(opener, SIGKILL) == 0;
        });
        ASSERT_TRUE(held.watching());
        OwnedChild mover([&] { _exit(moveFile(source.c_str(), destination.c_str()) ? 0 : 1); });
        const std::optional<int> status = mover.waitFor(kPeerPatience);
        const int killed = held.stop();
        ASSERT_TRUE(status.has_value());
        if (killed == 0) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
            EXPECT_FALSE(std::filesystem::exists(source));
            EXPECT_EQ(treeListing(destination), before);
            break;
        }
        ASSERT_EQ(killed, 1);
        removeAbandonedPartials(destination, kCopyPartialMarker);
        const std::vector<std::string> left = namesIn(elsewhere.path());
        if (left.empty()) {
            EXPECT_EQ(treeListing(source), before) << "the source was touched";
            ++beforeTheCopyStood;
        } else {
            EXPECT_EQ(left, std::vector<std::string> { "album" });
            EXPECT_EQ(treeListing(destination), before) << "the tree at the destination is not whole";
            ++(std::filesystem::exists(source) && treeListing(source) == before ? afterItStood : whileTheSourceWent);
        }
    }
    EXPECT_GT(beforeTheCopyStood, 0);
    EXPECT_GT(afterItStood, 0);
    EXPECT_GT(whileTheSourceWent, 0);
    RecordProperty("kills",
        std::to_string(beforeTheCopyStood) + " before the copy stood, " + std::to_string(afterItStood) + " after it, "
            + std::to_string(whileTheSourceWent) + " while the source went");
}

// What a FUSE daemon's record of flushes (support/FlushRecordingMount.h) tells of the tree album,
// copied in a partial folder at the mount's top, in the record's order: "fsync <path>" for a file,
// "fsyncdir <path>" for a folder, each path below the tree ("" for its own folder); "fsyncdir /"
// for the mount's top folder.
std::vector<std::string> albumFlushes(const std::vector<std::string>& record)
{
    const std::string partial = "/album" + std::string(kCopyPartialMarker);
    std::vector<std::string> flushes;
    for (const std::string& line : record) {
        const size_t space = line.find(' ');
        const std::string kind = line.substr(0, space), path = line.substr(space + 1);
        if (path == "/")
            flushes.push_back(line);
        else if (path.starts_with(partial)) {
            // Past the token and the secret that the tree lies under in the partial folder.
            const std::string inPartial = path.substr(partial.size() + 16);
            const size_t tree = inPartial.find('/', 1);
            if (inPartial.starts_with("/"))
                flushes.push_back(kind + " " + (tree == std::string::npos ? "" : inPartial.substr(tree + 1)));
        }
    }
    return flushes;
}

// A tree moved onto a FUSE file system, whose daemon hears nothing of a syncfs, is flushed file by
// file and folder by folder, and then the folder it was renamed into, all before anything of the
// source goes: when the source's removal first opens its folder, the daemon has received every
// flush, the first that of the destination's folder once the partial folder is made there, the
// last that of the destination's folder again. (A machine with much unwritten data has every
// entry flushed singly wherever it goes, so the file system is also checked to be one whose syncfs
// is not trusted, as a tmpfs's is.)
TEST(TreeMoves, ATreeMovedOntoFuseIsFlushedEntryByEntryBeforeItsSourceGoes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may hold opens; this test runs as user " << geteuid();
    if (const std::string refused = heldOpensRefusal(); !refused.empty())
        GTEST_SKIP() << refused;
    const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Taken);
    if (!mount.refusal().empty())
        GTEST_SKIP() << mount.refusal();
    const std::string folder = makeTestFolder();
    ASSERT_TRUE(makeAlbum(folder));
    const std::string source = folder + "/album", destination = mount.path() + "/album";
    const std::string before = treeListing(source);
    std::vector<std::string> expected;
    for (const auto& [path, bytes] : kAlbumFiles)
        expected.push_back("fsync " + path);
    for (const std::string& path : kAlbumFolders)
        expected.push_back("fsyncdir " + path);
    std::sort(expected.begin(), expected.end());
    // Whether the record holds the destination folder's flush, the tree's, each once, and then the
    // destination folder's again.
    const auto wholeRecord = [&](std::vector<std::string> flushes) {
        if (flushes.size() < 2 || flushes.front() != "fsyncdir /" || flushes.back() != "fsyncdir /")
            return false;
        flushes.pop_back();
        flushes.erase(flushes.begin());
        std::sort(flushes.begin(), flushes.end());
        return flushes == expected;
    };
    const std::string record = mount.recordPath();
    HeldOpens held({ source }, [&, looked = false](size_t, pid_t) mutable {
        if (looked || !stands(destination))
            return false;
        looked = true;
        return wholeRecord(albumFlushes(FlushRecordingMount::flushesIn(record)));
    });
    ASSERT_TRUE(held.watching());
    EXPECT_TRUE(moveFile(source.c_str(), destination.c_str()));
    EXPECT_EQ(held.stop(), 1) << "the source's removal opened its folder before the tree was on the disk";
    EXPECT_TRUE(wholeRecord(albumFlushes(mount.flushes()))) << testing::PrintToString(mount.flushes());
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(treeListing(destination), before);
    for (const auto& [folder, trusted] : { std::pair(mount.path(), false), std::pair(std::string("/dev/shm"), true) }) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << folder;
        EXPECT_EQ(wholeFlushWritesEverything(fd), trusted) << folder;
        close(fd);
    }
}

// What stands at path: a folder's tree listing, a file's mode, modification time and bytes, or ""
// for nothing.
std::string whatStands(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return "";
    if (S_ISDIR(info.st_mode))
        return treeListing(path);
    return "file " + std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "."
        + std::to_string(info.st_mtim.tv_nsec) + " " + readHostFile(path);
}

// Empty folders from and to, and in from an album: a tree or a file. Gives the album's path and
// the path it is moved to in to.
std::pair<std::string, std::string> layAlbum(const std::string& from, const std::string& to, bool tree)
{
    std::filesystem::remove_all(from);
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(from);
    std::filesystem::create_directories(to);
    if (tree)
        EXPECT_TRUE(makeAlbum(from));
    else
        writeHostFile(from + "/album", "a picture");
    return { from + "/album", to + "/album" };
}

// On a FUSE file system whose rename answers RENAME_NOREPLACE by EINVAL, a tree or a file moved
// there, from another file system or within it, arrives whole where nothing was; where a file, a
// folder with a file or an empty folder stands, or appears as the rename is refused (the kernel
// itself refuses a target that stood before), the move fails with EEXIST and leaves the source and
// the target as they were. No partial is left behind. A file copied there arrives, and over a file
// there replaces it, as File:copy does.
TEST(TreeMoves, WhereRenamesMayReplaceAMoveCompletesAndReplacesNothing)
{
    const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Refused);
    if (!mount.refusal().empty())
        GTEST_SKIP() << mount.refusal();
    const std::string elsewhere = makeTestFolder();
    enum class Target { Nothing, File, FolderWithAFile, EmptyFolder };
    const std::pair<Target, const char*> targets[] = {
        { Target::Nothing, "onto nothing" },
        { Target::File, "onto a file" },
        { Target::FolderWithAFile, "onto a folder with a file" },
        { Target::EmptyFolder, "onto an empty folder" },
    };
    for (const bool across : { true, false })
        for (const bool tree : { true, false })
            for (const auto& [target, what] : targets) {
                SCOPED_TRACE(std::string(tree ? "a tree" : "a file")
                    + (across ? " from another file system " : " within it ") + what);
                const std::string to = mount.path() + "/to";
                const auto [source, destination] = layAlbum((across ? elsewhere : mount.path()) + "/from", to, tree);
                if (target == Target::File)
                    writeHostFile(destination, "the target");
                else if (target != Target::Nothing) {
                    ASSERT_EQ(mkdir(destination.c_str(), 0755), 0);
                }
                if (target == Target::FolderWithAFile)
                    writeHostFile(destination + "/kept.txt", "kept in the target");
                const std::string sourceBefore = whatStands(source), targetBefore = whatStands(destination);
                errno = 0;
                const bool moved = moveFile(source.c_str(), destination.c_str());
                const int reason = errno;
                if (target == Target::Nothing) {
                    EXPECT_TRUE(moved);
                    EXPECT_EQ(whatStands(source), "");
                    EXPECT_EQ(whatStands(destination), sourceBefore);
                } else {
                    EXPECT_FALSE(moved);
                    EXPECT_EQ(reason, EEXIST) << std::strerror(reason);
                    EXPECT_EQ(whatStands(source), sourceBefore);
                    EXPECT_EQ(whatStands(destination), targetBefore);
                }
                EXPECT_EQ(namesIn(to), std::vector<std::string> { "album" }) << "a partial was left behind";
            }
    // Where the target appears in the moment between the refusal and what the move does then, it
    // stays too.
    const FlushRecordingMount racing(FlushRecordingMount::NoReplace::RefusedAsTheTargetAppears);
    ASSERT_EQ(racing.refusal(), "");
    for (const bool across : { true, false })
        for (const bool tree : { true, false }) {
            SCOPED_TRACE(std::string(tree ? "a tree" : "a file") + (across ? " from another file system" : " within it")
                + " as the target appears");
            const std::string to = racing.path() + "/to";
            const auto [source, destination] = layAlbum((across ? elsewhere : racing.path()) + "/from", to, tree);
            const std::string sourceBefore = whatStands(source);
            errno = 0;
            EXPECT_FALSE(moveFile(source.c_str(), destination.c_str()));
            EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
            EXPECT_EQ(whatStands(source), sourceBefore);
            if (tree)
                EXPECT_EQ(entriesIn(destination), std::vector<std::string> {}) << "the empty folder made meanwhile";
            else
                EXPECT_EQ(readHostFile(destination), "made meanwhile");
            EXPECT_EQ(namesIn(to), std::vector<std::string> { "album" }) << "a partial was left behind";
        }
    const std::string photo = elsewhere + "/photo.jpg", copied = mount.path() + "/photo.jpg";
    for (const char* bytes : { "a picture", "another picture" }) {
        writeHostFile(photo, bytes);
        EXPECT_TRUE(copyFileKeepTime(photo.c_str(), copied.c_str()));
        EXPECT_EQ(readHostFile(copied), bytes);
    }
}

// The words of a line of a flush_recording_fs record: what was called, the path and, for a link
// or a rename, the new path.
std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    for (size_t at = 0; at <= line.size();) {
        const size_t space = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

// Whether the change at line change of a record is on the disk before line before, as a
// journalling disk underneath a FUSE file system whose folder flushes never reach it keeps
// changes: a file's flush (fsync) puts on the disk the changes made up to that file's last change,
// and no other call puts anything there. What changes a file is its making, writing, truncation,
// attributes, and a link or rename to its name.
bool onTheDiskBefore(const std::vector<std::string>& calls, size_t change, size_t before)
{
    for (size_t flush = change + 1; flush < before; ++flush) {
        const std::vector<std::string> flushed = wordsOf(calls[flush]);
        if (flushed[0] != "fsync")
            continue;
        for (size_t last = change; last < flush; ++last) {
            const std::vector<std::string> words = wordsOf(calls[last]);
            const bool named = words[0] == "link" || words[0] == "rename" ? words.size() > 2 && words[2] == flushed[1]
                                                                          : words.size() > 1 && words[1] == flushed[1];
            if (named && words[0] != "fsync" && words[0] != "unlink" && words[0] != "rmdir")
                return true;
        }
    }
    return false;
}

// A tree, a file or a link moved, or a file copied, from one FUSE file system onto another whose folder
// flushes never reach the disk (answered by ENOSYS, as bindfs and sshfs answer them, which the
// kernel then reports done), also where that one refuses RENAME_NOREPLACE: the target's name is on
// the disk before anything of the source goes, and before a copy returns. Both file systems write
// one record; the test removes a file of the source's file system once the move or copy returned.
TEST(TreeMoves, WhereFolderFlushesNeverReachTheDiskTheTargetsNameIsOnItBeforeTheSourceGoes)
{
    FlushRecordingOptions unflushed;
    unflushed.unflushedFolders = true;
    const FlushRecordingMount taking(FlushRecordingMount::NoReplace::Taken, unflushed);
    if (!taking.refusal().empty())
        GTEST_SKIP() << taking.refusal();
    unflushed.record = taking.recordPath();
    const FlushRecordingMount refusing(FlushRecordingMount::NoReplace::Refused, unflushed);
    FlushRecordingOptions sharing;
    sharing.record = taking.recordPath();
    const FlushRecordingMount sources(FlushRecordingMount::NoReplace::Taken, sharing);
    ASSERT_EQ(refusing.refusal() + sources.refusal(), "");
    enum class Item { Tree, File, Link };
    struct Case {
        const char* what;
        Item item;
        bool copy;
        const FlushRecordingMount* target;
    };
    const Case cases[] = {
        { "a tree moved", Item::Tree, false, &taking },
        { "a file moved", Item::File, false, &taking },
        { "a link moved", Item::Link, false, &taking },
        { "a file copied", Item::File, true, &taking },
        { "a tree moved where RENAME_NOREPLACE is refused", Item::Tree, false, &refusing },
        { "a file moved where RENAME_NOREPLACE is refused", Item::File, false, &refusing },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const auto [source, destination]
            = layAlbum(sources.path() + "/from", row.target->path() + "/to", row.item == Item::Tree);
        if (row.item == Item::Link) {
            ASSERT_EQ(unlink(source.c_str()), 0);
            ASSERT_EQ(symlink("picture.jpg", source.c_str()), 0);
        }
        // What stands at a path: a link's text for a link.
        const auto whatStandsAt = [&row](const std::string& path) {
            std::error_code failed;
            return row.item == Item::Link ? std::filesystem::read_symlink(path, failed).string() : whatStands(path);
        };
        const std::string returned = sources.path() + "/from/returned";
        writeHostFile(returned, "removed once the call returned");
        const std::string before = whatStandsAt(source);
        const size_t start = taking.calls().size();
        EXPECT_TRUE(row.copy ? copyFileKeepTime(source.c_str(), destination.c_str())
                             : moveFile(source.c_str(), destination.c_str()))
            << std::strerror(errno);
        ASSERT_EQ(unlink(returned.c_str()), 0);
        EXPECT_EQ(whatStandsAt(destination), before);
        EXPECT_EQ(whatStandsAt(source), row.copy ? before : "");

        const std::vector<std::string> calls = taking.calls();
        const std::string targetName = destination.substr(row.target->path().size());
        std::optional<size_t> named, sourceGoes;
        for (size_t line = start; line < calls.size(); ++line) {
            const std::vector<std::string> words = wordsOf(calls[line]);
            const bool naming = words[0] == "symlink"
                ? words[1] == targetName
                : (words[0] == "rename" || words[0] == "link") && words.size() > 2 && words[2] == targetName;
            if (naming && !sourceGoes)
                named = line;
            if ((words[0] == "unlink" || words[0] == "rmdir") && words[1].starts_with("/from/") && !sourceGoes)
                sourceGoes = line;
        }
        ASSERT_TRUE(named.has_value()) << "the target was not recorded as made";
        ASSERT_TRUE(sourceGoes.has_value());
        EXPECT_TRUE(onTheDiskBefore(calls, *named, *sourceGoes))
            << "the source went before the target's name was on the disk: "
            << testing::PrintToString(std::vector<std::string>(calls.begin() + long(start), calls.end()));
    }
}

// A move killed at its last step onto a FUSE file system (which keeps neither birth times nor
// generation numbers), run again: the tree's partial of a move killed before its final rename, the
// placeholder that the rename where RENAME_NOREPLACE is refused made for a tree, and a file left
// under both names by a rename killed between its link and the removal of the old name are cleared
// or the move completed: nothing stays beside the target, and the item is whole at the target and
// gone from its place. A file copied across whose copy was linked into place is whole at the
// target, a copy on the disk, and whole at its place: the move run again fails with EEXIST.
TEST(TreeMoves, TheSameMoveRunAgainAfterAKillLeavesNothingBesideTheTarget)
{
    using KillAt = FlushRecordingOptions::KillAt;
    using NoReplace = FlushRecordingMount::NoReplace;
    struct Case {
        const char* what;
        NoReplace noReplace;
        KillAt killAt;
        bool tree;
        bool across;
        bool completed; // by the move run again, else the source stays
    };
    const Case cases[] = {
        { "a tree from another file system, killed before its final rename", NoReplace::Taken, KillAt::Rename, true,
            true, true },
        { "a tree from another file system, killed after the placeholder was made", NoReplace::Refused, KillAt::Rename,
            true, true, true },
        { "a tree within the file system, killed after the placeholder was made", NoReplace::Refused, KillAt::Rename,
            true, false, true },
        { "a file within the file system, killed between its link and the old name's removal", NoReplace::Refused,
            KillAt::LinkRemoval, false, false, true },
        { "a file from another file system, killed between its link and the partial name's removal", NoReplace::Refused,
            KillAt::LinkRemoval, false, true, false },
    };
    const std::string elsewhere = makeTestFolder();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        FlushRecordingOptions killing;
        killing.killAt = row.killAt;
        const FlushRecordingMount mount(row.noReplace, killing);
        if (!mount.refusal().empty())
            GTEST_SKIP() << mount.refusal();
        const std::string to = mount.path() + "/to";
        const auto laid = layAlbum((row.across ? elsewhere : mount.path()) + "/from", to, row.tree);
        const std::string &source = laid.first, &destination = laid.second;
        const std::string before = whatStands(source);
        OwnedChild mover([&] { _exit(moveFile(source.c_str(), destination.c_str()) ? 0 : 1); });
        const std::optional<int> status = mover.waitFor(kPeerPatience);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "the move was not killed";
        const std::vector<std::string> calls = mount.calls();
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& line) {
            return line.starts_with("killed ");
        })) << testing::PrintToString(calls);

        errno = 0;
        const bool moved = moveFile(source.c_str(), destination.c_str());
        const int reason = errno;
        EXPECT_EQ(namesIn(to), std::vector<std::string> { "album" }) << "something stayed beside the target";
        EXPECT_EQ(whatStands(destination), before);
        if (row.completed) {
            EXPECT_TRUE(moved) << std::strerror(reason);
            EXPECT_EQ(whatStands(source), "");
        } else {
            EXPECT_FALSE(moved);
            EXPECT_EQ(reason, EEXIST) << std::strerror(reason);
            EXPECT_EQ(whatStands(source), before);
        }
    }
}

// Where the flush of the target's folder fails (EIO), a tree moved there from another file system
// fails before anything of it is made there, whole at its source, and a file copied there fails
// with that reason.
TEST(TreeMoves, AFailedFlushOfTheTargetsFolderFailsTheMoveAndTheCopy)
{
    FlushRecordingOptions failing;
    failing.failingFolderFlush = "/to";
    const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Taken, failing);
    if (!mount.refusal().empty())
        GTEST_SKIP() << mount.refusal();
    const std::string elsewhere = makeTestFolder(), to = mount.path() + "/to";
    for (const bool tree : { true, false }) {
        SCOPED_TRACE(tree ? "a tree moved" : "a file copied");
        const auto [source, destination] = layAlbum(elsewhere + "/from", to, tree);
        const std::string before = whatStands(source);
        errno = 0;
        EXPECT_FALSE(tree ? moveFile(source.c_str(), destination.c_str())
                          : copyFileKeepTime(source.c_str(), destination.c_str()));
        EXPECT_EQ(errno, EIO) << std::strerror(errno);
        EXPECT_EQ(whatStands(source), before);
        if (tree) {
            EXPECT_EQ(namesIn(to), std::vector<std::string> {}) << "the move left something at its target";
        }
    }
}

// Runs body in a child process whose data home (and so its trash) is dataHome: body's result, or
// -1 when the child did not end so.
int withDataHome(const std::string& dataHome, const std::function<bool()>& body)
{
    OwnedChild child([&] {
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        _exit(body() ? 1 : 0);
    });
    const std::optional<int> status = child.waitFor(kPeerPatience);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Whether the process that status tells of was killed (SIGKILL).
bool killedSo(const std::optional<int>& status)
{
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

// The names in folder that a partial or its claim has.
std::vector<std::string> partialsIn(const std::string& folder)
{
    std::vector<std::string> partials = namesIn(folder);
    std::erase_if(partials, [](const std::string& name) { return name.find(kCopyPartialMarker) == std::string::npos; });
    return partials;
}

// What the user does to a file: appends to it and rewrites it in place as File:open's modes 3 and
// 1 write (making it where nothing stands), or copies another file over it with cp, which writes
// into a file that stands there.
enum class Change { Append, RewriteInPlace, CopyOver };

// Changes the file at path so, the file copied over it made in folder; false when it could not.
bool changeAsTheUser(const std::string& path, Change change, const std::string& folder)
{
    if (change == Change::CopyOver) {
        const std::string theirs = folder + "/copied-by-the-user";
        writeHostFile(theirs, "copied over it by the user");
        return commandOutput("cp '" + theirs + "' '" + path + "' && echo copied") == "copied\n";
    }
    PFileStream file;
    if (!file.open(path.c_str(), PFileStream::ModeUpdate))
        return false;
    if (change == Change::RewriteInPlace)
        file.truncate();
    else
        file.seekEnd();
    const std::string text = change == Change::RewriteInPlace ? "rewritten by the user" : ", and the user's lines";
    const bool written = file.write(text.data(), unsigned(text.size())) == text.size();
    file.close();
    return written;
}

// A file moved within a FUSE file system that refuses RENAME_NOREPLACE or from another file
// system, or trashed into a trash there, is killed at the link that puts it under the target's
// name, or between that link and the removal of the old or the partial name. The user then changes
// the target (appends to it, rewrites it in place or copies over it) and removes the source as done
// with. A later move of another file onto the target, from the same file system and from another,
// a copy onto it that fails (a missing source, a pipe) and a trashing of another item into the
// same trash keep the target byte for byte, and a trashed item its .trashinfo; nothing of the
// killed move stays beside it.
TEST(TreeMoves, ATargetChangedAfterAKilledMoveOutlastsLaterMovesCopiesAndTrashings)
{
    using KillAt = FlushRecordingOptions::KillAt;
    enum class Place { Within, Across, Trash };
    const std::pair<Place, const char*> places[] = {
        { Place::Within, "moved within the file system" },
        { Place::Across, "moved from another file system" },
        { Place::Trash, "trashed from another file system" },
    };
    const std::pair<KillAt, const char*> kills[] = {
        { KillAt::Link, "killed at the link" },
        { KillAt::LinkRemoval, "killed between the link and the name's removal" },
    };
    const std::pair<Change, const char*> changes[] = {
        { Change::Append, "appended to" },
        { Change::RewriteInPlace, "rewritten in place" },
        { Change::CopyOver, "copied over" },
    };
    const std::string elsewhere = makeTestFolder();
    const std::string pipe = elsewhere + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& [placeOfMove, placed] : places)
        for (const auto& [killAt, killed] : kills)
            for (const auto& [change, changed] : changes) {
                SCOPED_TRACE(std::string(placed) + ", " + killed + ", the target " + changed);
                const Place place = placeOfMove;
                FlushRecordingOptions killing;
                killing.killAt = killAt;
                const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Refused, killing);
                if (!mount.refusal().empty())
                    GTEST_SKIP() << mount.refusal();
                const std::string data = mount.path() + "/data", trash = data + "/Trash";
                const std::string to = place == Place::Trash ? trash + "/files" : mount.path() + "/to";
                const std::string from = (place == Place::Within ? mount.path() : elsewhere) + "/from";
                std::filesystem::remove_all(from);
                for (const std::string& folder : { from, to, trash + "/info" })
                    std::filesystem::create_directories(folder);
                const std::string source = from + "/album", target = to + "/album";
                writeHostFile(source, "a picture");
                OwnedChild mover([&] {
                    setenv("XDG_DATA_HOME", data.c_str(), 1);
                    _exit(
                        (place == Place::Trash ? deleteTree(source.c_str()) : moveFile(source.c_str(), target.c_str()))
                            ? 0
                            : 1);
                });
                ASSERT_TRUE(killedSo(mover.waitFor(kPeerPatience))) << "the move was not killed";

                ASSERT_TRUE(changeAsTheUser(target, change, elsewhere));
                const std::string kept = readHostFile(target);
                std::filesystem::remove(source);
                for (const std::string& folder : { mount.path(), elsewhere })
                    writeHostFile(folder + "/other", "another picture");
                writeHostFile(elsewhere + "/unrelated", "trashed later");
                const std::pair<const char*, std::function<bool()>> later[] = {
                    { "a move from the same file system",
                        [&] { return moveFile((mount.path() + "/other").c_str(), target.c_str()); } },
                    { "a move from another file system",
                        [&] { return moveFile((elsewhere + "/other").c_str(), target.c_str()); } },
                    { "a copy of a missing file",
                        [&] { return copyFileKeepTime((elsewhere + "/missing").c_str(), target.c_str()); } },
                    { "a copy of a pipe", [&] { return copyFileKeepTime(pipe.c_str(), target.c_str()); } },
                };
                for (const auto& [what, operation] : later) {
                    EXPECT_FALSE(operation()) << what;
                    EXPECT_EQ(readHostFile(target), kept) << "after " << what;
                }
                EXPECT_EQ(withDataHome(data, [&] { return deleteTree((elsewhere + "/unrelated").c_str()); }), 1);
                EXPECT_EQ(readHostFile(target), kept) << "after a trashing";
                EXPECT_EQ(partialsIn(to), std::vector<std::string> {}) << "the killed move left something";
                if (place == Place::Trash) {
                    EXPECT_TRUE(std::filesystem::exists(trash + "/info/album.trashinfo"))
                        << "the item lost its .trashinfo";
                }
            }
}

// Where RENAME_NOREPLACE is refused, a move's placeholder (an empty folder without permission bits)
// is replaced by a user's empty folder without permission bits: the folder itself, moved there by
// the move killed before it removed its claim, or one the user makes in its place once the
// placeholder of a move killed before its rename is removed. The next move of a tree to that target
// fails with EEXIST and keeps that folder as it is; nothing stays beside it.
TEST(TreeMoves, AUsersFolderInAPlaceholdersPlaceOutlastsTheNextMove)
{
    using KillAt = FlushRecordingOptions::KillAt;
    struct Case {
        const char* what;
        KillAt killAt;
        bool moved; // the user's folder is the one moved, else made in the placeholder's place
    };
    const Case cases[] = {
        { "moved there, killed before the claim's removal", KillAt::RemovalAfterRename, true },
        { "made in the place of a placeholder left by a kill before the rename", KillAt::Rename, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        FlushRecordingOptions killing;
        killing.killAt = row.killAt;
        const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Refused, killing);
        if (!mount.refusal().empty())
            GTEST_SKIP() << mount.refusal();
        const std::string to = mount.path() + "/to", target = to + "/album";
        const auto laid = layAlbum(mount.path() + "/from", to, !row.moved);
        const std::string& source = laid.first;
        if (row.moved) {
            ASSERT_EQ(unlink(source.c_str()), 0);
            ASSERT_EQ(mkdir(source.c_str(), 0), 0);
        }
        OwnedChild mover([&] { _exit(moveFile(source.c_str(), target.c_str()) ? 0 : 1); });
        ASSERT_TRUE(killedSo(mover.waitFor(kPeerPatience))) << "the move was not killed";
        struct stat placeholder;
        ASSERT_EQ(lstat(target.c_str(), &placeholder), 0);
        if (!row.moved) {
            // The user's folder is made once the clock has moved past the placeholder's making.
            struct stat made { };
            ASSERT_NO_FATAL_FAILURE(remakeFolderLater(target, placeholder, made));
            RecordProperty("inode", made.st_ino == placeholder.st_ino ? "given again" : "another");
        }
        const std::string before = whatStands(target);
        struct stat users;
        ASSERT_EQ(lstat(target.c_str(), &users), 0);
        const std::string next = mount.path() + "/next";
        ASSERT_TRUE(std::filesystem::create_directory(next) && makeAlbum(next));
        errno = 0;
        EXPECT_FALSE(moveFile((next + "/album").c_str(), target.c_str()));
        EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
        struct stat after;
        ASSERT_EQ(lstat(target.c_str(), &after), 0) << "the user's folder was removed";
        EXPECT_EQ(after.st_ino, users.st_ino);
        EXPECT_EQ(whatStands(target), before);
        EXPECT_EQ(namesIn(to), std::vector<std::string> { "album" }) << "something stayed beside the target";
    }
}

// A claim's note reaches the disk before what it tells of is made, on a FUSE file system whose
// folder flushes never reach it: the note of a tree moved there from another file system before
// anything is made in the tree's folder, and where RENAME_NOREPLACE is refused, the note of the
// placeholder made for a folder moved within it before the folder is renamed into its place.
TEST(TreeMoves, AClaimsNoteIsOnTheDiskBeforeWhatItTellsOfIsMade)
{
    using NoReplace = FlushRecordingMount::NoReplace;
    struct Case {
        const char* what;
        NoReplace noReplace;
        bool across;
    };
    const Case cases[] = {
        { "a tree's note, before the tree is made", NoReplace::Taken, true },
        { "a placeholder's note, before the folder is renamed into it", NoReplace::Refused, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlushRecordingOptions unflushed;
        unflushed.unflushedFolders = true;
        const FlushRecordingMount mount(c.noReplace, unflushed);
        if (!mount.refusal().empty())
            GTEST_SKIP() << mount.refusal();
        const auto [source, destination]
            = layAlbum((c.across ? makeTestFolder() : mount.path()) + "/from", mount.path() + "/to", true);
        ASSERT_TRUE(moveFile(source.c_str(), destination.c_str())) << std::strerror(errno);
        const std::vector<std::string> calls = mount.calls();
        const std::string partial = "/to/album" + std::string(kCopyPartialMarker);
        std::optional<size_t> noted, made;
        for (size_t line = 0; line < calls.size() && !made; ++line) {
            const std::vector<std::string> words = wordsOf(calls[line]);
            if (words.size() < 2)
                continue;
            if (words[0] == "write" && words[1].starts_with(partial) && words[1].ends_with(".lock"))
                noted = line;
            else if (c.across && words[0] == "mkdir" && words[1].starts_with(partial)
                && words[1].find('/', partial.size()) != std::string::npos)
                made = line;
            else if (!c.across && words[0] == "rename" && words.size() > 2 && words[2] == "/to/album")
                made = line;
        }
        ASSERT_TRUE(noted.has_value() && made.has_value()) << testing::PrintToString(calls);
        EXPECT_TRUE(onTheDiskBefore(calls, *noted, *made)) << testing::PrintToString(calls);
    }
}

// An item trashed from another file system into a trash on a FUSE file system, where a flush
// fails once the item is renamed into place (the claim's, which carries the rename to the disk, or
// the trash folder's): the trashing reports that not all went, the item stands whole in the trash
// with its .trashinfo, and its source stays whole.
TEST(TreeMoves, AFlushThatFailsAfterTheRenameLeavesTheTrashedItemItsTrashInfo)
{
    struct Case {
        const char* what;
        bool tree;
        bool folderFlushFails; // the trash folder's, else the claim's
    };
    const Case cases[] = {
        { "a file, the claim's flush failing", false, false },
        { "a tree, the claim's flush failing", true, false },
        { "a file, the trash folder's flush failing", false, true },
    };
    const std::string elsewhere = makeTestFolder();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        FlushRecordingOptions failing;
        failing.failingFlushAfterRename = !row.folderFlushFails;
        failing.failingFolderFlush = row.folderFlushFails ? "/data/Trash/files" : "";
        const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Taken, failing);
        if (!mount.refusal().empty())
            GTEST_SKIP() << mount.refusal();
        const std::string data = mount.path() + "/data", trash = data + "/Trash";
        const auto laid = layAlbum(elsewhere + "/from", trash + "/files", row.tree);
        const std::string &source = laid.first, &inTrash = laid.second;
        std::filesystem::create_directories(trash + "/info");
        const std::string before = whatStands(source);
        EXPECT_EQ(withDataHome(data, [&] { return deleteTree(source.c_str()); }), 0);
        EXPECT_EQ(whatStands(inTrash), before);
        EXPECT_TRUE(std::filesystem::exists(trash + "/info/album.trashinfo")) << "the item lost its .trashinfo";
        EXPECT_EQ(whatStands(source), before);
    }
}

}
