// Copying, moving and removing on host paths, shared by the file utilities and the trash. None
// of them follows a symbolic link inside a tree: links are copied, moved and removed as links.
#pragma once

#include <string>

// Copies a plain file over destination, keeping the source's modification time and permission
// bits. The copy is written as "<destination>.part-<pid>", flushed to the disk and renamed over
// destination once complete; such files (and trees) that a process killed meanwhile left behind
// are removed here and by moveHostPath, at the next copy or move to the same destination.
bool copyHostFile(const std::string& source, const std::string& destination);

// Renames source to destination, which must not exist; across file systems the file or tree is
// copied as copyHostFile copies (tree and all under the one partial name), and the source removed
// once the copy is in place.
bool moveHostPath(const std::string& source, const std::string& destination);

// Removes a file, a link or a whole tree.
bool removeHostTree(const std::string& path);
