// A watcher of opens through fanotify's permission events.
#include "support/HeldOpens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "support/FileTestKit.h"

namespace {

// Permission events for every open of a marked entry, folders included, each held until the
// watcher answers it.
constexpr uint64_t kHeldOpens = FAN_OPEN_PERM | FAN_ONDIR;

int watchGroup()
{
    // Only the content class may receive permission events; the event descriptors are opened
    // read-only and are closed when the watcher runs another program.
    return fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
}

// In the watcher: takes the events waiting in group, each through onOpen, and lets the opens go
// on; how many times onOpen acted.
int takeEvents(
    int group, const std::vector<std::pair<dev_t, ino_t>>& watched, const std::function<bool(size_t, pid_t)>& onOpen)
{
    alignas(fanotify_event_metadata) char events[4096];
    ssize_t left = read(group, events, sizeof events); // what FAN_EVENT_NEXT has not passed yet
    int acted = 0;
    for (auto* event = reinterpret_cast<fanotify_event_metadata*>(events); left > 0 && FAN_EVENT_OK(event, left);
         event = FAN_EVENT_NEXT(event, left)) {
        // An event without a descriptor has nothing to examine or answer, so it is skipped.
        if (event->fd < 0)
            continue;
        struct stat info;
        // The event gives only a descriptor, so the opened entry is matched to its path by device
        // and inode number.
        if (fstat(event->fd, &info) == 0)
            for (size_t index = 0; index < watched.size(); ++index)
                if (watched[index] == std::pair(info.st_dev, info.st_ino) && onOpen(index, event->pid))
                    ++acted;
        // Every held open must be answered or the process opening it stays blocked; FAN_ALLOW lets
        // it go on.
        const fanotify_response allow { event->fd, FAN_ALLOW };
        [[maybe_unused]] const ssize_t answered = write(group, &allow, sizeof allow);
        close(event->fd);
    }
    return acted;
}

// The watcher: marks the entries at paths, says whether it could through ready, and holds their
// opens until stop is closed; exits with how many times onOpen acted.
[[noreturn]] void watch(
    const std::vector<std::string>& paths, const std::function<bool(size_t, pid_t)>& onOpen, int ready, int stop)
{
    const int group = watchGroup();
    std::vector<std::pair<dev_t, ino_t>> watched;
    // marked stays true only while the group exists and every path so far could be examined and
    // marked.
    bool marked = group >= 0;
    for (const std::string& path : paths) {
        struct stat info;
        marked = marked && lstat(path.c_str(), &info) == 0
            && fanotify_mark(group, FAN_MARK_ADD | FAN_MARK_DONT_FOLLOW, kHeldOpens, AT_FDCWD, path.c_str()) == 0;
        watched.emplace_back(info.st_dev, info.st_ino);
    }
    // The constructor waits on this byte, so marking is finished before the test does anything.
    const char said = marked ? 'y' : 'n';
    [[maybe_unused]] const ssize_t told = write(ready, &said, 1);
    close(ready);
    int acted = 0;
    while (marked) {
        pollfd waiting[] = { { group, POLLIN, 0 }, { stop, POLLIN, 0 } };
        // A failed poll, other than one cut short by a signal, ends the watcher with the failure
        // status 255.
        if (poll(waiting, 2, -1) < 0 && errno != EINTR)
            _exit(255);
        // Waiting events are taken ahead of stop, so opens that are already held are answered
        // first.
        if (waiting[0].revents & POLLIN)
            acted += takeEvents(group, watched, onOpen);
        else if (waiting[1].revents)
            break;
    }
    // The count is capped at 254, keeping 255 for failure; stop() turns 255 into -1.
    _exit(marked ? std::min(acted, 254) : 255);
}

}

std::string heldOpensRefusal()
{
    // The probe runs once per test program: a group and a mark on a fresh folder, both released
    // again.
    static const std::string refusal = [] {
        const std::string folder = makeTestFolder();
        const int group = watchGroup();
        if (group < 0)
            return std::string("fanotify refuses a group that holds opens: ") + std::strerror(errno);
        const bool marked = fanotify_mark(group, FAN_MARK_ADD, kHeldOpens, AT_FDCWD, folder.c_str()) == 0;
        const std::string why = marked ? "" : std::string("fanotify refuses to hold opens: ") + std::strerror(errno);
        close(group);
        rmdir(folder.c_str());
        return why;
    }();
    return refusal;
}

HeldOpens::HeldOpens(const std::vector<std::string>& paths, std::function<bool(size_t, pid_t)> onOpen)
    : m_watcher([&, stop = madePipe(m_stop), ready = madePipe(m_ready)] {
        // The watcher keeps only the stop pipe's read end and the ready pipe's write end.
        close(stop[1]);
        close(ready[0]);
        watch(paths, onOpen, ready[1], stop[0]);
    })
{
    // With its own unused ends closed, a watcher that ends without a word leaves read with 0, so
    // m_watching is false.
    close(m_stop[0]);
    close(m_ready[1]);
    char said = 'n';
    m_watching = read(m_ready[0], &said, 1) == 1 && said == 'y';
    close(m_ready[0]);
    EXPECT_TRUE(m_watching) << "the watcher could not hold the opens of the entries";
}

HeldOpens::~HeldOpens()
{
    // Closing the write end lets the watcher's poll wake on the stop pipe, so it ends.
    if (m_stop[1] >= 0)
        close(m_stop[1]);
}

int HeldOpens::stop()
{
    if (m_stop[1] >= 0) {
        close(m_stop[1]);
        // Setting -1 keeps the destructor from closing the descriptor a second time.
        m_stop[1] = -1;
    }
    const std::optional<int> status = m_watcher.waitFor(kPeerPatience);
    if (!status) {
        // A watcher that does not end within kPeerPatience is killed, and the count is given as
        // -1.
        m_watcher.stop(SIGKILL);
        return -1;
    }
    return WIFEXITED(*status) && WEXITSTATUS(*status) != 255 ? WEXITSTATUS(*status) : -1;
}
