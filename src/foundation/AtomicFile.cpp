// Whole writes and atomic file replacement.
#include "foundation/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id of a temporary name "<base>.tmp-<pid>-<n>", or 0 when name is not one of base's.
pid_t writerOfTemporary(const char* name, const std::string& base)
{
    const std::string prefix = base + ".tmp-";
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return 0;
    const char* digits = name + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (errno || end == digits || *end != '-' || pid <= 0 || pid > INT_MAX || !*++end)
        return 0;
    for (; *end; ++end)
        if (*end < '0' || *end > '9')
            return 0;
    return pid_t(pid);
}

// Removes the temporary files of replacements of target whose writing process no longer exists
// (killed mid-write). A process that still runs, or that we may not signal, keeps its file.
void removeLeftoverTemporaries(const std::string& target)
{
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        const pid_t writer = writerOfTemporary(entry->d_name, base);
        if (writer == 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const std::string leftover = (slash == std::string::npos ? std::string() : folder) + entry->d_name;
        struct stat info;
        if (lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(leftover.c_str());
    }
    closedir(listing);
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
    static unsigned counter;
    std::string temporary = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
    if (fd < 0)
        return false;
    bool written = writeFully(fd, bytes.data(), bytes.size()) && (!exists || fchmod(fd, old.st_mode & 07777) == 0)
                   && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), target.c_str()) == 0) {
        std::string folder = target.substr(0, target.find_last_of('/') + 1);
        int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            fsync(folderFd);
            close(folderFd);
        }
        return true;
    }
    unlink(temporary.c_str());
    return false;
}
