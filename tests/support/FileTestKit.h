// Test helpers for the file-system code: scratch folders (also one on a second file system),
// whole-file reads and writes on host paths, shell commands of the standard tools, and running
// part of a test without the privileges of root (so that folder permissions bind as they would
// for a user).
#pragma once

#include <functional>
#include <string>

#include "support/CommandOutput.h"

// A fresh folder under the test program's private temporary folder.
std::string makeTestFolder();
std::string readHostFile(const std::string& path);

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
void writeHostFile(const std::string& path, const std::string& bytes);
// The id of a child process that has ended and been reaped: no process has it (until the system
// hands the id out again).
std::string goneProcessId();
// Runs body in a child process as an ordinary user (nobody when the test runs as root) and
// returns its result, or -1 when the child failed otherwise.
int runUnprivileged(const std::function<int()>& body);
