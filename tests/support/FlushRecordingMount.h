// A FUSE file system that records the flushes and changes it receives (tools/flushfs:
// flush_recording_fs), mounted for a test over a fresh backing folder: what a FUSE daemon hears of
// a flush, a file system whose rename may refuse RENAME_NOREPLACE or whose folder flushes never
// reach the disk, and one that kills its caller at a chosen call.
#pragma once

#include <string>
#include <vector>

#include "support/OwnedChild.h"

// What else the file system does.
struct FlushRecordingOptions {
    // Folder flushes are answered by ENOSYS, as bindfs and sshfs answer them.
    bool unflushedFolders = false;
    // The flush of the folder at this path as the mount shows it ("/to") fails (EIO); "" for none.
    std::string failingFolderFlush;
    // The first flush of a file after a rename was carried out fails (EIO).
    bool failingFlushAfterRename = false;
    // The first removal of a name after a link was made fails (EACCES) and removes nothing.
    bool failingRemovalAfterLink = false;
    // The calling process is killed at the first rename carried out, at the first link, at the
    // first removal of a name after a link, or at the first removal of a name after a rename was
    // carried out; the call is not carried out.
    enum class KillAt { Never, Rename, Link, LinkRemoval, RemovalAfterRename } killAt = KillAt::Never;
    // The record to append to, shared with another mount; "" for a record of the mount's own.
    std::string record;
};

class FlushRecordingMount {
public:
    // What the file system's rename does with RENAME_NOREPLACE: takes it, answers it by EINVAL, or
    // answers it by EINVAL once it has made what another program could make under the new name in
    // that moment (an empty folder for a folder, else a file holding "made meanwhile"), or answers it
    // by EINVAL on a file system that makes no hard links (EPERM), whose target appears so as a link
    // is refused.
    enum class NoReplace { Taken, Refused, RefusedAsTheTargetAppears, RefusedWithoutLinksAsTheTargetAppears };

    // Mounts a fresh file system.
    explicit FlushRecordingMount(NoReplace noReplace, const FlushRecordingOptions& options = {});
    // Unmounts it (the daemon ends on SIGTERM; a daemon that does not leaves a lazy unmount).
    ~FlushRecordingMount();
    FlushRecordingMount(const FlushRecordingMount&) = delete;
    FlushRecordingMount& operator=(const FlushRecordingMount&) = delete;

    // Why nothing could be mounted here (no /dev/fuse, a mount this system refuses), or "".
    const std::string& refusal() const { return m_refusal; }
    // The mount point.
    const std::string& path() const { return m_mountPoint; }
    // The flushes received so far, in their order: "fsync <path>" and "fsyncdir <path>", each path
    // as the mount shows it ("/album.part-.../a.txt").
    std::vector<std::string> flushes() const;
    // The same, read from the record at recordPath() (for a process that holds no such object).
    static std::vector<std::string> flushesIn(const std::string& recordPath);
    const std::string& recordPath() const { return m_record; }
    // Every line of the record so far, flushes and changes, in their order.
    std::vector<std::string> calls() const;

private:
    std::string m_backing, m_mountPoint, m_record;
    std::string m_refusal;
    int m_says[2] = { -1, -1 }; // the daemon's standard output, made before it
    OwnedChild m_daemon;
    bool m_mounted = false;
};
