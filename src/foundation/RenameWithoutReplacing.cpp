// Renames that refuse an existing target, with or without the file system's RENAME_NOREPLACE.
#include "foundation/RenameWithoutReplacing.h"

#include "foundation/PartialFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Renames the folder from (in the folder fromFolderFd) into a placeholder made under to for it,
// claimed with marker; the placeholder goes again when the rename fails.
bool renameFolderIntoPlaceholder(int fromFolderFd, const std::string& from, const std::string& to, const char* marker)
{
    const std::unique_ptr<PartialFile> claim = PartialFile::claimPlaceholder(to, marker);
    if (!claim || mkdir(to.c_str(), 0) != 0)
        return false;
    if (renameat(fromFolderFd, from.c_str(), AT_FDCWD, to.c_str()) == 0)
        return true;
    const int reason = errno;
    rmdir(to.c_str()); // only while it is empty: whatever was put there meanwhile stays
    errno = reason;
    return false;
}

// Links from (in the folder fromFolderFd) under to and removes the name from; the link goes again
// when from cannot be removed.
bool renameByLink(int fromFolderFd, const std::string& from, const std::string& to)
{
    if (linkat(fromFolderFd, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
        return false;
    if (unlinkat(fromFolderFd, from.c_str(), 0) == 0)
        return true;
    const int reason = errno;
    unlink(to.c_str());
    errno = reason;
    return false;
}

// Renames from to to where nothing is, as renameWithoutReplacing does, but for what a rename killed
// midway left at to.
bool renameOnce(int fromFolderFd, const std::string& from, const std::string& to, const char* marker)
{
    if (renameat2(fromFolderFd, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    struct stat info;
    if (fstatat(fromFolderFd, from.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return renameFolderIntoPlaceholder(fromFolderFd, from, to, marker);
    if (renameByLink(fromFolderFd, from, to))
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(fromFolderFd, from.c_str(), AT_FDCWD, to.c_str()) == 0;
}

// Whether to is the very file (no folder) that from (in the folder fromFolderFd) names, as a rename
// by link killed before it removed from leaves it.
bool linkedAlready(int fromFolderFd, const std::string& from, const std::string& to)
{
    struct stat source, target;
    return fstatat(fromFolderFd, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 && lstat(to.c_str(), &target) == 0
        && !S_ISDIR(source.st_mode) && source.st_dev == target.st_dev && source.st_ino == target.st_ino;
}

}

bool renameWithoutReplacing(int fromFolderFd, const std::string& from, const std::string& to, const char* marker)
{
    if (renameOnce(fromFolderFd, from, to, marker))
        return true;
    if (errno != EEXIST)
        return false;
    if (linkedAlready(fromFolderFd, from, to))
        return unlinkat(fromFolderFd, from.c_str(), 0) == 0;
    // A placeholder that a killed rename left goes with the sweep of to's partials.
    removeAbandonedPartials(to, marker);
    struct stat info;
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameOnce(fromFolderFd, from, to, marker);
}
