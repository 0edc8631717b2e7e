// Test helpers for the network layer: a recorder of a connection's callbacks that tests wait on,
// the seam entries tests put in place of system calls, and plain peers (a TCP listener, a UDP
// socket) under a test's own control.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "net/layer/MabrinConnection.h"
#include "net/layer/NetSystemCalls.h"

// Counts the five callbacks of a connection (they run on the worker thread) and wakes waiters.
class EventRecorder {
public:
    std::atomic<int> connects { 0 };
    std::atomic<int> closes { 0 };
    std::atomic<int> reads { 0 };
    std::atomic<int> writes { 0 };
    std::atomic<int> accepts { 0 };
    // The connection's status seen by the connect callback.
    std::atomic<uint32_t> statusAtConnect { 99 };

    // Installs the four connection callbacks.
    void install(PMabrinConnection& connection);
    CallbackRef acceptCallback();

    // Waits until done() holds (checked after every callback, and every 50 ms); false after
    // timeoutMs. done() runs without the recorder's lock, so it may ask the layer.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
    // Wakes waiters (for conditions that no callback reports).
    void poke();

    bool onConnect(PMabrinConnection* owner);
    bool onClose(PMabrinConnection* owner);
    bool onRead(PMabrinConnection* owner);
    bool onWrite(PMabrinConnection* owner);
    bool onAccept(PMabrinConnection* owner);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_generation = 0;
};

// Counts the worker's returns from poll; put in place while no worker runs.
struct PollCounter {
    static std::atomic<int> calls;
    static int countingPoll(pollfd* fds, nfds_t count, int timeoutMs);
};

// Restores every system-call entry when it goes, after shutting the network layer down.
class SeamGuard {
public:
    SeamGuard() = default;
    ~SeamGuard();
    NetSystemCalls& calls();
};

// Runs a test's check on the worker thread at the moment the worker learns that a pending connect
// has come through, before the connection's callbacks hear of it: what the check sees there held
// from the connect until then, however late the worker ran. Made while no worker runs (it puts
// a seam entry in place); the check runs no more once the watch is gone.
class ConnectCompletionWatch {
public:
    ConnectCompletionWatch(SeamGuard& seams, std::function<void()> check);
    ~ConnectCompletionWatch();
    ConnectCompletionWatch(const ConnectCompletionWatch&) = delete;
    ConnectCompletionWatch& operator=(const ConnectCompletionWatch&) = delete;
    // How many completions the check has seen.
    static int runs();

private:
    static int reportingGetsockopt(int fd, int level, int name, void* value, socklen_t* length);
};

// A plain blocking TCP listener on 127.0.0.1 for tests that need a peer under their own control.
class PlainListener {
public:
    PlainListener(); // listening; port() is 0 when that failed
    ~PlainListener();
    int port() const { return m_port; }
    // The next connection's descriptor (blocking), or -1.
    int accept();

private:
    int m_fd = -1;
    int m_port = 0;
};

// A plain UDP socket on 127.0.0.1 for tests that need a datagram peer under their own control.
class PlainDatagramSocket {
public:
    // Bound to the port (0: a free one); port() is 0 when that failed.
    explicit PlainDatagramSocket(int port = 0);
    ~PlainDatagramSocket();
    PlainDatagramSocket(const PlainDatagramSocket&) = delete;
    PlainDatagramSocket& operator=(const PlainDatagramSocket&) = delete;
    int port() const { return m_port; }
    // The next datagram (waiting for it up to the patience of a real peer), whose sender
    // becomes the one reply() answers; nullopt when none came.
    std::optional<std::string> receive();
    // Sends the bytes to the last sender, or to the port of 127.0.0.1.
    bool reply(const std::string& bytes);
    bool sendTo(int port, const std::string& bytes);

private:
    int m_fd = -1;
    int m_port = 0;
    sockaddr_in m_sender {};
};

// The port a bound socket has.
int boundPort(int fd);
// A TCP port of 127.0.0.1 that was free when asked (another process may take it before it is
// used); 0 when none could be had.
int freeLoopbackPort();
// A TCP socket bound to a free port of 127.0.0.1 and never listening, so that a connect to that
// port is refused; the descriptor (the caller closes it), or -1.
int refusingSocket();
// A plain client connection to 127.0.0.1:port; the descriptor, or -1 with errno set.
int plainConnect(int port);
// Descriptors this process has open.
int openDescriptorCount();
// Threads of this process.
int threadCount();
PMabrinAddress loopbackAddress(int port);
