// Tree removal through descriptors of the folders, so that no link is ever followed and no folder
// is looked into but the one that was looked at.
#include "foundation/TreeRemoval.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

bool removeTreeAt(int parentFd, const char* name)
{
    const int fd = openat(parentFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    const bool removed = fstat(fd, &info) == 0 && removeOpenedTreeAt(parentFd, name, fd, info);
    close(fd);
    return removed;
}

bool removeOpenedTreeAt(int parentFd, const char* name, int entryFd, const struct stat& info)
{
    if (!S_ISDIR(info.st_mode))
        return unlinkat(parentFd, name, 0) == 0;
    const int fd = openat(entryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* folder = fdopendir(fd);
    if (!folder) {
        close(fd);
        return false;
    }
    bool removed = true;
    while (dirent* entry = readdir(folder)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            removed = removeTreeAt(dirfd(folder), entry->d_name) && removed;
    }
    closedir(folder);
    return removed && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

bool removeHostTree(const std::string& path)
{
    return removeTreeAt(AT_FDCWD, path.c_str());
}
