// A rename that never replaces what stands under the new name, also on file systems whose rename
// refuses RENAME_NOREPLACE (EINVAL: many FUSE file systems, bindfs).
#pragma once

#include <string>

// Renames from, a name in the folder fromFolderFd (AT_FDCWD: the current folder), to to where
// nothing is: with RENAME_NOREPLACE where the file system takes it. Where it refuses the flag,
// anything but a folder is linked under the new name (a link refuses an existing entry) and its
// old name removed, the rename claimed beside to with marker first, noting the file's inode
// number (foundation/PartialFiles.h); a folder is renamed into a placeholder, an empty folder without
// permission bits made under the new name for it (the making refuses an existing entry, and a
// rename replaces no folder that holds anything), claimed beside to with its identity. Where the
// file system refuses hard links too (EPERM, EOPNOTSUPP, ENOSYS), a file is renamed only when
// nothing stands under the new name the moment before: the least such a file system allows.
// What a rename killed midway leaves at to is no hindrance to the same rename: where its claim
// tells that it linked the very file that from names there, from's name is removed, which
// completes it; a placeholder goes with the sweep of to's abandoned partials that a rename refused
// by EEXIST makes before it tries once more. A name of the very file at to is never removed but
// so: a rename onto itself, another name of it or a name written another way fails with EEXIST.
// False, with the reason in errno, when something stands there (EEXIST) or the rename fails; from
// then stays where it was.
bool renameWithoutReplacing(int fromFolderFd, const std::string& from, const std::string& to, const char* marker);
