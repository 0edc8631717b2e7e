// Copy and move over POSIX, with checked writes and no symbolic link followed.
#include "foundation/FileTransfer.h"

#include "foundation/AtomicFile.h"
#include "foundation/CopiedTree.h"
#include "foundation/FolderTrail.h"
#include "foundation/PartialFiles.h"
#include "foundation/RenameWithoutReplacing.h"
#include "foundation/TreeCopy.h"
#include "foundation/TreeFlush.h"
#include "foundation/TreeRemoval.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Copies the plain file open in from (info) into a partial file beside destination, flushed to
// the disk, and renames it over destination, or with noReplace onto it only where nothing is. False,
// with the reason in errno, when it could not.
bool copyOpenFileOver(int from, const struct stat& info, const std::string& destination, bool noReplace)
{
    std::unique_ptr<PartialFile> partial = PartialFile::makeFile(destination, kCopyPartialMarker, info.st_mode & 0777);
    const bool done = partial && copyOpenFile(from, info, partial->fd()) && fsync(partial->fd()) == 0
        && partial->renameOver(destination, noReplace);
    const int reason = errno;
    partial.reset();
    errno = reason;
    return done;
}

// Copies the folder name of the folder parentFd, when what opens under the name is the folder
// looked at there, into a partial folder beside destination, where nothing is, noting in copied
// what it takes; the copy is flushed to the disk (foundation/TreeFlush.h) before it is renamed over
// destination. False, with the reason in errno, when it could not be.
bool copyFolderAcross(int parentFd, const std::string& name, const struct stat& looked, const std::string& destination,
    CopiedTree& copied)
{
    const int from = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat info;
    bool done = false;
    int reason = errno;
    if (fstat(from, &info) != 0)
        reason = errno;
    else if (!sameEntry(info, looked))
        reason = ESTALE; // another folder was put under the name
    else {
        const size_t top = copied.add(0, name, info);
        std::unique_ptr<PartialFile> partial = PartialFile::makeFolder(destination, kCopyPartialMarker);
        if (partial) {
            TreeFlush flush(partial->fd());
            done = copyFolderContentsAt(from, partial->fd(), copied, top, flush)
                && fchmod(partial->fd(), info.st_mode & 07777) == 0 && flush.finish(partial->fd())
                && partial->renameOver(destination, true);
        }
        reason = errno;
    }
    close(from);
    errno = reason;
    return done;
}

// Copies the entry name of the folder parentFd (looked: what fstatat told of it) to destination,
// where nothing is, on another file system, noting in copied what it takes: a file or a tree under
// a partial name first, a link at once. False, with the reason in errno, when it could not.
bool copyAcross(int parentFd, const std::string& name, const struct stat& looked, const std::string& destination,
    CopiedTree& copied)
{
    if (S_ISDIR(looked.st_mode))
        return copyFolderAcross(parentFd, name, looked, destination, copied);
    if (S_ISLNK(looked.st_mode)) {
        copied.add(0, name, looked);
        return copyLinkAt(parentFd, name.c_str(), AT_FDCWD, destination.c_str());
    }
    if (!S_ISREG(looked.st_mode)) {
        errno = EOPNOTSUPP; // devices, pipes and sockets are not copied
        return false;
    }
    struct stat info;
    const int from = openPlainFileAt(parentFd, name.c_str(), false, info);
    if (from < 0)
        return false;
    copied.add(0, name, info);
    const bool done = copyOpenFileOver(from, info, destination, true);
    const int reason = errno;
    close(from);
    errno = reason;
    return done;
}

// The folder that holds path and its name there; "" for a name when path names no entry that can
// be moved (".", "..", the root).
std::pair<std::string, std::string> folderAndName(const std::string& path)
{
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return {};
    const size_t slash = path.find_last_of('/', end);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(start, end + 1 - start);
    if (name == "." || name == "..")
        return {};
    return { slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash), std::move(name) };
}

}

bool copyHostFile(const std::string& source, const std::string& destination)
{
    removeAbandonedPartials(destination, kCopyPartialMarker);
    struct stat info;
    const int from = openPlainFileAt(AT_FDCWD, source.c_str(), true, info);
    if (from < 0)
        return false;
    const bool copied = copyOpenFileOver(from, info, destination, false);
    const int reason = errno;
    close(from);
    if (copied)
        syncFolderOf(destination);
    errno = reason;
    return copied;
}

MoveOutcome moveHostPath(const std::string& source, const std::string& destination)
{
    if (renameWithoutReplacing(source, destination))
        return MoveOutcome::Moved;
    const auto [folder, name] = folderAndName(source);
    if (errno != EXDEV || name.empty())
        return MoveOutcome::NotMoved;
    // The source is copied and removed through its folder's descriptor, whatever is renamed
    // along its path meanwhile.
    const int parentFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return MoveOutcome::NotMoved;
    MoveOutcome outcome = MoveOutcome::NotMoved;
    int reason = errno;
    CopiedTree copied;
    struct stat info;
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        reason = errno;
    else {
        removeAbandonedPartials(destination, kCopyPartialMarker);
        // Nothing of the source goes before its copy's place in the destination's folder is on
        // the disk too.
        if (!copyAcross(parentFd, name, info, destination, copied))
            reason = errno;
        else if (!syncFolderOf(destination)) {
            outcome = MoveOutcome::MovedLeavingSource;
            reason = errno;
        } else if (removeCopiedTree(parentFd, copied))
            outcome = MoveOutcome::Moved;
        else {
            outcome = MoveOutcome::MovedLeavingSource;
            reason = ENOTEMPTY; // part of the source stays in its place
        }
    }
    close(parentFd);
    errno = reason;
    return outcome;
}
