// Modal helpers: a fork handler turns every child forked inside a scope into a helper, and a page
// shared with the children (it stays shared across fork) lets the engine learn which one is up.
#include "foundation/ModalHelpers.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace {

// What a helper and the engine tell each other. A helper names itself in helper, then reads ended;
// endModalHelpers sets ended, then reads helper: whichever comes second sees the other's store.
struct Board {
    std::atomic<pid_t> helper { 0 };
    std::atomic<bool> ended { false };
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
    "the forked child and the engine share the board through plain loads and stores");

// The status of a helper that ends before it shows anything.
constexpr int kEndedHelperStatus = 1;

// Guards board and boardProcess; held across every fork, so that a forked copy finds it free.
std::mutex boardLock;
// This process's board, in a page its helpers share. A forked copy of the process that is not a
// helper (a test's stand-in engine) makes a board of its own: the end belongs to one process.
Board* board = nullptr;
pid_t boardProcess = 0;
// Inside a scope: the process the scope's thread belongs to (the parent its helpers must have).
thread_local pid_t scopeProcess = 0;

// The calling process's board; boardLock is held.
Board& ownBoard()
{
    const pid_t self = getpid();
    if (board && boardProcess == self)
        return *board;
    void* page = mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Without a shared page a helper cannot say that it is up: it still dies with the engine and one
    // forked after the end still ends at once, but one already up is not closed.
    board = page == MAP_FAILED ? new Board : new (page) Board;
    boardProcess = self;
    return *board;
}

void lockBeforeFork()
{
    boardLock.lock();
}
void unlockInParent()
{
    boardLock.unlock();
}

// Runs in every forked child, in the forking thread's copy, and only calls what is safe after a
// fork of a process with other threads: a child forked inside a scope becomes a helper.
void unlockInChild()
{
    boardLock.unlock();
    const pid_t parent = scopeProcess;
    if (parent == 0)
        return;
    scopeProcess = 0;
    // A parent that ended before the signal was armed is seen here.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(kEndedHelperStatus);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    board->helper.store(getpid());
    if (board->ended.load())
        _exit(kEndedHelperStatus);
}

// The calling process's board, with the fork handlers registered; boardLock is held.
Board& theBoard()
{
    static const bool registered = pthread_atfork(lockBeforeFork, unlockInParent, unlockInChild) == 0;
    (void)registered;
    return ownBoard();
}

}

ModalHelperScope::ModalHelperScope()
{
    std::lock_guard<std::mutex> hold(boardLock);
    theBoard();
    scopeProcess = getpid();
}

ModalHelperScope::~ModalHelperScope()
{
    std::lock_guard<std::mutex> hold(boardLock);
    scopeProcess = 0;
    theBoard().helper.store(0);
}

void endModalHelpers()
{
    std::lock_guard<std::mutex> hold(boardLock);
    Board& own = theBoard();
    own.ended.store(true);
    const pid_t helper = own.helper.load();
    siginfo_t info {};
    if (helper > 0 && waitid(P_PID, id_t(helper), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        kill(helper, SIGKILL);
}

bool modalHelpersEnded()
{
    std::lock_guard<std::mutex> hold(boardLock);
    return theBoard().ended.load();
}
