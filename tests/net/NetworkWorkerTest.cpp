// The worker: no wake-ups while idle, failures of system calls, status and close rules,
// high-water marks, shutdown and start.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"
#include "netpeers/PeerProcess.h"
#include "support/NetEvents.h"

namespace {

using Bytes = std::string;

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Replaces socket in the seam table: ignores its arguments, sets errno to Error and returns -1, so
// the code under test sees the call fail with that error.
template <int Error>
int failingSocket(int, int, int)
{
    errno = Error;
    return -1;
}

// Replaces connect in the same way, so the failure arrives at once instead of through the worker.
template <int Error>
int failingConnect(int, const sockaddr*, socklen_t)
{
    errno = Error;
    return -1;
}

// The connect goes through, but the system reports Error for it (as after a time-out).
template <int Error>
int connectErrorReported(int fd, int level, int name, void* value, socklen_t* length)
{
    // Only the SO_ERROR query gets the injected error; every other option is passed to the real
    // getsockopt, so the rest of the socket setup still works.
    if (level == SOL_SOCKET && name == SO_ERROR) {
        *static_cast<int*>(value) = Error;
        return 0;
    }
    return posixNetSystemCalls().getsockopt(fd, level, name, value, length);
}

class NetworkWorker : public ::testing::Test {
protected:
    // Every test counts poll calls, which is how they check when the worker sleeps.
    void SetUp() override { seams.calls().poll = PollCounter::countingPoll; }

    SeamGuard seams;
    EventRecorder events;
};

// Sixty connections to one listener; after one peer closes, no poll call during two seconds shows
// that idle sockets cause no wake-ups, and 60 - 1 = 59 stay connected.
TEST_F(NetworkWorker, IdleSocketsMakeNoWakeUps)
{
    PlainListener listener;
    ASSERT_GT(listener.port(), 0);
    std::vector<std::unique_ptr<PMabrinConnection>> connections;
    for (int i = 0; i < 60; ++i) {
        connections.push_back(std::make_unique<PMabrinConnection>(TransportTcp, ModeRaw));
        ASSERT_TRUE(connections.back()->ensureEndpoint());
        events.install(*connections.back());
        ASSERT_TRUE(connections.back()->connect(loopbackAddress(listener.port())));
    }
    std::vector<int> peers;
    for (int i = 0; i < 60; ++i)
        peers.push_back(listener.accept());
    // All connect callbacks must have arrived before the close, or a late connect would count as a
    // wake-up.
    ASSERT_TRUE(events.waitUntil([&] { return events.connects == 60; }));
    ::close(peers[17]); // one peer goes away
    ASSERT_TRUE(events.waitUntil([&] { return events.closes == 1; }));
    pause(20); // the round that delivered the close ends in the next poll

    // Snapshot taken after the close round has settled; any later poll call fails the check.
    const int before = PollCounter::calls;
    pause(2000);
    EXPECT_EQ(PollCounter::calls, before) << "an idle worker sleeps in poll";
    EXPECT_EQ(events.closes, 1);
    int connected = 0;
    for (auto& connection : connections)
        connected += connection->status() == StatusConnected;
    EXPECT_EQ(connected, 59);
    for (int fd : peers)
        if (fd != peers[17])
            ::close(fd);
}

// A refused connect is reported through the connect callback with StatusRefused, never as a close,
// and the socket leaves the poll set.
TEST_F(NetworkWorker, RefusedConnectIsAConnectFailureWithoutClose)
{
    const int holder = refusingSocket();
    ASSERT_GE(holder, 0);

    PMabrinConnection connection(TransportTcp, ModeRaw);
    ASSERT_TRUE(connection.ensureEndpoint());
    events.install(connection);
    // connect returns true because the refusal is only learned later by the worker.
    ASSERT_TRUE(connection.connect(loopbackAddress(boundPort(holder))));
    ASSERT_TRUE(events.waitUntil([&] { return events.connects == 1; }));
    EXPECT_EQ(events.statusAtConnect, StatusRefused);
    pause(20);
    const int before = PollCounter::calls;
    pause(200);
    // No poll in 200 ms means the failed descriptor is no longer watched.
    EXPECT_EQ(PollCounter::calls, before) << "a failed socket leaves the poll set";
    EXPECT_EQ(events.closes, 0);
    EXPECT_EQ(connection.status(), StatusRefused);

    // A retry replaces the failed endpoint and keeps the callbacks.
    PlainListener listener;
    // Connecting the same connection again to a working listener must succeed and fire its second
    // connect callback without installing the callbacks again.
    ASSERT_TRUE(connection.connect(loopbackAddress(listener.port())));
    ASSERT_TRUE(events.waitUntil([&] { return events.connects == 2; }));
    EXPECT_EQ(connection.status(), StatusConnected);
    EXPECT_FALSE(connection.connect(loopbackAddress(listener.port()))) << "already connected";
    // A count of one means only the new endpoint is registered with the worker.
    EXPECT_EQ(PMabrinManager::getInstance()->worker().count(), 1u) << "the failed endpoint was released";
    ::close(holder);
}

// One row per injected failure: which system calls to swap, what connect() must return, and the
// statuses expected at the callback and afterwards.
struct FailureCase {
    const char* name;
    int (*socket)(int, int, int);
    int (*connect)(int, const sockaddr*, socklen_t);
    int (*getsockopt)(int, int, int, void*, socklen_t*);
    bool connectAnswer;
    uint32_t statusAtConnect; // 99: no connect callback
    // Status read once the case has settled, whether or not a callback fired.
    uint32_t statusAfter;
};

TEST_F(NetworkWorker, SystemCallFailures)
{
    const NetSystemCalls& posix = posixNetSystemCalls();
    // Failures at socket or connect time make connect() return false with no callback and
    // StatusNotConnected; errors reported later through SO_ERROR make it return true, with
    // ETIMEDOUT and ENETUNREACH giving StatusRefused and any other, such as EPROTO, giving
    // StatusError.
    const FailureCase cases[] = {
        { "out of descriptors", failingSocket<EMFILE>, posix.connect, posix.getsockopt, false, 99, StatusNotConnected },
        { "network unreachable at once", posix.socket, failingConnect<ENETUNREACH>, posix.getsockopt, false, 99,
            StatusNotConnected },
        { "refused at once", posix.socket, failingConnect<ECONNREFUSED>, posix.getsockopt, false, 99,
            StatusNotConnected },
        { "other error at once", posix.socket, failingConnect<EACCES>, posix.getsockopt, false, 99,
            StatusNotConnected },
        { "timed out", posix.socket, posix.connect, connectErrorReported<ETIMEDOUT>, true, StatusRefused,
            StatusRefused },
        { "unreachable later", posix.socket, posix.connect, connectErrorReported<ENETUNREACH>, true, StatusRefused,
            StatusRefused },
        { "other error later", posix.socket, posix.connect, connectErrorReported<EPROTO>, true, StatusError,
            StatusError },
    };
    PlainListener listener;
    for (const FailureCase& c : cases) {
        PMabrinManager::shutdown(); // entries change only while no worker runs
        seams.calls().socket = c.socket;
        seams.calls().connect = c.connect;
        seams.calls().getsockopt = c.getsockopt;
        EventRecorder recorder;
        PMabrinConnection connection(TransportTcp, ModeRaw);
        ASSERT_TRUE(connection.ensureEndpoint());
        recorder.install(connection);
        // The listener stays open, so every failure here comes only from the swapped calls.
        EXPECT_EQ(connection.connect(loopbackAddress(listener.port())), c.connectAnswer) << c.name;
        if (c.statusAtConnect != 99) {
            ASSERT_TRUE(recorder.waitUntil([&] { return recorder.connects == 1; })) << c.name;
            EXPECT_EQ(recorder.statusAtConnect, c.statusAtConnect) << c.name;
            const int accepted = listener.accept(); // the real connection behind the reported failure
            ::close(accepted);
        }
        EXPECT_EQ(connection.status(), c.statusAfter) << c.name;
        EXPECT_EQ(recorder.closes, 0) << c.name;
        // Tear down before restoring the table, since the comment above requires no running worker
        // when entries change; poll is counted again for the next case.
        connection.disconnect();
        PMabrinManager::shutdown();
        seams.calls() = posixNetSystemCalls();
        seams.calls().poll = PollCounter::countingPoll;
    }
}

// A socket holding at least the high-water mark of unread data is not read further, and all bytes,
// then the peer's close, arrive once the reader drains it.
TEST_F(NetworkWorker, ReadingWaitsAboveTheHighWaterMarkAndLosesNothing)
{
    // Fixed seed, so the 1 MiB of data is the same on every run.
    std::mt19937 random(32);
    Bytes data(1 << 20, 0);
    for (char& c : data)
        c = char(random());
    const std::string file = (std::filesystem::temp_directory_path() / ("bulk-" + std::to_string(getpid()))).string();
    std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    // socat serves the file once on a port it picks itself; the port is parsed from the line it
    // writes to its error stream.
    PeerProcess source({ "/usr/bin/socat", "-d", "-d", "-u", "OPEN:" + file, "TCP4-LISTEN:0,bind=127.0.0.1" },
        PeerProcess::Stream::Errors);
    const int port = portInLine(source.readLineContaining("listening on"));

    constexpr uint32_t kMark = 8192;
    PMabrinConnection connection(TransportTcp, ModeRaw);
    ASSERT_TRUE(connection.ensureEndpoint());
    // The mark is set before connect so it applies from the first byte read.
    connection.endpoint()->socket().setReceiveHighWater(kMark);
    events.install(connection);
    ASSERT_TRUE(connection.connect(loopbackAddress(port)));
    // Reading runs until at least 8192 bytes are queued; the test then checks that it stops.
    ASSERT_TRUE(events.waitUntil([&] { return connection.bytesWaitingReceive() >= kMark; }));
    pause(20);
    const int before = PollCounter::calls;
    pause(200);
    // At most one poll is allowed, for the round that reached the mark.
    EXPECT_LE(PollCounter::calls - before, 1) << "a held socket is not polled for reading";
    // Reading stops soon after the mark; 1024 bytes of slack allow for one read past it.
    EXPECT_LT(connection.bytesWaitingReceive(), kMark + 1024);
    EXPECT_EQ(events.closes, 0) << "the peer's close waits behind the data";

    Bytes got;
    // Drains every queued chunk on each check, which lets the worker read again; receive leaves
    // chunk null when nothing is queued, which ends the inner loop, and success needs the close
    // callback with the queue empty.
    ASSERT_TRUE(events.waitUntil([&] {
        MessagePtr chunk;
        while (connection.receive(chunk), chunk)
            got.append(reinterpret_cast<const char*>(chunk->data()), chunk->length());
        return events.closes == 1 && !connection.hasMessage();
    }));
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    EXPECT_EQ(events.closes, 1);
    std::filesystem::remove(file);
}

// Shutdown deletes the endpoints the worker holds, joins its thread and clears the holders'
// endpoint pointers.
TEST_F(NetworkWorker, ShutdownDeletesRegisteredEndpointsAndJoinsTheWorker)
{
    const int baseline = threadCount();
    PlainListener listener;
    PMabrinConnection first(TransportTcp, ModeFramed);
    PMabrinConnection second(TransportTcp, ModeRaw);
    for (PMabrinConnection* connection : { &first, &second }) {
        ASSERT_TRUE(connection->ensureEndpoint());
        events.install(*connection);
        ASSERT_TRUE(connection->connect(loopbackAddress(listener.port())));
    }
    ASSERT_TRUE(events.waitUntil([&] { return events.connects == 2; }));
    // The manager runs exactly one extra thread for both connections.
    EXPECT_EQ(threadCount(), baseline + 1);
    EXPECT_EQ(PMabrinManager::getInstance()->worker().count(), 2u);

    PMabrinManager::shutdown();
    EXPECT_FALSE(PMabrinManager::exists());
    EXPECT_EQ(threadCount(), baseline) << "the worker was joined";
    EXPECT_EQ(first.endpoint(), nullptr) << "holders learn that their endpoints went";
    EXPECT_EQ(second.status(), StatusNotConnected);

    // A fresh manager serves new connections (on a new endpoint, with its callbacks set again).
    EXPECT_TRUE(PMabrinManager::getInstance()->running());
    ASSERT_TRUE(first.ensureEndpoint());
    // The new endpoint has no callbacks until they are installed again.
    events.install(first);
    ASSERT_TRUE(first.connect(loopbackAddress(listener.port())));
    ASSERT_TRUE(events.waitUntil([&] { return events.connects == 3; }));
}

// If eventfd fails the manager does not start, and neither startup nor shutdown leaves a thread
// behind.
TEST_F(NetworkWorker, FailedStartLeavesNoThread)
{
    const int baseline = threadCount();
    seams.calls().eventfd = [](unsigned int, int) {
        errno = EMFILE;
        return -1;
    };
    // EMFILE from eventfd makes running() false with the thread count unchanged.
    EXPECT_FALSE(PMabrinManager::getInstance()->running());
    EXPECT_EQ(threadCount(), baseline);
    PMabrinManager::shutdown();
    EXPECT_EQ(threadCount(), baseline);
}

// A frame longer than the payload limit is dropped with a warning and closes the connection, while
// frames before it are still delivered.
TEST_F(NetworkWorker, OversizedFrameClosesTheConnectionAfterTheWholeOnes)
{
    PlainListener listener;
    PMabrinConnection connection(TransportTcp, ModeFramed);
    ASSERT_TRUE(connection.ensureEndpoint());
    connection.setMaxFramePayload(64);
    events.install(connection);
    ASSERT_TRUE(connection.connect(loopbackAddress(listener.port())));
    const int peer = listener.accept();
    // Two frames: a 4-byte header for 2 plus "ok" (6 bytes), then a header for 65 plus 65 bytes,
    // 75 bytes in all; 65 exceeds the limit of 64.
    const Bytes wire = Bytes("\0\0\0\2ok", 6) + Bytes("\0\0\0\x41", 4) + Bytes(65, 'z');
    ASSERT_EQ(::send(peer, wire.data(), wire.size(), 0), ssize_t(wire.size()));
    // All 75 bytes are read before any frame is taken, so the bad frame is already buffered.
    ASSERT_TRUE(events.waitUntil([&] { return connection.bytesReceived() == wire.size(); }));

    // The oversize warning goes to stderr during receive, so it is captured around both receive
    // calls.
    testing::internal::CaptureStderr();
    MessagePtr message;
    connection.receive(message);
    ASSERT_TRUE(message);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(message->data()), message->length()), "ok");
    connection.receive(message);
    // The second frame is over the limit, so no message is produced.
    EXPECT_EQ(message, nullptr);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("65 bytes, more than the 64 allowed"), std::string::npos) << warning;
    ASSERT_TRUE(events.waitUntil([&] { return events.closes == 1; }));
    char byte;
    // recv returning 0 means the peer sees an orderly end of the stream.
    EXPECT_EQ(::recv(peer, &byte, 1, 0), 0) << "the peer sees the connection end";
    ::close(peer);
}

}
