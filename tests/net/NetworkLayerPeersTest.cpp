// The network layer against real peers on 127.0.0.1: Python servers that cut frames at every
// byte, close mid-frame or reset, socat echoing TCP and UDP and capturing datagrams.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"
#include "net/layer/NetworkBudget.h"
#include "netpeers/PeerProcess.h"
#include "support/NetEvents.h"

namespace {

using Bytes = std::string;

PMabrinAddress loopback(int port)
{
    PMabrinAddress address;
    address.set(uint16_t(port), 0x7F000001);
    return address;
}

// Prefixes the payload with its length as four big-endian bytes, so "ab" becomes 00 00 00 02 61 62
// and an empty payload becomes four zero bytes.
Bytes frame(const Bytes& payload)
{
    const uint32_t n = uint32_t(payload.size());
    return Bytes { char(n >> 24), char(n >> 16), char(n >> 8), char(n) } + payload;
}

// Writes each byte as two lowercase hex digits, high nibble first, so 0x61 gives "61". This is how
// byte streams reach the Python peers' command lines and how the recording peer's output is
// compared.
Bytes hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    Bytes text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Builds a message sized exactly to the payload. A failed ASSERT here returns from this helper
// only, not from the calling test.
void sendPayload(PMabrinConnection& connection, const Bytes& payload)
{
    MessagePtr message = connection.newMessage(uint32_t(payload.size()));
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->append(payload.data(), uint32_t(payload.size())));
    connection.send(std::move(message));
}

// Copies length() bytes from the message's data into a string, so the result outlives the message.
Bytes payloadOf(const PMabrinMessage& message)
{
    return Bytes(reinterpret_cast<const char*>(message.data()), message.length());
}

// Takes every message the connection has now.
void drain(PMabrinConnection& connection, std::vector<Bytes>& into)
{
    MessagePtr message;
    // The comma expression calls receive on every pass and ends the loop at the first null
    // message.
    while (connection.receive(message), message)
        into.push_back(payloadOf(*message));
}

// The doubled -d makes socat log notices, including the "listening on" line that the tests read
// from its error stream to learn the port.
std::vector<std::string> socat(std::vector<std::string> addresses)
{
    std::vector<std::string> arguments = { "/usr/bin/socat", "-d", "-d" };
    arguments.insert(arguments.end(), addresses.begin(), addresses.end());
    return arguments;
}

// Each byte is the low eight bits of one draw, so a fixed seed gives the same bytes on every run.
Bytes randomBytes(std::mt19937& random, size_t n)
{
    Bytes bytes(n, 0);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// Adds the process id to the name so that test processes running at once do not share a file.
std::string privateFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))).string();
}

class NetworkLayerPeers : public ::testing::Test {
protected:
    // A connection to the port with the recorder's callbacks, once it has connected.
    void open(PMabrinConnection& connection, int port)
    {
        // A port of zero or less means the peer's line held no usable port, so the test stops
        // before connecting.
        ASSERT_GT(port, 0);
        ASSERT_TRUE(connection.ensureEndpoint());
        // The recorder is installed before connect so that the connect callback is counted.
        events.install(connection);
        ASSERT_TRUE(connection.connect(loopback(port)));
        ASSERT_TRUE(events.waitUntil([&] { return events.connects > 0; }));
        ASSERT_EQ(events.statusAtConnect, StatusConnected);
    }

    SeamGuard seams;
    EventRecorder events;
};

TEST_F(NetworkLayerPeers, FramesCutAtEveryByteAreReassembled)
{
    // The frames are 9, 4, 5, 8 and 11 bytes, 37 in all. The payload 00 00 00 01 looks like a
    // length prefix, but it must still come out as data.
    const std::vector<Bytes> payloads = { "hello", "", "x", Bytes("\0\0\0\1", 4), "framed!" };
    Bytes stream;
    for (const Bytes& payload : payloads)
        stream += frame(payload);
    PeerProcess peer(pythonPeer("stream_peer.py", { "split", hex(stream) }));
    PMabrinConnection connection(TransportTcp, ModeFramed);
    open(connection, portInLine(peer.readLine()));

    std::vector<Bytes> got;
    uint32_t expected = 0;
    // Split k sends the first k bytes and then the other 37 - k, so every cut point from 1 to 36
    // is tried.
    for (size_t k = 1; k < stream.size(); ++k) {
        for (size_t part : { k, stream.size() - k }) {
            expected += uint32_t(part);
            // bytesReceived is cumulative over all splits, so after split k it must reach 37 * k.
            ASSERT_TRUE(events.waitUntil([&] { return connection.bytesReceived() == expected; })) << "split " << k;
            drain(connection, got);
            sendPayload(connection, ""); // lets the peer send the next part
        }
        // Each split must add exactly five messages. Only the last five are compared, in order.
        ASSERT_EQ(got.size(), payloads.size() * k) << "split " << k;
        for (size_t i = 0; i < payloads.size(); ++i)
            ASSERT_EQ(got[got.size() - payloads.size() + i], payloads[i]) << "split " << k;
    }
    EXPECT_EQ(peer.waitExit(), 0);
}

TEST_F(NetworkLayerPeers, FramedWireBytes)
{
    PeerProcess peer(pythonPeer("stream_peer.py", { "record" }));
    PMabrinConnection connection(TransportTcp, ModeFramed);
    open(connection, portInLine(peer.readLine()));
    sendPayload(connection, "ab");
    sendPayload(connection, "");
    // 10 wire bytes = (4 + 2) + (4 + 0): the length prefixes are counted in bytesSent.
    ASSERT_TRUE(events.waitUntil([&] { return connection.bytesSent() == 10; }));
    EXPECT_EQ(connection.messagesSent(), 2u);
    EXPECT_EQ(connection.bytesWaitingSend(), 0u);
    connection.disconnect();
    // The peer prints what it recorded only after the disconnect: the two frames, in hex, back to
    // back.
    EXPECT_EQ(peer.readLine(), "00000002616200000000");
}

TEST_F(NetworkLayerPeers, FramedEchoThroughSocat)
{
    // Port 0 lets socat pick a free port, which it names in its "listening on" notice. PIPE echoes
    // every byte back.
    PeerProcess echo(socat({ "TCP4-LISTEN:0,bind=127.0.0.1", "PIPE" }), PeerProcess::Stream::Errors);
    PMabrinConnection connection(TransportTcp, ModeFramed);
    open(connection, portInLine(echo.readLineContaining("listening on")));

    std::mt19937 random(29);
    std::vector<Bytes> sent;
    uint32_t wireBytes = 0;
    for (int i = 0; i < 2000; ++i) {
        // Payloads of 0 to 1999 bytes; wireBytes adds each 4-byte prefix.
        sent.push_back(randomBytes(random, random() % 2000));
        wireBytes += 4 + uint32_t(sent.back().size());
        sendPayload(connection, sent.back());
    }
    std::vector<Bytes> got;
    ASSERT_TRUE(events.waitUntil([&] {
        // drain runs inside the predicate because waitUntil polls it repeatedly, and got keeps
        // what earlier polls took.
        drain(connection, got);
        return got.size() >= sent.size();
    }));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(connection.messagesSent(), sent.size());
    EXPECT_EQ(connection.bytesSent(), wireBytes);
    // The echo returns the frames unchanged, so the received count equals the sent count.
    EXPECT_EQ(connection.bytesReceived(), wireBytes);
    EXPECT_EQ(connection.bytesWaitingSend(), 0u);
    EXPECT_EQ(connection.bytesWaitingReceive(), 0u);
}

TEST_F(NetworkLayerPeers, BurstOverTheHighWaterMarkThroughAnEchoCompletes)
{
    // Sending everything before reading: reads are held at the mark, the echo stalls behind them,
    // and taking the echoes must get both directions moving again.
    PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
    PMabrinConnection connection(TransportTcp, ModeFramed);
    ASSERT_TRUE(connection.ensureEndpoint());
    // The mark is set after ensureEndpoint, since endpoint() must exist, and before connecting.
    // 30000 messages of 68 wire bytes each, about 2 MB, far exceed it.
    connection.endpoint()->socket().setReceiveHighWater(16384);
    open(connection, portInLine(echo.readLine()));
    constexpr int kCount = 30000;
    for (int i = 0; i < kCount; ++i)
        sendPayload(connection, Bytes(64, char(i)));
    int got = 0;
    ASSERT_TRUE(events.waitUntil([&] {
        MessagePtr message;
        while (connection.receive(message), message) {
            // EXPECT rather than ASSERT, so a wrong payload is recorded without leaving the wait.
            EXPECT_EQ(payloadOf(*message), Bytes(64, char(got)));
            ++got;
        }
        return got == kCount;
    })) << got
        << " of " << kCount;
    EXPECT_EQ(connection.bytesWaitingSend(), 0u);
}

TEST_F(NetworkLayerPeers, RawEchoThroughSocatComesBackInReceiveChunks)
{
    PeerProcess echo(socat({ "TCP4-LISTEN:0,bind=127.0.0.1", "PIPE" }), PeerProcess::Stream::Errors);
    // In raw mode no prefix is added, so the echoed bytes come back in receive-sized chunks with
    // no message boundaries.
    PMabrinConnection connection(TransportTcp, ModeRaw);
    open(connection, portInLine(echo.readLineContaining("listening on")));

    std::mt19937 random(30);
    Bytes sent;
    for (int i = 0; i < 300; ++i) {
        const Bytes piece = randomBytes(random, 1 + random() % 3000);
        sent += piece;
        sendPayload(connection, piece);
    }
    Bytes got;
    uint32_t chunks = 0;
    ASSERT_TRUE(events.waitUntil([&] {
        MessagePtr chunk;
        while (connection.receive(chunk), chunk) {
            // However the sends were cut, no single chunk exceeds 512 bytes.
            EXPECT_LE(chunk->length(), 512u);
            got += payloadOf(*chunk);
            ++chunks;
        }
        return got.size() >= sent.size();
    }));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(connection.messagesReceived(), chunks);
    EXPECT_EQ(connection.messagesSent(), 300u);
    // With no prefixes the byte counts in both directions must match.
    EXPECT_EQ(connection.bytesReceived(), connection.bytesSent());
}

TEST_F(NetworkLayerPeers, DatagramsCapturedBySocat)
{
    const std::string capture = privateFile("udp-capture");
    // Removing any old capture makes the file size start from nothing.
    std::filesystem::remove(capture);
    PeerProcess sink(
        socat({ "-x", "-u", "UDP4-LISTEN:0,bind=127.0.0.1", "CREATE:" + capture }), PeerProcess::Stream::Errors);
    PMabrinConnection connection(TransportUdp, ModeRaw);
    open(connection, portInLine(sink.readLineContaining("listening on")));
    EXPECT_EQ(connection.mode(), ModeFramed) << "a datagram connection takes mode 1";

    std::mt19937 random(31);
    // The sizes include one of exactly 512 and one of 8000, well over a receive chunk: each must
    // still leave as one whole datagram.
    const std::vector<size_t> sizes = { 1, 100, 512, 1400, 37, 8000 };
    Bytes all;
    for (size_t size : sizes) {
        const Bytes datagram = randomBytes(random, size);
        all += datagram;
        sendPayload(connection, datagram);
    }
    ASSERT_TRUE(events.waitUntil([&] {
        std::error_code error;
        // The error_code overload does not throw while the file is missing; it returns
        // (uintmax_t)-1, which never matches.
        return std::filesystem::file_size(capture, error) == all.size();
    }));
    const std::string log = sink.finish();
    std::vector<size_t> seen;
    const std::regex length(R"(length=(\d+) from=)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), length); it != std::sregex_iterator(); ++it)
        seen.push_back(std::stoul((*it)[1].str()));
    EXPECT_EQ(seen, sizes) << "one datagram per message, each whole";
    std::ifstream file(capture, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), all);
    EXPECT_EQ(connection.messagesSent(), sizes.size());
    // Datagrams carry no prefix: 1 + 100 + 512 + 1400 + 37 + 8000 = 10050 bytes.
    EXPECT_EQ(connection.bytesSent(), all.size());
    std::filesystem::remove(capture);
}

TEST_F(NetworkLayerPeers, DatagramsOverTheReceiveSizeAreDropped)
{
    PeerProcess echo(pythonPeer("datagram_echo.py", {}));
    PMabrinConnection connection(TransportUdp, ModeRaw);
    open(connection, portInLine(echo.readLine()));

    sendPayload(connection, Bytes(100, 'a'));
    // Waiting for the first echo gives a known starting count of 100.
    ASSERT_TRUE(events.waitUntil([&] { return connection.bytesReceived() == 100; }));
    sendPayload(connection, Bytes(513, 'b')); // one byte over a receive chunk
    sendPayload(connection, Bytes(512, 'c'));
    // 612 = 100 + 512. Had the 513-byte datagram been taken, the count would include its 513
    // bytes.
    ASSERT_TRUE(events.waitUntil([&] { return connection.bytesReceived() == 612; }));

    std::vector<Bytes> got;
    drain(connection, got);
    EXPECT_EQ(got, (std::vector<Bytes> { Bytes(100, 'a'), Bytes(512, 'c') }));
    EXPECT_EQ(connection.messagesReceived(), 2u);
}

TEST_F(NetworkLayerPeers, PeerClosingMidFrameClosesOnceAndHandsOutNothing)
{
    // The first 7 of the frame's 14 bytes: the 4-byte prefix and "012".
    const Bytes cut = frame("0123456789").substr(0, 7);
    PeerProcess peer(pythonPeer("stream_peer.py", { "close-mid", hex(cut) }));
    PMabrinConnection connection(TransportTcp, ModeFramed);
    open(connection, portInLine(peer.readLine()));
    ASSERT_TRUE(events.waitUntil([&] { return events.closes > 0; }));
    // All 7 bytes are counted even though they never form a message.
    EXPECT_EQ(connection.bytesReceived(), 7u);
    MessagePtr message;
    connection.receive(message);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(connection.status(), StatusNotConnected);
    // An orderly close leaves error 0, unlike the ECONNRESET in the next test.
    EXPECT_EQ(connection.endpoint()->socket().closeError(), 0);
    EXPECT_EQ(events.closes, 1);
    EXPECT_EQ(events.connects, 1);
}

TEST_F(NetworkLayerPeers, ResetKeepsTheDataBeforeItAndItsError)
{
    PeerProcess peer(pythonPeer("stream_peer.py", { "reset", hex(frame("hi")) }));
    PMabrinConnection connection(TransportTcp, ModeFramed);
    open(connection, portInLine(peer.readLine()));
    // 6 = the 4-byte prefix plus "hi".
    ASSERT_TRUE(events.waitUntil([&] { return connection.bytesReceived() == 6; }));
    sendPayload(connection, "");
    ASSERT_TRUE(events.waitUntil([&] { return events.closes > 0; }));
    EXPECT_EQ(connection.endpoint()->socket().closeError(), ECONNRESET);
    EXPECT_EQ(connection.status(), StatusNotConnected);
    std::vector<Bytes> got;
    drain(connection, got);
    // The message that arrived before the reset can still be taken after the close.
    EXPECT_EQ(got, std::vector<Bytes> { "hi" });
    EXPECT_EQ(events.closes, 1);
}

// What waits to be sent is counted in the connection's send budget, and an ended connection frees
// it: a message queued while the connect was pending goes when the connect fails.
TEST_F(NetworkLayerPeers, AFailedConnectFreesWhatWaitedToBeSent)
{
    const int holder = refusingSocket();
    ASSERT_GE(holder, 0);
    PMabrinConnection connection(TransportTcp, ModeRaw);
    // The budget draws on the shared send pool and must be set before the connect, so that
    // messages queued while it is pending are charged.
    const auto budget = std::make_shared<NetworkBudget>(NetworkBudget::sendPool());
    connection.setSendBudget(budget);
    ASSERT_TRUE(connection.ensureEndpoint());
    events.install(connection);
    uint64_t heldWhileQueued = 0;
    const ConnectCompletionWatch watch(seams, [&] {
        sendPayload(connection, "queued while pending");
        // Reads the budget right after queueing, while the connect is still unresolved.
        heldWhileQueued = budget->held();
    });
    ASSERT_TRUE(connection.connect(loopback(boundPort(holder))));
    ASSERT_TRUE(events.waitUntil([&] { return events.connects > 0; }));
    EXPECT_EQ(events.statusAtConnect, StatusRefused);
    EXPECT_EQ(ConnectCompletionWatch::runs(), 1);
    // 20 is the length of "queued while pending"; raw mode adds no prefix.
    EXPECT_EQ(heldWhileQueued, 20u) << "the message was counted while it waited";
    EXPECT_EQ(connection.bytesWaitingSend(), 0u);
    // The refused connect ends the connection, and the queued bytes go back to the pool.
    EXPECT_EQ(budget->held(), 0u);
    ::close(holder);
}

}
