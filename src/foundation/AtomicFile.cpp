// Whole writes and atomic file replacement.
#include "foundation/AtomicFile.h"

#include "foundation/PartialFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A replacement is written beside its file as "<file>.tmp-<token>" (foundation/PartialFiles.h;
// shortened before the token for a long name).
constexpr char kTemporaryMarker[] = ".tmp-";

}

bool writeFully(int fd, const void* bytes, size_t size)
{
    const char* next = static_cast<const char*>(bytes);
    while (size) {
        ssize_t put = write(fd, next, size);
        // A write interrupted by a signal is tried again; a partial write advances next and
        // retries the rest.
        if (put < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin without making progress.
        if (put <= 0)
            return false;
        next += put;
        size -= size_t(put);
    }
    return true;
}

bool syncFolderOf(const std::string& path)
{
    // Without a '/' find_last_of gives npos, and npos + 1 wraps to 0, so the folder is empty and
    // "." is used; "a/b.txt" gives "a/".
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool isLinkOfAnotherUser(const std::string& host)
{
    struct stat info;
    // lstat looks at the link itself, not at what it points to.
    return lstat(host.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid != geteuid();
}

bool replaceFileAtomically(const std::string& host, std::string_view bytes, mode_t newFileMode)
{
    std::string target = host;
    char resolved[PATH_MAX];
    struct stat old;
    bool exists = lstat(host.c_str(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode) && old.st_uid != geteuid())
        exists = false; // replaced, not followed
    else if (exists && S_ISLNK(old.st_mode)) {
        // Our own link is resolved so that the rename replaces its target and the link stays;
        // exists is then decided by the target.
        if (!realpath(host.c_str(), resolved))
            return false;
        target = resolved;
        exists = stat(target.c_str(), &old) == 0;
    }
    // A directory or device at the target is refused rather than replaced.
    if (exists && !S_ISREG(old.st_mode))
        return false;
    removeAbandonedPartials(target, kTemporaryMarker);
    const std::unique_ptr<PartialFile> partial = PartialFile::makeFile(target, kTemporaryMarker, newFileMode);
    if (!partial)
        return false;
    const int fd = partial->fd();
    // The mode is copied only over an existing file, and the data are flushed before the rename so
    // the name never points at unwritten bytes.
    const bool written = writeFully(fd, bytes.data(), bytes.size()) && (!exists || fchmod(fd, old.st_mode & 07777) == 0)
                         && fsync(fd) == 0;
    if (!written || !partial->renameOver(target, false))
        return false;
    // The rename has already happened, so a failed folder sync does not change the result.
    syncFolderOf(target);
    return true;
}
