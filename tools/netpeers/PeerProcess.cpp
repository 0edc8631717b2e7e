// Peer processes through posix_spawn with a pipe on one stream.
#include "netpeers/PeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <regex>

extern char** environ;

PeerProcess::PeerProcess(const std::vector<std::string>& arguments, Stream read)
{
    int pipeFds[2];
    // On empty arguments or a failed pipe, m_pid and m_stream both stay -1, so started() is false
    // and fill() returns false at once.
    if (arguments.empty() || pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 copy of the write end loses close-on-exec, so the child keeps only the redirected
    // stream, while both original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], read == Stream::Output ? 1 : 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so arguments[0] must be a path.
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or read would never see end-of-stream after the child
    // exits. If spawning failed, reads on the kept read end end at once.
    close(pipeFds[1]);
    m_stream = pipeFds[0];
}

PeerProcess::~PeerProcess()
{
    finish();
    if (m_stream >= 0)
        close(m_stream);
}

bool PeerProcess::fill(bool wait)
{
    if (m_stream < 0)
        return false;
    pollfd ready = { m_stream, POLLIN, 0 };
    int polled;
    do
        polled = poll(&ready, 1, wait ? -1 : 0);
    while (polled < 0 && errno == EINTR);
    if (polled <= 0)
        return false;
    char bytes[4096];
    ssize_t got;
    do
        got = ::read(m_stream, bytes, sizeof bytes);
    while (got < 0 && errno == EINTR);
    // A read of 0 bytes means every writer has closed, which ends nextLine and the line reads.
    if (got <= 0)
        return false;
    m_buffer.append(bytes, size_t(got));
    return true;
}

bool PeerProcess::nextLine(std::string& line)
{
    for (;;) {
        // A last piece of text with no '\n' is never returned as a line; it stays in m_buffer
        // until finish() hands it back.
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        if (!fill(true))
            return false;
    }
}

std::string PeerProcess::readLine()
{
    std::string line;
    nextLine(line);
    return line;
}

std::string PeerProcess::readLineContaining(const std::string& text)
{
    std::string line;
    while (nextLine(line))
        if (line.find(text) != std::string::npos)
            return line;
    return "";
}

int PeerProcess::reap(bool wait)
{
    // Once the process is reaped, m_pid is -1 and later calls return the saved status; a process
    // that never started gives -1.
    if (m_pid <= 0)
        return m_status;
    int status = 0;
    pid_t ended;
    do
        ended = waitpid(m_pid, &status, wait ? 0 : WNOHANG);
    while (ended < 0 && errno == EINTR);
    // With WNOHANG, waitpid returns 0 while the child still runs, and that reads as -1.
    if (ended != m_pid)
        return -1;
    m_pid = -1;
    // A death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}

int PeerProcess::exitWithin(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status;
    // Checks every 2 ms until the process is reaped or the deadline passes.
    while ((status = reap(false)) == -1 && std::chrono::steady_clock::now() < until)
        usleep(2000);
    return status;
}

int PeerProcess::waitExit()
{
    return reap(true);
}

std::string PeerProcess::finish()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // A peer that ignores the request is not waited for.
        if (exitWithin(5000) == -1)
            kill(m_pid, SIGKILL);
        waitExit();
    }
    // Drains what is left without blocking, stopping at end-of-stream or when nothing more is
    // ready.
    while (fill(false)) { }
    std::string rest;
    rest.swap(m_buffer);
    return rest;
}

std::vector<std::string> pythonPeer(const std::string& script, const std::vector<std::string>& arguments)
{
    // -B keeps Python from writing bytecode files, and the script path is built from
    // GORVAX_SOURCE_DIR.
    std::vector<std::string> all
        = { "/usr/bin/python3", "-B", std::string(GORVAX_SOURCE_DIR) + "/tools/netpeers/" + script };
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

int portInLine(const std::string& line)
{
    std::smatch match;
    static const std::regex withHost(R"(127\.0\.0\.1:(\d+))");
    static const std::regex alone(R"(^\s*(\d+)\s*$)");
    if (std::regex_search(line, match, withHost) || std::regex_search(line, match, alone))
        return std::atoi(match[1].str().c_str());
    return 0;
}

std::vector<std::string> socatSending(const std::string& text, int port)
{
    // The text becomes $0 of sh -c, so printf %s prints it as it is, without shell quoting; socat
    // -u sends only from standard input to the connection.
    return { "/bin/sh", "-c", "printf %s \"$0\" | exec /usr/bin/socat -u STDIN TCP4:127.0.0.1:" + std::to_string(port),
        text };
}
