// The walk through a tree holding one folder open at a time.
#include "foundation/FolderTrail.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

bool listFolder(int fd, std::vector<std::string>& names)
{
    // A listing of its own (the descriptor is given to the listing and closed with it), read from
    // the start whatever was read through fd before.
    const int listingFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listingFd < 0 ? nullptr : fdopendir(listingFd);
    if (!listing) {
        if (listingFd >= 0)
            close(listingFd);
        return false;
    }
    rewinddir(listing);
    names.clear();
    while (const dirent* entry = readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(listing);
    return true;
}

bool sameEntry(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool stillNamed(int folderFd, const char* name, int fd)
{
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && sameEntry(opened, named);
}

FolderTrail::FolderTrail(int startFd, std::vector<std::string> listing)
    : m_startFd(startFd)
    , m_fd(startFd)
{
    m_levels.push_back({ {}, 0, 0, std::move(listing), 0 });
}

FolderTrail::~FolderTrail()
{
    if (m_fd != m_startFd)
        close(m_fd);
}

const std::string* FolderTrail::nextEntry()
{
    Level& level = m_levels.back();
    return level.next < level.listing.size() ? &level.listing[level.next++] : nullptr;
}

bool FolderTrail::enter(int childFd, const std::string& name, std::vector<std::string> listing)
{
    // The way back is tried before the walk goes in: a folder that cannot be searched is left
    // alone, and so is one moved away since it was opened.
    struct stat child, here, back;
    const int backFd = openat(childFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool comesBack = backFd >= 0 && fstat(backFd, &back) == 0 && fstat(m_fd, &here) == 0 && sameEntry(back, here)
        && fstat(childFd, &child) == 0;
    if (backFd >= 0)
        close(backFd);
    if (!comesBack) {
        close(childFd);
        return false;
    }
    if (m_fd != m_startFd)
        close(m_fd);
    m_fd = childFd;
    m_levels.push_back({ name, child.st_dev, child.st_ino, std::move(listing), 0 });
    return true;
}

int FolderTrail::leave()
{
    if (m_levels.size() < 2)
        return -1;
    int upFd = m_startFd;
    if (m_levels.size() > 2) {
        const Level& parent = m_levels[m_levels.size() - 2];
        upFd = openat(m_fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat up;
        if (upFd >= 0 && (fstat(upFd, &up) != 0 || up.st_dev != parent.device || up.st_ino != parent.inode)) {
            close(upFd);
            upFd = -1;
        }
        if (upFd < 0)
            return -1;
    }
    const int leftFd = m_fd;
    m_fd = upFd;
    m_levels.pop_back();
    return leftFd;
}
