// The tests' owned children leave nothing running: a test program that dies (here a stand-in
// killed with SIGKILL, as CTest kills one on its timeout) takes its child with it, and an owner
// that goes kills what its child started too.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/OwnedChild.h"

namespace {

// The process id on the first line read from stream; -1 when none came.
pid_t readPid(int stream)
{
    std::string line;
    char c;
    while (read(stream, &c, 1) == 1 && c != '\n')
        line += c;
    return line.empty() ? -1 : pid_t(std::stol(line));
}

TEST(OwnedChild, DiesWithTheProgramThatStartedIt)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // A stand-in for a test program: it starts an owned child and is then killed outright.
    const pid_t program = fork();
    if (program == 0) {
        close(pipeEnds[0]);
        OwnedChild child([] { execlp("sleep", "sleep", "600", static_cast<char*>(nullptr)); });
        const std::string line = std::to_string(child.pid()) + "\n";
        if (write(pipeEnds[1], line.data(), line.size()) < 0)
            _exit(1);
        pause();
        _exit(0);
    }
    close(pipeEnds[1]);
    const pid_t child = readPid(pipeEnds[0]);
    close(pipeEnds[0]);
    ASSERT_GT(child, 0);
    EXPECT_FALSE(processHasEnded(child));
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    EXPECT_TRUE(waitFor([&] { return processHasEnded(child); })) << "the child outlived its program";
}

TEST(OwnedChild, StoppingItEndsWhatItStarted)
{
    struct Case {
        const char* what;
        bool stopExplicitly;
        int signal;
    };
    const Case cases[] = {
        { "the owner goes", false, 0 },
        { "stopped with SIGTERM", true, SIGTERM },
        { "stopped with SIGKILL", true, SIGKILL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t grandchild = -1;
        {
            // The shell starts a sleep of its own and waits for it, as a server starts helpers.
            OwnedChild child([&] {
                dup2(pipeEnds[1], 1);
                close(pipeEnds[0]);
                execlp("sh", "sh", "-c", "sleep 600 & echo $!; wait", static_cast<char*>(nullptr));
            });
            close(pipeEnds[1]);
            grandchild = readPid(pipeEnds[0]);
            close(pipeEnds[0]);
            ASSERT_GT(grandchild, 0);
            EXPECT_FALSE(child.waitFor(std::chrono::milliseconds(0)).has_value()) << "it runs on";
            if (c.stopExplicitly) {
                const int status = child.stop(c.signal);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            }
        }
        EXPECT_TRUE(waitFor([&] { return processHasEnded(grandchild); })) << "what the child started runs on";
    }
}

}
