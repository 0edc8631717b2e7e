// Removing a file, a link or a whole tree on host paths without following any symbolic link in it,
// within a few file descriptors however deep the tree is.
#pragma once

#include <string>
#include <sys/stat.h>

// Removes the entry name of the folder parentFd (AT_FDCWD: the current folder), with everything
// below it when it is a folder; a link, also one swapped in while the tree is removed, is removed
// as the link. False when anything could not be removed (what could be is gone), or when a folder
// being emptied was moved out of its place in the tree: the removal then stops there, never looking
// into a folder it did not come from.
bool removeTreeAt(int parentFd, const char* name);

// Removes the entry name of the folder parentFd that was opened as entryFd (O_PATH serves) and
// looked at through it (info): a folder is emptied through entryFd, so that a folder swapped in
// under the name after that look is never looked into, and then removed by its name (as is each
// folder in it, while the name still names the folder emptied); anything else is unlinked by its
// name. Between the look and the removal by name, only an entry that is
// no folder, or an empty folder, can be swapped in and removed in its place. False as
// removeTreeAt.
bool removeOpenedTreeAt(int parentFd, const char* name, int entryFd, const struct stat& info);

// Removes a file, a link or a whole tree.
bool removeHostTree(const std::string& path);
