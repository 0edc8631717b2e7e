// Partial files: their claimed names, and the sweep of those whose writer is gone.
//
// A claim proves its writer alive only while the writer holds its lock, so the two sides keep this
// order. The writer makes the claim, locks it and then checks that the claim's name still names
// the file it locked (a sweeper may have found the claim between its making and its locking, taken
// it for abandoned and removed it); only then does it make anything under the name, and it removes
// the claim only after what it made is renamed or removed. The sweeper removes a claim and what
// lies under its name only while it holds the claim's lock itself and the name still names the
// file it locked. A writer killed at any moment thus leaves a claim that the next sweep can lock,
// and a writer alive is never swept, whatever PID namespace or machine it runs in.
//
// In a folder that other users may write, any of them can rename what they like to a claim's or a
// partial's name, also files and folders of this user's, and remove any entry of the folder. The
// sweep therefore takes only a claim of this user's with one link that is empty or holds a note
// (such a user may link any file of this user's to a claim's name where the system lets every user
// link files of others, fs.protected_hardlinks 0), and under its name only what such a user could
// remove itself: a plain file (its name: a file with another name, such as a partial linked at its
// target by a rename killed before it removed the partial's name, stays under that one), an empty
// folder, or else a folder that holds the secret its claim notes. Only the writer knows the secret:
// the claim is readable by its user alone and the folder (mode 0700) listable by its user alone, so
// no other user can put a folder that holds it under the name, and since the tree is renamed out of
// the folder to its target, no target ever holds it. The note reaches the disk before anything is
// put into the folder. (An earlier writer noted the folder itself, told apart from a later folder
// under the same inode number by its birth time and generation number, foundation/PartialNotes.h,
// and erased the note before it renamed the folder; such notes are still honoured.) Whatever else
// lies there (another user's entry, a folder of this user's with contents put in the partial's
// place) stays. The sweep looks at the claim and the partial, and removes a folder's contents,
// through descriptors of what it looked at. Only the final removal of each name goes by the name:
// what another user swaps in at that moment and is removed in its place is an entry of that folder
// that is no folder, or an empty one, which that user could remove anyway.
#include "foundation/PartialFiles.h"

#include "foundation/AtomicFile.h"
#include "foundation/FolderTrail.h"
#include "foundation/Md5.h"
#include "foundation/PartialNotes.h"
#include "foundation/RenameWithoutReplacing.h"
#include "foundation/TreeRemoval.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr char kClaimSuffix[] = ".lock";
constexpr size_t kClaimSuffixLength = sizeof kClaimSuffix - 1;
constexpr size_t kTokenDigits = 16;
constexpr size_t kDigestDigits = 32;
// A claim holds nothing, a note of this writer's ("file", "tree <secret>", "placeholder <inode>
// changed <seconds>.<nanoseconds>", "link <inode>") or, left by an earlier writer, "placeholder", a
// folder's note (foundation/PartialNotes.h: at most 79 bytes) or "<device>:<inode>" in hex, which
// tells no folder apart from a later one.
constexpr size_t kNoteCapacity = 96;
constexpr char kFileNote[] = "file";
constexpr char kTreeNote[] = "tree ";
constexpr char kPlaceholderNote[] = "placeholder";
constexpr char kLinkNote[] = "link ";
// Another name is tried when a name is taken or a sweeper took the claim for abandoned; 64 random
// bits make a second try all but unheard of.
constexpr int kNameAttempts = 16;

// 16 lowercase hex digits from the kernel's random source; "" (errno set) when it gives none.
std::string randomToken()
{
    uint64_t drawn = 0;
    ssize_t got;
    do
        got = getrandom(&drawn, sizeof drawn, 0);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof drawn)) {
        if (got >= 0)
            errno = EIO;
        return {};
    }
    char digits[kTokenDigits + 1];
    std::snprintf(digits, sizeof digits, "%016" PRIx64, drawn);
    return digits;
}

// 32 hex digits of the MD5 digest of name.
std::string digestOf(const std::string& name)
{
    CMd5 md5;
    md5.update(nullptr, reinterpret_cast<const uint8_t*>(name.data()), int(name.size()));
    uint32_t words[4];
    md5.final(words);
    char digits[kDigestDigits + 1];
    std::snprintf(digits, sizeof digits, "%08" PRIx32 "%08" PRIx32 "%08" PRIx32 "%08" PRIx32, words[0], words[1],
        words[2], words[3]);
    return digits;
}

}

std::string partialNamePrefix(const std::string& name, const char* marker)
{
    const size_t markerLength = std::strlen(marker);
    if (name.size() + markerLength + kTokenDigits + kClaimSuffixLength <= NAME_MAX)
        return name + marker;
    size_t cut = NAME_MAX - (markerLength + kDigestDigits + 1 + kTokenDigits + kClaimSuffixLength);
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) // inside a character of UTF-8
        --cut;
    return name.substr(0, cut) + marker + digestOf(name) + "-";
}

namespace {

// target's folder, with its last "/" ("" for none), and the start of its partials' names there.
std::pair<std::string, std::string> partialPlace(const std::string& target, const char* marker)
{
    const size_t slash = target.find_last_of('/');
    if (slash == std::string::npos)
        return { "", partialNamePrefix(target, marker) };
    return { target.substr(0, slash + 1), partialNamePrefix(target.substr(slash + 1), marker) };
}

// Makes the claim at path and locks it: its descriptor, or -1 with errno EEXIST or EAGAIN when
// another name is to be tried, else the reason. On a file system that refuses locks the claim
// stays unlocked: a sweeper there cannot lock it either, and so keeps it.
int takeClaim(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    int locked;
    do
        locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    // A sweeper that holds the lock of a claim made a moment ago removes it as abandoned.
    if ((locked == 0 || errno != EWOULDBLOCK) && stillNamed(AT_FDCWD, path.c_str(), fd))
        return fd;
    close(fd);
    errno = EAGAIN;
    return -1;
}

bool isHexDigits(std::string_view text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Whether name has the pattern "<prefix><token>.lock".
bool isClaimName(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + kTokenDigits + kClaimSuffixLength && name.starts_with(prefix)
        && name.ends_with(kClaimSuffix) && isHexDigits(name.substr(prefix.size(), kTokenDigits));
}

// Whether name is the claim of any target's partial of the marker: "<name><marker><token>.lock" or
// "<cut><marker><digest>-<token>.lock".
bool isClaimOfAnyTarget(std::string_view name, std::string_view marker)
{
    if (name.size() < marker.size() + kTokenDigits + kClaimSuffixLength || !name.ends_with(kClaimSuffix))
        return false;
    const std::string_view prefix = name.substr(0, name.size() - kTokenDigits - kClaimSuffixLength);
    if (!isHexDigits(name.substr(prefix.size(), kTokenDigits)))
        return false;
    const size_t digested = marker.size() + kDigestDigits + 1;
    return prefix.ends_with(marker)
        || (prefix.size() >= digested && prefix.ends_with("-")
            && prefix.substr(prefix.size() - digested, marker.size()) == marker
            && isHexDigits(prefix.substr(prefix.size() - kDigestDigits - 1, kDigestDigits)));
}

// The names of the entries in the folder folderFd that isClaim takes for claims.
template <typename IsClaim>
std::vector<std::string> claimsIn(int folderFd, IsClaim isClaim)
{
    std::vector<std::string> names;
    if (!listFolder(folderFd, names))
        return {};
    std::erase_if(names, [&isClaim](const std::string& name) { return !isClaim(std::string_view(name)); });
    return names;
}

// What lies under a partial's name: the partial (to be removed), a folder to be removed only when
// it is empty, something else that stays while the claim may go, or another user's entry, which
// keeps the claim too.
enum class Occupant { Partial, FolderIfEmpty, Unrelated, AnotherUsers };

// Whether text is "tree <secret>".
bool isTreeNote(std::string_view text)
{
    return text.size() == std::strlen(kTreeNote) + kTokenDigits && text.starts_with(kTreeNote)
        && isHexDigits(text.substr(std::strlen(kTreeNote)));
}

// The note of the placeholder that info tells of: "placeholder <inode> changed
// <seconds>.<nanoseconds>". Its last change is its making: nothing changes an empty folder without
// permission bits but its removal or what a user with the right to do it does to it.
std::string placeholderNoteOf(const struct stat& info)
{
    char text[kNoteCapacity];
    std::snprintf(text, sizeof text, "%s %" PRIu64 " changed %" PRId64 ".%09ld", kPlaceholderNote,
        uint64_t(info.st_ino), int64_t(info.st_ctim.tv_sec), long(info.st_ctim.tv_nsec));
    return text;
}

// The note of a rename by link of the file whose inode number is inode.
std::string linkNoteOf(uint64_t inode)
{
    return kLinkNote + std::to_string(inode);
}

// Whether text is a note as placeholderNoteOf writes it.
bool isPlaceholderNote(const std::string& text)
{
    struct stat info = {};
    uint64_t inode = 0;
    int64_t seconds = 0;
    long nanoseconds = 0;
    if (std::sscanf(text.c_str(), "placeholder %" SCNu64 " changed %" SCNd64 ".%ld", &inode, &seconds, &nanoseconds)
            != 3
        || nanoseconds < 0 || nanoseconds > 999999999)
        return false;
    info.st_ino = ino_t(inode);
    info.st_ctim.tv_sec = time_t(seconds);
    info.st_ctim.tv_nsec = nanoseconds;
    return placeholderNoteOf(info) == text; // only the very text a writer writes
}

// Whether text is a note as linkNoteOf writes it, and then the inode number it notes.
bool isLinkNote(const std::string& text, uint64_t& inode)
{
    return std::sscanf(text.c_str(), "link %" SCNu64, &inode) == 1 && linkNoteOf(inode) == text;
}

// Reads the claim open in fd into note: a tree's, a placeholder's, a link's or an earlier writer's
// folder's or placeholder's note, "" when it holds none that tells anything. False when the claim
// holds anything else than nothing or a note, so that it is no claim of a writer's.
bool readNote(int fd, std::string& note)
{
    char text[kNoteCapacity];
    const ssize_t got = pread(fd, text, kNoteCapacity, 0);
    if (got < 0)
        return false;
    note.assign(text, size_t(got));
    if (note == kFileNote)
        note.clear();
    uint64_t linked;
    if (note.empty() || note == kPlaceholderNote || isPlaceholderNote(note) || isLinkNote(note, linked)
        || isTreeNote(note) || isFolderNote(note))
        return true;
    // "<device>:<inode>", hex, of an earlier writer.
    const size_t colon = note.find(':');
    const bool earlier = colon != std::string::npos && colon > 0 && colon + 1 < note.size()
        && isHexDigits(std::string_view(note).substr(0, colon)) && isHexDigits(std::string_view(note).substr(colon + 1));
    note.clear();
    return earlier;
}

// Looks at what lies under name in the folder folderFd through a descriptor and, when judge finds
// it the partial, removes it (a folder emptied through that descriptor). True when the name's claim
// may go: nothing lies there, the partial is removed, or something unrelated stays.
template <typename Judge>
bool clearPartialName(int folderFd, const char* name, Judge judge)
{
    const int fd = openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info;
    bool cleared = fstat(fd, &info) == 0;
    if (cleared) {
        const Occupant occupant = judge(info, fd);
        cleared = occupant == Occupant::Unrelated
            || (occupant == Occupant::Partial && removeOpenedTreeAt(folderFd, name, fd, info))
            || (occupant == Occupant::FolderIfEmpty
                && (unlinkat(folderFd, name, AT_REMOVEDIR) == 0 || errno == ENOTEMPTY || errno == EEXIST));
    }
    close(fd);
    return cleared;
}

// Whether info tells of a claim as a writer of this process's user leaves it: a plain file with
// one link (no other name of a file of this user's that another user linked there), empty or
// holding a note.
bool isOwnClaim(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1 && info.st_size >= 0
        && size_t(info.st_size) <= kNoteCapacity;
}

// What lies under the name of a claim taken for abandoned, whose note is note ("" for none): a
// plain file or an empty folder of this user's, which another user who may write the folder could
// remove too, or a folder that holds the note's secret (or is the folder an earlier writer's note
// names). Anything else of this user's (a link, a folder with contents put there in the partial's
// place) is unrelated.
Occupant judgeLeftover(const struct stat& info, int fd, const std::string& note)
{
    if (info.st_uid != geteuid())
        return Occupant::AnotherUsers;
    if (S_ISREG(info.st_mode))
        return Occupant::Partial;
    if (!S_ISDIR(info.st_mode))
        return Occupant::Unrelated;
    struct stat tree;
    if (isTreeNote(note))
        return fstatat(fd, note.c_str() + std::strlen(kTreeNote), &tree, AT_SYMLINK_NOFOLLOW) == 0
            ? Occupant::Partial
            : Occupant::FolderIfEmpty;
    return isFolderNote(note) && folderNoteOf(fd) == note ? Occupant::Partial : Occupant::FolderIfEmpty;
}

// Removes the placeholder that a rename killed before it renamed anything into it left as target
// in the folder folderFd: the very folder that note (a placeholder's note) tells of, still empty,
// of this user's and without permission bits. Anything else there stays: a folder renamed into the
// placeholder, one made there later, or a placeholder noted by an earlier writer without its
// identity; an empty folder swapped in at the last moment is one that a user who may swap it could
// remove too.
void removePlaceholder(int folderFd, const std::string& target, const std::string& note)
{
    struct stat info;
    if (fstatat(folderFd, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == geteuid() && (info.st_mode & 07777) == 0 && placeholderNoteOf(info) == note)
        unlinkat(folderFd, target.c_str(), AT_REMOVEDIR); // only while it is empty
}

// What a claim's note tells of a rename by link to target: nothing; a rename whose link no longer
// stands beside the file's old name (completed, or one of the two names gone since); one whose link
// still stands so, which the next rename of that file there is to complete; or that one, of the file
// linked (what lstat told of it; null for none).
enum class KilledLink { None, Gone, Standing, OfLinked };

KilledLink killedLinkAt(int folderFd, const std::string& target, const std::string& note, const struct stat* linked)
{
    uint64_t inode;
    struct stat info;
    if (target.empty() || !isLinkNote(note, inode))
        return KilledLink::None;
    if (fstatat(folderFd, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || uint64_t(info.st_ino) != inode
        || S_ISDIR(info.st_mode) || info.st_nlink < 2)
        return KilledLink::Gone;
    return linked && sameEntry(info, *linked) ? KilledLink::OfLinked : KilledLink::Standing;
}

// What became of a claim that the sweep came to.
enum class Swept { Removed, Kept, KeptForItsLink };

// Removes the claim (a name in the folder folderFd) and what lies under its name when no writer
// holds it, and at target (a name in that folder, "" when unknown) a placeholder of the claim's;
// keeps the claim of a rename by link whose link still stands beside the file's old name but for
// the file linked (null for none), and sets linkKilled when the claim removed is that one's.
Swept removeIfAbandoned(
    int folderFd, const std::string& claim, const std::string& target, const struct stat* linked, bool& linkKilled)
{
    struct stat info;
    if (fstatat(folderFd, claim.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !isOwnClaim(info))
        return Swept::Kept;
    const int fd = openat(folderFd, claim.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Swept::Kept;
    // What was looked at by name may have been swapped since: the opened claim is looked at again.
    std::string note;
    Swept swept = Swept::Kept;
    if (fstat(fd, &info) == 0 && isOwnClaim(info) && flock(fd, LOCK_SH | LOCK_NB) == 0
        && stillNamed(folderFd, claim.c_str(), fd) && readNote(fd, note)) {
        const std::string partial = claim.substr(0, claim.size() - kClaimSuffixLength);
        const auto judge = [&](const struct stat& leftover, int leftoverFd) {
            return judgeLeftover(leftover, leftoverFd, note);
        };
        const KilledLink killed = killedLinkAt(folderFd, target, note, linked);
        if (isPlaceholderNote(note) && !target.empty())
            removePlaceholder(folderFd, target, note);
        if (killed == KilledLink::Standing)
            swept = Swept::KeptForItsLink;
        else if (clearPartialName(folderFd, partial.c_str(), judge) && stillNamed(folderFd, claim.c_str(), fd)
            && unlinkat(folderFd, claim.c_str(), 0) == 0) {
            swept = Swept::Removed;
            linkKilled = linkKilled || killed == KilledLink::OfLinked;
        }
    }
    close(fd);
    return swept;
}

// Removes the abandoned claims in folder that isClaim takes for claims, with their partials (and
// placeholders at the target that targetOf gives for a claim's name, "" when unknown); the names
// of those removed. Sets linkKilled as removeIfAbandoned does. A claim kept for its link is looked
// at once more after the others: the link's old name may have been a partial's that went with them.
template <typename IsClaim, typename TargetOf>
std::vector<std::string> sweep(
    const std::string& folder, IsClaim isClaim, TargetOf targetOf, const struct stat* linked, bool& linkKilled)
{
    std::vector<std::string> removed, keptForTheirLinks;
    const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return removed;
    for (const std::string& claim : claimsIn(folderFd, isClaim)) {
        const Swept swept = removeIfAbandoned(folderFd, claim, targetOf(claim), linked, linkKilled);
        if (swept == Swept::Removed)
            removed.push_back(claim);
        else if (swept == Swept::KeptForItsLink)
            keptForTheirLinks.push_back(claim);
    }
    for (const std::string& claim : keptForTheirLinks)
        if (removeIfAbandoned(folderFd, claim, targetOf(claim), linked, linkKilled) == Swept::Removed)
            removed.push_back(claim);
    close(folderFd);
    return removed;
}

}

PartialFile::PartialFile(std::string path, int claimFd, const char* marker)
    : m_path(std::move(path))
    , m_claimFd(claimFd)
    , m_marker(marker)
{
}

std::unique_ptr<PartialFile> PartialFile::claim(const std::string& target, const char* marker)
{
    const auto [folderPart, prefix] = partialPlace(target, marker);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string token = randomToken();
        if (token.empty())
            return nullptr;
        const std::string path = folderPart + prefix + token;
        const int claimFd = takeClaim(path + kClaimSuffix);
        if (claimFd >= 0)
            return std::unique_ptr<PartialFile>(new PartialFile(path, claimFd, marker));
        if (errno != EEXIST && errno != EAGAIN)
            return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

std::unique_ptr<PartialFile> PartialFile::make(const std::string& target, const char* marker, bool folder, mode_t mode)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::unique_ptr<PartialFile> partial = claim(target, marker);
        if (!partial)
            return nullptr;
        bool taken;
        if (folder)
            taken = mkdir(partial->m_path.c_str(), 0700) == 0 && partial->takeMadeFolder();
        else {
            partial->m_fd = open(partial->m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            struct stat info;
            partial->m_made = partial->m_fd >= 0;
            taken = partial->m_made && fstat(partial->m_fd, &info) == 0 && partial->writeNote(kFileNote, false);
            if (taken) {
                partial->m_madeDevice = info.st_dev;
                partial->m_madeInode = info.st_ino;
            }
        }
        if (taken)
            return partial;
        const int reason = errno;
        partial.reset(); // gives up the claim; what holds the name is not this writer's
        if (reason != EEXIST) {
            errno = reason;
            return nullptr;
        }
    }
    errno = EEXIST;
    return nullptr;
}

bool PartialFile::writeNote(const std::string& note, bool flushed) const
{
    return pwrite(m_claimFd, note.data(), note.size(), 0) == ssize_t(note.size())
        && (!flushed || fsync(m_claimFd) == 0);
}

bool PartialFile::takeMadeFolder()
{
    // Between its making and its opening, another user may have put anything under the name.
    m_folderFd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (m_folderFd < 0 || fstat(m_folderFd, &info) != 0 || info.st_uid != geteuid()) {
        errno = EEXIST;
        return false;
    }
    std::vector<std::string> names;
    if (!listFolder(m_folderFd, names))
        return false;
    if (!names.empty()) {
        errno = EEXIST;
        return false;
    }
    m_made = true;
    m_madeDevice = info.st_dev;
    m_madeInode = info.st_ino;
    // The note reaches the disk before anything is put into the folder: a sweep takes the folder
    // without it only while it is empty.
    m_secret = randomToken();
    if (m_secret.empty() || !writeNote(kTreeNote + m_secret, true) || !syncFolderOf(m_path)
        || mkdirat(m_folderFd, m_secret.c_str(), 0700) != 0)
        return false;
    m_fd = openat(m_folderFd, m_secret.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return m_fd >= 0;
}

bool PartialFile::removeMade() const
{
    return clearPartialName(AT_FDCWD, m_path.c_str(), [this](const struct stat& info, int) {
        return info.st_dev == m_madeDevice && info.st_ino == m_madeInode ? Occupant::Partial : Occupant::Unrelated;
    });
}

std::unique_ptr<PartialFile> PartialFile::makeFile(const std::string& target, const char* marker, mode_t mode)
{
    return make(target, marker, false, mode);
}

std::unique_ptr<PartialFile> PartialFile::makeFolder(const std::string& target, const char* marker)
{
    return make(target, marker, true, 0);
}

std::unique_ptr<PartialFile> PartialFile::makePlaceholder(const std::string& target, const char* marker)
{
    std::unique_ptr<PartialFile> placeholder = claim(target, marker);
    if (!placeholder)
        return nullptr;
    if (mkdir(target.c_str(), 0) == 0) {
        struct stat made;
        if (lstat(target.c_str(), &made) == 0 && placeholder->writeNote(placeholderNoteOf(made), true))
            return placeholder;
        const int reason = errno;
        rmdir(target.c_str()); // only while it is empty
        errno = reason;
    }
    const int reason = errno;
    placeholder.reset();
    errno = reason;
    return nullptr;
}

std::unique_ptr<PartialFile> PartialFile::claimLink(const std::string& target, const char* marker, ino_t inode)
{
    std::unique_ptr<PartialFile> link = claim(target, marker);
    if (!link || link->writeNote(linkNoteOf(uint64_t(inode)), false))
        return link;
    const int reason = errno;
    link.reset();
    errno = reason;
    return nullptr;
}

PartialFile::~PartialFile()
{
    // While the file or folder is open, its inode number cannot be given to another.
    if (!m_made || removeMade())
        unlink((m_path + kClaimSuffix).c_str());
    if (m_fd >= 0)
        close(m_fd);
    if (m_folderFd >= 0)
        close(m_folderFd);
    close(m_claimFd);
}

bool PartialFile::renameOver(const std::string& target, bool noReplace)
{
    const bool folder = m_folderFd >= 0;
    if (m_fd < 0 || !stillNamed(AT_FDCWD, m_path.c_str(), folder ? m_folderFd : m_fd)) {
        errno = ESTALE;
        return false;
    }
    if (!folder) {
        const int closed = close(m_fd);
        m_fd = -1;
        if (closed != 0)
            return false;
    }
    // The tree is renamed out of the folder through its descriptor: whatever is put under the
    // folder's name meanwhile, only the tree this object made is renamed.
    const int fromFolderFd = folder ? m_folderFd : AT_FDCWD;
    const std::string& from = folder ? m_secret : m_path;
    m_renamed = noReplace ? renameWithoutReplacing(fromFolderFd, from, target, m_marker)
                          : renameat(fromFolderFd, from.c_str(), AT_FDCWD, target.c_str()) == 0;
    if (!m_renamed)
        return false;
    if (!folder)
        m_made = false;
    return ftruncate(m_claimFd, 0) == 0 && fsync(m_claimFd) == 0;
}

bool removeAbandonedPartials(const std::string& target, const char* marker, const struct stat* linked)
{
    const auto place = partialPlace(target, marker);
    const std::string name = target.substr(place.first.size());
    bool linkKilled = false;
    sweep(
        place.first, [&place](std::string_view claim) { return isClaimName(claim, place.second); },
        [&name](const std::string&) { return name; }, linked, linkKilled);
    return linkKilled;
}

std::vector<std::string> removeAbandonedPartialsIn(const std::string& folder, const char* marker)
{
    // A target's name is known from a claim's name where it was not cut short.
    const auto targetOf = [marker](const std::string& claim) {
        const std::string_view prefix
            = std::string_view(claim).substr(0, claim.size() - kTokenDigits - kClaimSuffixLength);
        return prefix.ends_with(marker) ? std::string(prefix.substr(0, prefix.size() - std::strlen(marker)))
                                        : std::string();
    };
    bool linkKilled = false;
    std::vector<std::string> prefixes = sweep(
        folder + "/", [marker](std::string_view name) { return isClaimOfAnyTarget(name, marker); }, targetOf, nullptr,
        linkKilled);
    for (std::string& claim : prefixes)
        claim.resize(claim.size() - kTokenDigits - kClaimSuffixLength);
    return prefixes;
}
