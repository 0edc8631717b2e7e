// Renames that refuse an existing target, with or without the file system's RENAME_NOREPLACE.
#include "foundation/RenameWithoutReplacing.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Renames the folder from into a new empty folder made under to for it; the made folder goes again
// when the rename fails.
bool renameFolderIntoNewFolder(const std::string& from, const std::string& to)
{
    if (mkdir(to.c_str(), 0700) != 0)
        return false;
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    const int reason = errno;
    rmdir(to.c_str()); // only while it is empty: whatever was put there meanwhile stays
    errno = reason;
    return false;
}

// Links from under to and removes the name from; the link goes again when from cannot be removed.
bool renameByLink(const std::string& from, const std::string& to)
{
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
        return false;
    if (unlink(from.c_str()) == 0)
        return true;
    const int reason = errno;
    unlink(to.c_str());
    errno = reason;
    return false;
}

}

bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    struct stat info;
    if (lstat(from.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return renameFolderIntoNewFolder(from, to);
    if (renameByLink(from, to))
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}
