// How a copied tree reaches the disk (foundation/TreeFlush.h), with the machine's unwritten data
// given by the test in a file of /proc/meminfo's form, never taken from this machine. Where the
// file system's whole flush is trusted (a tmpfs in /dev/shm), the flushes the program makes are
// heard by a spy on fsync and syncfs defined in this program: as many entries are flushed singly as
// the data waiting (Dirty and Writeback) buys, at one a MiB, and the rest goes to one syncfs at the
// end. Onto a FUSE file system (tools/flushfs), whose daemon hears no syncfs, a tree moved from a
// file system whose whole flush is trusted, with nothing waiting, is flushed entry by entry, each
// folder after its entries.
#include "foundation/TreeFlush.h"
#include "foundation/FileSystem.h"
#include "support/FileTestKit.h"
#include "support/FlushRecordingMount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// A flush the program made while the spy listened: fsync of a file or folder (its device and
// inode), or syncfs of a file system (its device, inode 0).
struct HeardFlush {
    dev_t device;
    ino_t inode;
};

std::atomic<bool> spyListens = false;
std::mutex heardLock;
std::vector<HeardFlush> heardFlushes; // under heardLock

void hearFlush(int fd, bool whole)
{
    struct stat info;
    if (!spyListens || fstat(fd, &info) != 0)
        return;
    const std::lock_guard<std::mutex> hold(heardLock);
    heardFlushes.push_back({ info.st_dev, whole ? 0 : info.st_ino });
}

}

// The spy: the program's fsync and syncfs, which make the system call after noting it.
extern "C" int fsync(int fd)
{
    hearFlush(fd, false);
    return int(syscall(SYS_fsync, fd));
}

extern "C" int syncfs(int fd) noexcept
{
    hearFlush(fd, true);
    return int(syscall(SYS_syncfs, fd));
}

namespace {

// What the spy heard between its making and flushes().
class FlushSpy {
public:
    FlushSpy()
    {
        const std::lock_guard<std::mutex> hold(heardLock);
        heardFlushes.clear();
        spyListens = true;
    }
    ~FlushSpy() { spyListens = false; }
    FlushSpy(const FlushSpy&) = delete;
    FlushSpy& operator=(const FlushSpy&) = delete;

    std::vector<HeardFlush> flushes() const
    {
        const std::lock_guard<std::mutex> hold(heardLock);
        return heardFlushes;
    }
};

HeardFlush singleFlushOf(int fd)
{
    struct stat info;
    EXPECT_EQ(fstat(fd, &info), 0);
    return { info.st_dev, info.st_ino };
}

HeardFlush wholeFlushOf(int fd)
{
    return { singleFlushOf(fd).device, 0 };
}

// The machine's unwritten data as the test gives it to every TreeFlush while it lives.
class WaitingData {
public:
    // meminfo: the text of the file of /proc/meminfo's form; null for a file that cannot be read.
    explicit WaitingData(const char* meminfo)
    {
        const std::string path = makeTestFolder() + "/meminfo";
        if (meminfo)
            writeHostFile(path, meminfo);
        TreeFlush::readWaitingDataFrom(path);
    }
    ~WaitingData() { TreeFlush::readWaitingDataFrom("/proc/meminfo"); }
    WaitingData(const WaitingData&) = delete;
    WaitingData& operator=(const WaitingData&) = delete;
};

// A fresh folder on a file system whose whole flush is trusted: in /dev/shm, a tmpfs.
class FolderFlushedWhole {
public:
    FolderFlushedWhole()
        : m_place(makeTestFolder())
    {
        if (!m_place.path().starts_with("/dev/shm/"))
            return;
        const int fd = open(m_place.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && wholeFlushWritesEverything(fd))
            m_path = m_place.path();
        if (fd >= 0)
            close(fd);
    }

    // "" when /dev/shm is no such file system here.
    const std::string& path() const { return m_path; }

private:
    FolderOnAnotherFileSystem m_place;
    std::string m_path;
};

// The lines of /proc/meminfo around the two that count, in its form.
std::string meminfoText(const char* dirty, const char* writeback)
{
    return std::string("MemTotal:        8052564 kB\nMemFree:         1201632 kB\nBuffers:          204800 kB\n")
        + "Dirty:           " + dirty + " kB\nWriteback:       " + writeback
        + " kB\nAnonPages:       2048000 kB\nNFS_Unstable:      65536 kB\nWritebackTmp:      65536 kB\n";
}

// Six files of a tree copied into a folder where a whole flush is trusted, each handed to the flush
// once written, and the tree finished: the first of them are flushed singly, one for each MiB of
// Dirty and Writeback together; when any is left, one syncfs of the file system ends the copy and
// the folder gets no flush of its own, else the folder is flushed singly too.
TEST(TreeFlush, TheDataWaitingBuysSingleFlushesAndTheRestGoesToOneWholeFlush)
{
    const FolderFlushedWhole folder;
    if (folder.path().empty())
        GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    constexpr int kFiles = 6;
    struct Case {
        const char* what;
        std::string meminfo;
        bool readable;
        int singly;
    };
    const Case cases[] = {
        { "dirty and writeback", meminfoText("2048", "1024"), true, 3 },
        { "writeback alone", meminfoText("0", "4096"), true, 4 },
        { "dirty alone", meminfoText("5120", "0"), true, 5 },
        { "as much as the tree takes", meminfoText("3072", "3072"), true, 6 },
        { "more than the tree takes", meminfoText("1048576", "524288"), true, 6 },
        { "less than a MiB", meminfoText("512", "511"), true, 0 },
        { "nothing", meminfoText("0", "0"), true, 0 },
        { "no figure to be read", "", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("waiting: ") + c.what);
        const WaitingData waiting(c.readable ? c.meminfo.c_str() : nullptr);
        const std::string tree = folder.path() + "/tree";
        std::filesystem::remove_all(tree);
        ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
        const int treeFd = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(treeFd, 0);
        std::vector<HeardFlush> expected;
        const FlushSpy spy;
        TreeFlush flush(treeFd);
        for (int file = 0; file < kFiles; ++file) {
            const int fd = openat(treeFd, std::to_string(file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(write(fd, "a picture", 9), 9);
            if (file < c.singly)
                expected.push_back(singleFlushOf(fd));
            EXPECT_TRUE(flush.completed(fd));
            close(fd);
        }
        expected.push_back(c.singly < kFiles ? wholeFlushOf(treeFd) : singleFlushOf(treeFd));
        EXPECT_TRUE(flush.finish(treeFd));
        const std::vector<HeardFlush> heard = spy.flushes();
        close(treeFd);
        ASSERT_EQ(heard.size(), expected.size());
        for (size_t at = 0; at < heard.size(); ++at) {
            EXPECT_EQ(heard[at].inode, expected[at].inode) << "flush " << at << " (inode 0: the whole flush)";
            EXPECT_EQ(heard[at].device, expected[at].device) << "flush " << at;
        }
    }
}

// The tree "pictures" of a move: its entries below it, a folder's with a "/" after it, each
// folder's entries after it.
const std::vector<std::string> kPictures
    = { "a.jpg", "empty/", "sub/", "sub/b.jpg", "sub/c.jpg", "sub/deeper/", "sub/deeper/d.jpg" };

// The folder that holds the entry path of kPictures, named as kPictures names it: "" for the
// tree's own, "/" (the mount's top) for the tree's.
std::string holderOf(const std::string& path)
{
    if (path.empty())
        return "/";
    const std::string bare = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
    const size_t slash = bare.rfind('/');
    return slash == std::string::npos ? "" : bare.substr(0, slash + 1);
}

// The flushes of a FUSE daemon's record (support/FlushRecordingMount.h) that reached the tree
// "pictures", whatever name it had meanwhile at the mount's top, or the mount's top folder: each
// named by its entry as kPictures names it ("" for the tree's folder, "/" for the mount's top),
// with the places in the record where it was flushed; a kind of flush that does not fit the entry
// (fsyncdir for a file, fsync for a folder) is named "wrong kind: " and the entry.
std::map<std::string, std::vector<size_t>> pictureFlushes(const std::vector<std::string>& record)
{
    std::map<std::string, std::vector<size_t>> flushes;
    for (size_t at = 0; at < record.size(); ++at) {
        const size_t space = record[at].find(' ');
        const std::string kind = record[at].substr(0, space), path = record[at].substr(space + 1);
        if (path == "/") {
            flushes[kind == "fsyncdir" ? "/" : "wrong kind: /"].push_back(at);
            continue;
        }
        // The tree is made in a folder of its own inside the partial folder: its entries are named
        // below that one. The partial folder and its claim are no part of the tree.
        if (!path.starts_with("/pictures") || path.ends_with(".lock"))
            continue;
        const size_t partialEnd = path.find('/', 1);
        if (partialEnd == std::string::npos)
            continue;
        const size_t below = path.find('/', partialEnd + 1);
        const std::string entry = below == std::string::npos ? "" : path.substr(below + 1);
        const bool folder
            = entry.empty() || std::find(kPictures.begin(), kPictures.end(), entry + "/") != kPictures.end();
        const std::string name = folder ? (entry.empty() ? "" : entry + "/") : entry;
        flushes[(kind == "fsyncdir") == folder ? name : "wrong kind: " + name].push_back(at);
    }
    return flushes;
}

// A tree moved onto a FUSE file system from a tmpfs, with nothing waiting to be written, which on
// the tmpfs would leave every entry to a whole flush: the daemon, which hears of no syncfs, receives
// a flush of every file and folder of the tree, each folder's last after the first of each of its
// entries, and then the flush of the mount's top folder, which the tree was renamed into.
TEST(TreeFlush, ATreeMovedOntoFuseIsFlushedEntryByEntryEachFolderAfterItsEntries)
{
    const FolderFlushedWhole folder;
    if (folder.path().empty())
        GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    const FlushRecordingMount mount(FlushRecordingMount::NoReplace::Taken);
    if (!mount.refusal().empty())
        GTEST_SKIP() << mount.refusal();
    const WaitingData nothingWaiting(meminfoText("0", "0").c_str());
    const std::string source = folder.path() + "/pictures", destination = mount.path() + "/pictures";
    std::filesystem::create_directories(source);
    for (const std::string& entry : kPictures) {
        if (entry.ends_with('/'))
            std::filesystem::create_directories(source + "/" + entry);
        else
            writeHostFile(source + "/" + entry, "the picture " + entry);
    }
    const std::string before = treeListing(source);
    ASSERT_TRUE(moveFile(source.c_str(), destination.c_str()));
    EXPECT_EQ(treeListing(destination), before);
    const std::vector<std::string> record = mount.flushes();
    const std::map<std::string, std::vector<size_t>> flushes = pictureFlushes(record);
    std::vector<std::string> entries = kPictures;
    entries.push_back("");
    for (const std::string& entry : entries) {
        SCOPED_TRACE("the entry \"" + entry + "\" of the tree\n" + testing::PrintToString(record));
        const auto flushed = flushes.find(entry), heldBy = flushes.find(holderOf(entry));
        ASSERT_NE(flushed, flushes.end()) << "never flushed";
        ASSERT_NE(heldBy, flushes.end()) << "its folder was never flushed";
        EXPECT_LT(flushed->second.front(), heldBy->second.back()) << "its folder was flushed before it";
    }
    for (const auto& [name, places] : flushes)
        EXPECT_FALSE(name.starts_with("wrong kind: ")) << name;
}

}
