// Framed messages through a socat echo on 127.0.0.1: 200,000 messages of 64 bytes sent on the
// network layer's framed connection and received back whole, against a plain blocking client on
// the same echo (one send per message, a reader thread cutting the frames out of 64 KB reads).
// Counter "ratio": our time / the plain client's time (goal <= 1.5).
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"
#include "netpeers/PeerProcess.h"

namespace {

// Each side moves 200,000 × 64 = 12,800,000 payload bytes each way.
constexpr int kMessages = 200000;
constexpr uint32_t kPayload = 64;

using Clock = std::chrono::steady_clock;

// Wakes the sending thread when the worker reports received bytes or the connect.
struct Wakeups {
    std::mutex lock;
    std::condition_variable changed;
    // Waiters compare this counter with a value read earlier, so a change that lands between
    // reading it and waiting is not lost.
    uint64_t generation = 0;

    // Runs on the network worker and serves as both the read and the connect callback.
    bool note(PMabrinConnection*)
    {
        std::lock_guard<std::mutex> hold(lock);
        ++generation;
        changed.notify_all();
        return true;
    }
    void waitPast(uint64_t seen)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The wait is bounded at 100 ms, so callers loop and check their own condition again.
        changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return generation != seen; });
    }
    uint64_t now()
    {
        std::lock_guard<std::mutex> hold(lock);
        return generation;
    }
};

// Drains every message available now and adds them to received, which persists across calls; a
// message of any other length fails the run.
bool takeEchoes(PMabrinConnection& connection, int& received)
{
    MessagePtr message;
    // The comma operator lets receive fill message first; the loop then stops on a null message.
    while (connection.receive(message), message) {
        if (message->length() != kPayload)
            return false;
        ++received;
    }
    return true;
}

double ourSeconds(int port)
{
    Wakeups wakeups;
    PMabrinConnection connection(TransportTcp, ModeFramed);
    connection.ensureEndpoint();
    connection.setReadCallback(methodCallback(&wakeups, &Wakeups::note));
    connection.setConnectCallback(methodCallback(&wakeups, &Wakeups::note));
    PMabrinAddress address;
    address.set(uint16_t(port), INADDR_LOOPBACK);
    // seen is taken before connect so that a connect callback firing at once still counts as a
    // change.
    uint64_t seen = wakeups.now();
    if (!connection.connect(address))
        return -1;
    while (connection.status() == StatusPending) {
        wakeups.waitPast(seen);
        seen = wakeups.now();
    }
    uint8_t payload[kPayload];
    std::memset(payload, 'p', sizeof payload);
    int received = 0;
    // Timing starts only once the connection has left the pending state.
    const auto start = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
        MessagePtr message = connection.newMessage(kPayload);
        message->append(payload, kPayload);
        connection.send(std::move(message));
        // Every 256th send (i = 255, 511, …) drains the echoes so they do not pile up until the
        // end.
        if ((i & 255) == 255 && !takeEchoes(connection, received))
            return -1;
    }
    while (received < kMessages) {
        // seen is read before draining, so bytes that arrive after the drain wake the wait below.
        seen = wakeups.now();
        if (!takeEchoes(connection, received))
            return -1;
        if (received < kMessages)
            wakeups.waitPast(seen);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double plainSeconds(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // The header is a 4-byte big-endian length, here 64, matching how the reader below decodes n.
    uint8_t frame[4 + kPayload] = { 0, 0, 0, kPayload };
    std::memset(frame + 4, 'p', kPayload);
    const auto start = Clock::now();
    std::thread reader([fd] {
        std::vector<uint8_t> buffer(1 << 16);
        size_t held = 0;
        int received = 0;
        while (received < kMessages) {
            // Each read appends after the held bytes, up to the 64 KB buffer.
            const ssize_t got = ::recv(fd, buffer.data() + held, buffer.size() - held, 0);
            if (got <= 0)
                return;
            held += size_t(got);
            size_t at = 0;
            // With 150 bytes held, frames end at 68 and 136; the last 14 bytes are not a whole
            // 68-byte frame, so they move to the front for the next read.
            while (held - at >= 4) {
                const uint32_t n = uint32_t(buffer[at]) << 24 | uint32_t(buffer[at + 1]) << 16
                    | uint32_t(buffer[at + 2]) << 8 | buffer[at + 3];
                if (held - at < 4 + n)
                    break;
                at += 4 + n;
                ++received;
            }
            std::memmove(buffer.data(), buffer.data() + at, held - at);
            held -= at;
        }
    });
    for (int i = 0; i < kMessages; ++i) {
        size_t sent = 0;
        while (sent < sizeof frame) {
            // send may write only part of the frame, so the loop resumes at sent. MSG_NOSIGNAL
            // keeps a closed peer from raising SIGPIPE.
            const ssize_t n = ::send(fd, frame + sent, sizeof frame - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
    }
    // The time stops only after the reader has counted every echo.
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return seconds;
}

void FramedEcho(benchmark::State& state)
{
    // Port 0 lets the system choose the port, fork serves each connection, and PIPE echoes back
    // what is read. The -d -d flags make socat print its listening line on its error stream, where
    // the port is read from.
    PeerProcess echo(
        { "/usr/bin/socat", "-d", "-d", "-b", "4096", "TCP4-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "PIPE" },
        PeerProcess::Stream::Errors);
    const int port = portInLine(echo.readLineContaining("listening on"));
    if (!port) {
        state.SkipWithError("socat did not start");
        return;
    }
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        // Both clients run in every iteration, ours first, but SetIterationTime reports only ours.
        const double a = ourSeconds(port);
        const double b = plainSeconds(port);
        if (a < 0 || b < 0) {
            state.SkipWithError("an echo run failed");
            break;
        }
        ours += a;
        plain += b;
        state.SetIterationTime(a);
    }
    PMabrinManager::shutdown();
    // The totals are averaged per iteration and per message; for example 1 s per run gives 5 µs
    // per message.
    state.counters["ours_us_per_message"] = ours / double(state.iterations()) / kMessages * 1e6;
    state.counters["plain_us_per_message"] = plain / double(state.iterations()) / kMessages * 1e6;
    // This is a ratio of the sums, and 0 when the plain client recorded no time.
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}

BENCHMARK(FramedEcho)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}
