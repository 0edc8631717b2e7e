// Copy, move and tree removal over POSIX, with checked writes and no symbolic link followed.
#include "foundation/FileTransfer.h"

#include "foundation/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {


bool copyContents(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeFully(to, buffer.data(), size_t(got)))
            return false;
    }
}

// A name beside destination for the copy in progress.
std::string partialName(const std::string& destination)
{
    return destination + ".part-" + std::to_string(getpid());
}

bool copyTree(const std::string& source, const std::string& destination);

// Removes the entry name of the folder parentFd; folders are opened without following links, so
// a link swapped in while the tree is removed is removed as a link.
bool removeEntryAt(int parentFd, const char* name)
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
            removed = removeEntryAt(dirfd(folder), entry->d_name) && removed;
    }
    closedir(folder);
    return removed && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

bool copyEntry(const std::string& source, const std::string& destination, const struct stat& info)
{
    if (S_ISLNK(info.st_mode)) {
        char target[PATH_MAX];
        ssize_t length = readlink(source.c_str(), target, sizeof target);
        if (length < 0 || size_t(length) >= sizeof target)
            return false;
        target[length] = '\0';
        return symlink(target, destination.c_str()) == 0;
    }
    if (S_ISDIR(info.st_mode))
        return copyTree(source, destination);
    if (S_ISREG(info.st_mode))
        return copyHostFile(source, destination);
    return false; // devices, pipes and sockets are not copied
}

bool copyTree(const std::string& source, const std::string& destination)
{
    struct stat info;
    if (lstat(source.c_str(), &info) != 0 || mkdir(destination.c_str(), 0700) != 0)
        return false;
    DIR* folder = opendir(source.c_str());
    if (!folder)
        return false;
    bool copied = true;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat entryInfo;
        if (lstat((source + "/" + name).c_str(), &entryInfo) != 0
            || !copyEntry(source + "/" + name, destination + "/" + name, entryInfo)) {
            copied = false;
            break;
        }
    }
    closedir(folder);
    return copied && chmod(destination.c_str(), info.st_mode & 07777) == 0;
}

}

bool copyHostFile(const std::string& source, const std::string& destination)
{
    int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat info;
    if (fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(from);
        return false;
    }
    std::string partial = partialName(destination);
    int to = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (to < 0) {
        close(from);
        return false;
    }
    struct timespec times[2] = { { 0, UTIME_OMIT }, info.st_mtim };
    bool copied = copyContents(from, to) && fchmod(to, info.st_mode & 07777) == 0 && futimens(to, times) == 0;
    close(from);
    copied = close(to) == 0 && copied;
    if (copied && rename(partial.c_str(), destination.c_str()) == 0)
        return true;
    unlink(partial.c_str());
    return false;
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
    std::string partial = partialName(destination);
    if (!copyEntry(source, partial, info)) {
        removeHostTree(partial);
        return false;
    }
    if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
        removeHostTree(partial);
        return false;
    }
    return removeHostTree(source);
}

bool removeHostTree(const std::string& path)
{
    return removeEntryAt(AT_FDCWD, path.c_str());
}
