// Network test helpers.
#include "support/NetEvents.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/layer/MabrinManager.h"

void EventRecorder::install(PMabrinConnection& connection)
{
    // All four callbacks are bound to this recorder, and each bumps a counter and wakes the
    // waiters.
    connection.setConnectCallback(methodCallback(this, &EventRecorder::onConnect));
    connection.setCloseCallback(methodCallback(this, &EventRecorder::onClose));
    connection.setReadCallback(methodCallback(this, &EventRecorder::onRead));
    connection.setWriteCallback(methodCallback(this, &EventRecorder::onWrite));
}

CallbackRef EventRecorder::acceptCallback()
{
    return methodCallback(this, &EventRecorder::onAccept);
}

void EventRecorder::poke()
{
    // The generation changes under the lock before the waiters are woken, so a waiter that read
    // the old generation sees the change.
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_generation;
    m_changed.notify_all();
}

bool EventRecorder::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The deadline is fixed once, so the waits in the loop cannot stretch it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint64_t seen;
        {
            // The generation is read before done() is checked, so an event between the check and
            // the wait changes it and ends the wait at once instead of being missed.
            std::lock_guard<std::mutex> hold(m_lock);
            seen = m_generation;
        }
        if (done())
            return true;
        std::unique_lock<std::mutex> hold(m_lock);
        // Time runs out only after done() has just been false.
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // Each wait lasts at most 50 ms, so done() is checked again even when its condition
        // changes without a poke.
        m_changed.wait_until(hold, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)),
            [&] { return m_generation != seen; });
    }
}

bool EventRecorder::onConnect(PMabrinConnection* owner)
{
    // The status is kept only when a connection is passed; the connect is counted either way.
    if (owner)
        statusAtConnect = owner->status();
    ++connects;
    poke();
    return true;
}

bool EventRecorder::onClose(PMabrinConnection*)
{
    ++closes;
    poke();
    return true;
}

bool EventRecorder::onRead(PMabrinConnection*)
{
    ++reads;
    poke();
    return true;
}

bool EventRecorder::onWrite(PMabrinConnection*)
{
    ++writes;
    poke();
    return true;
}

bool EventRecorder::onAccept(PMabrinConnection*)
{
    ++accepts;
    poke();
    return true;
}

// The count is atomic and shared by every caller, whatever thread polls.
std::atomic<int> PollCounter::calls { 0 };

int PollCounter::countingPoll(pollfd* fds, nfds_t count, int timeoutMs)
{
    // The real poll's result is passed on unchanged; the call is counted once it returns.
    const int result = posixNetSystemCalls().poll(fds, count, timeoutMs);
    ++calls;
    return result;
}

SeamGuard::~SeamGuard()
{
    // The manager is shut down first, and the seam table is then set back to the POSIX calls, so
    // the next test starts on the real calls.
    PMabrinManager::shutdown();
    netSystemCalls() = posixNetSystemCalls();
}

NetSystemCalls& SeamGuard::calls()
{
    return netSystemCalls();
}

namespace {

std::mutex watchLock;
std::function<void()> watchCheck;
int watchRuns = 0;

}

ConnectCompletionWatch::ConnectCompletionWatch(SeamGuard& seams, std::function<void()> check)
{
    // The check and the count are set under the lock that the getsockopt hook takes.
    std::lock_guard<std::mutex> hold(watchLock);
    watchCheck = std::move(check);
    watchRuns = 0;
    seams.calls().getsockopt = reportingGetsockopt;
}

ConnectCompletionWatch::~ConnectCompletionWatch()
{
    std::lock_guard<std::mutex> hold(watchLock);
    // After this, SO_ERROR queries still pass through the hook but run no check.
    watchCheck = nullptr;
}

int ConnectCompletionWatch::runs()
{
    std::lock_guard<std::mutex> hold(watchLock);
    return watchRuns;
}

// The worker asks for a pending connect's error once the connect has come through or failed.
int ConnectCompletionWatch::reportingGetsockopt(int fd, int level, int name, void* value, socklen_t* length)
{
    // Only SOL_SOCKET/SO_ERROR queries run the check, and it runs with watchLock held, so it must
    // not call runs(), which takes the same lock.
    if (level == SOL_SOCKET && name == SO_ERROR) {
        std::lock_guard<std::mutex> hold(watchLock);
        if (watchCheck) {
            watchCheck();
            ++watchRuns;
        }
    }
    // The real getsockopt runs every time, so the worker still gets the socket's true error.
    return posixNetSystemCalls().getsockopt(fd, level, name, value, length);
}

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

PlainListener::PlainListener()
{
    // The address is zeroed, so port 0 lets the system pick a free one, which is read back; when a
    // step fails, m_port is not set.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::listen(m_fd, 128) == 0)
        m_port = boundPort(m_fd);
}

PlainListener::~PlainListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int PlainListener::accept()
{
    // Blocks until a connection comes; -1 when accepting fails.
    return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

PlainDatagramSocket::PlainDatagramSocket(int port)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        m_port = boundPort(m_fd);
}

PlainDatagramSocket::~PlainDatagramSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<std::string> PlainDatagramSocket::receive()
{
    pollfd waiting { m_fd, POLLIN, 0 };
    // Waits up to 10 seconds; a timeout or a poll error gives no bytes.
    if (::poll(&waiting, 1, 10000) != 1)
        return std::nullopt;
    // The buffer holds the largest datagram and is cut down to what arrived; m_sender keeps its
    // source for reply.
    std::string bytes(65536, '\0');
    socklen_t length = sizeof m_sender;
    const ssize_t got
        = ::recvfrom(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&m_sender), &length);
    if (got < 0)
        return std::nullopt;
    bytes.resize(size_t(got));
    return bytes;
}

bool PlainDatagramSocket::reply(const std::string& bytes)
{
    // True only when the whole datagram was sent.
    return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_sender), sizeof m_sender)
        == ssize_t(bytes.size());
}

bool PlainDatagramSocket::sendTo(int port, const std::string& bytes)
{
    // The target becomes m_sender, so a later reply also goes to this port.
    m_sender = {};
    m_sender.sin_family = AF_INET;
    m_sender.sin_port = htons(uint16_t(port));
    m_sender.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return reply(bytes);
}

int boundPort(int fd)
{
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    // 0 when the name cannot be read; the port is turned from network byte order.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int freeLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The probe is closed before returning, so the port is free at that moment but may be taken
    // again before it is used.
    const int port
        = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? boundPort(probe) : 0;
    if (probe >= 0)
        ::close(probe);
    return port;
}

int refusingSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is bound but never listens, so a connect to its port is refused while the fd
    // keeps the port taken.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int plainConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved across close, so the caller sees connect's error.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

namespace {

// Entries of a folder, not counting "." and "..".
int entriesOf(const char* folder)
{
    int count = 0;
    if (DIR* entries = opendir(folder)) {
        while (dirent* entry = readdir(entries))
            count += entry->d_name[0] != '.';
        closedir(entries);
    }
    return count;
}

}

int openDescriptorCount()
{
    // opendir's own descriptor is open while the folder is read, so it is subtracted.
    return entriesOf("/proc/self/fd") - 1; // the folder's own while it is read
}

int threadCount()
{
    // Each thread of the process is one entry of /proc/self/task.
    return entriesOf("/proc/self/task");
}

PMabrinAddress loopbackAddress(int port)
{
    PMabrinAddress address;
    address.set(uint16_t(port), INADDR_LOOPBACK);
    return address;
}
