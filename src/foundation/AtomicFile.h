// Whole writes to file descriptors and atomic replacement of a file's contents, for the stores
// that must never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// Writes every byte, retrying after interruptions; false on any failure or a zero-byte write.
bool writeFully(int fd, const void* bytes, size_t size);

// Replaces the file at host (a host path; a symbolic link is followed to its target) with bytes:
// a new file beside it, written and flushed in full, then renamed over the old one, which stays
// untouched whenever anything fails. A new file gets newFileMode, a replaced one keeps its mode.
// The new file is the partial file "<file>.tmp-<token>" (foundation/PartialFiles.h; what comes
// before the token is shortened for a long name); those that a process left behind when it died
// mid-write are removed here, at the next replacement of the same file.
bool replaceFileAtomically(const std::string& host, const std::string& bytes, mode_t newFileMode);

// Flushes the entries of the folder that holds path to the disk, so that a file just made or
// renamed there is found after a crash.
void syncFolderOf(const std::string& path);
