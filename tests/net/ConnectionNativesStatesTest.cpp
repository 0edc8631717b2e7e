// The connection natives as a title meets them in each state of a connection (a handle without a
// record, a record without a connection, connected raw, framed or with the object protocol, ended)
// and at their limits: the local port a connect binds, what disconnect leaves of each kind of
// record, what one message is on each kind of connection, the counters, the callback slots a method
// chooses, the handles running out, and a sentinel under every native's results.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/NativeDeclarations.h"
#include "net/NetworkConnections.h"
#include "net/layer/MabrinAcceptor.h"
#include "netpeers/PeerProcess.h"
#include "support/NativeCalls.h"
#include "support/NetEvents.h"
#include "support/NetworkTitle.h"
#include "support/TestNatives.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

class ConnectionNativesStates : public NetworkTitleTest {
protected:
    // Makes the next connection handle and connects it to the address with the mask and local
    // port; the connect's result.
    CVeskoValue connect(const std::string& address, int32_t mask, int32_t localPort = 0)
    {
        return run("syscall 70022|pop_local 1|push_local 1|push_string \"" + address + "\"|push_int32 "
            + std::to_string(mask) + "|push_int32 " + std::to_string(localPort) + "|syscall 70001|syscall 990001")
            .at(0);
    }
};

std::string loopback(const std::string& port)
{
    return "127.0.0.1:" + port;
}

int peerPortOf(int fd)
{
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
}

// A connect binds the local port it is given; one that cannot be bound (in use, or outside
// 1..65535) fails with a warning and leaves the record without a connection. A mask with both
// transports is TCP.
TEST_F(ConnectionNativesStates, ConnectBindsTheLocalPortItIsGiven)
{
    PlainListener peer;
    ASSERT_GT(peer.port(), 0);
    const std::string address = loopback(std::to_string(peer.port()));
    const int local = freeLoopbackPort();
    EXPECT_EQ(connect(address, 0x30000, local), intArg(71000));
    const int accepted = peer.accept();
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(peerPortOf(accepted), local) << "the peer sees the port the title chose";
    ::close(accepted);
    PlainListener holder; // its port is taken
    for (const int32_t port : { holder.port(), -1, 65536 }) {
        debugger->warnings.clear();
        EXPECT_EQ(connect(address, 0x10000, port), intArg(0)) << port;
        EXPECT_EQ(debugger->warnings,
            Texts { "NetworkConnection: Attempted to connect a connection id 71001 with a specified local port "
                + std::to_string(port) + ", which we were unable to bind to.\n" });
        EXPECT_EQ(connectionInfoOfHandle(71001)->connection, nullptr) << port;
        run("push_int32 71001|syscall 70023");
    }
}

// Disconnect empties the slots of any record: a record without a connection keeps only that, an
// acceptor's stops listening and has no acceptor left; a handle without a record is left alone.
TEST_F(ConnectionNativesStates, DisconnectLeavesEachKindOfRecordUsable)
{
    run("syscall 70022|pop_local 1|push_local 1|syscall 990004|push_int8 3|syscall 990004|"
        "push_string \"closed(O)V\"|syscall 70020|push_local 1|syscall 70002",
        { objectArg(listener), objectArg(listener) });
    EXPECT_EQ(connectionRecords().at(71000)->slot(SlotClose).receiver, 0u);
    EXPECT_EQ(run("push_int32 65536|push_int8 0|syscall 70101|pop_local 1|push_local 1|push_int8 0|syscall 70103|"
                  "push_local 1|syscall 70105|syscall 990001|push_local 1|syscall 70002|push_local 1|syscall 70105|"
                  "syscall 990001|push_int32 71050|syscall 70002"),
        intArgs({ 1, 0 }));
    EXPECT_EQ(debugger->warnings,
        Texts { "NetworkConnection: Attempted to check is-active on an acceptor id 71001, for which there isn't an "
                "actual underlying acceptor.\n" });
    ASSERT_NE(connectionRecords().count(71001), 0u) << "the record stays";
}

// A framed connection gives one whole message a call, however its bytes were read: the bytes
// waiting are those of reads not yet put together, so they read 0 while a message already put
// together waits. A message of fewer than 4 bytes is an empty array; the bytes past the last
// whole word are dropped.
TEST_F(ConnectionNativesStates, AFramedConnectionGivesOneMessageACall)
{
    const std::string frames = "00000002"
                               "6162"
                               "00000001"
                               "63"
                               "0000000c"
                               "01000000feffffff03000000"
                               "0000000a"
                               "0000803f000000c06162"
                               "00000000"
                               "00000000"
                               "00000000";
    PeerProcess peer(pythonPeer("stream_peer.py", { "close-mid", frames }));
    EXPECT_EQ(connect(loopback(peer.readLine()), 0x10001), intArg(71000));
    const int32_t total = int32_t(frames.size() / 2);
    ASSERT_TRUE(pumpNetworkUntil([&] { return call(70012) == intArg(total) && call(70005) == intArg(3); }));
    EXPECT_EQ(call(70010), intArg(total)) << "nothing taken yet";
    EXPECT_EQ(call(70006), intArg(1));
    EXPECT_EQ(textOf(call(70004)), "ab");
    EXPECT_EQ(call(70010), intArg(0)) << "the read is all put together";
    EXPECT_EQ(call(70006), intArg(1)) << "while the next message waits";
    EXPECT_EQ(textOf(call(70004)), "c");
    const CVeskoValue ints = call(70009);
    EXPECT_EQ(vmGetArrayInfo(ints.payload).lo, 1);
    EXPECT_EQ(arrayWordsOf(ints), (std::vector<int32_t> { 1, -2, 3 }));
    const CVeskoValue floats = call(70027);
    ASSERT_EQ(floats.type, VESKO_ARRAY_BIT | VESKO_FLOAT);
    EXPECT_EQ(arrayWordsOf(floats), (std::vector<int32_t> { 0x3f800000, int32_t(0xc0000000) }));
    const CVeskoValue none = call(70009);
    EXPECT_EQ(vmGetArrayInfo(none.payload).hi, 0) << "an empty message: an empty array 1..0";
    EXPECT_EQ(arrayWordsOf(call(70027)), std::vector<int32_t> {});
    const CVeskoValue empty = call(70004);
    EXPECT_NE(empty.payload, 0u) << "the empty string, not the null one";
    EXPECT_EQ(textOf(empty), "");
    EXPECT_EQ(call(70004), (CVeskoValue { VESKO_STRING, 0 })) << "nothing waits";
    EXPECT_EQ(call(70009), (CVeskoValue { VESKO_ARRAY_BIT | VESKO_INT32, 0 }));
    EXPECT_EQ(call(70006), intArg(0));
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// On a raw connection a message is what one read took, at most 512 bytes: a longer text comes
// back in pieces, and an array gets the whole words of one read. A framed connection reads up to
// 16 KiB at once. The counters count the bytes as they travelled, framing headers included.
TEST_F(ConnectionNativesStates, RawMessagesAreReadsOfAtMost512Bytes)
{
    PeerProcess raw(pythonPeer("stream_peer.py", { "echo" }));
    PeerProcess framed(pythonPeer("stream_peer.py", { "echo" }));
    EXPECT_EQ(connect(loopback(raw.readLine()), 0x10000), intArg(71000));
    EXPECT_EQ(connect(loopback(framed.readLine()), 0x10001), intArg(71001));
    const std::string text(2000, 't');
    for (const char* handle : { "71000", "71001" })
        run(std::string("push_int32 ") + handle + "|syscall 990004|syscall 70003", { textArg(text.c_str()) });
    std::string back;
    int pieces = 0;
    ASSERT_TRUE(pumpNetworkUntil([&] {
        const CVeskoValue piece = call(70004);
        if (piece.payload) {
            EXPECT_LE(textOf(piece).size(), 512u);
            back += textOf(piece);
            ++pieces;
        }
        return back.size() >= text.size();
    }));
    EXPECT_EQ(back, text);
    EXPECT_EQ(call(70014), intArg(pieces));
    CVeskoValue whole;
    ASSERT_TRUE(pumpNetworkUntil([&] { return (whole = call(70004, 71001)).payload != 0; }));
    EXPECT_EQ(textOf(whole), text);
    EXPECT_EQ(call(70012, 71001), intArg(2004));
    EXPECT_EQ(call(70013, 71001), intArg(2004));
    EXPECT_EQ(call(70015, 71001), intArg(1));
    EXPECT_EQ(call(70011, 71001), intArg(0));
    EXPECT_LT(call(70014, 71001).payload, 4u) << "reads of more than 512 bytes";

    PeerProcess cut(pythonPeer("stream_peer.py", { "close-mid", "07000000616263" }));
    EXPECT_EQ(connect(loopback(cut.readLine()), 0x10000), intArg(71002));
    CVeskoValue words;
    ASSERT_TRUE(pumpNetworkUntil([&] { return (words = call(70009, 71002)).payload != 0; }));
    EXPECT_EQ(arrayWordsOf(words), std::vector<int32_t> { 7 });
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// With the object protocol the receive natives take values in arrival order: each gives the null
// value, without a report, while a value of another type waits in front.
TEST_F(ConnectionNativesStates, ProtocolValuesAreTakenInTheirOrder)
{
    PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
    EXPECT_EQ(connect(loopback(echo.readLine()), 0x10003), intArg(71000));
    const VeskoArrayInfo ints = vmNewArray(VESKO_INT32, 1, 2);
    const VeskoArrayInfo floats = vmNewArray(VESKO_FLOAT, 1, 1);
    reinterpret_cast<int32_t*>(ints.data)[1] = 9;
    reinterpret_cast<float*>(floats.data)[0] = 2.5f;
    vmLockArray(ints.handle, 1);
    vmLockArray(floats.handle, 1);
    run("push_int32 71000|syscall 990004|syscall 70008|push_int32 71000|syscall 990004|syscall 70026|"
        "push_int32 71000|syscall 990004|syscall 70016|push_int32 71000|push_int8 0|syscall 70003|"
        "push_int32 71000|syscall 990004|syscall 70008",
        { arrayArg(VESKO_INT32, ints.handle), arrayArg(VESKO_FLOAT, floats.handle), objectArg(listener),
            arrayArg(VESKO_FLOAT, floats.handle) });
    EXPECT_EQ(debugger->warnings,
        Texts {
            "ZFKNetVeskoProtocol: Array of unhandled type in Array " + std::to_string(int32_t(floats.handle)) + "." })
        << "with the protocol a FLOAT array is no INT32 array: a warning, nothing sent";
    debugger->warnings.clear();
    ASSERT_TRUE(pumpNetworkUntil([] { return connectionInfoOfHandle(71000)->queuedValues() == 4; }));
    struct Step {
        int native;
        uint32_t type; // of the value the native gives, or of what moreToReceive reads
        bool value;    // a value (not null) comes
    };
    const Step steps[] = {
        { 70006, 0x10007, true },
        { 70027, VESKO_ARRAY_BIT | VESKO_FLOAT, false },
        { 70004, VESKO_STRING, false },
        { 70017, VESKO_OBJECT, false },
        { 70009, VESKO_ARRAY_BIT | VESKO_INT32, true },
        { 70006, 0x10008, true },
        { 70027, VESKO_ARRAY_BIT | VESKO_FLOAT, true },
        { 70006, VESKO_OBJECT, true },
        { 70009, VESKO_ARRAY_BIT | VESKO_INT32, false },
        { 70017, VESKO_OBJECT, true },
        { 70006, VESKO_STRING, true },
        { 70004, VESKO_STRING, true },
        { 70006, 0, false },
    };
    for (const Step& step : steps) {
        const CVeskoValue got = call(step.native);
        if (step.native == 70006) {
            EXPECT_EQ(got, intArg(int32_t(step.type)));
            continue;
        }
        EXPECT_EQ(got.type, step.type) << step.native;
        EXPECT_EQ(got.payload != 0, step.value) << step.native;
    }
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// Arguments a connection's send natives refuse, with their reports.
TEST_F(ConnectionNativesStates, SendsReportWhatTheyRefuse)
{
    PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
    EXPECT_EQ(connect(loopback(echo.readLine()), 0x10000), intArg(71000));
    run("syscall 70022|pop"); // 71001: a record without a connection
    const VeskoArrayInfo floats = vmNewArray(VESKO_FLOAT, 1, 1);
    const VeskoArrayInfo ints = vmNewArray(VESKO_INT32, 1, 1);
    const VeskoArrayInfo grid = vmNewArray(VESKO_CHAR | VESKO_2D_BIT, 1, 2);
    const struct {
        int native;
        uint32_t handle;
        CVeskoValue argument;
        const char* report; // a script error
        const char* warning;
    } cases[] = {
        { 70008, 71000, arrayArg(VESKO_FLOAT, floats.handle),
            "NetworkConnection:sendIntArray was passed an array of FLOAT[]\n", nullptr },
        { 70026, 71000, arrayArg(VESKO_INT32, ints.handle),
            "NetworkConnection:sendFloatArray was passed an array of INT32[]\n", nullptr },
        { 70026, 71000, arrayArg(VESKO_FLOAT, 0), "NetworkConnection:sendFloatArray was passed a null array\n",
            nullptr },
        { 70003, 71000, { VESKO_STRING, 0 }, "NetworkConnection:sendString was passed a null array\n", nullptr },
        { 70003, 71000, { VESKO_CHAR | VESKO_2D_BIT, grid.handle },
            "NetworkConnection:sendString was passed an array of CHAR[][]\n", nullptr },
        { 70016, 71000, objectArg(listener),
            "NetworkConnection: Attempted to send an object on a connection id 71000, which is not using Vesko "
            "Protocol.\n",
            nullptr },
        { 70026, 71001, arrayArg(VESKO_FLOAT, floats.handle), nullptr,
            "NetworkConnection: Attempted to send an Float Array on a connection id 71001, which does not have an "
            "underlying Mabrin connection.\n" },
        { 70008, 71001, arrayArg(VESKO_INT32, ints.handle), nullptr,
            "NetworkConnection: Attempted to send an Int Array on a connection id 71001, which does not have an "
            "underlying Mabrin connection.\n" },
    };
    for (const auto& c : cases) {
        debugger->warnings.clear();
        const SentinelCall sent = callAroundSentinel(runner, c.native, { intArg(int32_t(c.handle)), c.argument }, 0);
        EXPECT_TRUE(sent.sentinelKept) << c.native;
        EXPECT_EQ(sent.errors, c.report ? Texts { c.report } : Texts {}) << c.native;
        EXPECT_EQ(debugger->warnings, c.warning ? Texts { c.warning } : Texts {}) << c.native;
    }
    EXPECT_EQ(call(70013), intArg(0)) << "nothing was sent";
}

// The slot a receive method's signature chooses with slot 0, and what the callback natives
// ignore: a receiver that is no object, a class handle that is no class.
TEST_F(ConnectionNativesStates, CallbackSlotsFollowTheMethodsSignature)
{
    run("syscall 70022|pop");
    const struct {
        const char* method;
        int slot; // -1: refused with a warning
    } cases[] = {
        { "a(OO)V", SlotReceive },
        { "a(OC)V", SlotReceive },
        { "a(OI)V", SlotReceive },
        { "a(OF)V", SlotReceive },
        { "a(OC[)V", SlotString },
        { "a(OI[)V", SlotIntArray },
        { "a(OF[)V", SlotFloatArray },
        { "a(OO[)V", SlotObjectArray },
        { "a(OB[)V", SlotReceive },
        { "a(OB)V", -1 },
        { "a(O", -1 },
        { "a(", -1 },
        { "a", -1 },
    };
    for (const auto& c : cases) {
        debugger->warnings.clear();
        run(std::string("push_int32 71000|push_int8 0|push_int8 0|syscall 990004|push_string \"") + c.method
                + "\"|syscall 70020",
            { objectArg(listener) });
        std::vector<int> filled;
        for (int slot = 0; slot < CallbackSlotCount; ++slot)
            if (connectionRecords().at(71000)->slot(slot).receiver)
                filled.push_back(slot);
        EXPECT_EQ(filled, c.slot < 0 ? std::vector<int> {} : std::vector<int> { c.slot }) << c.method;
        EXPECT_EQ(debugger->warnings,
            c.slot < 0 ? Texts { "NetworkConnection: Attempted to set a receive object-callback on a connection id "
                                 "71000, with an invalid method type "
                + std::string(c.method) + ".\n" }
                       : Texts {})
            << c.method;
        run("push_int32 71000|syscall 70002");
    }
    debugger->warnings.clear();
    run("push_int32 71000|push_int8 0|push_int32 -1|syscall 990004|push_string \"closed(O)V\"|syscall 70020",
        { objectArg(listener) });
    EXPECT_EQ(debugger->warnings,
        Texts { "NetworkConnection: Attempted to set an object-callback on a connection id 71000, with the callback "
                "slot -1, which does not exist.\n" });
    debugger->warnings.clear();
    run("push_int32 71000|push_int8 0|push_int8 3|push_int32 12|push_string \"closed(O)V\"|syscall 70020|"
        "push_int32 71000|push_int8 0|push_int8 3|push_int32 4000000|push_string \"closed(O)V\"|syscall 70020|"
        "push_int32 71000|push_int8 0|push_int8 3|push_int32 3000000|push_string \"closed(O)V\"|syscall 70021|"
        "push_int32 71000|push_int8 0|push_int8 2|syscall 990004|push_string \"connected(O)V\"|syscall 70021",
        { { VESKO_INT32, scripts.listenerClass } });
    const ConnectionInfoBase& record = *connectionRecords().at(71000);
    EXPECT_EQ(record.slot(SlotClose).receiver, 0u);
    EXPECT_EQ(record.slot(SlotConnect).receiver, scripts.listenerClass);
    EXPECT_FALSE(record.slot(SlotConnect).objectCallback);
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// Every handle of a range in use: the natives that make handles warn and give 0.
TEST_F(ConnectionNativesStates, MakingAHandleWhenAllAreInUseWarns)
{
    std::string fill;
    for (int i = 0; i < 100; ++i)
        fill += "syscall 70022|pop|syscall 70201|pop|";
    EXPECT_EQ(run(fill
                  + "syscall 70022|syscall 990001|push_int32 65536|push_int8 0|syscall 70101|syscall 990001|"
                    "syscall 70201|syscall 990001"),
        intArgs({ 0, 0, 0 }));
    EXPECT_EQ(debugger->warnings,
        (Texts { "NetworkConnection: Unable to create a new connection, because we are out of handles.\n",
            "NetworkConnection: Unable to create a new acceptor, because we are out of handles.\n",
            "NetworkConnection: Unable to create a new HTTP connection, because we are out of handles.\n" }));
    debugger->warnings.clear();
    EXPECT_EQ(run("push_int32 71042|syscall 70023|syscall 70022|syscall 990001"), intArgs({ 71042 }))
        << "a deleted handle is made again";
}

// Without the protocol a string goes as its characters up to the first zero: all of them when it
// has none, none of an array without elements.
TEST_F(ConnectionNativesStates, AStringGoesUpToItsFirstZero)
{
    PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
    EXPECT_EQ(connect(loopback(echo.readLine()), 0x10001), intArg(71000));
    const auto characters = [](const std::string& bytes) {
        const VeskoArrayInfo array = vmNewArray(VESKO_CHAR, 1, int32_t(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), array.data);
        vmLockArray(array.handle, 1);
        return CVeskoValue { VESKO_STRING, array.handle };
    };
    run("push_int32 71000|syscall 990004|syscall 70003|push_int32 71000|syscall 990004|syscall 70003|"
        "push_int32 71000|syscall 990004|syscall 70003",
        { characters(std::string("ab\0cd", 5)), characters("xyz"), characters("") });
    std::vector<std::string> back;
    ASSERT_TRUE(pumpNetworkUntil([&] {
        const CVeskoValue text = call(70004);
        if (text.payload)
            back.push_back(textOf(text));
        return back.size() == 3;
    }));
    EXPECT_EQ(back, (std::vector<std::string> { "ab", "xyz", "" }));
    EXPECT_EQ(call(70013), intArg(3 * 4 + 2 + 3));
}

// A listener whose queue of connections is full: a connect to it stays pending.
class FullListener {
public:
    FullListener()
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 0) == 0
            && getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        m_queued = plainConnect(m_port);
    }
    ~FullListener()
    {
        ::close(m_queued);
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int m_port = 0;
    int m_queued = -1;
};

// NetworkConnection:isConnected and NetworkConnection:remoteAddress through a connection's states:
// connecting (to a listener whose queue is full), refused, connected, and ended by the peer.
TEST_F(ConnectionNativesStates, TheStateAndThePeerFollowTheConnection)
{
    FullListener full;
    ASSERT_GT(full.port(), 0);
    const int nobody = freeLoopbackPort();
    PeerProcess closing(pythonPeer("stream_peer.py", { "close-mid", "" }));
    const std::string closingPort = closing.readLine();
    EXPECT_EQ(connect(loopback(std::to_string(full.port())), 0x10000), intArg(71000));
    EXPECT_EQ(connect(loopback(std::to_string(nobody)), 0x10000), intArg(71001));
    EXPECT_EQ(connect(loopback(closingPort), 0x10000), intArg(71002));
    ASSERT_TRUE(pumpNetworkUntil([&] { return call(70005, 71001) == intArg(4) && call(70005, 71002) == intArg(3); }));
    EXPECT_EQ(call(70005, 71000), intArg(1));
    EXPECT_EQ(textOf(call(70028, 71000)), "0.0.0.0:0") << "no peer while connecting";
    EXPECT_EQ(textOf(call(70028, 71002)), loopback(closingPort)) << "the peer it had";
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// NetworkConnection:accept takes the connection waiting on its port onto a handle whose own
// connection has ended and holds nothing; one still connecting, or ended with data not taken,
// keeps its connection and the waiting one stays.
TEST_F(ConnectionNativesStates, AcceptReplacesOnlyAConnectionThatEndedEmpty)
{
    FullListener full;
    ASSERT_GT(full.port(), 0);
    PeerProcess sending(pythonPeer("stream_peer.py", { "close-mid", "6869" }));
    PeerProcess silent(pythonPeer("stream_peer.py", { "close-mid", "" }));
    EXPECT_EQ(connect(loopback(std::to_string(full.port())), 0x10000), intArg(71000));
    EXPECT_EQ(connect(loopback(sending.readLine()), 0x10000), intArg(71001));
    EXPECT_EQ(connect(loopback(silent.readLine()), 0x10000), intArg(71002));
    ASSERT_TRUE(pumpNetworkUntil([&] {
        return call(70005, 71001) == intArg(3) && call(70006, 71001) == intArg(1) && call(70005, 71002) == intArg(3);
    }));
    EXPECT_EQ(call(70005, 71000), intArg(1)) << "still connecting";
    EXPECT_EQ(run("push_int32 71002|push_int32 -1|push_int32 65536|syscall 70007|syscall 990001"), intArgs({ 0 }));
    EXPECT_EQ(debugger->warnings,
        Texts { "NetworkConnection: Attempted to accept on a connection id 71002 with a local port -1, which we were "
                "unable to listen on.\n" });
    debugger->warnings.clear();
    EXPECT_EQ(run("push_int32 71002|push_int8 0|push_int32 65536|syscall 70007|syscall 990001"), intArgs({ 0 }));
    PMabrinAcceptor* shared = sharedListener(0, 0x10000);
    ASSERT_NE(shared, nullptr);
    const int client = plainConnect(boundPort(shared->endpoint()->socket().descriptor()));
    ASSERT_GE(client, 0);
    std::vector<CVeskoValue> accepted;
    ASSERT_TRUE(pumpNetworkUntil([&] {
        debugger->warnings.clear();
        accepted = run("push_int32 71000|push_int8 0|push_int32 65536|syscall 70007|syscall 990001|"
                       "push_int32 71001|push_int8 0|push_int32 65536|syscall 70007|syscall 990001|"
                       "push_int32 71002|push_int8 0|push_int32 65536|syscall 70007|syscall 990001");
        return accepted.back() != intArg(0);
    }));
    EXPECT_EQ(accepted, intArgs({ 0, 0, 71002 }));
    EXPECT_EQ(debugger->warnings,
        (Texts { "NetworkConnection: Attempted to accept on a connection id 71000, which already has a connection "
                 "that is open or holds what it received.\n",
            "NetworkConnection: Attempted to accept on a connection id 71001, which already has a connection that is "
            "open or holds what it received.\n" }));
    EXPECT_EQ(call(70005, 71002), intArg(0));
    EXPECT_EQ(textOf(call(70004, 71001)), "hi") << "what the ended connection received is still there";
    ::close(client);
}

// The arguments of a native as its declaration lists them: the handle for CONNECTION, a method's
// text for STRING, 0 for INT32 and ANY, the Listener for OBJECT, small arrays for INT32[] and
// FLOAT[].
std::vector<CVeskoValue> argumentsOf(const NativeDeclaration& native, uint32_t handle, uint32_t object)
{
    std::vector<CVeskoValue> arguments;
    std::istringstream list(native.arguments);
    for (std::string argument; std::getline(list, argument, ',');) {
        const std::string type = argument.substr(argument.find(':') + 1);
        if (type == "CONNECTION")
            arguments.push_back(intArg(int32_t(handle)));
        else if (type == "STRING")
            arguments.push_back(textArg("a(OO)V"));
        else if (type == "OBJECT")
            arguments.push_back(objectArg(object));
        else if (type == "INT32[]" || type == "FLOAT[]")
            arguments.push_back(type == "INT32[]" ? arrayArg(VESKO_INT32, vmNewArray(VESKO_INT32, 1, 2).handle)
                                                  : arrayArg(VESKO_FLOAT, vmNewArray(VESKO_FLOAT, 1, 2).handle));
        else
            arguments.push_back(intArg(0));
    }
    return arguments;
}

// Every native leaves its results, and nothing else, over what was on the stack: with a handle
// out of range, one without a record, a raw connection, an acceptor and an HTTP request; the
// natives that end what a handle names run last.
TEST_F(ConnectionNativesStates, EveryNativeLeavesExactlyItsResults)
{
    PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
    EXPECT_EQ(connect(loopback(echo.readLine()), 0x10000), intArg(71000));
    EXPECT_EQ(run("push_int32 65536|push_int8 0|syscall 70101|syscall 990001|syscall 70201|syscall 990001"),
        intArgs({ 71001, 71100 }));
    const std::set<int> ending = { 70001, 70002, 70023, 70025, 70102, 70202 };
    const auto callAll = [&](uint32_t handle, bool endingOnes) {
        for (const int number : registeredNumbersOf(7)) {
            if (ending.count(number) != size_t(endingOnes))
                continue;
            const NativeDeclaration& native = *nativeDeclaration(number);
            const SentinelCall call
                = callAroundSentinel(runner, number, argumentsOf(native, handle, listener), *native.results ? 1 : 0);
            EXPECT_TRUE(call.sentinelKept) << number << " on " << handle;
        }
    };
    for (const uint32_t handle : { 5u, 71050u, 71000u, 71001u, 71100u })
        callAll(handle, false);
    for (const uint32_t handle : { 5u, 71050u, 71000u, 71001u, 71100u })
        callAll(handle, true);
}

}
