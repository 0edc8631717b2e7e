// Copying and moving on host paths, shared by the file utilities and the trash. Neither follows a
// symbolic link inside a tree: links are copied and moved as links.
#pragma once

#include <string>

// What copies and moves across file systems write beside their destination until complete:
// "<destination>.part-<token>" (foundation/PartialFiles.h).
inline constexpr char kCopyPartialMarker[] = ".part-";

// Whether source and destination name one file: one entry, or two names of one file (hard links);
// with followingLinks, also where what a link at either names is the file the other names.
bool hostPathsNameOneFile(const std::string& source, const std::string& destination, bool followingLinks);

// Copies a plain file over destination, keeping the source's modification time and permission bits;
// never onto itself (hostPathsNameOneFile following links: EEXIST, nothing changed). The copy is
// written as the partial file "<destination>.part-<token>" (foundation/PartialFiles.h; what comes
// before the token is shortened for a long name), flushed to the disk and renamed over destination
// once complete, the rename flushed too (also where the file system never flushes a folder); the
// partial files (and trees) that a process killed meanwhile left behind are removed here and by
// moveHostPath, at the next copy or move to the same destination. False, with the reason in errno,
// when it could not copy or a flush failed.
bool copyHostFile(const std::string& source, const std::string& destination);

// What a move did.
enum class MoveOutcome {
    NotMoved, // the source stays as it was; nothing is at the destination
    Moved,    // the source is at the destination and gone from its place
    // The source, as it was copied, stands whole at the destination, but part of it stays in its
    // place: what could not be removed, or what was added, renamed in or changed meanwhile.
    MovedLeavingSource,
};

// Renames source to destination, which must not exist (foundation/RenameWithoutReplacing.h, also
// where the file system refuses RENAME_NOREPLACE): a destination that names the source's very file
// (hostPathsNameOneFile) is refused with EEXIST too, and nothing is removed. Across file systems a
// file or a tree is copied as copyHostFile copies (a tree under one partial name, flushed as
// foundation/TreeFlush.h tells before the rename) and a link made anew; once the copy stands at the
// destination, on the disk, of the source only what the copy took is removed
// (foundation/TreeRemoval.h: removeCopiedTree); a copy in place whose flush failed leaves the
// source whole (MovedLeavingSource). Unless Moved, the reason is in errno: ENOTEMPTY when part of
// the source stays.
MoveOutcome moveHostPath(const std::string& source, const std::string& destination);
