// Copying plain files, links and whole trees through descriptors of their folders, for the copy
// and the move across file systems: no link in a tree is followed, and a tree of any depth is
// copied within a few file descriptors.
#pragma once

#include <cstddef>
#include <sys/stat.h>

class CopiedTree;
class TreeFlush;

// Opens the entry name of the folder folderFd (AT_FDCWD: the current folder) for reading when it
// is a plain file, following a link only when followLink, and never waiting on a pipe: its
// descriptor, with what fstat tells of it in info; -1 otherwise, with the reason in errno (EISDIR
// for a folder, EOPNOTSUPP for a device, pipe or socket).
int openPlainFileAt(int folderFd, const char* name, bool followLink, struct stat& info);

// Copies the plain file open in from (info) into the new file open in to: its bytes, its
// permission bits and its modification time. Nothing is flushed to the disk: that is the caller's.
bool copyOpenFile(int from, const struct stat& info, int to);

// Makes the link to in the folder toFd with the text of the link from in the folder fromFd
// (AT_FDCWD serves for either); an existing entry to is never replaced.
bool copyLinkAt(int fromFd, const char* from, int toFd, const char* to);

// Copies everything inside the folder open in sourceFd into the empty folder open in
// destinationFd: links as links, plain files as copyOpenFile copies them, folders with their
// permission bits (given once their contents are copied); destinationFd keeps its own permission
// bits. Each entry copied is noted in copied, those of sourceFd under its index folder. A folder
// is copied only when what the copy opens under its name is the folder it looked at there.
// Each file and folder of the copy goes to flush once complete; destinationFd itself is the
// caller's to finish. False when anything could not be copied (devices, pipes and sockets are
// not), was gone or swapped for another folder when the copy came to it, a folder was moved out of
// its place in either tree meanwhile, or a flush failed: the copy stops there, and what was copied
// stays in destinationFd for the caller to remove.
bool copyFolderContentsAt(int sourceFd, int destinationFd, CopiedTree& copied, size_t folder, TreeFlush& flush);
