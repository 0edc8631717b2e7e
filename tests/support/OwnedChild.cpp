// Owned children: process groups, the parent-death signal and bounded waits.
#include "support/OwnedChild.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

OwnedChild::OwnedChild(const std::function<void()>& inChild)
{
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid != 0) {
        if (m_pid > 0)
            setpgid(m_pid, m_pid); // also here, so that the group exists before the first stop
        return;
    }
    setpgid(0, 0);
    // The signal comes when the thread that forked ends; the test programs fork from their main
    // thread. A parent that died before the signal was armed is seen here.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(126);
    inChild();
    _exit(127);
}

OwnedChild::~OwnedChild()
{
    if (!m_status)
        stop(SIGKILL);
}

std::optional<int> OwnedChild::waitFor(std::chrono::milliseconds limit)
{
    if (m_status || m_pid <= 0)
        return m_status ? m_status : -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid)
            return m_status = status;
        if (ended < 0 && errno != EINTR)
            return m_status = -1;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int OwnedChild::stop(int signal)
{
    if (m_status || m_pid <= 0)
        return m_status ? *m_status : -1;
    kill(-m_pid, signal);
    // Waited for without reaping, so that the group's number cannot pass to another process before
    // what the child left behind is killed with it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        siginfo_t info {};
        if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            return *(m_status = -1);
        }
        if (info.si_pid == m_pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-m_pid, SIGKILL);
            deadline = std::chrono::steady_clock::time_point::max();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(-m_pid, SIGKILL);
    int status = -1;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    return *(m_status = status);
}

bool processHasEnded(pid_t process)
{
    // /proc/<pid>/stat: "pid (name) state ...", where the name may hold anything.
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit, const std::function<void()>& between)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        if (between)
            between();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}
