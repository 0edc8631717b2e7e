// Tree removal through descriptors of the folders, so that no link is ever followed.
#include "foundation/TreeRemoval.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool removeTreeAt(int parentFd, const char* name)
{
    struct stat info;
    if (fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return unlinkat(parentFd, name, 0) == 0;
    int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
