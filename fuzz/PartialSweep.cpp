// Fuzz target: the sweep of abandoned partials that every save runs first. The input lays out a
// folder beside the target "x.ini": claims under names that fit the pattern or miss it, as plain
// files, hard links, links, folders and pipes, holding nothing, a folder's note, a note that names
// a folder wrongly or is misspelt, an earlier writer's "<device>:<inode>" or nearly one, a note of
// a writer's ("file", "tree <secret>", "placeholder" with or without a folder's identity, "link
// <inode>") or nearly one, garbage or about as much as a claim may hold, some locked (exclusively,
// as a live writer locks them, or shared, which proves no writer alive); and under the partials'
// names plain files, folders with and without contents, links, pipes, sockets or nothing, some of
// another user's when run as root. A save (a replacement or a copy, as the input says) then
// replaces the target, and the folder is checked against the sweep's rules, restated here plainly
// from what lay there: the target holds the saved bytes, everything the rules keep is there as it
// was (files' bytes, folders' contents, links' texts), and everything they take is gone. A claim
// with more than one link (a hard link, or a file that one shares) is no writer's.
//
// The input, a byte at a time (0 once it runs out): the save (bit 0: a copy), the number of slots,
// the length of the saved bytes and the bytes; then for each slot its name's form, 8 bytes of
// token, the claim's kind, its content's kind with two bytes that shape it and the length and
// bytes of any garbage, its lock, its owners (bit 0: the claim another user's, bit 1: the entry),
// the entry's kind, a byte that shapes it and the length and bytes of its file.
#include "support/QuietLogger.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileTransfer.h"
#include "foundation/PartialNotes.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr char kTarget[] = "x.ini";
constexpr char kSource[] = "source.bin";     // what a copy copies
constexpr char kKept[] = "keep.txt";         // what links point at and a hard link shares
constexpr char kBlank[] = "blank";           // an empty file of the user's, as a claim of a writer's is
constexpr char kElsewhere[] = "elsewhere.d"; // a folder with contents under no partial's name
constexpr uid_t kOtherUser = 4242;
constexpr size_t kMostSlots = 10;
constexpr size_t kNoteCapacity = 96; // the most a claim that the sweep takes holds

// The folder private to this process, "" until it is made; each run makes its folder in it.
std::string& scratchFolderMade()
{
    static std::string folder;
    return folder;
}

// Removes the folder private to this process, at the process's exit or when a run fails.
void removeScratchFolder()
{
    std::error_code ignored;
    if (!scratchFolderMade().empty())
        std::filesystem::remove_all(scratchFolderMade(), ignored);
}

[[noreturn]] void fail(const char* what, const std::string& name)
{
    std::fprintf(stderr, "PartialSweep: %s: %s\n", name.c_str(), what);
    removeScratchFolder();
    std::abort();
}

class InputBytes {
public:
    InputBytes(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string take(size_t count)
    {
        std::string bytes;
        while (count-- && m_at < m_size)
            bytes.push_back(char(m_data[m_at++]));
        return bytes;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

const std::string& scratchFolder()
{
    std::string& folder = scratchFolderMade();
    if (folder.empty()) {
        std::string made = (std::filesystem::temp_directory_path() / "partial-sweep-fuzz-XXXXXX").string();
        if (!mkdtemp(made.data()))
            fail("cannot be made", made);
        folder = made;
        std::atexit(removeScratchFolder);
    }
    return folder;
}

// ---- The scenario ----

enum class ClaimKind { None, File, HardLink, Link, Folder, Pipe };
enum class ContentKind { Empty, Note, AlteredNote, MisspeltNote, Garbage, EarlierNote, AtCapacity, WriterNote };
enum class EntryKind { None, File, HardLinkToKept, FolderWithContents, EmptyFolder, Link, Pipe, Socket };

struct Slot {
    std::string claim;   // its name
    std::string partial; // the claim's name without its suffix
    ClaimKind claimKind = ClaimKind::None;
    ContentKind contentKind = ContentKind::Empty;
    // Which folder a note names and how it is altered or misspelt, the numbers of an earlier writer's
    // note, which file a hard link shares and what a link points at.
    uint8_t contentChoice = 0;
    uint8_t contentTwist = 0;
    std::string garbage;
    int lock = 0; // LOCK_EX, LOCK_SH or none
    bool claimOfOther = false;
    EntryKind entryKind = EntryKind::None;
    bool entryOfOther = false;
    uint8_t entryShape = 0;
    std::string entryBytes;
};

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : bytes) {
        hex.push_back(digits[uint8_t(byte) >> 4]);
        hex.push_back(digits[uint8_t(byte) & 15]);
    }
    return hex;
}

// The claim's name, in one of the forms the pattern takes (most often) or misses, and the
// partial's name beside it.
void nameSlot(Slot& slot, uint8_t form, std::string token, const char* marker, const char* otherMarker)
{
    token.resize(16, '0');
    const size_t at = form >> 4;
    std::string prefix = std::string(kTarget) + marker;
    std::string suffix = ".lock";
    switch (form & 15) {
    case 9:
        token[at] = "ABCDEF"[at % 6];
        break;
    case 10:
        token.pop_back();
        break;
    case 11:
        token.push_back(token[at]);
        break;
    case 12:
        token[at] = "g-. "[at % 4];
        break;
    case 13:
        prefix = std::string(kTarget) + otherMarker;
        break;
    case 14:
        prefix = (at & 1 ? "y.ini" : "x.in") + std::string(marker);
        break;
    case 15:
        suffix = at & 1 ? ".LOCK" : ".lock~";
        break;
    default:
        break; // the pattern
    }
    slot.partial = prefix + token;
    slot.claim = slot.partial + suffix;
}

Slot decodeSlot(InputBytes& in, const char* marker, const char* otherMarker, bool asRoot)
{
    Slot slot;
    const uint8_t form = in.next();
    nameSlot(slot, form, hexOf(in.take(8)), marker, otherMarker);
    static const ClaimKind claimKinds[] = { ClaimKind::None, ClaimKind::File, ClaimKind::File, ClaimKind::File,
        ClaimKind::HardLink, ClaimKind::Link, ClaimKind::Folder, ClaimKind::Pipe };
    slot.claimKind = claimKinds[in.next() % std::size(claimKinds)];
    slot.contentKind = ContentKind(in.next() % 8);
    slot.contentChoice = in.next();
    slot.contentTwist = in.next();
    if (slot.contentKind == ContentKind::Garbage)
        slot.garbage = in.take(in.next() % 121);
    static const int locks[] = { 0, 0, LOCK_EX, LOCK_SH };
    slot.lock = locks[in.next() % 4];
    const uint8_t owners = in.next();
    slot.claimOfOther = asRoot && (owners & 1);
    slot.entryOfOther = asRoot && (owners & 2);
    slot.entryKind = EntryKind(in.next() % 8);
    slot.entryShape = in.next();
    if (slot.entryKind == EntryKind::File || slot.entryKind == EntryKind::FolderWithContents)
        slot.entryBytes = in.take(in.next() % 32);
    return slot;
}

void writeFile(int folderFd, const std::string& name, const std::string& bytes)
{
    const int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !writeFully(fd, bytes.data(), bytes.size()))
        fail("cannot be written", name);
    close(fd);
}

void makeFolder(int folderFd, const std::string& name)
{
    if (mkdirat(folderFd, name.c_str(), 0700) != 0)
        fail("cannot be made", name);
}

void makeNode(int folderFd, const std::string& name, mode_t type)
{
    if (mknodat(folderFd, name.c_str(), type | 0600, 0) != 0)
        fail("cannot be made", name);
}

void makeLink(int folderFd, const std::string& name, const std::string& text)
{
    if (symlinkat(text.c_str(), folderFd, name.c_str()) != 0)
        fail("cannot be made", name);
}

void giveToOther(int folderFd, const std::string& name)
{
    if (fchownat(folderFd, name.c_str(), kOtherUser, kOtherUser, AT_SYMLINK_NOFOLLOW) != 0)
        fail("cannot be given to another user", name);
}

// The folder name's contents, as shape's bits choose them: a file, a folder with a file, links out
// of the folder, a pipe, an empty folder, another user's file.
void fillFolder(int folderFd, const std::string& name, uint8_t shape, const std::string& bytes,
    const std::string& runFolder, bool asRoot)
{
    if ((shape & 63) == 0)
        shape |= 1;
    if (shape & 1)
        writeFile(folderFd, name + "/a", bytes);
    if (shape & 2) {
        makeFolder(folderFd, name + "/d");
        writeFile(folderFd, name + "/d/b", "deep");
    }
    if (shape & 4)
        makeLink(folderFd, name + "/l", std::string("../") + kKept);
    if (shape & 8)
        makeLink(folderFd, name + "/m", runFolder + "/" + kElsewhere);
    if (shape & 16)
        makeNode(folderFd, name + "/p", S_IFIFO);
    if (shape & 32)
        makeFolder(folderFd, name + "/e");
    if ((shape & 64) && asRoot) {
        writeFile(folderFd, name + "/o", "other's");
        giveToOther(folderFd, name + "/o");
    }
}

void makeEntry(int folderFd, const Slot& slot, const std::string& runFolder, bool asRoot)
{
    const std::string& name = slot.partial;
    static const char* const linkTexts[] = { kKept, kElsewhere, ".", "nowhere" };
    switch (slot.entryKind) {
    case EntryKind::None:
        return;
    case EntryKind::File:
        writeFile(folderFd, name, slot.entryBytes);
        break;
    case EntryKind::HardLinkToKept:
        if (linkat(folderFd, kKept, folderFd, name.c_str(), 0) != 0)
            fail("cannot be made", name);
        break;
    case EntryKind::FolderWithContents:
        makeFolder(folderFd, name);
        fillFolder(folderFd, name, slot.entryShape, slot.entryBytes, runFolder, asRoot);
        break;
    case EntryKind::EmptyFolder:
        makeFolder(folderFd, name);
        break;
    case EntryKind::Link:
        makeLink(folderFd, name, linkTexts[slot.entryShape % 4]);
        break;
    case EntryKind::Pipe:
        makeNode(folderFd, name, S_IFIFO);
        break;
    case EntryKind::Socket:
        makeNode(folderFd, name, S_IFSOCK);
        break;
    }
    if (slot.entryOfOther)
        giveToOther(folderFd, name);
}

std::string folderNoteAt(int folderFd, const std::string& name)
{
    const int fd = openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string note = folderNoteOf(fd);
    close(fd);
    return note;
}

// note with one of its numbers changed or one of its parts left out, as twist says: a note that
// names the same folder wrongly.
std::string alteredNote(const std::string& note, uint8_t twist)
{
    const size_t born = note.find(" born ");
    const size_t generation = note.find(" generation ");
    const size_t dot = note.find('.');
    const uint64_t delta = 1 + (twist >> 3);
    char number[32];
    switch (twist & 7) {
    case 1:
        if (born != std::string::npos) {
            std::snprintf(number, sizeof number, "%" PRId64,
                int64_t(std::strtoll(note.c_str() + born + 6, nullptr, 10)) + int64_t(delta));
            return note.substr(0, born + 6) + number + note.substr(dot);
        }
        break;
    case 2:
        if (born != std::string::npos) {
            const uint64_t nanoseconds = std::strtoull(note.c_str() + dot + 1, nullptr, 10);
            std::snprintf(number, sizeof number, "%09" PRIu64, (nanoseconds + delta) % 1000000000);
            return note.substr(0, dot + 1) + number + note.substr(std::min(generation, note.size()));
        }
        break;
    case 3:
        if (generation != std::string::npos) {
            const uint32_t value = uint32_t(std::strtoull(note.c_str() + generation + 12, nullptr, 10) + delta);
            return note.substr(0, generation + 12) + std::to_string(value);
        }
        break;
    case 4:
        if (born != std::string::npos && generation != std::string::npos)
            return note.substr(0, born) + note.substr(generation);
        break;
    case 5:
        if (born != std::string::npos && generation != std::string::npos)
            return note.substr(0, generation);
        break;
    default:
        break;
    }
    const size_t inodeEnd = note.find(' ', 7);
    return "folder " + std::to_string(std::strtoull(note.c_str() + 7, nullptr, 10) + delta) + note.substr(inodeEnd);
}

// An earlier writer's "<device>:<inode>" of numbers from the two bytes, or (as choice's low bits
// say) nearly one: without either number, with an uppercase digit, a second colon or a newline.
std::string earlierNote(uint8_t choice, uint8_t twist)
{
    char device[8], inode[16];
    std::snprintf(device, sizeof device, "%x", unsigned(choice >> 3));
    std::snprintf(inode, sizeof inode, "%" PRIx32, uint32_t(twist) * 40503u);
    switch (choice & 7) {
    case 3:
        return std::string(":") + inode;
    case 4:
        return std::string(device) + ":";
    case 5:
        return std::string(device) + ":" + inode + "F";
    case 6:
        return std::string(device) + ":" + inode + ":0";
    case 7:
        return std::string(device) + ":" + inode + "\n";
    default:
        return std::string(device) + ":" + inode;
    }
}

// note written nearly as a writer writes it, as twist says: a number with a zero or a plus sign
// in front, a space too many or too few, a newline at the end, a capital letter.
std::string misspeltNote(std::string note, uint8_t twist)
{
    const size_t dot = note.find('.');
    const size_t born = note.find(" born ");
    const size_t generation = note.find(" generation ");
    switch (twist & 7) {
    case 0:
        return note.insert(7, "0");
    case 1:
        return note.insert(7, " ");
    case 2:
        return note.insert(7, "+");
    case 3:
        return note.erase(note.find(' ', 7), 1);
    case 4:
        return note + (twist & 8 ? "\n" : " ");
    case 5:
        return dot != std::string::npos ? note.insert(dot + 1, "0") : note.insert(generation + 12, "0");
    case 6:
        return note.replace(0, 1, "F");
    default:
        return generation != std::string::npos ? note.insert(generation + 12, "+") : note.insert(born + 6, "+");
    }
}

// A note as a writer of this version writes it, as choice says: "file", "tree <secret>",
// "placeholder" (an earlier writer's, without the folder's identity), "placeholder <inode> changed
// <seconds>.<nanoseconds>" of a folder there, or "link <inode>" of the target; with twist's low bit,
// nearly one (a space at its end, or a capital letter).
std::string writerNote(uint8_t choice, uint8_t twist, int folderFd)
{
    std::string note;
    struct stat info;
    switch (choice % 5) {
    case 0:
        note = "file";
        break;
    case 1:
        note = "tree " + hexOf(std::string(8, char(twist)));
        break;
    case 2:
        note = "placeholder";
        break;
    case 3: {
        if (fstatat(folderFd, kElsewhere, &info, AT_SYMLINK_NOFOLLOW) != 0)
            fail("cannot be looked at", kElsewhere);
        char text[96];
        std::snprintf(text, sizeof text, "placeholder %" PRIu64 " changed %" PRId64 ".%09ld", uint64_t(info.st_ino),
            int64_t(info.st_ctim.tv_sec), long(info.st_ctim.tv_nsec));
        note = text;
        break;
    }
    default:
        if (fstatat(folderFd, kTarget, &info, AT_SYMLINK_NOFOLLOW) != 0)
            fail("cannot be looked at", kTarget);
        note = "link " + std::to_string(info.st_ino);
        break;
    }
    if (twist & 1)
        return twist & 2 ? note + " " : note.replace(0, 1, "F");
    return note;
}

std::string claimContent(const Slot& slot, const std::vector<std::string>& notes, int folderFd)
{
    const std::string& note = notes[slot.contentChoice % notes.size()];
    switch (slot.contentKind) {
    case ContentKind::Empty:
        return {};
    case ContentKind::Note:
        return note;
    case ContentKind::AlteredNote:
        return note.empty() ? note : alteredNote(note, slot.contentTwist);
    case ContentKind::MisspeltNote:
        return note.empty() ? note : misspeltNote(note, slot.contentTwist);
    case ContentKind::Garbage:
        return slot.garbage;
    case ContentKind::EarlierNote:
        return earlierNote(slot.contentChoice, slot.contentTwist);
    case ContentKind::AtCapacity: // an earlier writer's note of 2 bytes less to 5 more than a claim may hold
        return "0:" + std::string(kNoteCapacity - 4 + slot.contentTwist % 8, 'f');
    case ContentKind::WriterNote:
        return writerNote(slot.contentChoice, slot.contentTwist, folderFd);
    }
    return {};
}

// Makes the slot's claim; a descriptor holding its lock, or -1.
int makeClaim(int folderFd, const Slot& slot, const std::vector<std::string>& notes,
    const std::vector<std::string>& earlierClaims)
{
    const std::string& name = slot.claim;
    switch (slot.claimKind) {
    case ClaimKind::None:
        return -1;
    case ClaimKind::File:
        writeFile(folderFd, name, claimContent(slot, notes, folderFd));
        break;
    case ClaimKind::HardLink: {
        const std::string shared = earlierClaims.empty() || slot.contentTwist % 4 == 0
            ? std::string(kBlank)
            : earlierClaims[slot.contentChoice % earlierClaims.size()];
        if (linkat(folderFd, shared.c_str(), folderFd, name.c_str(), 0) != 0)
            fail("cannot be made", name);
        break;
    }
    case ClaimKind::Link:
        makeLink(folderFd, name, slot.contentTwist & 1 ? kKept : kBlank);
        break;
    case ClaimKind::Folder:
        makeFolder(folderFd, name);
        if (slot.contentTwist & 1)
            writeFile(folderFd, name + "/inside", claimContent(slot, notes, folderFd));
        break;
    case ClaimKind::Pipe:
        makeNode(folderFd, name, S_IFIFO);
        break;
    }
    if (slot.claimOfOther)
        giveToOther(folderFd, name);
    if (!slot.lock || (slot.claimKind != ClaimKind::File && slot.claimKind != ClaimKind::HardLink))
        return -1;
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail("cannot be opened", name);
    if (flock(fd, slot.lock | LOCK_NB) == 0)
        return fd;
    close(fd); // shared with an earlier claim that this process locks otherwise
    return -1;
}

// ---- What lies in the folder ----

struct Entry {
    mode_t type;
    uid_t owner;
    ino_t inode;
    nlink_t links;
    std::string content; // a file's bytes, a link's text
};

// Every entry below the folder, by its path relative to it.
using Tree = std::map<std::string, Entry>;

std::string fileBytes(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail("cannot be read", path);
    std::string bytes;
    char buffer[256];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(got));
    close(fd);
    return bytes;
}

void addTree(Tree& tree, const std::string& folder, const std::string& relative)
{
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        fail("cannot be listed", folder);
    while (const dirent* item = readdir(listing)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        const std::string key = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            fail("cannot be looked at", path);
        Entry entry { info.st_mode & S_IFMT, info.st_uid, info.st_ino, info.st_nlink, {} };
        if (S_ISREG(info.st_mode))
            entry.content = fileBytes(path);
        else if (S_ISLNK(info.st_mode))
            entry.content = std::filesystem::read_symlink(path).string();
        tree.emplace(key, entry);
        if (S_ISDIR(info.st_mode))
            addTree(tree, path, key);
    }
    closedir(listing);
}

Tree treeOf(const std::string& folder)
{
    Tree tree;
    addTree(tree, folder, "");
    return tree;
}

// ---- The rules, restated ----

bool isLowerHex(std::string_view text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return !text.empty();
}

bool isClaimName(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + 16 + 5 && name.starts_with(prefix) && name.ends_with(".lock")
        && isLowerHex(name.substr(prefix.size(), 16));
}

// Takes from the front of text a decimal number as printf prints it, no greater than most (or,
// with a minus sign, than most + 1); with padded, at least that many digits, zeros in front.
bool takeNumber(std::string_view& text, uint64_t most, bool maySign = false, size_t padded = 1)
{
    const bool negative = maySign && text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    size_t digits = 0;
    uint64_t value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        const uint64_t digit = uint64_t(text[digits] - '0');
        if (value > (most + negative - digit) / 10)
            return false;
        value = value * 10 + digit;
        ++digits;
    }
    const bool written = digits == padded || (digits > padded && text[0] != '0');
    if (!written || (negative && value == 0))
        return false;
    text.remove_prefix(digits);
    return true;
}

bool takeWord(std::string_view& text, std::string_view word)
{
    if (!text.starts_with(word))
        return false;
    text.remove_prefix(word.size());
    return true;
}

// "folder <inode>[ born <seconds>.<nanoseconds>][ generation <number>]", at least one of the two.
bool isNoteText(std::string_view text)
{
    if (!takeWord(text, "folder ") || !takeNumber(text, UINT64_MAX))
        return false;
    const bool born = takeWord(text, " born ");
    if (born && !(takeNumber(text, INT64_MAX, true) && takeWord(text, ".") && takeNumber(text, UINT32_MAX, false, 9)))
        return false;
    const bool generated = takeWord(text, " generation ");
    if (generated && !takeNumber(text, UINT32_MAX))
        return false;
    return (born || generated) && text.empty();
}

// "<device>:<inode>" in lowercase hex, as an earlier writer noted a folder.
bool isEarlierNoteText(std::string_view text)
{
    const size_t colon = text.find(':');
    return colon != std::string_view::npos && isLowerHex(text.substr(0, colon)) && isLowerHex(text.substr(colon + 1));
}

// "file", "tree <16 lowercase hex digits>", "placeholder", "placeholder <inode> changed
// <seconds>.<nanoseconds>" or "link <inode>", as a writer writes them.
bool isWriterNoteText(std::string_view text)
{
    if (text == "file" || text == "placeholder")
        return true;
    if (takeWord(text, "tree "))
        return text.size() == 16 && isLowerHex(text);
    if (takeWord(text, "placeholder "))
        return takeNumber(text, UINT64_MAX) && takeWord(text, " changed ") && takeNumber(text, INT64_MAX, true)
            && takeWord(text, ".") && takeNumber(text, 999999999, false, 9) && text.empty();
    return takeWord(text, "link ") && takeNumber(text, UINT64_MAX) && text.empty();
}

// The names that the sweep must remove from the folder that before tells of, locked holding the
// inodes of the claims that a live writer holds. Nothing else touches the folder meanwhile, so
// what the rules take must be gone, not merely may be.
std::set<std::string> namesToGo(
    const Tree& before, const std::set<ino_t>& locked, const std::string& prefix, int folderFd)
{
    std::set<std::string> going;
    for (const auto& [name, claim] : before) {
        if (name.find('/') != std::string::npos || !isClaimName(name, prefix))
            continue;
        const std::string& note = claim.content;
        const bool abandoned = claim.type == S_IFREG && claim.owner == geteuid() && claim.links == 1
            && note.size() <= kNoteCapacity && !locked.count(claim.inode)
            && (note.empty() || isNoteText(note) || isEarlierNoteText(note) || isWriterNoteText(note));
        if (!abandoned)
            continue;
        const std::string partial = name.substr(0, name.size() - 5);
        const auto held = before.find(partial);
        if (held == before.end()) {
            going.insert(name);
            continue;
        }
        const Entry& entry = held->second;
        if (entry.owner != geteuid())
            continue;
        going.insert(name);
        if (entry.type == S_IFREG)
            going.insert(partial);
        else if (entry.type == S_IFDIR) {
            const auto next = before.upper_bound(partial + "/");
            const bool empty = next == before.end() || !next->first.starts_with(partial + "/");
            if (empty || (isNoteText(note) && note == folderNoteAt(folderFd, partial)))
                going.insert(partial);
        }
    }
    return going;
}

// The part of tree at name and below it.
Tree subtree(const Tree& tree, const std::string& name)
{
    Tree part;
    for (auto at = tree.lower_bound(name); at != tree.end() && at->first.starts_with(name); ++at)
        if (at->first == name || at->first.starts_with(name + "/"))
            part.insert(*at);
    return part;
}

bool operator==(const Entry& a, const Entry& b)
{
    return a.type == b.type && a.owner == b.owner && a.inode == b.inode && a.content == b.content;
}

void check(const Tree& before, const Tree& after, const std::set<std::string>& going, const std::string& saved)
{
    for (const auto& [name, entry] : after)
        if (!before.count(name))
            fail("appeared beside the target", name);
    for (const auto& [name, entry] : before) {
        if (name.find('/') != std::string::npos)
            continue;
        if (name == kTarget) {
            const auto target = after.find(name);
            if (target == after.end() || target->second.type != S_IFREG || target->second.content != saved)
                fail("does not hold the saved bytes", name);
        } else if (going.count(name)) {
            if (!subtree(after, name).empty())
                fail("was kept, though abandoned", name);
        } else if (subtree(after, name) != subtree(before, name))
            fail("was removed or changed, though it must stay", name);
    }
}

// ---- A run ----

// A run's folder, made afresh, and the claims' locks held in it; all given up at the run's end.
struct RunFolder {
    std::string path;
    int fd = -1;
    std::vector<int> locks;

    explicit RunFolder(std::string made)
        : path(std::move(made))
    {
        if (mkdir(path.c_str(), 0700) != 0 || (fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
            fail("cannot be made", path);
    }
    ~RunFolder()
    {
        for (const int lock : locks) {
            flock(lock, LOCK_UN);
            close(lock);
        }
        close(fd);
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error)
            fail("cannot be removed", path);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    const bool asRoot = geteuid() == 0;
    InputBytes in(data, size);
    const bool copy = in.next() & 1;
    const char* marker = copy ? ".part-" : ".tmp-";
    const char* otherMarker = copy ? ".tmp-" : ".part-";
    const size_t slotCount = in.next() % (kMostSlots + 1);
    const std::string saved = in.take(in.next() % 64);
    std::vector<Slot> slots;
    std::set<std::string> names = { kTarget, kSource, kKept, kBlank, kElsewhere };
    for (size_t i = 0; i < slotCount; ++i) {
        Slot slot = decodeSlot(in, marker, otherMarker, asRoot);
        if (!names.count(slot.claim) && !names.count(slot.partial)) {
            names.insert(slot.claim);
            names.insert(slot.partial);
            slots.push_back(std::move(slot));
        }
    }

    RunFolder run(scratchFolder() + "/run");
    writeFile(run.fd, kTarget, "old target");
    writeFile(run.fd, kSource, saved);
    writeFile(run.fd, kKept, "precious");
    writeFile(run.fd, kBlank, "");
    makeFolder(run.fd, kElsewhere);
    writeFile(run.fd, std::string(kElsewhere) + "/inner", "inner");
    for (const Slot& slot : slots)
        makeEntry(run.fd, slot, run.path, asRoot);
    std::vector<std::string> notes = { folderNoteAt(run.fd, kElsewhere) };
    for (const Slot& slot : slots)
        if (slot.entryKind == EntryKind::FolderWithContents || slot.entryKind == EntryKind::EmptyFolder)
            notes.push_back(folderNoteAt(run.fd, slot.partial));
    std::vector<std::string> claimFiles;
    std::set<ino_t> locked;
    for (const Slot& slot : slots) {
        const int lock = makeClaim(run.fd, slot, notes, claimFiles);
        if (slot.claimKind == ClaimKind::File)
            claimFiles.push_back(slot.claim);
        if (lock < 0)
            continue;
        run.locks.push_back(lock);
        struct stat info;
        if (slot.lock == LOCK_EX && fstat(lock, &info) == 0)
            locked.insert(info.st_ino);
    }

    const Tree before = treeOf(run.path);
    const std::set<std::string> going = namesToGo(before, locked, std::string(kTarget) + marker, run.fd);
    const std::string target = run.path + "/" + kTarget;
    const bool savedOk
        = copy ? copyHostFile(run.path + "/" + kSource, target) : replaceFileAtomically(target, saved, 0600);
    if (!savedOk)
        fail("could not be saved", kTarget);
    check(before, treeOf(run.path), going, saved);
    return 0;
}
