// Acceptors: counted and unlimited activation, rebinding, polling and callback accepts, and an
// acceptor ended from inside its own accept handler.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinManager.h"
#include "support/NetEvents.h"

namespace {

// Tests acceptors of the networking layer against plain client sockets on the loopback. An
// acceptor is activated with a count of accepts (0 keeps it listening), then either polled through
// acceptConnection or given a callback, here Collector::take, which the worker runs for each
// accepted connection. Effects happen on the worker thread, so the test thread waits on
// EventRecorder::waitUntil, which the collector pokes after each hand-over. SeamGuard replaces
// system calls such as poll and accept4 for a test and restores them afterwards. listeningPort
// reads the bound port from the acceptor's endpoint socket, and gives 0 when the acceptor is
// inactive.
int listeningPort(PMabrinAcceptor& acceptor)
{
    return acceptor.active() ? boundPort(acceptor.endpoint()->socket().descriptor()) : 0;
}

// Keeps the connections a callback acceptor hands over.
struct Collector {
    // take runs on the worker while the test thread calls count, so both hold this lock.
    std::mutex lock;
    std::vector<std::unique_ptr<PMabrinConnection>> connections;
    std::function<void()> also; // runs inside the handler after the connection is kept
    EventRecorder* events = nullptr;

    bool take(PMabrinConnection* connection)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            // The raw pointer handed over is adopted here, and the unique_ptr deletes the
            // connection when the collector goes.
            connections.emplace_back(connection);
        }
        // Runs after the lock is released, so a hook that destroys the acceptor does so without
        // holding the collector's lock.
        if (also)
            also();
        // Wakes waitUntil on the test thread. events must be set before any handler can run.
        events->poke();
        return true;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return connections.size();
    }
};

class MabrinAcceptorTest : public ::testing::Test {
protected:
    // The collector is wired to the recorder before any acceptor is activated in a test body.
    void SetUp() override { collector.events = &events; }

    // Polls acceptConnection until it yields one.
    std::unique_ptr<PMabrinConnection> acceptOne(PMabrinAcceptor& acceptor)
    {
        std::unique_ptr<PMabrinConnection> connection;
        // The assignment inside the predicate keeps the first non-null result. Each empty poll
        // returns null and the wait goes on.
        events.waitUntil([&] { return bool(connection = acceptor.acceptConnection()); });
        return connection;
    }

    SeamGuard seams;
    EventRecorder events;
    Collector collector;
    // Client descriptors stay open until TearDown, so accepted connections see no close during the
    // test.
    std::vector<int> clients;

    void TearDown() override
    {
        for (int fd : clients)
            ::close(fd);
    }
};

TEST_F(MabrinAcceptorTest, CountedActivationEndsAfterTheLastAccept)
{
    PMabrinAcceptor acceptor(TransportTcp, ModeFramed);
    acceptor.setUserWord(71005);
    ASSERT_EQ(acceptor.activate(2), NetOk);
    const int port = listeningPort(acceptor);
    ASSERT_GT(port, 0);
    // With no client connected, acceptConnection returns null at once instead of blocking.
    EXPECT_EQ(acceptor.acceptConnection(), nullptr) << "nothing waiting";

    for (int i = 0; i < 2; ++i) {
        clients.push_back(plainConnect(port));
        std::unique_ptr<PMabrinConnection> connection = acceptOne(acceptor);
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->status(), StatusConnected);
        // Framed mode gives each accepted connection a 4-byte header size.
        EXPECT_EQ(connection->headerSize(), 4u);
        // The acceptor's user word is copied to every connection it accepts.
        EXPECT_EQ(connection->userWord(), 71005u);
        EXPECT_TRUE(PMabrinManager::getInstance()->isRegistered(connection->endpoint()));
    }
    // Two counted accepts use up activate(2), so the acceptor turns inactive after the second.
    EXPECT_FALSE(acceptor.active());
    EXPECT_EQ(acceptor.acceptConnection(), nullptr) << "inactive";
    // The worker closes the listening socket: a connect made before it has is still taken into
    // the backlog.
    bool refused = false;
    // Up to 200 tries, 10 ms apart (about 2 s), give the worker time to close the listener. Until
    // then a connect can still succeed through the backlog.
    for (int attempt = 0; attempt < 200 && !refused; ++attempt) {
        const int fd = plainConnect(port);
        // errno is only meaningful when the connect failed, so it is read only when fd is -1.
        refused = fd == -1 && errno == ECONNREFUSED;
        if (fd >= 0) {
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(refused) << "no listener after the last counted accept";
}

TEST_F(MabrinAcceptorTest, UnlimitedActivationKeepsListening)
{
    PMabrinAcceptor acceptor(TransportTcp, ModeRaw);
    ASSERT_EQ(acceptor.activate(0), NetOk);
    const int port = listeningPort(acceptor);
    for (int i = 0; i < 4; ++i) {
        clients.push_back(plainConnect(port));
        ASSERT_TRUE(acceptOne(acceptor));
    }
    EXPECT_TRUE(acceptor.active());
}

TEST_F(MabrinAcceptorTest, AnEndBeforeTheCallbacksGoesToTheFirstCloseCallback)
{
    // An accepted connection has no callbacks until its user installs them.
    PMabrinAcceptor acceptor(TransportTcp, ModeRaw);
    ASSERT_EQ(acceptor.activate(0), NetOk);
    const int port = listeningPort(acceptor);
    for (const bool reset : { false, true }) {
        EventRecorder late;
        EventRecorder later;
        const int client = plainConnect(port);
        ASSERT_GE(client, 0);
        std::unique_ptr<PMabrinConnection> connection = acceptOne(acceptor);
        ASSERT_TRUE(connection);
        if (reset) {
            // SO_LINGER with a zero timeout makes close send a reset, so the server side records
            // ECONNRESET. The orderly close in the other pass leaves closeError at 0.
            const linger abort { 1, 0 };
            setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(client);
        ASSERT_TRUE(events.waitUntil([&] { return connection->status() == StatusNotConnected; })) << reset;
        // Callbacks installed after the close still receive that one close event, and a second
        // install receives none.
        late.install(*connection);
        EXPECT_EQ(late.closes, 1) << "reset " << reset;
        EXPECT_EQ(connection->endpoint()->socket().closeError(), reset ? ECONNRESET : 0);
        later.install(*connection);
        EXPECT_EQ(later.closes, 0) << "heard once";
    }
}

TEST_F(MabrinAcceptorTest, ReactivationRebindsThePortAtOnce)
{
    PMabrinAcceptor acceptor(TransportTcp, ModeRaw);
    // Port 0 lets the system choose a free port, which listeningPort then reports.
    acceptor.localAddress().set(0, INADDR_LOOPBACK);
    ASSERT_EQ(acceptor.activate(0), NetOk);
    const int port = listeningPort(acceptor);
    // A connection closed by the server leaves the port in TIME_WAIT on the server's side.
    clients.push_back(plainConnect(port));
    std::unique_ptr<PMabrinConnection> served = acceptOne(acceptor);
    ASSERT_TRUE(served);
    // Destroying the served connection closes it from the server side first.
    served.reset();

    // Activating an active acceptor again closes its old listener and binds the same port, even
    // with a connection on it in TIME_WAIT.
    acceptor.localAddress().set(uint16_t(port), INADDR_LOOPBACK);
    ASSERT_EQ(acceptor.activate(0), NetOk) << "the old listener is closed and the port bound again";
    EXPECT_EQ(listeningPort(acceptor), port);
    clients.push_back(plainConnect(port));
    EXPECT_TRUE(acceptOne(acceptor));

    PMabrinAcceptor rival(TransportTcp, ModeRaw);
    rival.localAddress().set(uint16_t(port), INADDR_LOOPBACK);
    // The port is held by the reactivated acceptor, so a second acceptor's bind fails with
    // NetError.
    EXPECT_EQ(rival.activate(0), NetError) << "a port another listener holds cannot be bound";
    EXPECT_FALSE(rival.active());
}

TEST_F(MabrinAcceptorTest, CallbackAcceptsEveryConnection)
{
    PMabrinAcceptor acceptor(TransportTcp, ModeRaw);
    acceptor.setUserWord(71042);
    ASSERT_EQ(acceptor.activateWithCallback(0, methodCallback(&collector, &Collector::take)), NetOk);
    const int port = listeningPort(acceptor);
    for (int i = 0; i < 3; ++i)
        clients.push_back(plainConnect(port));
    ASSERT_TRUE(events.waitUntil([&] { return collector.count() == 3; }));
    // All three connections were kept before count reached 3, so the vector is read here without
    // the lock.
    for (auto& connection : collector.connections) {
        EXPECT_EQ(connection->userWord(), 71042u);
        EXPECT_EQ(connection->status(), StatusConnected);
    }
    EXPECT_TRUE(acceptor.active());
}

TEST_F(MabrinAcceptorTest, LastCountedAcceptInsideTheHandler)
{
    PMabrinAcceptor acceptor(TransportTcp, ModeRaw);
    ASSERT_EQ(acceptor.activateWithCallback(1, methodCallback(&collector, &Collector::take)), NetOk);
    const int port = listeningPort(acceptor);
    clients.push_back(plainConnect(port));
    ASSERT_TRUE(events.waitUntil([&] { return collector.count() == 1; }));
    // With a count of 1, the acceptor is already inactive when its only handler run returns.
    EXPECT_FALSE(acceptor.active());
    // The listening socket goes once the handler's round is over; the accepted one stays.
    ASSERT_TRUE(events.waitUntil([&] { return PMabrinManager::getInstance()->worker().count() == 1; }));
    EXPECT_EQ(plainConnect(port), -1);
}

TEST_F(MabrinAcceptorTest, HandlerMayDeleteItsAcceptor)
{
    auto acceptor = std::make_unique<PMabrinAcceptor>(TransportTcp, ModeRaw);
    ASSERT_EQ(acceptor->activateWithCallback(0, methodCallback(&collector, &Collector::take)), NetOk);
    const int port = listeningPort(*acceptor);
    std::atomic<bool> deleted { false };
    // This hook runs on the worker inside the accept handler and destroys the acceptor that is
    // running it.
    collector.also = [&] {
        acceptor.reset();
        deleted = true;
    };
    clients.push_back(plainConnect(port));
    // The flag is atomic because the worker sets it and the test thread reads it.
    ASSERT_TRUE(events.waitUntil([&] { return deleted.load(); }));
    EXPECT_EQ(collector.count(), 1u);
    ASSERT_TRUE(events.waitUntil([&] { return PMabrinManager::getInstance()->worker().count() == 1; }));
    EXPECT_EQ(plainConnect(port), -1);
}

// The number of upcoming accept4 calls that fail with EMFILE before calls pass through to the real
// one.
int g_acceptFailures = 0;

int acceptOutOfDescriptors(int fd, sockaddr* address, socklen_t* length, int flags)
{
    if (g_acceptFailures > 0) {
        --g_acceptFailures;
        errno = EMFILE;
        return -1;
    }
    return posixNetSystemCalls().accept4(fd, address, length, flags);
}

TEST_F(MabrinAcceptorTest, NoDescriptorsLeftDoesNotSpin)
{
    // Counting poll calls shows whether the worker keeps waking up for a connection it cannot
    // accept.
    seams.calls().poll = PollCounter::countingPoll;
    seams.calls().accept4 = acceptOutOfDescriptors;
    g_acceptFailures = 1;
    PMabrinAcceptor acceptor(TransportTcp, ModeRaw);
    ASSERT_EQ(acceptor.activateWithCallback(0, methodCallback(&collector, &Collector::take)), NetOk);
    const int port = listeningPort(acceptor);
    clients.push_back(plainConnect(port));
    ASSERT_TRUE(events.waitUntil([&] { return g_acceptFailures == 0; }));
    // 20 ms lets the failing round settle. Over the next 200 ms at most one poll is allowed, so
    // the pending connection is not retried in a loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int before = PollCounter::calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(PollCounter::calls - before, 1) << "the waiting connection is not offered again and again";
    EXPECT_EQ(collector.count(), 0u);

    // Freeing a descriptor of the layer offers it again.
    {
        // Creating and destroying a layer endpoint frees a descriptor, and the layer then offers
        // the waiting connection again. accept4 now succeeds because no failures remain.
        PMabrinConnection spare(TransportTcp, ModeRaw);
        ASSERT_TRUE(spare.ensureEndpoint());
    }
    ASSERT_TRUE(events.waitUntil([&] { return collector.count() == 1; }));
}

}
