// The tree copy walks the source and the destination side by side, each holding one folder open
// at a time (foundation/FolderTrail.h).
#include "foundation/TreeCopy.h"

#include "foundation/AtomicFile.h"
#include "foundation/FolderTrail.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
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

// Copies the plain file name of the folder fromFd to the new file of the same name in toFd.
bool copyFileAt(int fromFd, int toFd, const char* name)
{
    struct stat info;
    const int from = openPlainFileAt(fromFd, name, false, info);
    if (from < 0)
        return false;
    const int to = openat(toFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
    bool copied = to >= 0 && copyOpenFile(from, info, to);
    close(from);
    if (to >= 0)
        copied = close(to) == 0 && copied;
    return copied;
}

// Flushes the entries of the copied folder open in fd to the disk and gives it the permission bits
// of mode.
bool finishFolder(int fd, mode_t mode)
{
    fsync(fd);
    return fchmod(fd, mode & 07777) == 0;
}

// Makes the copy of the folder name of the folder the source trail is in, in the folder the
// destination trail is in: an empty one at once, while into one with entries both trails go, the
// copy to be finished when they come back up.
bool startFolderCopy(FolderTrail& source, FolderTrail& destination, const std::string& name)
{
    const int from = openat(source.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    std::vector<std::string> listing;
    struct stat info;
    int to = -1;
    if (fstat(from, &info) == 0 && listFolder(from, listing) && mkdirat(destination.fd(), name.c_str(), 0700) == 0)
        to = openat(destination.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (to < 0 || listing.empty()) {
        const bool finished = to >= 0 && finishFolder(to, info.st_mode);
        close(from);
        if (to >= 0)
            close(to);
        return finished;
    }
    if (!source.enter(from, name, std::move(listing))) {
        close(to);
        return false;
    }
    return destination.enter(to, name, {});
}

// Copies the entry name of the folder the source trail is in to the folder the destination trail
// is in.
bool copyEntry(FolderTrail& source, FolderTrail& destination, const std::string& name)
{
    struct stat info;
    if (fstatat(source.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return copyLinkAt(source.fd(), name.c_str(), destination.fd(), name.c_str());
    if (S_ISREG(info.st_mode))
        return copyFileAt(source.fd(), destination.fd(), name.c_str());
    if (S_ISDIR(info.st_mode))
        return startFolderCopy(source, destination, name);
    return false; // devices, pipes and sockets are not copied
}

// Brings both trails back up out of a folder whose entries are all copied and finishes its copy.
bool finishFolderCopy(FolderTrail& source, FolderTrail& destination)
{
    const int from = source.leave();
    const int to = destination.leave();
    struct stat info;
    const bool finished = from >= 0 && to >= 0 && fstat(from, &info) == 0 && finishFolder(to, info.st_mode);
    if (from >= 0)
        close(from);
    if (to >= 0)
        close(to);
    return finished;
}

}

int openPlainFileAt(int folderFd, const char* name, bool followLink, struct stat& info)
{
    const int fd = openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

bool copyOpenFile(int from, const struct stat& info, int to)
{
    struct timespec times[2] = { { 0, UTIME_OMIT }, info.st_mtim };
    return copyContents(from, to) && fchmod(to, info.st_mode & 07777) == 0 && futimens(to, times) == 0
        && fsync(to) == 0;
}

bool copyLinkAt(int fromFd, const char* from, int toFd, const char* to)
{
    char target[PATH_MAX];
    const ssize_t length = readlinkat(fromFd, from, target, sizeof target);
    if (length < 0 || size_t(length) >= sizeof target)
        return false;
    target[length] = '\0';
    return symlinkat(target, toFd, to) == 0;
}

bool copyFolderContentsAt(int sourceFd, int destinationFd)
{
    std::vector<std::string> listing;
    if (!listFolder(sourceFd, listing))
        return false;
    FolderTrail source(sourceFd, std::move(listing)), destination(destinationFd, {});
    for (;;) {
        if (const std::string* entry = source.nextEntry()) {
            if (!copyEntry(source, destination, *entry))
                return false;
        } else if (source.depth() == 0) {
            fsync(destinationFd);
            return true;
        } else if (!finishFolderCopy(source, destination))
            return false;
    }
}
