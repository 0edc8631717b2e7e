// A walk down a tree of folders and back up again through one descriptor, whatever the depth, for
// the tree copy and removal: each folder's listing is read into memory before the walk goes into
// it, so only the folder the walk is in stays open, and the way back up goes through "..", which
// must be the very folder the walk came from.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Reads the names in the folder open in fd (but "." and "..") into names; false when the folder
// cannot be read.
bool listFolder(int fd, std::vector<std::string>& names);

// Whether one and other tell of the same file or folder (its device and inode number).
bool sameEntry(const struct stat& one, const struct stat& other);

// Whether name, in the folder folderFd, still names the file or folder open in fd (no link followed).
bool stillNamed(int folderFd, const char* name, int fd);

class FolderTrail {
public:
    // Starts in the folder open in startFd, which the caller keeps open while the trail lives, with
    // its listing.
    FolderTrail(int startFd, std::vector<std::string> listing);
    // Closes the descriptor of the folder the trail is in, unless that is the starting one.
    ~FolderTrail();
    FolderTrail(const FolderTrail&) = delete;
    FolderTrail& operator=(const FolderTrail&) = delete;

    // The folder the trail is in.
    int fd() const { return m_fd; }
    // How many folders below the starting one the trail is.
    size_t depth() const { return m_levels.size() - 1; }
    // The name the folder the trail is in was entered by ("" for the starting one).
    const std::string& name() const { return m_levels.back().name; }

    // The next name of the current folder's listing, null once every name was handed out.
    const std::string* nextEntry();

    // Goes into the folder open in childFd (from here on the trail's), found in the current one
    // under name, with its listing; the current folder's descriptor is closed (but the starting
    // one's). False, with childFd closed and the trail where it was, when the walk could not come
    // back: the folder cannot be searched, or its ".." is not the current folder.
    bool enter(int childFd, const std::string& name, std::vector<std::string> listing);

    // Goes back up to the folder the current one was entered from: the descriptor of the folder
    // left, which the caller closes. -1, with the trail where it was, at the starting folder or when
    // ".." no longer leads to the folder the walk came from (the current one was moved meanwhile),
    // which is then never looked into.
    int leave();

private:
    struct Level {
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<std::string> listing;
        size_t next = 0; // the first name of listing not handed out
    };

    int m_startFd;
    int m_fd;
    std::vector<Level> m_levels; // from the starting folder down to the current one
};
