// Removing a file, a link or a whole tree on host paths without following any symbolic link in it,
// within a few file descriptors however deep the tree is: all of it, or only what a copy took.
#pragma once

#include <sys/stat.h>

class CopiedTree;

// Removes the entry name of the folder parentFd that was opened as entryFd (O_PATH serves) and
// looked at through it (info): a folder is emptied through entryFd, so that a folder swapped in
// under the name after that look is never looked into, and then removed by its name (as is each
// folder in it, while the name still names the folder emptied); anything else is unlinked by its
// name. Between the look and the removal by name, only an entry that is no folder, or an empty
// folder, can be swapped in and removed in its place. False when anything could not be removed
// (what could be is gone), or when a folder being emptied was moved out of its place in the tree:
// the removal then stops there, never looking into a folder it did not come from.
bool removeOpenedTreeAt(int parentFd, const char* name, int entryFd, const struct stat& info);

// Removes from the folder parentFd what a copy took from it (copied, whose folder 0 is parentFd's):
// each entry noted there only while its name still names the very one copied (a plain file only
// while it has the size and modification time it was copied with), each folder reached from the
// folder it was copied from and removed once it is empty. Whatever else is found stays: entries
// added or renamed in since, a file changed since its copy, a name that now names something else
// and all below it. As with removeOpenedTreeAt, an entry that is no folder, or an empty folder,
// swapped in under a name between its look and its removal is removed in its place. False when
// anything stays or could not be removed.
bool removeCopiedTree(int parentFd, const CopiedTree& copied);
