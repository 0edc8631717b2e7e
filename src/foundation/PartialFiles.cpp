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
// partial's name, also files and folders of this user's. The sweep therefore takes only a claim of
// this user's that is empty or holds a note, and under its name only what the note names: once the
// writer has made its file or folder, it writes that entry's device and inode numbers into the
// claim ("<device>:<inode>" in hex). A claim without a note was left by a writer killed before it
// wrote anything under the name, so only an empty file or folder of this user's is taken under it.
// Whatever else lies there (another user's entry, or another file or folder of this user's put in
// the partial's place) stays. The sweep looks at the claim and the partial, and removes a folder's
// contents, through descriptors of what it looked at. Only the final removal of each name goes by
// the name: what another user swaps in at that moment and is removed in its place is an entry of
// that folder that is no folder, or an empty one, which that user could remove anyway.
#include "foundation/PartialFiles.h"

#include "foundation/Md5.h"
#include "foundation/TreeRemoval.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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
// A claim's note is "<device>:<inode>" in hex: at most 33 bytes.
constexpr size_t kNoteCapacity = 40;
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

// What the names of the partials of the marker beside a target named name start with, before the
// token: "<name><marker>", or "<cut><marker><digest>-" for a name too long for that.
std::string partialPrefix(const std::string& name, const char* marker)
{
    const size_t markerLength = std::strlen(marker);
    if (name.size() + markerLength + kTokenDigits + kClaimSuffixLength <= NAME_MAX)
        return name + marker;
    size_t cut = NAME_MAX - (markerLength + kDigestDigits + 1 + kTokenDigits + kClaimSuffixLength);
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) // inside a character of UTF-8
        --cut;
    return name.substr(0, cut) + marker + digestOf(name) + "-";
}

// target's folder, with its last "/" ("" for none), and the start of its partials' names there.
std::pair<std::string, std::string> partialPlace(const std::string& target, const char* marker)
{
    const size_t slash = target.find_last_of('/');
    if (slash == std::string::npos)
        return { "", partialPrefix(target, marker) };
    return { target.substr(0, slash + 1), partialPrefix(target.substr(slash + 1), marker) };
}

// Whether name, in the folder folderFd, still names the file open in fd.
bool stillNamed(int folderFd, const char* name, int fd)
{
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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

// Whether name has the pattern "<prefix><token>.lock".
bool isClaimName(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + kTokenDigits + kClaimSuffixLength || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - kClaimSuffixLength, kClaimSuffixLength, kClaimSuffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + kTokenDigits; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

// The names of the claims of prefix in the folder folderFd.
std::vector<std::string> claimsIn(int folderFd, const std::string& prefix)
{
    std::vector<std::string> claims;
    const int listingFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listingFd < 0 ? nullptr : fdopendir(listingFd);
    if (!listing) {
        if (listingFd >= 0)
            close(listingFd);
        return claims;
    }
    while (const dirent* entry = readdir(listing))
        if (isClaimName(entry->d_name, prefix))
            claims.push_back(entry->d_name);
    closedir(listing);
    return claims;
}

// What lies under a partial's name: the partial (to be removed), a folder to be removed only when
// it is empty, something else that stays while the claim may go, or another user's entry, which
// keeps the claim too.
enum class Occupant { Partial, FolderIfEmpty, Unrelated, AnotherUsers };

// The file or folder a claim's writer made, as its note gives it.
struct MadeEntry {
    dev_t device = 0;
    ino_t inode = 0;
    bool noted = false; // false: the writer was killed before it made anything under the name
};

// The note in a claim: its text for the entry made.
std::string noteOf(dev_t device, ino_t inode)
{
    char text[kNoteCapacity];
    std::snprintf(text, sizeof text, "%jx:%jx", uintmax_t(device), uintmax_t(inode));
    return text;
}

// Reads the note of the claim open in fd into made; false when the claim holds anything else than
// nothing or a note, so that it is no claim of a writer's.
bool readNote(int fd, MadeEntry& made)
{
    char text[kNoteCapacity + 1];
    const ssize_t got = pread(fd, text, kNoteCapacity, 0);
    if (got <= 0)
        return got == 0;
    text[got] = '\0';
    uintmax_t device = 0, inode = 0;
    // Only the very text a writer writes is a note.
    if (std::sscanf(text, "%jx:%jx", &device, &inode) != 2
        || noteOf(dev_t(device), ino_t(inode)) != std::string_view(text, size_t(got)))
        return false;
    made = { dev_t(device), ino_t(inode), true };
    return true;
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
        const Occupant occupant = judge(info);
        cleared = occupant == Occupant::Unrelated
            || (occupant == Occupant::Partial && removeOpenedTreeAt(folderFd, name, fd, info))
            || (occupant == Occupant::FolderIfEmpty
                && (unlinkat(folderFd, name, AT_REMOVEDIR) == 0 || errno == ENOTEMPTY || errno == EEXIST));
    }
    close(fd);
    return cleared;
}

// Whether info tells of a claim as a writer of this process's user leaves it: a plain file, empty
// or holding a note.
bool isOwnClaim(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_size >= 0
        && size_t(info.st_size) <= kNoteCapacity;
}

// What lies under the name of a claim taken for abandoned, whose note says made: the plain file or
// folder the note names, or without a note an empty one the writer had only just made. Anything
// else of this user's (a link, a file or folder put there in the partial's place) is unrelated.
Occupant judgeLeftover(const struct stat& info, const MadeEntry& made)
{
    if (info.st_uid != geteuid())
        return Occupant::AnotherUsers;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return Occupant::Unrelated;
    if (made.noted)
        return info.st_dev == made.device && info.st_ino == made.inode ? Occupant::Partial : Occupant::Unrelated;
    if (S_ISDIR(info.st_mode))
        return Occupant::FolderIfEmpty;
    return info.st_size == 0 ? Occupant::Partial : Occupant::Unrelated;
}

// Removes the claim (a name in the folder folderFd) and what lies under its name when no writer
// holds it.
void removeIfAbandoned(int folderFd, const std::string& claim)
{
    struct stat info;
    if (fstatat(folderFd, claim.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !isOwnClaim(info))
        return;
    const int fd = openat(folderFd, claim.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    // What was looked at by name may have been swapped since: the opened claim is looked at again.
    MadeEntry made;
    if (fstat(fd, &info) == 0 && isOwnClaim(info) && flock(fd, LOCK_SH | LOCK_NB) == 0
        && stillNamed(folderFd, claim.c_str(), fd) && readNote(fd, made)) {
        const std::string partial = claim.substr(0, claim.size() - kClaimSuffixLength);
        const auto judge = [&made](const struct stat& leftover) { return judgeLeftover(leftover, made); };
        if (clearPartialName(folderFd, partial.c_str(), judge) && stillNamed(folderFd, claim.c_str(), fd))
            unlinkat(folderFd, claim.c_str(), 0);
    }
    close(fd);
}

}

PartialFile::PartialFile(std::string path, int claimFd)
    : m_path(std::move(path))
    , m_claimFd(claimFd)
{
}

std::unique_ptr<PartialFile> PartialFile::make(const std::string& target, const char* marker, bool folder, mode_t mode)
{
    const auto [folderPart, prefix] = partialPlace(target, marker);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string token = randomToken();
        if (token.empty())
            return nullptr;
        const std::string path = folderPart + prefix + token;
        const int claimFd = takeClaim(path + kClaimSuffix);
        if (claimFd < 0) {
            if (errno == EEXIST || errno == EAGAIN)
                continue;
            return nullptr;
        }
        std::unique_ptr<PartialFile> partial(new PartialFile(path, claimFd));
        if (folder)
            partial->m_made = mkdir(path.c_str(), 0700) == 0;
        else {
            partial->m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            partial->m_made = partial->m_fd >= 0;
        }
        if (partial->m_made && partial->noteMade())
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

bool PartialFile::noteMade()
{
    struct stat info;
    if ((m_fd >= 0 ? fstat(m_fd, &info) : lstat(m_path.c_str(), &info)) != 0)
        return false;
    m_madeDevice = info.st_dev;
    m_madeInode = info.st_ino;
    const std::string note = noteOf(m_madeDevice, m_madeInode);
    ssize_t put;
    do
        put = pwrite(m_claimFd, note.data(), note.size(), 0);
    while (put < 0 && errno == EINTR);
    if (put >= 0 && size_t(put) != note.size())
        errno = ENOSPC;
    return put >= 0 && size_t(put) == note.size();
}

bool PartialFile::removeMade() const
{
    return clearPartialName(AT_FDCWD, m_path.c_str(), [this](const struct stat& info) {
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

PartialFile::~PartialFile()
{
    if (m_fd >= 0)
        close(m_fd);
    if (!m_made || removeMade())
        unlink((m_path + kClaimSuffix).c_str());
    close(m_claimFd);
}

bool PartialFile::renameOver(const std::string& target, bool noReplace)
{
    if (m_fd >= 0) {
        const int closed = close(m_fd);
        m_fd = -1;
        if (closed != 0)
            return false;
    }
    const int renamed = noReplace ? renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                                  : rename(m_path.c_str(), target.c_str());
    if (renamed != 0)
        return false;
    m_made = false;
    return true;
}

void removeAbandonedPartials(const std::string& target, const char* marker)
{
    const auto [folder, prefix] = partialPlace(target, marker);
    const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    for (const std::string& claim : claimsIn(folderFd, prefix))
        removeIfAbandoned(folderFd, claim);
    close(folderFd);
}
