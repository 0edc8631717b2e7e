// The quit signals. The handler does only what a signal handler may: an atomic exchange, write
// and _exit; the watcher's thread waits on a pipe that the handler writes one byte into.
#include "shell/QuitSignal.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace {

// Zero until the first SIGINT or SIGTERM, then that signal's number.
std::atomic<int> quitSignal = 0;
int watcherWake = -1;

constexpr const char* kSecondSigint = "Second SIGINT: exiting at once with status 130\n";
constexpr const char* kSecondSigterm = "Second SIGTERM: exiting at once with status 143\n";

void onQuitSignal(int signal)
{
    // exchange hands back the earlier value, so only a repeat lands here: SIGINT (2) exits with
    // 130 and SIGTERM (15) with 143, skipping every shutdown step.
    if (quitSignal.exchange(signal) != 0) {
        const char* text = signal == SIGINT ? kSecondSigint : kSecondSigterm;
        (void)!write(STDERR_FILENO, text, std::strlen(text));
        _exit(128 + signal);
    }
    if (watcherWake >= 0) {
        // The wake-up write can change errno; restoring it leaves the interrupted code's errno as
        // it was.
        const int saved = errno;
        (void)!write(watcherWake, "", 1);
        errno = saved;
    }
}

void startWatcher(QuitSignalWatcher watcher)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const int waitEnd = ends[0];
    std::thread([waitEnd, watcher] {
        pthread_setname_np(pthread_self(), kWatcherThreadName);
        char byte;
        ssize_t got;
        // Reads broken by a signal are retried; one byte runs the watcher, while end of file or
        // another error ends the thread without it.
        while ((got = read(waitEnd, &byte, 1)) < 0 && errno == EINTR) { }
        close(waitEnd);
        if (got == 1)
            watcher();
    }).detach();
    // Set only after the thread is started; before that, or when pipe2 fails, the handler wakes
    // nobody.
    watcherWake = ends[1];
}

}

void installQuitSignalHandlers(QuitSignalWatcher watcher)
{
    if (watcher)
        startWatcher(watcher);
    struct sigaction action { };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool quitSignalled()
{
    return quitSignal.load() != 0;
}
