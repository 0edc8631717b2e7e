// Whole writes to file descriptors and atomic replacement of a file's contents, for the stores
// that must never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

// Writes every byte, retrying after interruptions; false on any failure or a zero-byte write.
bool writeFully(int fd, const void* bytes, size_t size);

// Whether host is a symbolic link of another user than this process's (effective) one. A store
// neither reads nor writes its file through such a link: in a folder that other users may write,
// one of them could put it there to lead the store to a file of this user's elsewhere.
bool isLinkOfAnotherUser(const std::string& host);

// Replaces the file at host (a host path) with bytes: a new file beside it, written and flushed in
// full, then renamed over the old one, which stays untouched whenever anything fails. A symbolic
// link at host is followed to its target when it is this process's user's, and replaced like a
// missing file when it is another user's (isLinkOfAnotherUser). A new file gets newFileMode, a replaced one keeps its mode.
// The new file is the partial file "<file>.tmp-<token>" (foundation/PartialFiles.h; what comes
// before the token is shortened for a long name); those that a process left behind when it died
// mid-write are removed here, at the next replacement of the same file.
bool replaceFileAtomically(const std::string& host, std::string_view bytes, mode_t newFileMode);

// Flushes the entries of the folder that holds path to the disk, so that a file just made or
// renamed there is found after a crash; false when they could not be.
bool syncFolderOf(const std::string& path);
