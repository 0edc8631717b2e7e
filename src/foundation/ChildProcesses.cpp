// Child processes over posix_spawn: argument vectors, never a shell except for runShellCommand
// (whose job is the shell). Each child is waited for by its own process id.
#include "foundation/ChildProcesses.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

std::vector<pid_t>& startedChildren()
{
    static std::vector<pid_t> children;
    return children;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The decoded status of an ended child.
int statusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Spawns the arguments; 0 (and no process) when it could not be started.
pid_t spawn(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty())
        return 0;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The child starts with every signal at its default and none blocked, as from a shell: the
    // signals the engine ignores (SIGPIPE, SIGXFSZ) would otherwise stay ignored through the exec,
    // and a pipeline's writer would go on after its reader has gone.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return 0;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return started == 0 ? child : 0;
}

// Waits for the child to end: its decoded status.
int waitFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return statusOf(status);
}

// The program name: up to the closing quote when it starts with one, else up to the first blank.
size_t readProgramName(const std::string& line, std::string& name)
{
    size_t at = 0;
    if (!line.empty() && line[0] == '"') {
        const size_t close = line.find('"', 1);
        name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        at = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        name = line.substr(0, at);
    }
    return at;
}

}

std::vector<std::string> splitWindowsCommandLine(const std::string& line)
{
    std::vector<std::string> arguments;
    std::string name;
    size_t at = readProgramName(line, name);
    arguments.push_back(name);
    for (;;) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        if (at >= line.size())
            break;
        std::string argument;
        bool quoted = false;
        while (at < line.size() && (quoted || !isBlank(line[at]))) {
            if (line[at] == '\\') {
                size_t backslashes = 0;
                while (at < line.size() && line[at] == '\\') {
                    ++backslashes;
                    ++at;
                }
                if (at < line.size() && line[at] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++at;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (line[at] == '"') {
                if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                    argument += '"';
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                argument += line[at++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

int runShellCommand(const std::string& command)
{
    reapChildren();
    const pid_t child = spawn({ "/bin/sh", "-c", command });
    return child ? waitFor(child) : -1;
}

bool startProgram(const std::vector<std::string>& arguments)
{
    reapChildren();
    const pid_t child = spawn(arguments);
    if (!child)
        return false;
    startedChildren().push_back(child);
    return true;
}

int openWithDesktop(const std::string& target, int waitMilliseconds)
{
    reapChildren();
    const pid_t child = spawn({ "xdg-open", target });
    if (!child)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return statusOf(status);
        if (ended < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    startedChildren().push_back(child);
    return 0;
}

void reapChildren()
{
    std::vector<pid_t>& children = startedChildren();
    std::erase_if(children, [](pid_t child) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        // Ended, or no longer ours to wait for.
        return ended == child || (ended < 0 && errno == ECHILD);
    });
}

int pendingChildren()
{
    return int(startedChildren().size());
}
