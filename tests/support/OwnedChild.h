// Child processes that never outlive the test that started them. Each child leads a process group
// of its own (or a session, whose number is its own too); the owner's destructor kills the group,
// and the kernel sends the child SIGKILL when the test program ends for any other reason (a crash,
// an abort, a kill by CTest on its timeout), so no Xvfb, engine or peer is left running behind a
// test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class OwnedChild {
public:
    // Forks; in the child, once its group (with ownSession, its session: as setsid starts a program)
    // and the parent-death signal are set, runs inChild, which must exec or _exit (a return ends
    // the child with status 127). pid() is -1 when fork fails.
    explicit OwnedChild(const std::function<void()>& inChild, bool ownSession = false);
    // stop(SIGKILL) unless the child was already reaped.
    ~OwnedChild();
    OwnedChild(const OwnedChild&) = delete;
    OwnedChild& operator=(const OwnedChild&) = delete;

    pid_t pid() const { return m_pid; }
    // The child's wait status once it has ended within limit (it is reaped), else nothing.
    std::optional<int> waitFor(std::chrono::milliseconds limit);
    // Sends signal to the child's process group (SIGKILL follows when the child has not ended ten
    // seconds later), kills what is left of the group once the child has ended, reaps the child and
    // returns its wait status; -1 when there was no child.
    int stop(int signal);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status; // once reaped
};

// Whether the process has ended: gone, or a zombie waiting to be reaped (so that a wait for what a
// running child does can give up as soon as it has died).
bool processHasEnded(pid_t process);
// The processes of the session that have not ended, with their command names ("1234 sleep").
std::vector<std::string> processesOfSession(pid_t session);
// Makes a pipe into ends, both closed on exec (both -1 when it cannot be made), and returns ends:
// a pipe made in the capture list of the child that it belongs to, before the child is forked.
int* madePipe(int (&ends)[2]);
// What was written to stream (the read end of a pipe that a child writes to) until its writers
// closed it.
std::string readAll(int stream);

// How long a test waits for a condition of a real peer (a server to come up, a window to appear, a
// title to reach a frame) before it fails: generous, because a loaded CI machine can be many times
// slower than a developer's, and only a failing test ever waits that long.
inline constexpr std::chrono::seconds kPeerPatience { 90 };

// Calls done until it answers true or limit has passed, pausing briefly between calls (between,
// when given, runs in each pause, e.g. to pump a window's messages). done's last answer.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kPeerPatience,
    const std::function<void()>& between = {});
