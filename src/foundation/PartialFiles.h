// Files and folders written beside their target until they are complete, then renamed over it.
// Each lies under a name that no other writer uses, "<target><marker><token>", the token being 16
// lowercase hex digits from the kernel's random source, so that writers in other PID namespaces or
// on other machines that share the folder never meet. The name is claimed by the plain file
// "<name>.lock" beside it, which its writer makes and locks (flock) before anything is made under
// the name, keeps locked while it lives, and removes once nothing of its own is left under the
// name. The claim notes what its writer makes: "file", or "tree <secret>" for a folder, whose tree
// lies in it under a second token, <secret>, that no other user can learn (the claim and the folder
// are its writer's alone); once the partial is renamed, the note is erased. A writer killed
// mid-write leaves its claim unlocked: the next writer of the same target removes such claims of
// its own user, with what lies under their names when that is its user's too and nothing that
// another user who may write the folder could not remove itself: a plain file, an empty folder, or
// a folder that holds its claim's secret (removeAbandonedPartials). Nothing else is ever removed:
// any other name, a name without its claim, a claim that its writer still holds, a claim or partial
// of another user, a folder with contents put under a partial's name in its place, a link. The tree
// itself is never renamed out of its partial folder but into its target, so no note ever tells of
// a target.
//
// A claim may also stand for what a rename does at its target where the file system refuses
// RENAME_NOREPLACE (foundation/RenameWithoutReplacing.h), with nothing under its name. For the
// empty folder without permission bits that the rename makes at the target for a folder, its
// note is "placeholder <inode> changed <seconds>.<nanoseconds>", the folder's inode number and the
// time of its last change (its making) once it is made: a sweep removes, with the claim of a
// killed writer, an empty folder of its user's with no permission bits at the target only when it
// is that very folder. For a file linked under the target's name before its old name goes, the
// note is "link <inode>", the file's inode number: the next rename of that very file to the target
// completes the one killed between the two (removeAbandonedPartials), and the claim stays until
// then, or until the file no longer stands at the target beside another name. An earlier writer's
// "placeholder" without the folder's identity leaves whatever stands at the target in place.
//
// A sweep takes a claim only as its writer leaves it, a plain file of its user's with one link
// (another user who may write the folder may link anything of this user's to a claim's name), and
// never removes what stands under the target's name but such a placeholder.
//
// A claim's name must fit in the 255 bytes a file name may have. When the target's name is too
// long for that, what comes before the token is "<cut><marker><digest>-" instead: the target's
// name cut short (at a character of UTF-8), the marker, and 32 hex digits of the MD5 digest of
// the whole name. Every marker ends in a letter that is no hex digit and "-" (".part-", ".tmp-"),
// so what comes before the token in one form never equals it in the other, and the sweep of one
// target never meets another target's names.
#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// A plain file or a folder that this process writes under a name it has claimed beside target.
class PartialFile {
public:
    // Claims a new name beside target and makes an empty plain file under it, open for writing in
    // fd(), with mode as open(2) applies it (the umask too). Null, with the reason in errno, when
    // no name can be claimed or the file cannot be made.
    static std::unique_ptr<PartialFile> makeFile(const std::string& target, const char* marker, mode_t mode);
    // The same with a folder (mode 0700) made under the name and, once the claim's note of it is
    // on the disk, an empty folder (mode 0700) made in it under the claim's secret, open in fd()
    // (O_RDONLY): the tree is to be made in that one, through the descriptor, never by a name,
    // which another user who may write the folder can give to something else. Null, with errno
    // EEXIST, when what the name holds once the folder is made is not an empty folder of this
    // process's user: nothing is then removed.
    static std::unique_ptr<PartialFile> makeFolder(const std::string& target, const char* marker);
    // Claims a new name beside target and makes target the empty folder without permission bits
    // (the placeholder) that a rename where the file system refuses RENAME_NOREPLACE renames a
    // folder into, noting its identity in the claim, on the disk: nothing is made under the name,
    // and the placeholder is the caller's. Null, with the reason in errno (EEXIST when something
    // stands at target), when no name can be claimed, the placeholder cannot be made or the note
    // cannot be written; a placeholder made then goes again.
    static std::unique_ptr<PartialFile> makePlaceholder(const std::string& target, const char* marker);
    // Claims a new name beside target for a rename that links the file whose inode number is inode
    // under target's name and then removes its old name, noting the number (not flushed: a claim
    // that lost its note completes nothing). Null, with the reason in errno, when no name can be
    // claimed or the note cannot be written.
    static std::unique_ptr<PartialFile> claimLink(const std::string& target, const char* marker, ino_t inode);

    // Unless it was renamed: removes the file, or the folder with everything in it (emptied
    // through its descriptor), without following links, when the name still holds the file or
    // folder it made (whatever was put there in its place stays), then closes it; a renamed tree's
    // folder, empty, goes the same way. Then removes the claim, which stays (for a later sweep to
    // finish the removal) when something could not be removed, and releases it.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return m_path; }
    int fd() const { return m_fd; }

    // Closes the file and renames it over target, or with noReplace onto target only where nothing
    // is (foundation/RenameWithoutReplacing.h): the file, or the tree out of the folder. Then makes
    // the rename reach the disk also where the file system never flushes a folder (a FUSE file
    // system that answers a folder's flush with ENOSYS, which the kernel then reports done, while
    // a file's flush commits the journal of the disk underneath): the claim, which lies beside
    // target, is changed after the rename (its note erased) and flushed. False, with the reason in
    // errno, when the name no longer holds what this object made (ESTALE), or the close, the
    // rename or that flush fails; renamed() tells whether the rename was made. The file or folder
    // stays this object's to remove until it is renamed.
    bool renameOver(const std::string& target, bool noReplace);
    // Whether renameOver renamed the file or tree over its target.
    bool renamed() const { return m_renamed; }

private:
    PartialFile(std::string path, int claimFd, const char* marker);
    // Claims a new name beside target: the object, holding nothing yet, or null with the reason in
    // errno.
    static std::unique_ptr<PartialFile> claim(const std::string& target, const char* marker);
    static std::unique_ptr<PartialFile> make(const std::string& target, const char* marker, bool folder, mode_t mode);
    // Takes the folder just made under the name as this object's: opens it and checks that it is
    // an empty folder of this process's user, notes it in the claim with a new secret, on the disk
    // with the claim's and the folder's names, and makes the tree's folder in it under the secret.
    // False, with the reason in errno, when it is not (EEXIST) or the note or the tree's folder
    // cannot be made.
    bool takeMadeFolder();
    // Writes note into the claim, flushed to the disk when flushed; false when it cannot be.
    bool writeNote(const std::string& note, bool flushed) const;
    // Removes what this object made, when the name still holds it; true when nothing of its own is
    // left under the name.
    bool removeMade() const;

    std::string m_path;
    int m_claimFd;       // the locked claim
    const char* m_marker;
    int m_fd = -1;        // the plain file, open for writing until renamed, or the tree's folder
    int m_folderFd = -1;  // the folder made under the name, which holds the tree's
    std::string m_secret; // the name of the tree's folder in it
    bool m_made = false; // a file or folder of this object's lies under the name
    bool m_renamed = false;
    dev_t m_madeDevice = 0; // and is this one
    ino_t m_madeInode = 0;
};

// Removes target's partials of the marker (those beside target) whose claim no writer holds and
// which belong to this process's (effective) user, with their claims: a plain file (only its name
// goes: a file linked at target by a rename killed before it removed the partial's name stays
// there), an empty folder, or a folder that holds the claim's secret (or, noted by an earlier
// writer, is the folder that the note names) with everything in it; for a placeholder's claim,
// the placeholder at target when it is the very folder the claim notes. Claims that a writer holds,
// claims and partials of other users, what else lies under a partial's name (a link, a folder with
// contents without the secret), names without a claim and every other name are kept, and so is the
// claim of a rename by link (PartialFile::claimLink) killed after it linked a file at target while
// target still is that file beside another name of it: the rename is yet to be completed. True when
// such a claim is removed because it is that of the file linked (what lstat tells of it, under
// another name than target; null for none), whose other name the caller is then to remove.
bool removeAbandonedPartials(const std::string& target, const char* marker, const struct stat* linked = nullptr);

// Removes the abandoned partials of the marker in folder as removeAbandonedPartials does, of every
// target (a placeholder only at a target whose name is not too long for its claim), and returns
// what the names of the claims it removed start with before their tokens (partialNamePrefix of
// their targets' names).
std::vector<std::string> removeAbandonedPartialsIn(const std::string& folder, const char* marker);

// What the names of the partials of the marker of a target named name (without its folder) start
// with before their tokens: "<name><marker>", or "<cut><marker><digest>-" for a long name.
std::string partialNamePrefix(const std::string& name, const char* marker);
