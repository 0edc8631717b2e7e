// The NetworkConnection family's records and the per-frame pump against real peers on
// 127.0.0.1: events reach the scripts' methods on the pumping thread in the family's order,
// accepted connections become script objects that inherit their acceptor's callbacks (and hear
// the data and the close of clients gone before that), a method may delete its own record, a
// flooding peer waits for later frames, a peer that outruns the script waits within the
// connection's receive bound, and shutdown leaves nothing behind but the HTTP requests.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/NetVeskoProtocol.h"
#include "net/NetworkConnections.h"
#include "net/NetworkPump.h"
#include "net/layer/HttpRequest.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"
#include "net/layer/NetworkBudget.h"
#include "netpeers/PeerProcess.h"
#include "support/NetEvents.h"
#include "support/NetworkScripts.h"
#include "support/OwnedChild.h"
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"
#include "vm/GarbageCollector.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"

namespace {

// Pops a value and deletes the record of its payload (a script deleting its connection).
constexpr int NATIVE_DELETE_HANDLE = 990101;
// Pops a NetworkConnection object and deletes the record of its handle.
constexpr int NATIVE_DELETE_CONNECTION_OF = 990103;

// The accepts the worker has queued for the frame since the last listen.
std::atomic<int> queuedAccepts { 0 };

// The engine's accept callback, counted once it has queued the connection: a client's descriptor
// is open a moment before that.
bool queueAcceptCounted(PMabrinConnection* connection)
{
    const bool result = onAcceptorAccept(connection);
    ++queuedAccepts;
    return result;
}

void deleteHandleNative()
{
    deleteHandle(vmPopRaw().payload);
}

void deleteConnectionOfNative()
{
    deleteHandle(vmGetObjectInfo(vmPopRaw().payload).members[1].payload);
}

// Listener methods that delete the record whose callback they are (its handle is their self).
const char* const kLeaving = R"(
.method closedAndGone(O)V
.locals OBJECT
.args 1
  push_local 1
  syscall 990101
  push_int8 4
  syscall 990001
  return
.method closedAndLeaves(O)V
.locals OBJECT
.args 1
  push_local 1
  syscall 990103
  push_int8 3
  syscall 990001
  return
.method dataAndGone(OC[)V
.locals OBJECT CHAR[]
.args 2
  push_local 1
  syscall 990101
  push_int8 4
  syscall 990001
  return
)";

class NetworkPumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSyscall(NATIVE_DELETE_HANDLE, deleteHandleNative);
        registerSyscall(NATIVE_DELETE_CONNECTION_OF, deleteConnectionOfNative);
        resetNetworkHandles();
    }

    void TearDown() override
    {
        EXPECT_EQ(vmStackDepth(), 0) << "every method took its values";
        networkShutdown();
        freeHttpRequests();
        EXPECT_FALSE(PMabrinManager::exists()) << "the worker is gone";
    }

    // A connection record with the listener's methods in the slots given, connected to the port.
    uint32_t connectRecord(int port, uint32_t mask, const std::vector<std::pair<int, const char*>>& slots)
    {
        const uint32_t handle = allocConnectionHandle();
        ConnectionInfo* record = newConnectionInfo(handle);
        for (const auto& [slot, method] : slots)
            record->storeCallback(listener, slot, true, listener, method);
        auto connection
            = std::make_unique<PMabrinConnection>(TransportTcp, mask & ProtocolFramed ? ModeFramed : ModeRaw);
        EXPECT_TRUE(connection->ensureEndpoint());
        EXPECT_TRUE(attachConnection(handle, std::move(connection), mask));
        EXPECT_TRUE(connectionOfHandle(handle)->connect(loopbackAddress(port)));
        return handle;
    }

    // An acceptor record with the listener's methods in the slots given, accepting through its
    // callback on a port of 127.0.0.1; the port, 0 when it could not listen.
    int listenWithCallbacks(const std::vector<std::pair<int, const char*>>& slots)
    {
        const uint32_t acceptorHandle = allocConnectionHandle();
        auto layerAcceptor = std::make_unique<PMabrinAcceptor>(TransportTcp, ModeRaw);
        layerAcceptor->setUserWord(acceptorHandle);
        PMabrinAcceptor* acceptor = layerAcceptor.get();
        AcceptorInfo* record = newAcceptorInfo(acceptorHandle, std::move(layerAcceptor), ProtocolTcp);
        for (const auto& [slot, method] : slots)
            record->storeCallback(listener, slot, true, listener, method);
        queuedAccepts = 0;
        if (acceptor->activateWithCallback(0, std::make_shared<FunctionCallback>(queueAcceptCounted)) != NetOk)
            return 0;
        return boundPort(acceptor->endpoint()->socket().descriptor());
    }

    SeamGuard seams;
    ScriptWorld world;
    NetworkScripts scripts { world, kLeaving };
    const uint32_t listener = scripts.listener;
};

TEST_F(NetworkPumpTest, EventsReachTheMethodsInTheFamilysOrder)
{
    // The peer sends its bytes and closes: all three events are noted before one pump.
    PeerProcess peer(pythonPeer("stream_peer.py", { "close-mid", "68656c6c6f" }));
    const uint32_t handle = connectRecord(portInLine(peer.readLine()), ProtocolTcp,
        { { SlotReceive, "text(OC[)V" }, { SlotConnect, "connected(O)V" }, { SlotClose, "closed(O)V" } });
    ASSERT_EQ(peer.waitExit(), 0);
    // The worker has noted the connect and the data before the first pump.
    EventRecorder waiter;
    ASSERT_TRUE(waiter.waitUntil([&] { return connectionOfHandle(handle)->bytesReceived() == 5; }));
    ASSERT_TRUE(pumpNetworkUntil([&] { return recordedValues.size() >= 3; }));
    ASSERT_EQ(recordedValues.size(), 3u);
    EXPECT_EQ(recordedValues[0].type, VESKO_STRING) << "received data first";
    EXPECT_EQ(scriptText(recordedValues[0].payload), "hello");
    EXPECT_EQ(recordedValues[1].payload, 2u) << "then the connect";
    EXPECT_EQ(recordedValues[2].payload, 3u) << "then the close";
    EXPECT_NE(infoOfHandle(handle), nullptr);
    EXPECT_EQ(callbackThreads, std::vector<std::thread::id>(3, std::this_thread::get_id())) << "on the pumping thread";
    EXPECT_TRUE(scripts.debugger.warnings.empty());
}

TEST_F(NetworkPumpTest, AMethodMayDeleteItsOwnRecord)
{
    PeerProcess peer(pythonPeer("stream_peer.py", { "close-mid", "6869" }));
    const uint32_t handle = allocConnectionHandle();
    ConnectionInfo* record = newConnectionInfo(handle);
    // The record's handle is the self value the method deletes by.
    record->storeCallback(handle, SlotReceive, true, listener, "dataAndGone(OC[)V");
    record->storeCallback(handle, SlotClose, true, listener, "closedAndGone(O)V");
    auto connection = std::make_unique<PMabrinConnection>(TransportTcp, ModeRaw);
    ASSERT_TRUE(connection->ensureEndpoint());
    ASSERT_TRUE(attachConnection(handle, std::move(connection), ProtocolTcp));
    ASSERT_TRUE(connectionOfHandle(handle)->connect(loopbackAddress(portInLine(peer.readLine()))));
    ASSERT_EQ(peer.waitExit(), 0);
    ASSERT_TRUE(pumpNetworkUntil([&] { return !recordedValues.empty(); }));
    networkPump(1);
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 4 }) << "nothing is delivered to a record that went";
    EXPECT_EQ(infoOfHandle(handle), nullptr);
    EXPECT_EQ(vmStackDepth(), 0);
}

TEST_F(NetworkPumpTest, AFloodingPeerWaitsForLaterFrames)
{
    // One hundred framed messages of one string record each.
    std::string messages = "[";
    for (int i = 0; i < 100; ++i)
        messages += std::string(i ? "," : "") + R"([{"kind": "string", "text": "m)" + std::to_string(i) + R"("}])";
    messages += "]";
    PeerProcess peer(pythonPeer("vesko_protocol_peer.py", { "encode", messages }));
    const uint32_t handle = connectRecord(
        portInLine(peer.readLine()), ProtocolTcp | ProtocolFramed | ProtocolVesko, { { SlotString, "text(OC[)V" } });
    size_t bytes = 0;
    for (int i = 0; i < 100; ++i)
        bytes += 4 + 1 + 8 + std::to_string(i).size() + 2;
    EventRecorder waiter;
    ASSERT_TRUE(waiter.waitUntil([&] { return connectionOfHandle(handle)->bytesReceived() == bytes; }));
    networkPump(1);
    const size_t firstPump = recordedValues.size();
    EXPECT_GT(firstPump, 0u);
    EXPECT_LT(firstPump, 100u) << "one pump starts a bounded number of methods";
    ASSERT_TRUE(pumpNetworkUntil([&] { return recordedValues.size() == 100; }));
    for (size_t i = 0; i < recordedValues.size(); ++i)
        ASSERT_EQ(scriptText(recordedValues[i].payload), "m" + std::to_string(i)) << "in arrival order";
}

TEST_F(NetworkPumpTest, APeerThatOutrunsTheScriptWaitsWithinTheBound)
{
    // 200 float arrays of 4 MB to a connection without callbacks: the script takes them later.
    constexpr int kArrays = 200;
    constexpr int32_t kElements = 1 << 20;
    PeerProcess peer(
        pythonPeer("vesko_protocol_peer.py", { "floats", std::to_string(kArrays), std::to_string(kElements) }));
    const uint32_t handle
        = connectRecord(portInLine(peer.readLine()), ProtocolTcp | ProtocolFramed | ProtocolVesko, {});
    ConnectionInfo& record = *connectionInfoOfHandle(handle);
    uint64_t most = 0;
    const auto pumpAndCount = [&] {
        networkPump(1);
        most = std::max(most, record.budget().held());
        EXPECT_LE(NetworkBudget::receivePool().heldByAll(), kTotalReceiveBound);
    };

    // Until the bytes held pass half the bound (however slowly the machine gets there), then until
    // the queue stops growing: the peer is held back, nothing is lost.
    size_t queued = 0;
    const auto filled = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    for (int still = 0; still < 50 && std::chrono::steady_clock::now() < filled;) {
        pumpAndCount();
        still = most > kConnectionReceiveBound / 2 && record.queuedValues() == queued ? still + 1 : 0;
        queued = record.queuedValues();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(queued, 0u);
    EXPECT_LT(queued, size_t(kArrays)) << "the peer waits for the script";
    EXPECT_LE(most, kConnectionReceiveBound);
    EXPECT_GT(most, kConnectionReceiveBound / 2) << "the bound, not something smaller, held it back";

    // The script takes them: every array arrives, whole and in order. A slow machine may take its
    // time; two minutes without a single array is a stall.
    int taken = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (taken < kArrays && std::chrono::steady_clock::now() < until) {
        pumpAndCount();
        const int before = taken;
        while (const uint32_t array = netVeskoProtocol().popFloatArray(record)) {
            const VeskoArrayInfo info = vmGetArrayInfo(array);
            ASSERT_EQ(info.hi - info.lo + 1, kElements);
            const float* values = reinterpret_cast<const float*>(info.data);
            ASSERT_EQ(values[0], float(taken));
            ASSERT_EQ(values[kElements - 1], float(taken));
            ++taken;
        }
        if (taken != before) {
            vmCollectGarbage(); // the arrays taken go, as a script's would
            until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(taken, kArrays);
    EXPECT_LE(most, kConnectionReceiveBound) << "the bytes held for the connection, by its own count";
    EXPECT_TRUE(scripts.debugger.warnings.empty());
}

TEST_F(NetworkPumpTest, RoomOtherConnectionsLetGoReachesAConnectionWaitingForIt)
{
    // Other connections hold all of the total but 34 MiB.
    constexpr uint64_t kFree = uint64_t(34) << 20;
    ASSERT_EQ(NetworkBudget::receivePool().heldByAll(), 0u);
    std::vector<std::unique_ptr<NetworkBudget>> others;
    while (NetworkBudget::receivePool().heldByAll() < kTotalReceiveBound - kFree)
        others.emplace_back(std::make_unique<NetworkBudget>(NetworkBudget::receivePool()))
            ->chargeUpTo(kTotalReceiveBound - kFree - NetworkBudget::receivePool().heldByAll());
    std::vector<ConnectionInfo*> records;
    const auto pumpWithinTheBounds = [&] {
        networkPump(1);
        EXPECT_LE(NetworkBudget::receivePool().heldByAll(), kTotalReceiveBound);
        for (ConnectionInfo* record : records)
            EXPECT_LE(record->budget().held(), kConnectionReceiveBound);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until)
            pumpWithinTheBounds();
        return done();
    };

    // The first connection's six arrays of 4 MiB wait for its script: most of what is left.
    constexpr int kFirstArrays = 6;
    PeerProcess firstPeer(pythonPeer("vesko_protocol_peer.py", { "floats", std::to_string(kFirstArrays), "1048576" }));
    ConnectionInfo& first = *connectionInfoOfHandle(
        connectRecord(portInLine(firstPeer.readLine()), ProtocolTcp | ProtocolFramed | ProtocolVesko, {}));
    records.push_back(&first);
    ASSERT_TRUE(pumpUntil([&] { return first.queuedValues() == size_t(kFirstArrays); }))
        << first.queuedValues() << " arrays decoded, " << NetworkBudget::receivePool().heldByAll()
        << " bytes held by all";

    // The second connection's messages of 12 MiB (a framed connection whose method takes each) do
    // not fit in what is left: its socket reads up to its high-water mark and waits.
    constexpr int kSecondMessages = 3;
    constexpr int32_t kSecondElements = 3 << 20;
    PeerProcess secondPeer(pythonPeer(
        "vesko_protocol_peer.py", { "floats", std::to_string(kSecondMessages), std::to_string(kSecondElements) }));
    const uint32_t secondHandle = connectRecord(
        portInLine(secondPeer.readLine()), ProtocolTcp | ProtocolFramed, { { SlotReceive, "text(OC[)V" } });
    records.push_back(connectionInfoOfHandle(secondHandle));
    PMabrinConnection& second = *connectionOfHandle(secondHandle);
    ConnectionInfo& secondRecord = *records.back();
    ASSERT_TRUE(pumpUntil([&] { return secondRecord.budget().held() >= kDefaultReceiveHighWater; }))
        << second.bytesWaitingReceive() << " bytes wait, " << first.budget().held() << " held by the first, "
        << secondRecord.budget().held() << " by the second, " << NetworkBudget::receivePool().heldByAll() << " by all";
    for (int i = 0; i < 50; ++i)
        pumpWithinTheBounds();
    EXPECT_TRUE(recordedValues.empty()) << "no room for a message of the second connection yet";

    // The first connection's script takes its arrays: the room it lets go reaches the second.
    for (int i = 0; i < kFirstArrays; ++i)
        EXPECT_NE(netVeskoProtocol().popFloatArray(first), 0u);
    vmCollectGarbage();
    ASSERT_TRUE(pumpUntil([&] { return recordedValues.size() == size_t(kSecondMessages); }))
        << recordedValues.size() << " messages of the second connection arrived";
    for (int i = 0; i < kSecondMessages; ++i) {
        const VeskoArrayInfo text = vmGetArrayInfo(recordedValues[size_t(i)].payload);
        ASSERT_EQ(text.hi - text.lo + 1, 1 + 8 + 4 * kSecondElements + 1) << "the message and the string's end";
        const uint8_t* bytes = text.data;
        float last = 0;
        std::memcpy(&last, bytes + 9 + 4 * (kSecondElements - 1), 4);
        EXPECT_EQ(bytes[0], 19);
        EXPECT_EQ(last, float(i)) << "in order";
    }
    EXPECT_TRUE(scripts.debugger.warnings.empty());
}

TEST_F(NetworkPumpTest, AcceptedConnectionsBecomeScriptObjects)
{
    const int port = listenWithCallbacks({ { SlotAccept, "accepted(O)V" }, { SlotReceive, "text(OC[)V" } });
    ASSERT_GT(port, 0);

    // Two clients that write at once: their data may come before the pump makes their records.
    PeerProcess first(socatSending("one", port));
    PeerProcess second(socatSending("two", port));
    ASSERT_EQ(first.waitExit(), 0);
    ASSERT_EQ(second.waitExit(), 0);
    ASSERT_TRUE(pumpNetworkUntil([&] { return recordedValues.size() >= 3; }));
    std::vector<std::string> texts;
    int acceptCalls = 0;
    for (const CVeskoValue& value : recordedValues) {
        if (value.type == VESKO_STRING)
            texts.push_back(scriptText(value.payload));
        else
            acceptCalls += value.payload == 5;
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string> { "one", "two" }));
    EXPECT_GE(acceptCalls, 1);

    // Each accepted connection has a record and a NetworkConnection object made by _new_(II)V.
    int accepted = 0;
    for (const auto& [handle, info] : connectionRecords()) {
        if (info->isAcceptor())
            continue;
        ++accepted;
        const CallbackSlot& slot = info->slot(SlotReceive);
        EXPECT_EQ(slot.receiver, listener) << "the acceptor's callbacks";
        const VeskoObjectInfo object = vmGetObjectInfo(slot.self);
        ASSERT_EQ(object.memberCount, 2);
        EXPECT_EQ(object.members[1].payload, handle) << "the object knows its handle";
        EXPECT_EQ(object.members[2].payload, 0x10000u);
    }
    EXPECT_EQ(accepted, 2);
}

TEST_F(NetworkPumpTest, ClientsThatCloseBeforeTheFrameAreHeardToTheEnd)
{
    // Every accepted connection deletes itself when its close is heard.
    const int port = listenWithCallbacks({ { SlotReceive, "text(OC[)V" }, { SlotClose, "closedAndLeaves(O)V" } });
    ASSERT_GT(port, 0);
    const int descriptorsBefore = openDescriptorCount();

    // Twelve rounds of ten clients that send and close at once: the round's closes are in before
    // the frame that makes their records.
    constexpr int kRounds = 12;
    constexpr int kClients = 10;
    for (int round = 0; round < kRounds; ++round) {
        recordedValues.clear();
        std::vector<int> clients;
        for (int i = 0; i < kClients; ++i) {
            const int fd = plainConnect(port);
            ASSERT_GE(fd, 0);
            const std::string text = "c" + std::to_string(i);
            ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
            clients.push_back(fd);
        }
        for (int fd : clients)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 200 : 20));
        const auto heard = [] {
            return std::count_if(recordedValues.begin(), recordedValues.end(),
                [](const CVeskoValue& value) { return value.type != VESKO_STRING && value.payload == 3; });
        };
        ASSERT_TRUE(pumpNetworkUntil([&] { return heard() == kClients; })) << "round " << round << ": " << heard();
        std::vector<std::string> texts;
        for (const CVeskoValue& value : recordedValues)
            if (value.type == VESKO_STRING)
                texts.push_back(scriptText(value.payload));
        std::sort(texts.begin(), texts.end());
        // A close heard before its client's data would have deleted the record the data needed.
        ASSERT_EQ(texts.size(), size_t(kClients)) << "round " << round;
        for (int i = 0; i < kClients; ++i)
            EXPECT_EQ(texts[size_t(i)], "c" + std::to_string(i));
        ASSERT_EQ(connectionRecords().size(), 1u) << "only the acceptor is left";
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << "round " << round;
    }

    // The acceptor still takes clients.
    recordedValues.clear();
    const int late = plainConnect(port);
    ASSERT_GE(late, 0);
    ASSERT_EQ(::send(late, "late", 4, MSG_NOSIGNAL), 4);
    ASSERT_TRUE(pumpNetworkUntil([&] { return !recordedValues.empty(); }));
    EXPECT_EQ(scriptText(recordedValues[0].payload), "late");
    ::close(late);
    ASSERT_TRUE(pumpNetworkUntil([&] { return recordedValues.size() == 2; }));
    EXPECT_TRUE(scripts.debugger.warnings.empty());
}

// Ten clients taken before one frame: the frame makes each its object with the acceptor's
// callbacks, then runs the accept callback once; each connection's data and close reach the
// callbacks it inherited.
TEST_F(NetworkPumpTest, TheAcceptsOfAFrameComeWithOneCallbackAndEveryConnectionItsObject)
{
    const int port = listenWithCallbacks(
        { { SlotAccept, "accepted(O)V" }, { SlotReceive, "text(OC[)V" }, { SlotClose, "closed(O)V" } });
    ASSERT_GT(port, 0);
    const int descriptorsBefore = openDescriptorCount();
    constexpr int kClients = 10;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(plainConnect(port));
        ASSERT_GE(clients.back(), 0);
    }
    // The worker has queued all ten (a descriptor each, beside the clients' own) before the frame.
    ASSERT_TRUE(waitFor([&] { return queuedAccepts == kClients; })) << queuedAccepts << " accepts queued";
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore + 2 * kClients);
    networkPump(1);
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 5 }) << "one accept callback for the frame";
    std::vector<uint32_t> handles;
    for (const auto& [handle, info] : connectionRecords()) {
        if (info->isAcceptor())
            continue;
        handles.push_back(handle);
        EXPECT_EQ(info->slot(SlotReceive).receiver, listener) << "the acceptor's callbacks";
        EXPECT_EQ(vmGetObjectInfo(info->slot(SlotClose).self).members[1].payload, handle) << "its own object";
    }
    EXPECT_EQ(handles.size(), size_t(kClients));

    recordedValues.clear();
    for (int i = 0; i < kClients; ++i) {
        const std::string text = "c" + std::to_string(i);
        ASSERT_EQ(::send(clients[size_t(i)], text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
        ::close(clients[size_t(i)]);
    }
    std::vector<std::string> texts;
    int closes = 0;
    ASSERT_TRUE(pumpNetworkUntil([&] {
        texts.clear();
        closes = 0;
        for (const CVeskoValue& value : recordedValues) {
            if (value.type == VESKO_STRING)
                texts.push_back(scriptText(value.payload));
            else
                closes += value.payload == 3;
        }
        return closes == kClients;
    }));
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kClients; ++i)
        expected.push_back("c" + std::to_string(i));
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(scripts.debugger.warnings.empty());
}

// A client that comes while every handle is in use is closed, with a warning naming it.
TEST_F(NetworkPumpTest, AClientPastTheHandlesIsClosedWithAWarningNamingIt)
{
    const int port = listenWithCallbacks({ { SlotAccept, "accepted(O)V" } });
    ASSERT_GT(port, 0);
    while (const uint32_t handle = allocConnectionHandle())
        newConnectionInfo(handle);
    const int client = plainConnect(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(pumpNetworkUntil([&] { return !scripts.debugger.warnings.empty(); }));
    EXPECT_EQ(scripts.debugger.warnings,
        std::vector<std::string> {
            "NetworkConnection: Unable to accept a connection from 127.0.0.1:" + std::to_string(boundPort(client))
            + " on an acceptor id 71000, because we are out of handles; it is closed.\n" });
    const timeval patience { 10, 0 };
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char byte = 0;
    EXPECT_EQ(::recv(client, &byte, 1, 0), 0) << "the client sees its connection closed";
    ::close(client);
}

// Messages of 1 MiB at full speed: one frame makes at most 4 MiB of them into strings for the
// connection's callback; the rest follow, whole and in order, in later frames.
TEST_F(NetworkPumpTest, LargeMessagesAreDeliveredAFewAFrame)
{
    constexpr uint32_t kSize = 1 << 20;
    constexpr size_t kMessages = 24;
    PeerProcess peer(pythonPeer("stream_peer.py", { "frames", std::to_string(kSize) }));
    const uint32_t handle
        = connectRecord(portInLine(peer.readLine()), ProtocolTcp | ProtocolFramed, { { SlotReceive, "text(OC[)V" } });
    EventRecorder waiter;
    ASSERT_TRUE(waiter.waitUntil([&] { return connectionOfHandle(handle)->bytesReceived() > kSize; }));
    size_t most = 0;
    ASSERT_TRUE(pumpNetworkUntil([&] {
        const size_t before = recordedValues.size();
        networkPump(1);
        most = std::max(most, recordedValues.size() - before);
        return recordedValues.size() >= kMessages;
    }));
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, 4u) << "one frame makes at most 4 MiB of strings";
    for (size_t n = 0; n < recordedValues.size(); ++n) {
        const VeskoArrayInfo text = vmGetArrayInfo(recordedValues[n].payload);
        ASSERT_EQ(int64_t(text.hi) - text.lo + 1, int64_t(kSize) + 1) << "the message and the string's end";
        const uint8_t* bytes = text.data;
        ASSERT_EQ(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3], n)
            << "in order";
        ASSERT_EQ(bytes[kSize - 1], uint8_t(kSize - 1)) << "whole";
    }
    EXPECT_TRUE(scripts.debugger.warnings.empty());
}

TEST_F(NetworkPumpTest, HandlesRunOutAndWrap)
{
    for (uint32_t expected = kFirstConnectionHandle; expected <= kLastConnectionHandle; ++expected) {
        const uint32_t handle = allocConnectionHandle();
        ASSERT_EQ(handle, expected);
        newConnectionInfo(handle);
    }
    EXPECT_EQ(allocConnectionHandle(), 0u) << "all 100 in use";
    deleteHandle(71042);
    EXPECT_EQ(allocConnectionHandle(), 71042u);
}

TEST_F(NetworkPumpTest, ShutdownLeavesOnlyTheHttpRequests)
{
    PeerProcess peer(pythonPeer("stream_peer.py", { "echo" }));
    const uint32_t handle
        = connectRecord(portInLine(peer.readLine()), ProtocolTcp, { { SlotConnect, "connected(O)V" } });
    ASSERT_TRUE(pumpNetworkUntil([&] { return !recordedValues.empty(); }));
    const uint32_t listenerHandle = allocConnectionHandle();
    newAcceptorInfo(listenerHandle, std::make_unique<PMabrinAcceptor>(TransportTcp, ModeRaw), ProtocolTcp);
    ASSERT_NE(sharedListener(0, ProtocolTcp), nullptr);

    PeerProcess silent(pythonPeer("http_peer.py", { "silent" })); // the request stays under way
    const uint32_t http = newHttpRequest();
    PHttpRequest* request = httpOfHandle(http);
    ASSERT_TRUE(request->server().setText(("127.0.0.1:" + silent.readLine()).c_str()));
    request->setPath("/");
    ASSERT_TRUE(request->get(4096));

    networkShutdown();
    EXPECT_TRUE(connectionRecords().empty());
    EXPECT_EQ(infoOfHandle(handle), nullptr);
    EXPECT_FALSE(PMabrinManager::exists()) << "the worker has stopped";
    ASSERT_EQ(httpOfHandle(http), request) << "requests survive";
    EXPECT_EQ(request->state(), HttpError) << "a request under way ends";
    EXPECT_EQ(peer.waitExit(), 0) << "the peer saw its connection close";
    networkPump(1); // nothing left to deliver
}

}
