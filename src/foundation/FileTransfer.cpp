// Copy and move over POSIX, with checked writes and no symbolic link followed.
#include "foundation/FileTransfer.h"

#include "foundation/AtomicFile.h"
#include "foundation/CopiedTree.h"
#include "foundation/FolderTrail.h"
#include "foundation/PartialFiles.h"
#include "foundation/TreeCopy.h"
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
// the disk, and renames it over destination, or with noReplace onto it only where nothing is.
bool copyOpenFileOver(int from, const struct stat& info, const std::string& destination, bool noReplace)
{
    const std::unique_ptr<PartialFile> partial
        = PartialFile::makeFile(destination, kCopyPartialMarker, info.st_mode & 0777);
    return partial && copyOpenFile(from, info, partial->fd()) && fsync(partial->fd()) == 0
        && partial->renameOver(destination, noReplace);
}

// Copies the folder name of the folder parentFd, when what opens under the name is the folder
// looked at there, into a partial folder beside destination, where nothing is, noting in copied
// what it takes; the file system of the partial is flushed as a whole before it is renamed over
// destination.
bool copyFolderAcross(int parentFd, const std::string& name, const struct stat& looked, const std::string& destination,
    CopiedTree& copied)
{
    const int from = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat info;
    bool done = false;
    if (fstat(from, &info) == 0 && sameEntry(info, looked)) {
        const size_t top = copied.add(0, name, info);
        const std::unique_ptr<PartialFile> partial = PartialFile::makeFolder(destination, kCopyPartialMarker);
        done = partial && copyFolderContentsAt(from, partial->fd(), copied, top)
            && fchmod(partial->fd(), info.st_mode & 07777) == 0 && syncfs(partial->fd()) == 0
            && partial->renameOver(destination, true);
    }
    close(from);
    return done;
}

// Copies the entry name of the folder parentFd (looked: what fstatat told of it) to destination,
// where nothing is, on another file system, noting in copied what it takes: a file or a tree under
// a partial name first, a link at once.
bool copyAcross(int parentFd, const std::string& name, const struct stat& looked, const std::string& destination,
    CopiedTree& copied)
{
    if (S_ISDIR(looked.st_mode))
        return copyFolderAcross(parentFd, name, looked, destination, copied);
    if (S_ISLNK(looked.st_mode)) {
        copied.add(0, name, looked);
        return copyLinkAt(parentFd, name.c_str(), AT_FDCWD, destination.c_str());
    }
    if (!S_ISREG(looked.st_mode))
        return false;
    struct stat info;
    const int from = openPlainFileAt(parentFd, name.c_str(), false, info);
    if (from < 0)
        return false;
    copied.add(0, name, info);
    const bool done = copyOpenFileOver(from, info, destination, true);
    close(from);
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
    close(from);
    if (copied)
        syncFolderOf(destination);
    return copied;
}

MoveOutcome moveHostPath(const std::string& source, const std::string& destination)
{
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::Moved;
    int error = errno;
    struct stat info;
    if (error == EINVAL && lstat(destination.c_str(), &info) != 0) // no refusal flag on this file system
        return rename(source.c_str(), destination.c_str()) == 0 ? MoveOutcome::Moved : MoveOutcome::NotMoved;
    const auto [folder, name] = folderAndName(source);
    if (error != EXDEV || name.empty())
        return MoveOutcome::NotMoved;
    // The source is copied and removed through its folder's descriptor, whatever is renamed
    // along its path meanwhile.
    const int parentFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return MoveOutcome::NotMoved;
    MoveOutcome outcome = MoveOutcome::NotMoved;
    CopiedTree copied;
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        removeAbandonedPartials(destination, kCopyPartialMarker);
        // Nothing of the source goes before its copy's place in the destination's folder is on
        // the disk too.
        if (copyAcross(parentFd, name, info, destination, copied))
            outcome = syncFolderOf(destination) && removeCopiedTree(parentFd, copied) ? MoveOutcome::Moved
                                                                                      : MoveOutcome::MovedLeavingSource;
    }
    close(parentFd);
    return outcome;
}
