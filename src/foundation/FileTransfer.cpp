// Copy and move over POSIX, with checked writes and no symbolic link followed.
#include "foundation/FileTransfer.h"

#include "foundation/AtomicFile.h"
#include "foundation/PartialFiles.h"
#include "foundation/TreeRemoval.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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

// Opens source for reading when it is a plain file: its descriptor, with what fstat tells of it
// in info; -1 otherwise.
int openPlainFile(const std::string& source, struct stat& info)
{
    const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from >= 0 && (fstat(from, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(from);
        return -1;
    }
    return from;
}

// Copies the plain file open in from (info) into the new file open in to: its bytes, flushed to
// the disk, its permission bits and its modification time.
bool copyOpenFile(int from, const struct stat& info, int to)
{
    struct timespec times[2] = { { 0, UTIME_OMIT }, info.st_mtim };
    return copyContents(from, to) && fchmod(to, info.st_mode & 07777) == 0 && futimens(to, times) == 0
        && fsync(to) == 0;
}

// Copies the plain file source to the new file path. A failed copy is removed again.
bool copyFileTo(const std::string& source, const std::string& path)
{
    struct stat info;
    const int from = openPlainFile(source, info);
    if (from < 0)
        return false;
    const int to = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    bool copied = to >= 0 && copyOpenFile(from, info, to);
    close(from);
    if (to < 0)
        return false;
    copied = close(to) == 0 && copied;
    if (!copied)
        unlink(path.c_str());
    return copied;
}

// Copies the plain file source into a partial file beside destination and renames it over
// destination, or with noReplace onto it only where nothing is.
bool copyFileOver(const std::string& source, const std::string& destination, bool noReplace)
{
    struct stat info;
    const int from = openPlainFile(source, info);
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

// Makes the link destination with the text of the link source; symlink(2) refuses an existing
// destination.
bool copyLink(const std::string& source, const std::string& destination)
{
    char target[PATH_MAX];
    ssize_t length = readlink(source.c_str(), target, sizeof target);
    if (length < 0 || size_t(length) >= sizeof target)
        return false;
    target[length] = '\0';
    return symlink(target, destination.c_str()) == 0;
}

bool copyFolderContents(const std::string& source, const std::string& destination, const struct stat& info);

bool copyEntry(const std::string& source, const std::string& destination, const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return copyLink(source, destination);
    if (S_ISDIR(info.st_mode))
        return mkdir(destination.c_str(), 0700) == 0 && copyFolderContents(source, destination, info);
    if (S_ISREG(info.st_mode))
        return copyFileTo(source, destination);
    return false; // devices, pipes and sockets are not copied
}

// Copies everything in the folder source (info) into the empty folder destination, flushes the
// new entries and gives destination source's permission bits.
bool copyFolderContents(const std::string& source, const std::string& destination, const struct stat& info)
{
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

// Copies source (info) to destination, where nothing is, on another file system: a file or a tree
// under a partial name first, a link at once.
bool copyAcross(const std::string& source, const std::string& destination, const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return copyFileOver(source, destination, true);
    if (S_ISLNK(info.st_mode)) {
        if (!copyLink(source, destination))
            return false;
        syncFolderOf(destination);
        return true;
    }
    if (!S_ISDIR(info.st_mode))
        return false;
    const std::unique_ptr<PartialFile> partial = PartialFile::makeFolder(destination, kCopyPartialMarker);
    if (!partial || !copyFolderContents(source, partial->path(), info) || !partial->renameOver(destination, true))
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
