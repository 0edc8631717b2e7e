// Racing writers in PID namespaces of their own, and the reader that watches their file.
#include "support/PidNamespaceRace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/FileTestKit.h"
#include "support/OwnedChild.h"

namespace {

// The status of a prober whose namespace's first process had another id than 1.
constexpr int kNotTheFirstProcess = 254;

bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
}

// Makes the PID namespace whose first process this process's next child is: 0, or the reason.
int unshareProcessIds()
{
    if (unshare(CLONE_NEWPID) == 0)
        return 0;
    if (errno != EPERM)
        return errno;
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
        return errno;
    writeProcFile("/proc/self/setgroups", "deny"); // missing before Linux 3.19
    if (!writeProcFile("/proc/self/uid_map", uid + " " + uid + " 1\n")
        || !writeProcFile("/proc/self/gid_map", gid + " " + gid + " 1\n"))
        return errno ? errno : EIO;
    return 0;
}

// In a child process made for it: runs body as the first process of a new PID namespace and exits
// with its result (the reason, as an errno number, when the namespace cannot be made).
[[noreturn]] void runInNewPidNamespace(const std::function<int()>& body)
{
    if (const int reason = unshareProcessIds())
        _exit(std::min(reason, 253));
    const pid_t first = fork();
    if (first == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        _exit(body());
    }
    int status = 0;
    while (first > 0 && waitpid(first, &status, 0) < 0 && errno == EINTR) { }
    _exit(first > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 255);
}

// The file's contents, or nothing when it cannot be opened.
std::optional<std::string> contentsOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(got));
    close(fd);
    return bytes;
}

}

std::string pidNamespaceRefusal()
{
    static const std::string refusal = [] {
        OwnedChild prober([] { runInNewPidNamespace([] { return getpid() == 1 ? 0 : kNotTheFirstProcess; }); });
        const std::optional<int> status = prober.waitFor(kPeerPatience);
        if (!status || !WIFEXITED(*status))
            return std::string("the process that tries to make a PID namespace did not end");
        const int code = WEXITSTATUS(*status);
        if (code == kNotTheFirstProcess)
            return std::string("the first process of a new PID namespace is not process 1");
        return code ? std::string("unshare: ") + std::strerror(code) : std::string();
    }();
    return refusal;
}

RaceReads raceInPidNamespaces(const std::vector<std::function<int()>>& writers, const std::string& path,
    const std::vector<std::string>& wholes, std::chrono::milliseconds duration, const std::string& stopFile)
{
    std::vector<std::unique_ptr<OwnedChild>> children;
    for (const std::function<int()>& writer : writers)
        children.push_back(std::make_unique<OwnedChild>([&] { runInNewPidNamespace(writer); }));
    RaceReads race;
    std::vector<bool> seen(wholes.size());
    auto end = std::chrono::steady_clock::now() + kPeerPatience;
    while (std::chrono::steady_clock::now() < end) {
        const std::optional<std::string> read = contentsOf(path);
        if (!read && race.reads == 0)
            continue; // not written yet
        ++race.reads;
        const auto whole = read ? std::find(wholes.begin(), wholes.end(), *read) : wholes.end();
        if (whole == wholes.end()) {
            if (race.torn++ == 0)
                race.firstTorn = read ? std::to_string(read->size()) + " bytes, none of the whole contents" : "no file";
        } else if (!race.allSeen) {
            seen[size_t(whole - wholes.begin())] = true;
            race.allSeen = std::find(seen.begin(), seen.end(), false) == seen.end();
            if (race.allSeen)
                end = std::chrono::steady_clock::now() + duration;
        }
    }
    writeHostFile(stopFile, "stop");
    for (const std::unique_ptr<OwnedChild>& child : children) {
        std::optional<int> status = child->waitFor(kPeerPatience);
        if (!status)
            status = child->stop(SIGKILL);
        race.exits.push_back(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1);
    }
    return race;
}
