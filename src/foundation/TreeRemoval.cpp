// Tree removal through descriptors of the folders, so that no link is ever followed and no folder
// is looked into but the one that was looked at. The walk holds one folder open at a time
// (foundation/FolderTrail.h), so a tree of any depth is removed within a few descriptors; the
// removal of everything and that of what a copy took differ only in what they take of a folder.
#include "foundation/TreeRemoval.h"

#include "foundation/CopiedTree.h"
#include "foundation/FolderTrail.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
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

// Goes into the folder open in fd, found in the folder the trail is in under name, to empty it of
// the names of listing, or removes it at once when listing is empty. False when it could not be
// removed or gone into.
bool emptyOrRemove(FolderTrail& trail, const std::string& name, int fd, std::vector<std::string> listing)
{
    if (!listing.empty())
        return trail.enter(fd, name, std::move(listing));
    const bool removed = removeEmptiedFolder(trail.fd(), name, fd);
    close(fd);
    return removed;
}

// The removal of everything: each folder's listing as it is read when the walk goes into it.
class Everything {
public:
    // Removes the entry name of the folder the trail is in: anything but a folder at once, an empty
    // folder too, and a folder with entries once the trail has gone into it and emptied it (its
    // removal then falls to the walk coming back). False when it could not be removed or gone
    // into.
    bool removeEntry(FolderTrail& trail, const std::string& name)
    {
        const int fd = openat(trail.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return (errno == ENOTDIR || errno == ELOOP) && unlinkat(trail.fd(), name.c_str(), 0) == 0;
        std::vector<std::string> listing;
        if (!listFolder(fd, listing)) {
            close(fd);
            return false;
        }
        return emptyOrRemove(trail, name, fd, std::move(listing));
    }

    void left() { }
};

// The removal of what a copy took: each folder's names as the copy noted them, each entry taken
// only while it is the one noted.
class WhatWasCopied {
public:
    explicit WhatWasCopied(const CopiedTree& copied)
        : m_copied(copied)
        , m_folders { 0 }
    {
    }

    // Removes the entry name of the folder the trail is in when it is the one copied: anything but
    // a folder at once, a folder once the trail has gone into it and taken what was copied of it.
    // True, too, when the name is gone; false when it stays or could not be removed or gone into.
    bool removeEntry(FolderTrail& trail, const std::string& name)
    {
        struct stat now;
        if (fstatat(trail.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        const CopiedTree::Entry* copied = m_copied.copiedAs(m_folders.back(), name, now);
        if (!copied)
            return false;
        if (copied->folder == CopiedTree::kNoFolder)
            return unlinkat(trail.fd(), name.c_str(), 0) == 0;
        // The folder is looked at again through the descriptor the walk goes in by.
        const int fd = openat(trail.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        if (fstat(fd, &now) != 0 || m_copied.copiedAs(m_folders.back(), name, now) != copied) {
            close(fd);
            return false;
        }
        const size_t folder = copied->folder;
        std::vector<std::string> names = m_copied.namesIn(folder);
        const bool entering = !names.empty();
        if (!emptyOrRemove(trail, name, fd, std::move(names)))
            return false;
        if (entering)
            m_folders.push_back(folder);
        return true;
    }

    void left() { m_folders.pop_back(); }

private:
    const CopiedTree& m_copied;
    std::vector<size_t> m_folders; // the index in the record of each folder the walk is in
};

// Takes each entry of the folders of the trail through remover, which goes into folders to take
// their entries too; each folder that the walk comes back up from is removed by its name once it
// is empty. False when anything stays, or the walk could not come back up a folder moved
// meanwhile (and then stopped there).
template <typename Remover>
bool removeWalk(FolderTrail& trail, Remover& remover)
{
    bool removed = true;
    for (;;) {
        if (const std::string* entry = trail.nextEntry()) {
            removed = remover.removeEntry(trail, *entry) && removed;
            continue;
        }
        if (trail.depth() == 0)
            return removed;
        const std::string name = trail.name();
        const int leftFd = trail.leave();
        if (leftFd < 0)
            return false;
        remover.left();
        removed = removeEmptiedFolder(trail.fd(), name, leftFd) && removed;
        close(leftFd);
    }
}

}

bool removeOpenedTreeAt(int parentFd, const char* name, int entryFd, const struct stat& info)
{
    if (!S_ISDIR(info.st_mode))
        return unlinkat(parentFd, name, 0) == 0;
    const int fd = openat(entryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<std::string> listing;
    bool emptied = listFolder(fd, listing);
    if (emptied) {
        FolderTrail trail(fd, std::move(listing));
        Everything everything;
        emptied = removeWalk(trail, everything);
    }
    close(fd);
    return emptied && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

bool removeCopiedTree(int parentFd, const CopiedTree& copied)
{
    FolderTrail trail(parentFd, copied.namesIn(0));
    WhatWasCopied whatWasCopied(copied);
    return removeWalk(trail, whatWasCopied);
}
