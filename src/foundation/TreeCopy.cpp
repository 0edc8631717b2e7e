// The tree copy walks the source and the destination side by side, each holding one folder open
// at a time (foundation/FolderTrail.h), and notes what it takes of the source (foundation/CopiedTree.h).
#include "foundation/TreeCopy.h"

#include "foundation/AtomicFile.h"
#include "foundation/CopiedTree.h"
#include "foundation/FolderTrail.h"
#include "foundation/TreeFlush.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

bool copyContents(int from, int to)
{
    constexpr size_t kBufferSize = 1 << 16;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    for (;;) {
        ssize_t got = read(from, buffer.get(), kBufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeFully(to, buffer.get(), size_t(got)))
            return false;
    }
}

// Copies the plain file name of the folder fromFd to the new file of the same name in toFd, handing
// the copy to flush once complete; what fstat told of the file copied in info.
bool copyFileAt(int fromFd, int toFd, const char* name, struct stat& info, TreeFlush& flush)
{
    const int from = openPlainFileAt(fromFd, name, false, info);
    if (from < 0)
        return false;
    const int to = openat(toFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
    bool copied = to >= 0 && copyOpenFile(from, info, to) && flush.completed(to);
    close(from);
    if (to >= 0)
        copied = close(to) == 0 && copied;
    return copied;
}

// The walk of a tree copy: the source and destination trails, and the index in the record of each
// source folder the walk is in, from the starting one down; each file and folder whose copy is
// complete goes to the flush.
class CopyWalk {
public:
    CopyWalk(int sourceFd, std::vector<std::string> listing, int destinationFd, CopiedTree& copied, size_t folder,
        TreeFlush& flush)
        : m_source(sourceFd, std::move(listing))
        , m_destination(destinationFd, {})
        , m_copied(copied)
        , m_flush(flush)
        , m_folders { folder }
    {
    }

    bool run()
    {
        for (;;) {
            if (const std::string* entry = m_source.nextEntry()) {
                if (!copyEntry(*entry))
                    return false;
            } else if (m_source.depth() == 0)
                return true;
            else if (!finishFolderCopy())
                return false;
        }
    }

private:
    // Copies the entry name of the folder the source trail is in to the folder the destination
    // trail is in.
    bool copyEntry(const std::string& name)
    {
        struct stat info;
        if (fstatat(m_source.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(info.st_mode)) {
            if (!copyLinkAt(m_source.fd(), name.c_str(), m_destination.fd(), name.c_str()))
                return false;
        } else if (S_ISREG(info.st_mode)) {
            if (!copyFileAt(m_source.fd(), m_destination.fd(), name.c_str(), info, m_flush))
                return false;
        } else if (S_ISDIR(info.st_mode))
            return startFolderCopy(name, info);
        else
            return false; // devices, pipes and sockets are not copied
        m_copied.add(m_folders.back(), name, info);
        return true;
    }

    // Makes the copy of the folder name (looked at: what fstatat told of it) of the folder the
    // source trail is in, in the folder the destination trail is in: an empty one at once, while
    // into one with entries both trails go, the copy to be finished when they come back up.
    bool startFolderCopy(const std::string& name, const struct stat& looked)
    {
        const int from = openat(m_source.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (from < 0)
            return false;
        std::vector<std::string> listing;
        struct stat info;
        int to = -1;
        if (fstat(from, &info) == 0 && sameEntry(info, looked) && listFolder(from, listing)
            && mkdirat(m_destination.fd(), name.c_str(), 0700) == 0)
            to = openat(m_destination.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (to < 0 || listing.empty()) {
            const bool finished = to >= 0 && fchmod(to, info.st_mode & 07777) == 0 && m_flush.completed(to);
            close(from);
            if (to >= 0)
                close(to);
            if (finished)
                m_copied.add(m_folders.back(), name, info);
            return finished;
        }
        if (!m_source.enter(from, name, std::move(listing))) {
            close(to);
            return false;
        }
        m_folders.push_back(m_copied.add(m_folders.back(), name, info));
        return m_destination.enter(to, name, {});
    }

    // Brings both trails back up out of a folder whose entries are all copied and finishes its
    // copy with the folder's permission bits; the copy is then complete.
    bool finishFolderCopy()
    {
        const int from = m_source.leave();
        const int to = m_destination.leave();
        struct stat info;
        const bool finished = from >= 0 && to >= 0 && fstat(from, &info) == 0 && fchmod(to, info.st_mode & 07777) == 0
            && m_flush.completed(to);
        if (from >= 0)
            close(from);
        if (to >= 0)
            close(to);
        m_folders.pop_back();
        return finished;
    }

    FolderTrail m_source, m_destination;
    CopiedTree& m_copied;
    TreeFlush& m_flush;
    std::vector<size_t> m_folders;
};

}

int openPlainFileAt(int folderFd, const char* name, bool followLink, struct stat& info)
{
    const int fd = openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return -1;
    int reason;
    if (fstat(fd, &info) != 0)
        reason = errno;
    else if (S_ISREG(info.st_mode))
        return fd;
    else
        reason = S_ISDIR(info.st_mode) ? EISDIR : EOPNOTSUPP;
    close(fd);
    errno = reason;
    return -1;
}

bool copyOpenFile(int from, const struct stat& info, int to)
{
    struct timespec times[2] = { { 0, UTIME_OMIT }, info.st_mtim };
    return copyContents(from, to) && fchmod(to, info.st_mode & 07777) == 0 && futimens(to, times) == 0;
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

bool copyFolderContentsAt(int sourceFd, int destinationFd, CopiedTree& copied, size_t folder, TreeFlush& flush)
{
    std::vector<std::string> listing;
    if (!listFolder(sourceFd, listing))
        return false;
    return CopyWalk(sourceFd, std::move(listing), destinationFd, copied, folder, flush).run();
}
