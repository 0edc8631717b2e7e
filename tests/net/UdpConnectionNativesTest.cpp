// UDP connections as a title meets them, against plain datagram sockets and a Python echo on
// 127.0.0.1: one datagram a message each way, none received over 512 bytes or empty, none sent
// over what a datagram holds (refused with a warning), none taken from another sender than the
// peer, and sending that goes on after a datagram the peer's machine refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/NetworkConnections.h"
#include "netpeers/PeerProcess.h"
#include "support/NativeCalls.h"
#include "support/NetEvents.h"
#include "support/NetworkTitle.h"
#include "support/TestNatives.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

class UdpConnectionNatives : public NetworkTitleTest {
protected:
    // Connects 71000 to the port of 127.0.0.1 with the mask (UDP, with or without the object
    // protocol) from the local port (0: any).
    void connect(int port, int32_t mask = 0x20000, int localPort = 0)
    {
        EXPECT_EQ(run("syscall 70022|pop_local 1|push_local 1|push_string \"127.0.0.1:" + std::to_string(port)
                      + "\"|push_int32 " + std::to_string(mask) + "|push_int32 " + std::to_string(localPort)
                      + "|syscall 70001|syscall 990001|push_local 1|syscall 70005|syscall 990001"),
            intArgs({ 71000, 0 }))
            << "connected at once";
    }
    // Sends the string on 71000.
    void send(const std::string& text)
    {
        run("push_int32 71000|syscall 990004|syscall 70003", { textArg(text.c_str()) });
    }
};

std::string bytesOf(std::initializer_list<int32_t> words)
{
    std::string bytes(words.size() * 4, '\0');
    std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

// Each datagram the peer sends is one message: a string of its bytes, an array of its whole
// words; one over the 512 bytes of a receive buffer never arrives, and neither does an empty one.
TEST_F(UdpConnectionNatives, EachDatagramIsOneMessageOfAtMost512Bytes)
{
    PlainDatagramSocket peer;
    connect(peer.port());
    send("hi");
    ASSERT_EQ(peer.receive(), "hi") << "the peer learns the title's address";
    const std::string sent[]
        = { std::string(513, 'x'), std::string(512, 'y'), "", bytesOf({ 1, -2, 3 }), bytesOf({ 7 }) + "ab", "last" };
    for (const std::string& datagram : sent)
        ASSERT_TRUE(peer.reply(datagram));
    ASSERT_TRUE(pumpNetworkUntil([&] { return call(70006).payload == 1; }));
    EXPECT_EQ(textOf(call(70004)), std::string(512, 'y'));
    std::vector<int32_t> words;
    ASSERT_TRUE(pumpNetworkUntil([&] {
        const CVeskoValue array = call(70009);
        words = array.payload ? arrayWordsOf(array) : std::vector<int32_t> {};
        return array.payload != 0;
    }));
    EXPECT_EQ(words, (std::vector<int32_t> { 1, -2, 3 }));
    CVeskoValue floats;
    ASSERT_TRUE(pumpNetworkUntil([&] { return (floats = call(70027)).payload != 0; }));
    EXPECT_EQ(arrayWordsOf(floats), std::vector<int32_t> { 7 }) << "the bytes past the last whole word are dropped";
    CVeskoValue last;
    ASSERT_TRUE(pumpNetworkUntil([&] { return (last = call(70004)).payload != 0; }));
    EXPECT_EQ(textOf(last), "last") << "the datagrams that could not be received were skipped";
    EXPECT_EQ(call(70012), intArg(512 + 12 + 6 + 4)) << "bytes received, of the datagrams received";
    EXPECT_EQ(call(70014), intArg(4));
    EXPECT_EQ(call(70013), intArg(2));
    EXPECT_EQ(call(70015), intArg(1));
    EXPECT_EQ(textOf(call(70028)), "127.0.0.1:" + std::to_string(peer.port()));
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// A message longer than a datagram holds is refused with a warning, raw or through the object
// protocol, and what is sent after it goes out; the longest datagram goes whole, without a length
// header even when the mask asks for framing.
TEST_F(UdpConnectionNatives, AMessageLongerThanADatagramIsNotSent)
{
    for (const int32_t mask : { 0x20000, 0x20001, 0x20002 }) {
        SCOPED_TRACE(mask);
        PlainDatagramSocket peer;
        connect(peer.port(), mask);
        // With the protocol a string travels as a record of 10 bytes more than its characters.
        const size_t longest = mask & 2 ? 65507 - 10 : 65507;
        send(std::string(longest + 1, 'x'));
        EXPECT_EQ(debugger->warnings,
            Texts { "NetworkConnection: Attempted to send a message of 65508 bytes on a connection id 71000 to "
                    "127.0.0.1:"
                + std::to_string(peer.port())
                + ", which uses UDP: a datagram holds at most 65507 bytes, so it is not sent.\n" });
        EXPECT_EQ(call(70011), intArg(0));
        debugger->warnings.clear();
        send(std::string(longest, 'y'));
        send("after");
        EXPECT_EQ(peer.receive().value_or("").size(), 65507u);
        EXPECT_NE(peer.receive().value_or("").find("after"), std::string::npos);
        EXPECT_EQ(call(70015), intArg(2));
        EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
        run("push_int32 71000|syscall 70023");
    }
}

// The refusal that the peer's machine sends back for a datagram to a port nobody listens on is
// reported by the system on a later send: that send goes out all the same, and the connection
// goes on sending once someone listens there.
TEST_F(UdpConnectionNatives, ARefusedDatagramDoesNotStopTheConnection)
{
    int port = 0;
    {
        PlainDatagramSocket gone;
        port = gone.port();
    }
    connect(port);
    for (const char* text : { "a", "b", "c" })
        send(text);
    EXPECT_EQ(call(70011), intArg(0)) << "nothing stays waiting to be sent";
    EXPECT_EQ(call(70015), intArg(3));
    PlainDatagramSocket peer(port);
    ASSERT_EQ(peer.port(), port);
    send("heard");
    EXPECT_EQ(peer.receive(), "heard");
    EXPECT_EQ(call(70005), intArg(0)) << "still connected";
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// A connection takes datagrams only from the address it was connected to; with the object
// protocol each of them carries its values.
TEST_F(UdpConnectionNatives, AConnectionHearsOnlyItsPeer)
{
    PlainDatagramSocket peer;
    PlainDatagramSocket stranger;
    int local = 0;
    {
        PlainDatagramSocket probe;
        local = probe.port();
    }
    connect(peer.port(), 0x20002, local);
    const auto record = [](const char* text) {
        const std::string characters = std::string(text) + '\0';
        return std::string { 17, 0, 0, 0, 1, 0, 0, 0, char(characters.size()) } + characters;
    };
    ASSERT_TRUE(stranger.sendTo(local, record("stranger")));
    ASSERT_TRUE(peer.sendTo(local, record("peer")));
    ASSERT_TRUE(pumpNetworkUntil([&] { return call(70006) == intArg(0x10005); }));
    EXPECT_EQ(textOf(call(70004)), "peer");
    ASSERT_TRUE(peer.sendTo(local, record("again")));
    ASSERT_TRUE(pumpNetworkUntil([&] { return call(70006) == intArg(0x10005); }));
    EXPECT_EQ(textOf(call(70004)), "again") << "nothing of the stranger's came before it";
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

}
