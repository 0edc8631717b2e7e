// Whole writes and atomic file replacement.
#include "foundation/AtomicFile.h"

#include "foundation/PartialFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr PartialNaming kTemporaryNaming { ".tmp-", true };

// Removes the temporary files of replacements of target whose writing process is gone (killed
// mid-write); only plain files are removed.
void removeLeftoverTemporaries(const std::string& target)
{
    for (const std::string& leftover : abandonedPartialFiles(target, kTemporaryNaming)) {
        struct stat info;
        if (lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(leftover.c_str());
    }
}

}

bool writeFully(int fd, const void* bytes, size_t size)
{
    const char* next = static_cast<const char*>(bytes);
    while (size) {
        ssize_t put = write(fd, next, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        next += put;
        size -= size_t(put);
    }
    return true;
}

void syncFolderOf(const std::string& path)
{
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool replaceFileAtomically(const std::string& host, const std::string& bytes, mode_t newFileMode)
{
    std::string target = host;
    char resolved[PATH_MAX];
    struct stat old;
    bool exists = lstat(host.c_str(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        if (!realpath(host.c_str(), resolved))
            return false;
        target = resolved;
        exists = stat(target.c_str(), &old) == 0;
    }
    if (exists && !S_ISREG(old.st_mode))
        return false;
    removeLeftoverTemporaries(target);
    const PartialFile partial(target, kTemporaryNaming);
    const std::string& temporary = partial.path();
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
    if (fd < 0)
        return false;
    bool written = writeFully(fd, bytes.data(), bytes.size()) && (!exists || fchmod(fd, old.st_mode & 07777) == 0)
                   && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), target.c_str()) == 0) {
        syncFolderOf(target);
        return true;
    }
    unlink(temporary.c_str());
    return false;
}
