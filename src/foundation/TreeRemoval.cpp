// Tree removal through descriptors of the folders, so that no link is ever followed and no folder
// is looked into but the one that was looked at. The walk holds one folder open at a time
// (foundation/FolderTrail.h), so a tree of any depth is removed within a few descriptors.
#include "foundation/TreeRemoval.h"

#include "foundation/FolderTrail.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Removes the folder open in folderFd, emptied, by its name in the folder parentFd, when the name
// still names it.
bool removeEmptiedFolder(int parentFd, const std::string& name, int folderFd)
{
    return stillNamed(parentFd, name.c_str(), folderFd) && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Removes the entry name of the folder the trail is in: anything but a folder at once, an empty
// folder too, and a folder with entries once the trail has gone into it and emptied it (its
// removal then falls to the walk coming back). False when it could not be removed or gone into.
bool removeEntry(FolderTrail& trail, const std::string& name)
{
    const int fd = openat(trail.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return (errno == ENOTDIR || errno == ELOOP) && unlinkat(trail.fd(), name.c_str(), 0) == 0;
    std::vector<std::string> listing;
    const bool listed = listFolder(fd, listing);
    if (listed && !listing.empty())
        return trail.enter(fd, name, std::move(listing));
    const bool removed = listed && removeEmptiedFolder(trail.fd(), name, fd);
    close(fd);
    return removed;
}

// Removes everything in the folder open in fd. False when anything could not be removed, or the
// walk could not come back up a folder moved meanwhile (and then stopped there).
bool emptyFolder(int fd)
{
    std::vector<std::string> listing;
    if (!listFolder(fd, listing))
        return false;
    FolderTrail trail(fd, std::move(listing));
    bool emptied = true;
    for (;;) {
        if (const std::string* entry = trail.nextEntry()) {
            emptied = removeEntry(trail, *entry) && emptied;
            continue;
        }
        if (trail.depth() == 0)
            return emptied;
        const std::string name = trail.name();
        const int leftFd = trail.leave();
        if (leftFd < 0)
            return false;
        emptied = removeEmptiedFolder(trail.fd(), name, leftFd) && emptied;
        close(leftFd);
    }
}

}

bool removeTreeAt(int parentFd, const char* name)
{
    const int fd = openat(parentFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    const bool removed = fstat(fd, &info) == 0 && removeOpenedTreeAt(parentFd, name, fd, info);
    close(fd);
    return removed;
}

bool removeOpenedTreeAt(int parentFd, const char* name, int entryFd, const struct stat& info)
{
    if (!S_ISDIR(info.st_mode))
        return unlinkat(parentFd, name, 0) == 0;
    const int fd = openat(entryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool emptied = emptyFolder(fd);
    close(fd);
    return emptied && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

bool removeHostTree(const std::string& path)
{
    return removeTreeAt(AT_FDCWD, path.c_str());
}
