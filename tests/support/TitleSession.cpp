// Driving a title over pipes.
#include "support/TitleSession.h"

#include "support/EngineProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

// Forks the title with its standard input reading toTitle and its standard output writing
// fromTitle, and the parent keeps the other two ends. When a pipe cannot be made, both descriptors
// stay -1: send's check then fails, and waitFor returns false at once.
TitleSession::TitleSession(const std::string& folder, const std::string& name, const std::vector<std::string>& arguments)
{
    std::filesystem::create_directories(folder + "/run");
    // Close-on-exec: no other program started meanwhile holds the title's input open.
    int toTitle[2], fromTitle[2];
    if (pipe2(toTitle, O_CLOEXEC) != 0 || pipe2(fromTitle, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    m_child = fork();
    if (m_child == 0) {
        dup2(toTitle[0], STDIN_FILENO);
        dup2(fromTitle[1], STDOUT_FILENO);
        // After dup2, the title's only copies of the pipes are its standard input and output. A
        // copy of toTitle[1] kept in the child would stop closeInput from ever giving the title
        // end of file.
        for (int fd : { toTitle[0], toTitle[1], fromTitle[0], fromTitle[1] })
            close(fd);
        execTitle(folder, name, arguments);
    }
    // The parent drops the child's ends. While the parent held fromTitle[1], readSome would never
    // see end of file after the title exits.
    close(toTitle[0]);
    close(fromTitle[1]);
    m_input = toTitle[1];
    m_outputFd = fromTitle[0];
    if (m_child < 0)
        ADD_FAILURE() << "fork failed";
}

TitleSession::~TitleSession()
{
    // Reaping after the kill leaves no zombie. finish sets m_child to -1, so a finished session
    // kills nothing here.
    if (m_child > 0) {
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
    if (m_input >= 0)
        close(m_input);
    if (m_outputFd >= 0)
        close(m_outputFd);
}

void TitleSession::send(const std::string& line)
{
    const std::string text = line + "\n";
    EXPECT_EQ(write(m_input, text.data(), text.size()), ssize_t(text.size()));
}

void TitleSession::closeInput()
{
    // -1 marks the input closed, so a second call and the destructor skip the close.
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
}

void TitleSession::signal(int number)
{
    if (m_child > 0) {
        EXPECT_EQ(kill(m_child, number), 0);
    }
}

bool TitleSession::endAtTheError(bool typesQuit)
{
    // Returns true as soon as quit is written; it does not wait for the title to end.
    if (typesQuit) {
        if (!waitFor("drave> "))
            return false;
        send("quit");
        return true;
    }
    closeInput();
    return waitFor("drave: end of input; the title cannot go on after its error and ends\n");
}

bool TitleSession::readSome(int timeoutMs)
{
    if (m_outputFd < 0)
        return false;
    pollfd fd { m_outputFd, POLLIN, 0 };
    if (poll(&fd, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = read(m_outputFd, buffer, sizeof buffer);
    // A read of 0 means the title closed its output. Setting -1 here stops later waitFor loops at
    // once, instead of letting them run to the deadline.
    if (got <= 0) {
        close(m_outputFd);
        m_outputFd = -1;
        return false;
    }
    m_output.append(buffer, size_t(got));
    return true;
}

bool TitleSession::waitFor(const std::string& text, int timeoutSeconds)
{
    return waitFor(
        [&text](std::string_view unread) {
            const size_t at = unread.find(text);
            return at == std::string_view::npos ? at : at + text.size();
        },
        timeoutSeconds);
}

bool TitleSession::waitFor(const std::function<size_t(std::string_view unread)>& find, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        // The buffered output is searched before any read, so text already read by an earlier wait
        // matches at once. end is relative to m_consumed, hence the +=.
        const size_t end = find(std::string_view(m_output).substr(m_consumed));
        if (end != std::string_view::npos) {
            m_consumed += end;
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_outputFd < 0)
            return false;
        // Waiting only the milliseconds left keeps poll from running past the deadline.
        readSome(int(left.count()));
    }
}

int TitleSession::finish(int timeoutSeconds)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // WNOHANG lets the loop keep reading while the title runs. A title killed by a signal also
    // gives -1 at the end.
    while (waitpid(m_child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_child, SIGKILL);
            waitpid(m_child, &status, 0);
            m_child = -1;
            return -1;
        }
        // Reading keeps the title from blocking on a full pipe.
        if (!readSome(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_child = -1;
    // Drains what the title wrote before exiting, so output() holds all of it; it stops at the
    // first empty poll or end of file.
    while (readSome(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
