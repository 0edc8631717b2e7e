// Copying, moving and removing on host paths, shared by the file utilities and the trash. None
// of them follows a symbolic link inside a tree: links are copied, moved and removed as links.
#pragma once

#include <string>

// Copies a plain file over destination (replaced only once the copy is complete), keeping the
// source's modification time and permission bits.
bool copyHostFile(const std::string& source, const std::string& destination);

// Renames source to destination, which must not exist; across file systems the file or tree is
// copied and the source removed once the copy is complete.
bool moveHostPath(const std::string& source, const std::string& destination);

// Removes a file, a link or a whole tree.
bool removeHostTree(const std::string& path);
