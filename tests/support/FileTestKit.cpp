// Test helpers for the file-system code.
#include "support/FileTestKit.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string makeTestFolder()
{
    const char* temporary = getenv("TMPDIR");
    std::string pattern = std::string(temporary ? temporary : "/tmp") + "/files-XXXXXX";
    if (!mkdtemp(pattern.data()))
        abort();
    return pattern;
}

FolderOnAnotherFileSystem::FolderOnAnotherFileSystem(const std::string& than)
{
    struct stat here;
    if (stat(than.c_str(), &here) != 0)
        return;
    for (const char* parent : { "/dev/shm", GORVAX_BINARY_DIR }) {
        struct stat there;
        std::string pattern = std::string(parent) + "/gorvax-elsewhere-XXXXXX";
        if (stat(parent, &there) == 0 && there.st_dev != here.st_dev && mkdtemp(pattern.data())) {
            m_path = pattern;
            return;
        }
    }
}

FolderOnAnotherFileSystem::~FolderOnAnotherFileSystem()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::string readHostFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeHostFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string goneProcessId()
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    return std::to_string(gone);
}

int runUnprivileged(const std::function<int()>& body)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(255);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
