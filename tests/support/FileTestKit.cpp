// Test helpers for the file-system code.
#include "support/FileTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string makeTestFolder()
{
    // TMPDIR, when set, is the test program's private temporary folder; without it the folder goes
    // in /tmp.
    const char* temporary = getenv("TMPDIR");
    std::string pattern = std::string(temporary ? temporary : "/tmp") + "/files-XXXXXX";
    // mkdtemp writes the random name over the six X characters of pattern in place, so pattern
    // becomes the path that was made; no test can go on without its folder, so failure aborts.
    if (!mkdtemp(pattern.data()))
        abort();
    return pattern;
}

FolderOnAnotherFileSystem::FolderOnAnotherFileSystem(const std::string& than)
{
    struct stat here;
    // When than cannot be examined, m_path stays "" and the destructor removes nothing.
    if (stat(than.c_str(), &here) != 0)
        return;
    for (const char* parent : { "/dev/shm", GORVAX_BINARY_DIR }) {
        struct stat there;
        std::string pattern = std::string(parent) + "/gorvax-elsewhere-XXXXXX";
        // A parent counts only when it exists and its device number differs from that of than;
        // each parent is tried in turn, and the first where mkdtemp succeeds is kept.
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

FolderOfEveryUser::FolderOfEveryUser()
{
    std::string pattern = "/tmp/gorvax-shared-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    // mkdtemp makes the folder with mode 0700, and the umask does not apply to chmod, so chmod
    // gives the full 0777; a folder that cannot be opened up is removed again and path() stays "".
    if (chmod(pattern.c_str(), 0777) == 0)
        m_path = pattern;
    else
        rmdir(pattern.c_str());
}

FolderOfEveryUser::~FolderOfEveryUser()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::string readHostFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened or read puts no bytes into the stream, so the result is "".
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
    // The child ends at once with _exit, so it runs no destructors and no atexit handlers of the
    // test program.
    if (gone == 0)
        _exit(0);
    // Reaping the child frees its process id, so no process has it afterwards.
    waitpid(gone, nullptr, 0);
    return std::to_string(gone);
}

namespace {

// Runs body in a child process once become has made it the user it is to be, and returns body's
// result, or -1 when the child could not become that user or failed otherwise.
int runInChild(const std::function<bool()>& become, const std::function<int()>& body)
{
    // The exit status 255 stands for a child that could not become the user; a body that itself
    // returns 255 also reads as -1.
    constexpr int kNotBecome = 255;
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
        _exit(become() ? body() : kNotBecome);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == kNotBecome)
        return -1;
    return WEXITSTATUS(status);
}

}

int runUnprivileged(const std::function<int()>& body)
{
    return runInChild(
        [] {
            constexpr uid_t kNobody = 65534;
            // The group goes first: once setuid has dropped root, setgid would no longer be
            // allowed; a test not run as root already is an ordinary user and changes nothing.
            return geteuid() != 0 || (setgid(kNobody) == 0 && setuid(kNobody) == 0);
        },
        body);
}

int runAsUser(uid_t user, const std::function<int()>& body)
{
    return runInChild(
        [user] {
            // Supplementary groups are dropped and the group ids set while the process is still
            // root, because after setresuid it could change neither.
            return setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 && setresuid(user, user, user) == 0;
        },
        body);
}

int runWithFreeDescriptors(int free, const std::function<int()>& body)
{
    return runInChild(
        [free] {
            // Each descriptor open below the limit takes one of the free ones.
            int limit = free;
            // With free 3 and descriptors 0 to 2 open, the loop raises limit to 4, 5 and 6, finds
            // 3 to 5 closed, and sets 6, leaving 3, 4 and 5 to open.
            for (int fd = 0; fd < limit; ++fd)
                if (fcntl(fd, F_GETFD) != -1)
                    ++limit;
            struct rlimit lowered;
            // Only root could raise the hard limit, so a limit above it counts as failure.
            if (getrlimit(RLIMIT_NOFILE, &lowered) != 0 || rlim_t(limit) > lowered.rlim_max)
                return false;
            lowered.rlim_cur = rlim_t(limit);
            return setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        },
        body);
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string treeListing(const std::string& root)
{
    // The first find gives one line per entry with its kind, mode and link text; the second adds
    // one line per file with its size and modification time.
    const std::string entries = "find . -printf '%d %f %y %m %l\\n'; find . -type f -printf '%d %f %s %T@\\n'";
    const std::string digests
        = "find . -type f -exec sh -c 'for file; do printf \"%s \" \"${file##*/}\"; md5sum < \"$file\"; done' sh {} +";
    // LC_ALL=C sorts by bytes, so the listing comes out in the same order in every locale.
    return commandOutput("cd '" + root + "' && { " + entries + "; " + digests + "; } | LC_ALL=C sort");
}

std::vector<std::string> entriesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string name = std::filesystem::relative(entry.path(), folder).string();
        // is_directory follows symbolic links, so a link to a folder is listed without "/" and is
        // not descended into.
        if (entry.is_directory() && !entry.is_symlink())
            name += "/";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void remakeFolderLater(const std::string& path, const struct stat& earlier, struct stat& made)
{
    ASSERT_EQ(rmdir(path.c_str()), 0);
    // Each round sleeps 1 ms and makes the folder anew until its ctime differs from earlier's in
    // seconds or nanoseconds; a failing ASSERT returns from this function at once.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        ASSERT_EQ(mkdir(path.c_str(), 0), 0);
        ASSERT_EQ(lstat(path.c_str(), &made), 0);
        if (made.st_ctim.tv_sec != earlier.st_ctim.tv_sec || made.st_ctim.tv_nsec != earlier.st_ctim.tv_nsec)
            return;
        ASSERT_EQ(rmdir(path.c_str()), 0);
        const struct timespec pause = { 0, 1000000 };
        nanosleep(&pause, nullptr);
    }
}
