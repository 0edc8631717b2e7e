// Removing a file, a link or a whole tree on host paths without following any symbolic link in it.
#pragma once

#include <string>

// Removes the entry name of the folder parentFd (AT_FDCWD: the current folder), with everything
// below it when it is a folder; a link, also one swapped in while the tree is removed, is removed
// as the link. False when anything could not be removed (what could be is gone).
bool removeTreeAt(int parentFd, const char* name);

// Removes a file, a link or a whole tree.
bool removeHostTree(const std::string& path);
