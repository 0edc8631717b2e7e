// Modal helpers in a stand-in engine (a forked copy of the test program, since their end is for
// the whole process): a child forked inside a scope dies with the engine however the engine ends,
// takes SIGINT's default action rather than the engine's handler, and is closed by
// endModalHelpers, after which a helper ends before it runs; children forked outside a scope (the
// programs scripts start) are left alone throughout.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "foundation/ModalHelpers.h"
#include "support/OwnedChild.h"

namespace {

// A child that waits for ever, as a box does until it is answered; returned once it runs (past
// what the fork set up for it).
pid_t forkWaiting()
{
    int ready[2];
    if (pipe(ready) != 0)
        _exit(3);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(ready[1]);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte;
    while (read(ready[0], &byte, 1) < 0 && errno == EINTR) { }
    close(ready[0]);
    return child;
}

void writeLine(int stream, const std::string& line)
{
    const std::string text = line + "\n";
    if (write(stream, text.data(), text.size()) != ssize_t(text.size()))
        _exit(2);
}

// The first line written to stream, without its line end.
std::string readLine(int stream)
{
    std::string line;
    char c;
    while (read(stream, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// How a waited-for child ended, in words.
std::string endOf(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (WIFSIGNALED(status))
        return std::string("killed by ") + sigabbrev_np(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

void ignoreSignal(int)
{
}

TEST(ModalHelpers, AHelperEndsWithTheEngineAnOrdinaryChildOutlivesIt)
{
    struct Case {
        const char* what;
        bool inScope;
        bool engineKilled; // else it exits by itself, as the second quit signal's _exit does
        bool childOutlivesIt;
    };
    const Case cases[] = {
        { "a helper, the engine killed", true, true, false },
        { "a helper, the engine exits", true, false, false },
        { "an ordinary child, the engine killed", false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        OwnedChild engine([&] {
            close(pipeEnds[0]);
            pid_t child;
            {
                std::optional<ModalHelperScope> scope;
                if (c.inScope)
                    scope.emplace();
                child = forkWaiting();
            }
            writeLine(pipeEnds[1], std::to_string(child));
            if (!c.engineKilled)
                _exit(0);
            for (;;)
                pause();
        });
        close(pipeEnds[1]);
        // The child holds the stream's writing end too: one line, not the end.
        const std::string line = readLine(pipeEnds[0]);
        close(pipeEnds[0]);
        ASSERT_FALSE(line.empty());
        const pid_t child = pid_t(std::stol(line));
        if (c.engineKilled)
            kill(engine.pid(), SIGKILL);
        ASSERT_TRUE(engine.waitFor(kPeerPatience).has_value());
        if (c.childOutlivesIt) {
            // The engine has been reaped: a signal from its end would have been sent by now.
            EXPECT_FALSE(processHasEnded(child));
            kill(child, SIGKILL);
        } else {
            EXPECT_TRUE(waitFor([&] { return processHasEnded(child); })) << "the helper outlived the engine";
        }
    }
}

TEST(ModalHelpers, EndingClosesTheHelperThatIsUpAndEveryLaterOne)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    OwnedChild engine([&] {
        close(pipeEnds[0]);
        const int out = pipeEnds[1];
        // The engine's own handlers record the quit signals.
        signal(SIGINT, ignoreSignal);
        signal(SIGTERM, ignoreSignal);
        // The signal, then SIGKILL: what ended the child tells whether the first one did.
        auto signalled = [](pid_t child, int number) {
            kill(child, number);
            kill(child, SIGKILL);
            return endOf(child);
        };
        {
            ModalHelperScope scope;
            writeLine(out, "helper, SIGINT: " + signalled(forkWaiting(), SIGINT));
        }
        writeLine(out, "ordinary child, SIGINT: " + signalled(forkWaiting(), SIGINT));
        writeLine(out, std::string("ended: ") + (modalHelpersEnded() ? "yes" : "no"));
        {
            ModalHelperScope scope;
            const pid_t helper = forkWaiting();
            // The quit watcher's thread, while this one waits for the box.
            std::thread watcher([] { endModalHelpers(); });
            writeLine(out, "helper up when ended: " + endOf(helper));
            watcher.join();
        }
        writeLine(out, std::string("ended: ") + (modalHelpersEnded() ? "yes" : "no"));
        {
            ModalHelperScope scope;
            const pid_t helper = fork();
            if (helper == 0)
                _exit(0); // never reached: a helper forked after the end ends at once
            writeLine(out, "helper after the end: " + endOf(helper));
        }
        const pid_t ordinary = fork();
        if (ordinary == 0)
            _exit(0);
        writeLine(out, "ordinary child after the end: " + endOf(ordinary));
        _exit(0);
    });
    close(pipeEnds[1]);
    const std::string report = readAll(pipeEnds[0]);
    close(pipeEnds[0]);
    EXPECT_EQ(report,
        "helper, SIGINT: killed by INT\n"
        "ordinary child, SIGINT: killed by KILL\n"
        "ended: no\n"
        "helper up when ended: killed by KILL\n"
        "ended: yes\n"
        "helper after the end: exit 1\n"
        "ordinary child after the end: exit 0\n");
    const std::optional<int> status = engine.waitFor(kPeerPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}
