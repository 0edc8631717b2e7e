// Renames that refuse an existing target, with or without the file system's RENAME_NOREPLACE.
#include "foundation/RenameWithoutReplacing.h"

#include "foundation/FolderTrail.h"
#include "foundation/HostPathParts.h"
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
    const std::unique_ptr<PartialFile> claim = PartialFile::makePlaceholder(to, marker);
    if (!claim)
        return false;
    if (renameat(fromFolderFd, from.c_str(), AT_FDCWD, to.c_str()) == 0)
        return true;
    const int reason = errno;
    rmdir(to.c_str()); // only while it is empty: whatever was put there meanwhile stays
    errno = reason;
    return false;
}

// Links from (in the folder fromFolderFd, info: what fstatat told of it) under to and removes the
// name from, claimed with marker beside to for the time between; the link goes again when from
// cannot be removed.
bool renameByLink(
    int fromFolderFd, const std::string& from, const struct stat& info, const std::string& to, const char* marker)
{
    const std::unique_ptr<PartialFile> claim = PartialFile::claimLink(to, marker, info.st_ino);
    if (!claim || linkat(fromFolderFd, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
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
    if (renameByLink(fromFolderFd, from, info, to, marker))
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(fromFolderFd, from.c_str(), AT_FDCWD, to.c_str()) == 0;
}

// Whether from (in the folder fromFolderFd) and to are names of two entries, not one written two
// ways: in two folders, or under two names in one. False also when that cannot be told.
bool twoEntries(int fromFolderFd, const std::string& from, const std::string& to)
{
    const auto [fromParent, fromName] = folderAndName(from);
    const auto [toParent, toName] = folderAndName(to);
    struct stat fromFolder, toFolder;
    return !fromName.empty() && !toName.empty() && fstatat(fromFolderFd, fromParent.c_str(), &fromFolder, 0) == 0
        && stat(toParent.c_str(), &toFolder) == 0 && (!sameEntry(fromFolder, toFolder) || fromName != toName);
}

// Whether to still is the file that source tells of under a name of its own, beside another.
bool linkedAsWell(const std::string& to, const struct stat& source)
{
    struct stat target;
    return lstat(to.c_str(), &target) == 0 && sameEntry(target, source) && target.st_nlink >= 2;
}

}

bool renameWithoutReplacing(int fromFolderFd, const std::string& from, const std::string& to, const char* marker)
{
    if (renameOnce(fromFolderFd, from, to, marker))
        return true;
    if (errno != EEXIST)
        return false;
    // What a rename killed midway left goes with the sweep of to's partials: a placeholder, or the
    // claim of a rename by link of this very file under another name, which the removal of from's
    // name completes. (The count of links guards against names that differ but name one entry, on
    // a file system that ignores case.)
    struct stat source = {};
    const bool another = fstatat(fromFolderFd, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0
        && !S_ISDIR(source.st_mode) && twoEntries(fromFolderFd, from, to);
    if (removeAbandonedPartials(to, marker, another ? &source : nullptr) && linkedAsWell(to, source))
        return unlinkat(fromFolderFd, from.c_str(), 0) == 0;
    struct stat info;
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameOnce(fromFolderFd, from, to, marker);
}
