// Copy and move over POSIX, with checked writes and no symbolic link followed.
#include "foundation/FileTransfer.h"

#include "foundation/AtomicFile.h"
#include "foundation/PartialFiles.h"
#include "foundation/TreeCopy.h"
#include "foundation/TreeRemoval.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the plain file source into a partial file beside destination and renames it over
// destination, or with noReplace onto it only where nothing is.
bool copyFileOver(const std::string& source, const std::string& destination, bool noReplace)
{
    struct stat info;
    const int from = openPlainFileAt(AT_FDCWD, source.c_str(), true, info);
    if (from < 0)
        return false;
    const std::unique_ptr<PartialFile> partial = PartialFile::makeFile(destination, kCopyPartialMarker, info.st_mode & 0777);
    const bool copied = partial && copyOpenFile(from, info, partial->fd());
    close(from);
    if (!copied || !partial->renameOver(destination, noReplace))
        return false;
    syncFolderOf(destination);
    return true;
}

// Copies everything in the folder source into the empty folder open in to and gives that folder
// source's permission bits.
bool copyFolderInto(const std::string& source, int to)
{
    const int from = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat info;
    const bool copied
        = fstat(from, &info) == 0 && copyFolderContentsAt(from, to) && fchmod(to, info.st_mode & 07777) == 0;
    close(from);
    return copied;
}

// Copies source (info) to destination, where nothing is, on another file system: a file or a tree
// under a partial name first, a link at once.
bool copyAcross(const std::string& source, const std::string& destination, const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return copyFileOver(source, destination, true);
    if (S_ISLNK(info.st_mode)) {
        if (!copyLinkAt(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str()))
            return false;
        syncFolderOf(destination);
        return true;
    }
    if (!S_ISDIR(info.st_mode))
        return false;
    const std::unique_ptr<PartialFile> partial = PartialFile::makeFolder(destination, kCopyPartialMarker);
    if (!partial || !copyFolderInto(source, partial->fd()) || !partial->renameOver(destination, true))
        return false;
    syncFolderOf(destination);
    return true;
}

}

bool copyHostFile(const std::string& source, const std::string& destination)
{
    removeAbandonedPartials(destination, kCopyPartialMarker);
    return copyFileOver(source, destination, false);
}

bool moveHostPath(const std::string& source, const std::string& destination)
{
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    struct stat info;
    if (error == EINVAL && lstat(destination.c_str(), &info) != 0) // no refusal flag on this file system
        return rename(source.c_str(), destination.c_str()) == 0;
    if (error != EXDEV || lstat(source.c_str(), &info) != 0)
        return false;
    removeAbandonedPartials(destination, kCopyPartialMarker);
    return copyAcross(source, destination, info) && removeHostTree(source);
}
