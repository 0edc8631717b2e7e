// The engine's file-system utilities over POSIX. Windows attribute bits are derived from the
// host file: directory from its type, read-only from the owner's write permission, hidden from a
// leading dot, archive for every plain file. DOS date and time stamps are local time:
//   date  bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day
//   time  bits 15-11 hour, bits 10-5 minute, bits 4-0 second / 2
#include "foundation/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileStream.h"
#include "foundation/FileTransfer.h"
#include "foundation/FolderTrail.h"
#include "foundation/HostPathParts.h"
#include "foundation/LinkedList.h"
#include "foundation/Memory.h"

namespace {

// Maps the engine path to its host form and stats it, following symbolic links; false when either
// step fails.
bool hostStat(const char* path, struct stat& info)
{
    std::string host;
    return toHostPath(path, host) && stat(host.c_str(), &info) == 0;
}

// Whether a move from from to to (the host paths of a move's engine paths; fromAsGiven and
// toAsGiven: the same with their last names as the title gave them) is a title's rename of a file
// or folder to another letter case of its name, as on the file systems titles were written for: to
// is the very entry that from names, found under a name that the title gave differing from the
// source's only in letter case.
bool renamesLetterCase(
    const std::string& from, const std::string& to, const std::string& fromAsGiven, const std::string& toAsGiven)
{
    // True only when both host paths end in the same name, the two names as given differ but match
    // ignoring case, the source entry exists, and the two parent folders are one entry by device
    // and inode. For example, a title moving "Save.dat" to "SAVE.DAT", where both host paths end
    // in "Save.dat", qualifies.
    const auto [fromFolder, fromName] = folderAndName(from);
    const auto [toFolder, toName] = folderAndName(to);
    const std::string givenName = folderAndName(fromAsGiven).second, newName = folderAndName(toAsGiven).second;
    struct stat entry, fromIn, toIn;
    return !fromName.empty() && fromName == toName && givenName != newName
        && strcasecmp(givenName.c_str(), newName.c_str()) == 0 && lstat(from.c_str(), &entry) == 0
        && stat(fromFolder.c_str(), &fromIn) == 0 && stat(toFolder.c_str(), &toIn) == 0 && sameEntry(fromIn, toIn);
}

bool copyToBuffer(const std::string& text, char* buffer)
{
    // The text and its terminator must fit in kMaxPath; text that is too long leaves an empty
    // string and false.
    if (text.size() >= size_t(kMaxPath)) {
        buffer[0] = '\0';
        return false;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Opens a file that nobody else holds open through the engine's streams.
int openUnshared(const std::string& host, int flags)
{
    int fd = open(host.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    // Folders are refused, and so is any file that already holds an flock lock elsewhere. LOCK_NB
    // makes that fail at once instead of waiting, and the lock goes away with the descriptor.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// "*" matches any run of characters, "?" one character; letters match ignoring case.
bool matchesWildcard(const char* pattern, const char* name)
{
    // Backtracking match. The spot after the last star and the name position it started from are
    // remembered, and on a mismatch the star absorbs one more character. For "a*c" against "abbc",
    // the match retries at "bc", then at "c", which matches.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern && (*pattern == '?' || tolower(static_cast<unsigned char>(*pattern)) == tolower(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else
            return false;
    }
    // Stars left over at the end of the pattern match the empty rest of the name.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// Windows rules: "*.*" is every name, and "name.*" also matches a name without extension.
bool matchesFilePattern(const std::string& pattern, const char* name)
{
    if (pattern == "*.*" || matchesWildcard(pattern.c_str(), name))
        return true;
    size_t length = pattern.size();
    // For example, "readme.*" matches "readme" because the name has no dot, by matching it against
    // "readme".
    return length >= 2 && pattern.compare(length - 2, 2, ".*") == 0 && !strchr(name, '.')
        && matchesWildcard(pattern.substr(0, length - 2).c_str(), name);
}

bool isDotDirectory(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

}

bool isFile(const char* path)
{
    struct stat info;
    // Anything stat reports that is not a folder counts, including devices and pipes; links are
    // followed.
    return hostStat(path, info) && !S_ISDIR(info.st_mode);
}

bool isDirectory(const char* path)
{
    struct stat info;
    return hostStat(path, info) && S_ISDIR(info.st_mode);
}

// From the file's status, without opening it: a file that another handle holds open for writing
// (which refuses a reader) has its size too.
uint64_t fileSizeOf(const char* path)
{
    struct stat info;
    return hostStat(path, info) && S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
}

unsigned getFileAttributes(const char* path)
{
    std::string host;
    struct stat info;
    if (!toHostPath(path, host) || stat(host.c_str(), &info) != 0)
        return 0;
    // Folders get Directory and everything else gets Archive. For example, a file ".cfg" with mode
    // 0444 gives 0x20 | 0x1 | 0x2 = 0x23.
    unsigned attributes = S_ISDIR(info.st_mode) ? FileAttrDirectory : FileAttrArchive;
    if (!(info.st_mode & S_IWUSR))
        attributes |= FileAttrReadOnly;
    // Trailing slashes are stripped so "dir/.x/" yields ".x". "/" yields an empty name, and
    // neither "." nor ".." counts as hidden.
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    std::string name = host.substr(host.find_last_of('/') + 1);
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FileAttrHidden;
    return attributes;
}

bool setFileAttributes(const char* path, unsigned flags)
{
    std::string host;
    struct stat info;
    if (!toHostPath(path, host) || stat(host.c_str(), &info) != 0)
        return false;
    // Only read-only has a counterpart on the host; the other flags are accepted as they are.
    mode_t mode = info.st_mode & 07777;
    // Setting read-only clears all three write bits, while clearing it restores only the owner's.
    // The 07777 mask keeps the setuid, setgid and sticky bits and drops the file type.
    if (flags & FileFlagReadOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return chmod(host.c_str(), mode) == 0;
}

const char* getFullPath(const char* path)
{
    // The result lives in this one static buffer and is overwritten by the next call.
    static char buffer[kMaxPath];
    std::string host;
    if (!toHostPath(path, host))
        return nullptr;
    if (host[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return nullptr;
        host = std::string(cwd) + "/" + host;
    }
    std::string normal;
    size_t position = 0;
    // Normalization works on the text alone, without resolving links. Empty and "." parts are
    // dropped, and ".." removes the last kept part, staying at the root. For example,
    // "/a/b/../c/./d" becomes "/a/c/d".
    while (position < host.size()) {
        size_t end = host.find('/', position);
        if (end == std::string::npos)
            end = host.size();
        std::string part = host.substr(position, end - position);
        position = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            size_t slash = normal.find_last_of('/');
            normal.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        normal += "/" + part;
    }
    // The root becomes "/", and a trailing slash on the input is kept, so "/tmp/x/" stays
    // "/tmp/x/".
    if (normal.empty() || host.back() == '/')
        normal += '/';
    return copyToBuffer(toEnginePath(normal), buffer) ? buffer : nullptr;
}

time_t fileModifiedTime(const char* path)
{
    struct stat info;
    return hostStat(path, info) ? info.st_mtime : 0;
}

uint32_t getFileTime(const char* path)
{
    std::string host;
    if (!toHostPath(path, host))
        return 0;
    // Opening through openUnshared makes a folder, or a file locked elsewhere, yield 0.
    int fd = openUnshared(host, O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat info;
    bool known = fstat(fd, &info) == 0;
    close(fd);
    struct tm local;
    // The year field holds 7 bits, so only 1980 to 2107 (tm_year 80 to 207) are encoded.
    if (!known || !localtime_r(&info.st_mtime, &local) || local.tm_year < 80 || local.tm_year > 207)
        return 0;
    // For example, 2024-03-15 14:30:46 gives date 44<<9 | 3<<5 | 15 = 0x586F and time 14<<11 |
    // 30<<5 | 23 = 0x73D7, so the result is 0x586F73D7. Odd seconds lose their last bit.
    uint32_t date = uint32_t((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    uint32_t time = uint32_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

bool setFileTime(const char* path, uint32_t dosDateTime)
{
    unsigned date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    struct tm local = {};
    local.tm_year = int(date >> 9) + 80;
    local.tm_mon = int((date >> 5) & 15) - 1;
    local.tm_mday = int(date & 31);
    local.tm_hour = int(time >> 11);
    local.tm_min = int((time >> 5) & 63);
    local.tm_sec = int(time & 31) * 2;
    // A value of -1 lets mktime decide whether daylight saving applies to that local time.
    local.tm_isdst = -1;
    // The year needs no check because any 7-bit value from 1980 up is valid.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 || local.tm_min > 59 || local.tm_sec > 59)
        return false;
    time_t seconds = mktime(&local);
    std::string host;
    if (seconds == time_t(-1) || !toHostPath(path, host))
        return false;
    // The file is opened for writing, so a file without write permission, or one locked elsewhere,
    // fails here.
    int fd = openUnshared(host, O_WRONLY);
    if (fd < 0)
        return false;
    // UTIME_OMIT leaves the access time as it was, and the modification time gets whole seconds.
    struct timespec times[2] = { { 0, UTIME_OMIT }, { seconds, 0 } };
    bool done = futimens(fd, times) == 0;
    close(fd);
    return done;
}

bool copyFileKeepTime(const char* source, const char* destination)
{
    std::string from, to;
    if (toHostPath(source, from) && toHostPath(destination, to))
        return copyHostFile(from, to);
    // copyHostFile sets errno itself; ENOENT is set only when either path has no host form.
    errno = ENOENT;
    return false;
}

bool deleteFile(const char* path)
{
    std::string host;
    return toHostPath(path, host) && unlink(host.c_str()) == 0;
}

bool moveFile(const char* source, const char* destination)
{
    std::string from, to, fromAsGiven, toAsGiven;
    if (!toHostPath(source, from) || !toHostPath(destination, to) || !toHostPathAsNamed(source, fromAsGiven)
        || !toHostPathAsNamed(destination, toAsGiven)) {
        errno = ENOENT;
        return false;
    }
    // When the host entry already carries the name as written, the move is done. Otherwise the
    // destination becomes the path as written, so the rename changes the letter case.
    if (renamesLetterCase(from, to, fromAsGiven, toAsGiven)) {
        if (folderAndName(from).second == folderAndName(toAsGiven).second)
            return true; // named so already
        to = toAsGiven;
    }
    // MovedLeavingSource counts as failure here.
    return moveHostPath(from, to) == MoveOutcome::Moved;
}

bool pathsNameOneFile(const char* source, const char* destination, bool followingLinks)
{
    std::string from, to;
    return toHostPath(source, from) && toHostPath(destination, to) && hostPathsNameOneFile(from, to, followingLinks);
}

bool removeDirectory(const char* path)
{
    std::string host;
    // rmdir removes only an empty folder.
    return toHostPath(path, host) && rmdir(host.c_str()) == 0;
}

void appendBackslash(char* path)
{
    if (!path)
        return;
    size_t length = strlen(path);
    // The separator is added only when missing, and an empty string becomes a single backslash.
    // The buffer needs room for one more character.
    if (length == 0 || path[length - 1] != '\\')
        strcpy(path + length, "\\");
}

const char* getCurrentDirectory()
{
    // The result is a static buffer overwritten by each call; on failure it holds an empty string,
    // never null.
    static char buffer[kMaxPath];
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || !copyToBuffer(toEnginePath(cwd), buffer))
        buffer[0] = '\0';
    return buffer;
}

bool createDirectories(const char* path)
{
    char expanded[kMaxPath];
    if (!path || !expandPathAlias(path, expanded)[0])
        return false;
    std::string soFar;
    const char* rest = expanded;
    // A leading separator stays, so "\a\b" makes "\a" and then "\a\b".
    if (*rest == '\\' || *rest == '/')
        soFar = *rest++; // a leading root stays
    while (*rest) {
        // Both separators are accepted, and runs of separators produce no empty levels. Levels are
        // rejoined with backslashes, so "data/saves" makes "data" and then "data\saves".
        size_t length = strcspn(rest, "\\/");
        if (length) {
            if (!soFar.empty() && soFar.back() != '\\' && soFar.back() != '/')
                soFar += '\\';
            soFar.append(rest, length);
            // A bare drive such as "C:" is not passed to mkdir.
            bool driveOnly = soFar.size() == 2 && soFar[1] == ':';
            std::string host;
            // EEXIST is tolerated so that existing levels pass; any other failure stops the loop.
            if (!driveOnly && (!toHostPath(soFar.c_str(), host) || (mkdir(host.c_str(), 0777) != 0 && errno != EEXIST)))
                break;
        }
        rest += length;
        if (*rest)
            ++rest;
    }
    // The result is judged by whether the whole path is now a folder, so a path that already
    // existed gives true.
    return isDirectory(expanded);
}

void splitPath(const char* path, char* drive, char* directory, char* name, char* extension)
{
    char expanded[kMaxPath];
    // A null path is treated as empty.
    const char* text = path ? expandPathAlias(path, expanded) : "";
    std::string all = text, driveText, directoryText, nameText, extensionText;
    size_t start = 0;
    if (all.size() >= 2 && all[1] == ':') {
        driveText = all.substr(0, 2);
        start = 2;
    }
    // The directory part keeps its trailing separator.
    size_t lastSeparator = all.find_last_of("\\/");
    size_t nameStart = start;
    if (lastSeparator != std::string::npos && lastSeparator >= start) {
        directoryText = all.substr(start, lastSeparator + 1 - start);
        nameStart = lastSeparator + 1;
    }
    // Only a dot inside the name part starts the extension, which keeps the dot. For example,
    // "C:\games\save.01.dat" gives "C:", "\games\", "save.01" and ".dat". A name like ".cfg" gives
    // an empty name and the extension ".cfg".
    size_t dot = all.find_last_of('.');
    if (dot != std::string::npos && dot >= nameStart) {
        nameText = all.substr(nameStart, dot - nameStart);
        extensionText = all.substr(dot);
    } else
        nameText = all.substr(nameStart);
    if (drive)
        strcpy(drive, driveText.c_str());
    if (directory)
        copyToBuffer(directoryText, directory);
    if (name)
        copyToBuffer(nameText, name);
    if (extension)
        copyToBuffer(extensionText, extension);
}

void collectFiles(const char* pattern, CLinkedList<char*>& list, int kind, bool fullPaths)
{
    char drive[kMaxPath], directory[kMaxPath], name[kMaxPath], extension[kMaxPath];
    splitPath(pattern, drive, directory, name, extension);
    std::string prefix = std::string(drive) + directory;
    std::string wildcard = std::string(name) + extension;
    std::string hostFolder;
    // An empty prefix lists the current folder. A pattern with no name or extension lists nothing.
    if (wildcard.empty() || !toHostPath(prefix.empty() ? "." : prefix.c_str(), hostFolder))
        return;
    DIR* folder = opendir(hostFolder.c_str());
    if (!folder)
        return;
    while (dirent* entry = readdir(folder)) {
        if (isDotDirectory(entry->d_name) || !matchesFilePattern(wildcard, entry->d_name))
            continue;
        struct stat info;
        // Flags of 0 follow links, so a link to a folder counts as a folder. Entries whose stat
        // fails are skipped.
        if (fstatat(dirfd(folder), entry->d_name, &info, 0) != 0)
            continue;
        bool folderEntry = S_ISDIR(info.st_mode);
        bool keep = kind == CollectBoth || (kind == CollectFiles && !folderEntry) || (kind == CollectDirectories && folderEntry);
        if (!keep)
            continue;
        // Full paths prefix the drive and folder as given in the pattern, not the host path.
        std::string text = fullPaths ? prefix + entry->d_name : std::string(entry->d_name);
        // Each kept name is a memStrdup copy; a name whose copy fails is left out.
        if (char* copy = memStrdup(text.c_str()))
            list.pushBack(copy);
    }
    closedir(folder);
}

CLinkedList<char*>* findFiles(const char* pattern, int kind, bool fullPaths)
{
    // The caller owns the returned list, which is returned even when nothing matched.
    auto* list = new CLinkedList<char*>;
    collectFiles(pattern, *list, kind, fullPaths);
    return list;
}

const char* findFileOnPath(const char* searchPath, const char* name)
{
    static char buffer[kMaxPath];
    // Cleared first, so a name found nowhere gives an empty string. The static buffer is
    // overwritten by the next call.
    buffer[0] = '\0';
    PFileStream stream;
    // The result is the path under which the stream opened the name along searchPath.
    if (stream.openOnPath(searchPath, name, PFileStream::ModeReadShared))
        copyToBuffer(stream.pathName(), buffer);
    return buffer;
}
