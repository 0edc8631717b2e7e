// Test helpers for the file-system code: scratch folders (also one on a second file system),
// whole-file reads and writes on host paths, shell commands of the standard tools, and running
// part of a test without the privileges of root, or as one of several users (so that folder
// permissions and owners bind as they would for users), or with few file descriptors.
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "support/CommandOutput.h"

// A fresh folder under the test program's private temporary folder.
std::string makeTestFolder();
std::string readHostFile(const std::string& path);
// The names in folder (not below it), sorted.
std::vector<std::string> namesIn(const std::string& folder);
// The paths of everything below folder relative to it, a folder's with a "/" after it, sorted.
std::vector<std::string> entriesIn(const std::string& folder);
// What find and md5sum tell of everything under root, each entry named by its depth and name, one
// line each, sorted: its kind, permission bits and a link's text, and a file's size, modification
// time and digest.
std::string treeListing(const std::string& root);

// A fresh folder on another file system than the folder than: in /dev/shm (a tmpfs on every Linux
// machine), else in the build folder. Removed with everything in it on destruction; path() is ""
// when neither lies on another file system.
class FolderOnAnotherFileSystem {
public:
    explicit FolderOnAnotherFileSystem(const std::string& than);
    ~FolderOnAnotherFileSystem();
    FolderOnAnotherFileSystem(const FolderOnAnotherFileSystem&) = delete;
    FolderOnAnotherFileSystem& operator=(const FolderOnAnotherFileSystem&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A fresh folder that every user may write, without the sticky bit (mode 0777), in /tmp, which
// every user can reach (the test program's own temporary folder is private). Removed with
// everything in it on destruction; path() is "" when it could not be made.
class FolderOfEveryUser {
public:
    FolderOfEveryUser();
    ~FolderOfEveryUser();
    FolderOfEveryUser(const FolderOfEveryUser&) = delete;
    FolderOfEveryUser& operator=(const FolderOfEveryUser&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
void writeHostFile(const std::string& path, const std::string& bytes);
// Removes the empty folder at path, which lstat told of as earlier, and makes an empty folder
// without permission bits there again once the clock has moved past earlier's last change; made is
// what lstat tells of the new one, a later folder under the name that its time of change tells
// apart also where it gets the inode number again. A step that fails fails the calling test.
void remakeFolderLater(const std::string& path, const struct stat& earlier, struct stat& made);
// The id of a child process that has ended and been reaped: no process has it (until the system
// hands the id out again).
std::string goneProcessId();
// Runs body in a child process as an ordinary user (nobody when the test runs as root) and
// returns its result, or -1 when the child failed otherwise.
int runUnprivileged(const std::function<int()>& body);
// Runs body in a child process as the user id user (with the group id of the same number and no
// other groups) and returns its result (below 255), or -1 when the child could not become that
// user (only root can) or failed otherwise.
int runAsUser(uid_t user, const std::function<int()>& body);
// The users that tests run as root make up: a title's, and another who may write the same folders.
inline constexpr uid_t kTitleUser = 61001, kOtherUser = 61002;
// Runs body in a child process that can open only free more file descriptors (its RLIMIT_NOFILE
// lowered so) and returns its result, or -1 when the limit could not be set or the child failed
// otherwise.
int runWithFreeDescriptors(int free, const std::function<int()>& body);
