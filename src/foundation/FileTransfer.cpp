// Copy, move and tree removal over POSIX, with checked writes and no symbolic link followed.
#include "foundation/FileTransfer.h"

#include "foundation/AtomicFile.h"
#include "foundation/PartialFiles.h"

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

// A copy or a move across file systems is made beside its destination as "<destination>.part-<pid>"
// (a file, a link or a whole tree) and renamed over it once complete.
constexpr PartialNaming kCopyNaming { ".part-", false };

// Removes the copies into destination that a process killed meanwhile left behind.
void removeAbandonedCopies(const std::string& destination)
{
    for (const std::string& leftover : abandonedPartialFiles(destination, kCopyNaming))
        removeHostTree(leftover);
}

// Copies the plain file source to the new file path: its bytes, flushed to the disk, its
// permission bits and its modification time. A failed copy is removed again.
bool copyFileTo(const std::string& source, const std::string& path)
{
    int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat info;
    if (fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(from);
        return false;
    }
    int to = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (to < 0) {
        close(from);
        return false;
    }
    struct timespec times[2] = { { 0, UTIME_OMIT }, info.st_mtim };
    bool copied = copyContents(from, to) && fchmod(to, info.st_mode & 07777) == 0 && futimens(to, times) == 0
                  && fsync(to) == 0;
    close(from);
    copied = close(to) == 0 && copied;
    if (!copied)
        unlink(path.c_str());
    return copied;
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
        return copyFileTo(source, destination);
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
    if (copied)
        syncFolderOf(destination + "/"); // the folder's own entries
    return copied && chmod(destination.c_str(), info.st_mode & 07777) == 0;
}

}

bool copyHostFile(const std::string& source, const std::string& destination)
{
    removeAbandonedCopies(destination);
    const PartialFile partial(destination, kCopyNaming);
    if (!partial.claimed() || !copyFileTo(source, partial.path()))
        return false;
    if (rename(partial.path().c_str(), destination.c_str()) != 0) {
        unlink(partial.path().c_str());
        return false;
    }
    syncFolderOf(destination);
    return true;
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
    removeAbandonedCopies(destination);
    const PartialFile partial(destination, kCopyNaming);
    if (!partial.claimed())
        return false;
    if (!copyEntry(source, partial.path(), info)
        || renameat2(AT_FDCWD, partial.path().c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
        removeHostTree(partial.path());
        return false;
    }
    syncFolderOf(destination);
    return removeHostTree(source);
}

bool removeHostTree(const std::string& path)
{
    return removeEntryAt(AT_FDCWD, path.c_str());
}
