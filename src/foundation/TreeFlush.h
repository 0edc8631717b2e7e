// How a tree copied across file systems reaches the disk before it is renamed into place: each file
// and folder flushed on its own (fsync) as it is completed, or the file system flushed as a whole
// (syncfs) once the copy is written. Only a local disk file system whose type is known to write
// everything back on syncfs (ext2/3/4, XFS, Btrfs, F2FS; tmpfs and ramfs, which hold nothing to write)
// is flushed as a whole: a FUSE daemon (virtiofs aside) and a network file system never hear of a
// syncfs, so there every file and folder is flushed on its own.
//
// A syncfs waits for every program's unwritten data on that file system, while a single flush costs
// about one write-back of the device's cache. So even where a whole flush is trusted, the copy
// flushes entries singly for as long as their count stays within what the data waiting to be written
// (/proc/meminfo: Dirty and Writeback, across the machine) would cost to write back, at one entry per
// MiB; what comes after is left to one syncfs at the end. A small tree beside another program's
// gigabytes thus costs a few flushes, a large tree on a quiet disk one syncfs, and neither costs more
// than twice what the better of the two would have.
#pragma once

#include <cstdint>
#include <string>

// Whether syncfs on the file system of folderFd writes back everything written to it (it is of one
// of the types above).
bool wholeFlushWritesEverything(int folderFd);

class TreeFlush {
public:
    // Every TreeFlush made after the call reads the data waiting to be written from the file
    // meminfo, of /proc/meminfo's form (its Dirty and Writeback lines), instead of /proc/meminfo: for
    // tests, which give the figure they need whatever this machine has waiting.
    static void readWaitingDataFrom(const std::string& meminfo);

    // For a tree to be copied into the folder open in folderFd.
    explicit TreeFlush(int folderFd);

    // After the copy of a file or folder, open in fd, is complete (a folder with its entries and
    // permission bits): flushes it, or leaves it to the flush at the end. False when its flush fails.
    bool completed(int fd);

    // Once the whole copy is written into the folder open in topFd: flushes that folder, and the
    // file system as a whole when anything was left to that. False when the flush fails.
    bool finish(int topFd);

private:
    uint64_t m_singleFlushesLeft; // how many more entries are flushed on their own
    bool m_leftToWholeFlush = false;
};
