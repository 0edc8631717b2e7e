// Copy and move over POSIX, with checked writes and no symbolic link followed.
#include "foundation/FileTransfer.h"

#include "foundation/AtomicFile.h"
#include "foundation/CopiedTree.h"
#include "foundation/FolderTrail.h"
#include "foundation/HostPathParts.h"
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

// How far a copy came: not into place (nothing of it stands at the destination), into place with
// a flush that failed after the rename, or into place on the disk.
enum class Copy { NotInPlace, InPlaceUnflushed, InPlace };

// What a copy written into partial came to, given whether it was written (and flushed) in full
// and renamed into place.
Copy outcomeOf(const PartialFile* partial, bool done)
{
    if (done)
        return Copy::InPlace;
    return partial && partial->renamed() ? Copy::InPlaceUnflushed : Copy::NotInPlace;
}

// Copies the plain file open in from (info) into a partial file beside destination, flushed to
// the disk, and renames it over destination, or with noReplace onto it only where nothing is; the
// reason in errno unless InPlace.
Copy copyOpenFileOver(int from, const struct stat& info, const std::string& destination, bool noReplace)
{
    std::unique_ptr<PartialFile> partial = PartialFile::makeFile(destination, kCopyPartialMarker, info.st_mode & 0777);
    const bool done = partial && copyOpenFile(from, info, partial->fd()) && fsync(partial->fd()) == 0
        && partial->renameOver(destination, noReplace);
    const int reason = errno;
    const Copy copy = outcomeOf(partial.get(), done);
    partial.reset();
    errno = reason;
    return copy;
}

// Makes the link to in the folder toFd with the text of the link from in the folder fromFd; then,
// as PartialFile::renameOver does for a rename, makes the link reach the disk also where the file
// system never flushes a folder: a partial file made after it beside to and flushed (its making a
// change after the link's) carries it, and is given up again.
Copy copyLinkToDisk(int fromFd, const char* from, const std::string& to)
{
    if (!copyLinkAt(fromFd, from, AT_FDCWD, to.c_str()))
        return Copy::NotInPlace;
    std::unique_ptr<PartialFile> carrier = PartialFile::makeFile(to, kCopyPartialMarker, 0600);
    const bool flushed = carrier && fsync(carrier->fd()) == 0;
    const int reason = errno;
    carrier.reset();
    errno = reason;
    return flushed ? Copy::InPlace : Copy::InPlaceUnflushed;
}

// Copies the folder name of the folder parentFd, when what opens under the name is the folder
// looked at there, into a partial folder beside destination, where nothing is, noting in copied
// what it takes; the copy is flushed to the disk (foundation/TreeFlush.h) before it is renamed over
// destination; the reason in errno unless InPlace.
Copy copyFolderAcross(int parentFd, const std::string& name, const struct stat& looked, const std::string& destination,
    CopiedTree& copied)
{
    const int from = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return Copy::NotInPlace;
    struct stat info;
    Copy copy = Copy::NotInPlace;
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
            const bool done = copyFolderContentsAt(from, partial->fd(), copied, top, flush)
                && fchmod(partial->fd(), info.st_mode & 07777) == 0 && flush.finish(partial->fd())
                && partial->renameOver(destination, true);
            copy = outcomeOf(partial.get(), done);
        }
        reason = errno;
    }
    close(from);
    errno = reason;
    return copy;
}

// Copies the entry name of the folder parentFd (looked: what fstatat told of it) to destination,
// where nothing is, on another file system, noting in copied what it takes: a file or a tree under
// a partial name first, a link at once. The reason in errno unless InPlace.
Copy copyAcross(int parentFd, const std::string& name, const struct stat& looked, const std::string& destination,
    CopiedTree& copied)
{
    if (S_ISDIR(looked.st_mode))
        return copyFolderAcross(parentFd, name, looked, destination, copied);
    if (S_ISLNK(looked.st_mode)) {
        copied.add(0, name, looked);
        return copyLinkToDisk(parentFd, name.c_str(), destination);
    }
    if (!S_ISREG(looked.st_mode)) {
        errno = EOPNOTSUPP; // devices, pipes and sockets are not copied
        return Copy::NotInPlace;
    }
    struct stat info;
    const int from = openPlainFileAt(parentFd, name.c_str(), false, info);
    if (from < 0)
        return Copy::NotInPlace;
    copied.add(0, name, info);
    const Copy copy = copyOpenFileOver(from, info, destination, true);
    const int reason = errno;
    close(from);
    errno = reason;
    return copy;
}

}

bool hostPathsNameOneFile(const std::string& source, const std::string& destination, bool followingLinks)
{
    struct stat from, to;
    if (lstat(source.c_str(), &from) == 0 && lstat(destination.c_str(), &to) == 0 && sameEntry(from, to))
        return true;
    return followingLinks && stat(source.c_str(), &from) == 0 && stat(destination.c_str(), &to) == 0
        && sameEntry(from, to);
}

bool copyHostFile(const std::string& source, const std::string& destination)
{
    removeAbandonedPartials(destination, kCopyPartialMarker);
    struct stat info;
    const int from = openPlainFileAt(AT_FDCWD, source.c_str(), true, info);
    if (from < 0)
        return false;
    if (hostPathsNameOneFile(source, destination, true)) {
        close(from);
        errno = EEXIST;
        return false;
    }
    bool copied = copyOpenFileOver(from, info, destination, false) == Copy::InPlace;
    int reason = errno;
    close(from);
    if (copied && !syncFolderOf(destination)) {
        copied = false;
        reason = errno;
    }
    errno = reason;
    return copied;
}

MoveOutcome moveHostPath(const std::string& source, const std::string& destination)
{
    if (renameWithoutReplacing(AT_FDCWD, source, destination, kCopyPartialMarker))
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
        const Copy copy = copyAcross(parentFd, name, info, destination, copied);
        if (copy != Copy::InPlace) {
            outcome = copy == Copy::InPlaceUnflushed ? MoveOutcome::MovedLeavingSource : MoveOutcome::NotMoved;
            reason = errno;
        } else if (!syncFolderOf(destination)) {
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
