// Owned children: process groups, the parent-death signal and bounded waits.
#include "support/OwnedChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

OwnedChild::OwnedChild(const std::function<void()>& inChild, bool ownSession)
{
    const pid_t parent = getpid();
    // A session can only be made by the child itself (a group leader can make none, so the parent
    // cannot make the group first): the parent waits until the child says it is made.
    int made[2] = { -1, -1 };
    if (ownSession && pipe2(made, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid != 0) {
        if (m_pid > 0 && !ownSession)
            setpgid(m_pid, m_pid); // also here, so that the group exists before the first stop
        if (ownSession) {
            close(made[1]);
            char byte;
            while (read(made[0], &byte, 1) < 0 && errno == EINTR) { }
            close(made[0]);
        }
        return;
    }
    if (ownSession) {
        setsid();
        close(made[0]);
        close(made[1]);
    } else {
        setpgid(0, 0);
    }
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

namespace {

// /proc/<pid>/stat: "pid (name) state ppid pgrp session ...", where the name may hold anything; ""
// once the process is gone (also while it is being read).
std::string statOf(const std::string& process)
{
    const int file = open(("/proc/" + process + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    char text[1024];
    const ssize_t got = read(file, text, sizeof text);
    close(file);
    return got > 0 ? std::string(text, size_t(got)) : std::string();
}

}

bool processHasEnded(pid_t process)
{
    const std::string stat = statOf(std::to_string(process));
    const size_t nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || stat.compare(nameEnd, 3, ") Z") == 0;
}

std::vector<std::string> processesOfSession(pid_t session)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string process = entry.path().filename();
        if (process.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = statOf(process);
        const size_t nameStart = stat.find('(');
        const size_t nameEnd = stat.rfind(')');
        if (nameStart == std::string::npos || nameEnd == std::string::npos)
            continue;
        char state = 0;
        long parent = 0, group = 0, itsSession = 0;
        if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %ld %ld %ld", &state, &parent, &group, &itsSession) == 4
            && itsSession == session && state != 'Z' && state != 'X')
            found.push_back(process + " " + stat.substr(nameStart + 1, nameEnd - nameStart - 1));
    }
    return found;
}

int* madePipe(int (&ends)[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        ends[0] = ends[1] = -1;
    return ends;
}

std::string readAll(int stream)
{
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(stream, chunk, sizeof chunk)) > 0)
        text.append(chunk, size_t(got));
    return text;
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
