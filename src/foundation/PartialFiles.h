// Files and folders written beside their target until they are complete, then renamed over it.
// Each lies under a name that no other writer uses, "<target><marker><token>", the token being 16
// lowercase hex digits from the kernel's random source, so that writers in other PID namespaces or
// on other machines that share the folder never meet. The name is claimed by the plain file
// "<name>.lock" beside it, which its writer makes (empty) and locks (flock) before anything is
// made under the name, then notes in it which file or folder it made there, keeps locked while it
// lives, and removes once nothing of its own is left under the name. A writer killed mid-write
// leaves its claim unlocked: the next writer of the same target removes such claims of its own
// user with the file or folder their note names, when that is its user's too
// (removeAbandonedPartials). Nothing else is ever removed: any other name, a name without its
// claim, a claim that its writer still holds, a claim or partial of another user, anything put
// under a partial's name in its place, a link.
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

// A plain file or a folder that this process writes under a name it has claimed beside target.
class PartialFile {
public:
    // Claims a new name beside target and makes an empty plain file under it, open for writing in
    // fd(), with mode as open(2) applies it (the umask too). Null, with the reason in errno, when
    // no name can be claimed or the file cannot be made.
    static std::unique_ptr<PartialFile> makeFile(const std::string& target, const char* marker, mode_t mode);
    // The same with an empty folder (mode 0700) made under the name; fd() is -1.
    static std::unique_ptr<PartialFile> makeFolder(const std::string& target, const char* marker);

    // Unless it was renamed: closes the file and removes it, or the folder with everything in it,
    // without following links, when the name still holds the file or folder it made (whatever was
    // put there in its place stays). Then removes the claim, which stays (for a later sweep to
    // finish the removal) when something could not be removed, and releases it.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return m_path; }
    int fd() const { return m_fd; }

    // Closes the file (a folder has nothing to close) and renames it over target, or with noReplace
    // onto target only where nothing is (RENAME_NOREPLACE). False, with the reason in errno, when
    // the close or the rename fails; the file or folder then stays this object's to remove.
    bool renameOver(const std::string& target, bool noReplace);

private:
    PartialFile(std::string path, int claimFd);
    static std::unique_ptr<PartialFile> make(const std::string& target, const char* marker, bool folder, mode_t mode);
    // Notes the file or folder just made under the name as this object's, in memory and in the
    // claim; false, with the reason in errno, when it is gone or the claim cannot be written.
    bool noteMade();
    // Removes what this object made, when the name still holds it; true when nothing of its own is
    // left under the name.
    bool removeMade() const;

    std::string m_path;
    int m_claimFd;       // the locked claim
    int m_fd = -1;       // the plain file, open for writing until renamed
    bool m_made = false; // a file or folder of this object's lies under the name
    dev_t m_madeDevice = 0; // and is this one
    ino_t m_madeInode = 0;
};

// Removes target's partials of the marker (those beside target) whose claim no writer holds and
// which, with their claim, belong to this process's (effective) user: the plain file or the folder
// with everything in it that the claim's note names (without a note, only an empty one), then the
// claim. Claims that a writer holds, claims and partials of other users, what lies under a
// partial's name in its place (a link, another file or folder), names without a claim and every
// other name are kept.
void removeAbandonedPartials(const std::string& target, const char* marker);
