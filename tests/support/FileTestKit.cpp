// Test helpers for the file-system code.
#include "support/FileTestKit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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
