// deleteTree: moves a file or a whole tree to the user's freedesktop trash, where it can be
// restored. Never follows a symbolic link (a link is trashed as the link), and refuses the root,
// the home folder, the drive folders, the alias roots and any folder that holds one of them. For each trashed item:
//   $XDG_DATA_HOME/Trash/files/<name>            the item itself
//   $XDG_DATA_HOME/Trash/info/<name>.trashinfo   "[Trash Info]", "Path=<absolute path, %-escaped>",
//                                               "DeletionDate=<YYYY-MM-DDThh:mm:ss local time>"
// <name> is the item's own name, followed by ".2", ".3"... when the trash holds one already.
// An item from another file system is copied into files/ under a partial name first; what a
// trashing killed meanwhile left there, with its .trashinfo, goes at the next trashing. Of such an
// item only what the copy took is then removed from its place (foundation/FileTransfer.h); once it
// stands whole in the trash it keeps its .trashinfo, also when part of it stays in its place.
#include "foundation/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileTransfer.h"
#include "foundation/FolderTrail.h"
#include "foundation/PartialFiles.h"
#include "foundation/UserFolders.h"

namespace {

constexpr int kMaxTrashNames = 10000;

std::string trashFolder()
{
    return userDataFolder() + "/Trash";
}

// The absolute path with the folder part resolved and the last component left as it is.
std::string absoluteWithoutFollowingLast(const std::string& host)
{
    std::string path = host;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (name.empty() || name == "." || name == ".." || !realpath(folder.c_str(), resolved))
        return {};
    return std::string(resolved) == "/" ? "/" + name : std::string(resolved) + "/" + name;
}

// True when path is protected or lies above a protected folder.
bool holdsProtected(const std::string& path, const std::string& protectedHost)
{
    char resolved[PATH_MAX];
    if (protectedHost.empty() || !realpath(protectedHost.c_str(), resolved))
        return false;
    std::string guarded = resolved;
    return guarded == path || (guarded.compare(0, path.size(), path) == 0 && guarded[path.size()] == '/');
}

bool isProtected(const std::string& path)
{
    if (path == "/" || holdsProtected(path, userHomeFolder()) || holdsProtected(path, trashFolder()))
        return true;
    for (const std::string& driveRoot : driveFolders())
        if (holdsProtected(path, driveRoot))
            return true;
    for (const std::string& aliasFolder : pathAliasDirectories()) {
        std::string host;
        if (toHostPath(aliasFolder.c_str(), host) && holdsProtected(path, host))
            return true;
    }
    return false;
}

std::string escapedForTrash(const std::string& path)
{
    std::string escaped;
    for (unsigned char c : path) {
        if (isalnum(c) || strchr("/-_.~!$&'()*+,;=:@", c))
            escaped += char(c);
        else {
            char code[4];
            snprintf(code, sizeof code, "%%%02X", c);
            escaped += code;
        }
    }
    return escaped;
}

bool makeFolder(const std::string& folder)
{
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Removes what trashings killed while they copied an item from another file system left in the
// trash: the partial copy in files/ and the item's .trashinfo, which keeps its name taken. A
// .trashinfo goes only with a partial of its name that was abandoned, not while its trashing may
// still be making one.
void removeKilledTrashings(const std::string& trash)
{
    const std::vector<std::string> swept = removeAbandonedPartialsIn(trash + "/files", kCopyPartialMarker);
    if (swept.empty())
        return;
    const std::set<std::string> sweptPrefixes(swept.begin(), swept.end());
    const std::string suffix = ".trashinfo";
    const int infoFolder = open((trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> infoNames;
    if (infoFolder >= 0 && listFolder(infoFolder, infoNames))
        for (const std::string& infoName : infoNames) {
            if (infoName.size() <= suffix.size() || !infoName.ends_with(suffix))
                continue;
            const std::string name = infoName.substr(0, infoName.size() - suffix.size());
            struct stat item;
            if (sweptPrefixes.count(partialNamePrefix(name, kCopyPartialMarker))
                && lstat((trash + "/files/" + name).c_str(), &item) != 0 && errno == ENOENT)
                unlinkat(infoFolder, infoName.c_str(), 0);
        }
    if (infoFolder >= 0)
        close(infoFolder);
}

}

bool deleteTree(const char* path)
{
    std::string host;
    if (!path || !path[0] || !toHostPath(path, host))
        return false;
    std::string absolute = absoluteWithoutFollowingLast(host);
    struct stat info;
    if (absolute.empty() || lstat(absolute.c_str(), &info) != 0 || isProtected(absolute))
        return false;
    std::string trash = trashFolder();
    std::string trashParent = trash.substr(0, trash.find_last_of('/'));
    if (!makeFolder(trashParent) || !makeFolder(trash) || !makeFolder(trash + "/files") || !makeFolder(trash + "/info"))
        return false;
    removeKilledTrashings(trash);
    std::string baseName = absolute.substr(absolute.find_last_of('/') + 1);
    char date[32];
    time_t now = time(nullptr);
    struct tm local;
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", localtime_r(&now, &local));
    std::string trashInfo = "[Trash Info]\nPath=" + escapedForTrash(absolute) + "\nDeletionDate=" + date + "\n";
    for (int number = 1; number <= kMaxTrashNames; ++number) {
        std::string name = number == 1 ? baseName : baseName + "." + std::to_string(number);
        std::string infoPath = trash + "/info/" + name + ".trashinfo";
        std::string target = trash + "/files/" + name;
        struct stat existing;
        if (lstat(target.c_str(), &existing) == 0)
            continue;
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        bool written = write(fd, trashInfo.data(), trashInfo.size()) == ssize_t(trashInfo.size());
        written = close(fd) == 0 && written;
        // An item that stands whole in the trash keeps its .trashinfo, also when part of it stayed
        // in its place.
        const MoveOutcome moved = written ? moveHostPath(absolute, target) : MoveOutcome::NotMoved;
        if (moved != MoveOutcome::NotMoved)
            return moved == MoveOutcome::Moved;
        unlink(infoPath.c_str());
        return false;
    }
    return false;
}
