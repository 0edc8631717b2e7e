// Files and folders written beside their target until they are complete, then renamed over it.
// Each lies under a name that no other writer uses, "<target><marker><token>", the token being 16
// lowercase hex digits from the kernel's random source, so that writers in other PID namespaces or
// on other machines that share the folder never meet. The name is claimed by the plain file
// "<name>.lock" beside it, which its writer makes (empty) and locks (flock) before anything is
// made under the name, keeps locked while it lives, and removes once nothing of its own is left
// under the name. A writer of a folder notes in the claim which folder it made
// (foundation/PartialNotes.h) before it fills it, and erases the note before it renames the folder
// over its target. A writer killed mid-write leaves its claim unlocked: the next writer of the same
// target removes such claims of its own user, with what lies under their names when that is its
// user's too and nothing that another user who may write the folder could not remove itself: a
// plain file, an empty folder, or the very folder the note names (removeAbandonedPartials).
// Nothing else is ever removed: any other name, a name without its claim, a claim that its writer
// still holds, a claim or partial of another user, a folder with contents put under a partial's
// name in its place, a link.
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
#include <sys/types.h>
#include <vector>

// A plain file or a folder that this process writes under a name it has claimed beside target.
class PartialFile {
public:
    // Claims a new name beside target and makes an empty plain file under it, open for writing in
    // fd(), with mode as open(2) applies it (the umask too). Null, with the reason in errno, when
    // no name can be claimed or the file cannot be made.
    static std::unique_ptr<PartialFile> makeFile(const std::string& target, const char* marker, mode_t mode);
    // The same with an empty folder (mode 0700) made under the name, open in fd() (O_RDONLY): it
    // is to be filled through that descriptor, never by its name, which another user who may write
    // the folder can give to something else. Null, with errno EEXIST, when what the name holds
    // once the folder is made is not an empty folder of this process's user: nothing is then
    // removed.
    static std::unique_ptr<PartialFile> makeFolder(const std::string& target, const char* marker);

    // Unless it was renamed: removes the file, or the folder with everything in it (emptied
    // through its descriptor), without following links, when the name still holds the file or
    // folder it made (whatever was put there in its place stays), then closes it. Then removes the
    // claim, which stays (for a later sweep to finish the removal) when something could not be
    // removed, and releases it.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return m_path; }
    int fd() const { return m_fd; }

    // Closes the file and renames it over target, or with noReplace onto target only where nothing
    // is (foundation/RenameWithoutReplacing.h); a folder's note is erased (on the disk) first, so that no note names
    // a folder that has become its target. False, with the reason in errno, when the name no
    // longer holds what this object made (ESTALE), or the close, the erasure or the rename fails;
    // the file or folder then stays this object's to remove.
    bool renameOver(const std::string& target, bool noReplace);

private:
    PartialFile(std::string path, int claimFd);
    static std::unique_ptr<PartialFile> make(const std::string& target, const char* marker, bool folder, mode_t mode);
    // Takes the folder just made under the name as this object's: opens it and checks that it is
    // an empty folder of this process's user, and notes it in the claim, on the disk with the
    // claim's and the folder's names. False, with the reason in errno, when it is not (EEXIST) or
    // the note cannot be written.
    bool takeMadeFolder();
    // Removes what this object made, when the name still holds it; true when nothing of its own is
    // left under the name.
    bool removeMade() const;

    std::string m_path;
    int m_claimFd;       // the locked claim
    int m_fd = -1;       // the plain file, open for writing until renamed, or the folder
    bool m_folder = false; // the partial is a folder, not a plain file
    bool m_made = false; // a file or folder of this object's lies under the name
    bool m_noted = false; // the claim notes it
    dev_t m_madeDevice = 0; // and is this one
    ino_t m_madeInode = 0;
};

// Removes target's partials of the marker (those beside target) whose claim no writer holds and
// which belong to this process's (effective) user, with their claims: a plain file, an empty
// folder, or the folder that the claim's note names with everything in it. Claims that a writer
// holds, claims and partials of other users, what else lies under a partial's name (a link, a
// folder with contents that the note does not name), names without a claim and every other name
// are kept.
void removeAbandonedPartials(const std::string& target, const char* marker);

// Removes the abandoned partials of the marker in folder as removeAbandonedPartials does, of every
// target, and returns what the names of the claims it removed start with before their tokens
// (partialNamePrefix of their targets' names).
std::vector<std::string> removeAbandonedPartialsIn(const std::string& folder, const char* marker);

// What the names of the partials of the marker of a target named name (without its folder) start
// with before their tokens: "<name><marker>", or "<cut><marker><digest>-" for a long name.
std::string partialNamePrefix(const std::string& name, const char* marker);
