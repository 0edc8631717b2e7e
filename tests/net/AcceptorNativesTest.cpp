// Acceptors as a title meets them when it takes connections itself (NetworkConnection:
// acceptorAccept, without an accept callback), with peers connecting on 127.0.0.1: the object each
// connection becomes, what a title's NetworkConnection class may lack or do in its constructor,
// the handles running out, and the acceptor natives' refusals.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/NetworkConnections.h"
#include "support/NativeCalls.h"
#include "support/NetEvents.h"
#include "support/NetworkTitle.h"
#include "support/TestNatives.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

// Makes an acceptor (the mask; port 0: any) with the Listener's close callback and starts it
// listening without an accept callback; its handle, and the port it listens on.
struct Listening {
    uint32_t handle = 0;
    int port = 0;
};

class AcceptorNatives : public NetworkTitleTest {
protected:
    explicit AcceptorNatives(const std::string& connectionClass = kNetworkConnectionClass)
        : NetworkTitleTest("", connectionClass)
    {
    }

    Listening listen(int32_t mask)
    {
        Listening made;
        made.handle = run("push_int32 " + std::to_string(mask)
                + "|push_int8 0|syscall 70101|pop_local 1|push_local 1|syscall 990004|push_int8 3|syscall 990004|"
                  "push_string \"closed(O)V\"|syscall 70020|push_local 1|push_int8 0|syscall 70103|push_local 1|"
                  "syscall 990001",
            { objectArg(listener), objectArg(listener) })
                          .at(0)
                          .payload;
        const auto& record = static_cast<const AcceptorInfo&>(*connectionRecords().at(made.handle));
        made.port = boundPort(record.acceptor->endpoint()->socket().descriptor());
        return made;
    }

    // NetworkConnection:acceptorAccept on the handle until a connection comes (supplied feeds the
    // constructor each time); what the title recorded, the object last.
    std::vector<CVeskoValue> acceptOn(uint32_t handle, const std::vector<CVeskoValue>& supplied = {})
    {
        std::vector<CVeskoValue> got;
        EXPECT_TRUE(pumpNetworkUntil([&] {
            got = run("push_int32 " + std::to_string(handle) + "|syscall 70106|syscall 990001", supplied);
            return got.back().payload != 0 || !debugger->warnings.empty();
        }));
        return got;
    }
};

// The peer's end has closed: what it reads is the end (0 bytes) or a reset.
bool closedOnThePeer(int fd)
{
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

TEST_F(AcceptorNatives, AcceptTakesOneWaitingConnectionAsAnObject)
{
    const Listening acceptor = listen(0x10001);
    EXPECT_EQ(run("push_int32 " + std::to_string(acceptor.handle) + "|syscall 70106|syscall 990001"),
        std::vector<CVeskoValue> { objectArg(0) })
        << "none waits yet: no warning";
    const int client = plainConnect(acceptor.port);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::send(client, "\0\0\0\2hi", 6, 0), 6);
    const std::vector<CVeskoValue> got = acceptOn(acceptor.handle);
    ASSERT_EQ(got.size(), 1u);
    const VeskoObjectInfo object = vmGetObjectInfo(got[0].payload);
    ASSERT_EQ(object.memberCount, 2);
    EXPECT_EQ(object.members[1].payload, 71001u) << "made by _new_(II)V with the new handle";
    EXPECT_EQ(object.members[2].payload, 0x10001u) << "and the framed mask";
    const CallbackSlot& close = connectionRecords().at(71001)->slot(SlotClose);
    EXPECT_EQ(close.receiver, listener) << "the acceptor's callbacks";
    EXPECT_EQ(close.self, got[0].payload) << "with the object as self";
    CVeskoValue text;
    ASSERT_TRUE(pumpNetworkUntil([&] {
        text = run("push_int32 71001|syscall 70004|syscall 990001").at(0);
        return text.payload != 0;
    }));
    EXPECT_EQ(textOf(text), "hi");
    EXPECT_EQ(run("push_int32 " + std::to_string(acceptor.handle) + "|syscall 70105|syscall 990001"), intArgs({ 1 }))
        << "a count of 0 listens on";
    EXPECT_EQ(run("push_int32 " + std::to_string(acceptor.handle) + "|syscall 70104|push_int32 "
                  + std::to_string(acceptor.handle) + "|syscall 70105|syscall 990001"),
        intArgs({ 0 }))
        << "until it is stopped";
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
    ::close(client);
}

// A connection that finds every handle in use is closed, with a warning naming its peer.
TEST_F(AcceptorNatives, AConnectionFindingEveryHandleInUseIsClosed)
{
    const Listening acceptor = listen(0x10000);
    std::string fill;
    for (int i = 0; i < 99; ++i)
        fill += "syscall 70022|pop|";
    run(fill);
    const int client = plainConnect(acceptor.port);
    ASSERT_GE(client, 0);
    EXPECT_EQ(acceptOn(acceptor.handle), std::vector<CVeskoValue> { objectArg(0) });
    EXPECT_EQ(debugger->warnings,
        Texts { "NetworkConnection: Unable to accept a connection from 127.0.0.1:" + std::to_string(boundPort(client))
            + " on an acceptor id 71000, because we are out of handles; it is closed.\n" });
    EXPECT_TRUE(closedOnThePeer(client));
    ::close(client);
}

// An acceptor on a port another one listens on does not listen, without a word: only
// NetworkConnection:isAcceptorActive tells.
TEST_F(AcceptorNatives, AnAcceptorOnAPortInUseDoesNotListen)
{
    const Listening first = listen(0x10000);
    EXPECT_EQ(run("push_int32 65536|push_int32 " + std::to_string(first.port)
                  + "|syscall 70101|pop_local 1|push_local 1|push_int8 0|syscall 70103|push_local 1|syscall 70105|"
                    "syscall 990001"),
        intArgs({ 0 }));
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// The acceptor natives' refusals of a mask, a port and a handle.
TEST_F(AcceptorNatives, RefusalsWarnAndGiveNeutralResults)
{
    run("syscall 70022|pop"); // 71000: a connection's record
    const struct {
        const char* body;
        std::vector<CVeskoValue> values;
        const char* warning;
    } cases[] = {
        { "push_int8 0|push_int8 0|syscall 70101|syscall 990001", intArgs({ 0 }),
            "NetworkConnection: Attempted to create a new acceptor using an unknown protocol.\n" },
        { "push_int32 65536|push_int32 -1|syscall 70101|syscall 990001", intArgs({ 0 }),
            "NetworkConnection: Attempted to create a new acceptor on port -1, which does not exist.\n" },
        { "push_int32 71000|syscall 70104", {},
            "NetworkConnection: Attempted to deactivate an acceptor id 71000, which doesn't appear to be an acceptor "
            "handle.\n" },
        { "push_int32 71050|syscall 70102", {}, nullptr },
        { "push_int32 71000|syscall 70102|push_int32 71000|syscall 70005|syscall 990001", intArgs({ 2 }),
            "NetworkConnection: Attempted to check connectivity on a connection id 71000, which does not have an "
            "underlying Mabrin connection.\n" },
    };
    for (const auto& c : cases) {
        debugger->warnings.clear();
        EXPECT_EQ(run(c.body), c.values) << c.body;
        EXPECT_EQ(debugger->warnings, c.warning ? Texts { c.warning } : Texts {}) << c.body;
    }
}

class AcceptorWithoutConnectionClass : public AcceptorNatives {
protected:
    AcceptorWithoutConnectionClass()
        : AcceptorNatives("")
    {
    }
};

// Without a NetworkConnection class the connection is closed, with a warning, and its handle
// stays free.
TEST_F(AcceptorWithoutConnectionClass, TheConnectionIsClosed)
{
    const Listening acceptor = listen(0x10000);
    const int client = plainConnect(acceptor.port);
    ASSERT_GE(client, 0);
    EXPECT_EQ(acceptOn(acceptor.handle), std::vector<CVeskoValue> { objectArg(0) });
    EXPECT_EQ(debugger->warnings,
        Texts { "NetworkConnection: Could not find the NetworkConnection class while accepting on an acceptor id "
                "71000.\n" });
    EXPECT_EQ(infoOfHandle(71001), nullptr);
    EXPECT_TRUE(closedOnThePeer(client));
    ::close(client);
}

class AcceptorWithoutConstructor : public AcceptorNatives {
protected:
    AcceptorWithoutConstructor()
        : AcceptorNatives(".class NetworkConnection\n.member handle INT32 0\n")
    {
    }
};

// A NetworkConnection class without _new_(II)V still gives the object (its members as declared),
// and the stack is left as it was.
TEST_F(AcceptorWithoutConstructor, TheObjectIsMadeAsDeclared)
{
    const Listening acceptor = listen(0x10000);
    const int client = plainConnect(acceptor.port);
    ASSERT_GE(client, 0);
    SentinelCall accepted;
    ASSERT_TRUE(pumpNetworkUntil([&] {
        accepted = callAroundSentinel(runner, 70106, { intArg(int32_t(acceptor.handle)) }, 1);
        return accepted.results.at(0).payload != 0;
    }));
    EXPECT_TRUE(accepted.sentinelKept);
    EXPECT_EQ(vmGetObjectInfo(accepted.results[0].payload).members[1].payload, 0u);
    EXPECT_EQ(connectionRecords().at(71001)->slot(SlotClose).self, accepted.results[0].payload);
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
    ::close(client);
}

// A constructor that disconnects its handle plus the first value supplied, then deletes its handle
// plus the second, recording its handle.
class AcceptorWithBusyConstructor : public AcceptorNatives {
protected:
    AcceptorWithBusyConstructor()
        : AcceptorNatives(R"(
.class NetworkConnection
.member handle INT32 0
.member mask INT32 0
.method _new_(II)V
.locals INT32 INT32
.args 2
  push_local 1
  syscall 990001
  push_local 1
  syscall 990004
  add_int
  syscall 70002
  push_local 1
  syscall 990004
  add_int
  syscall 70023
  return
)")
    {
    }
};

// What the constructor did to the records decides whether the new connection inherits the
// acceptor's callbacks: not when the acceptor lost its acceptor or went, nor when the new handle
// went.
TEST_F(AcceptorWithBusyConstructor, TheCallbacksGoOnlyToAConnectionFromTheSameAcceptor)
{
    const struct {
        const char* what;
        int32_t disconnect; // from the new handle
        int32_t remove;
        bool inherited;
    } cases[] = {
        { "nothing", 50, 50, true },
        { "the acceptor disconnected", -1, 50, false },
        { "the acceptor deleted", 50, -1, false },
        { "the new handle deleted", 50, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listening acceptor = listen(0x10000);
        const int client = plainConnect(acceptor.port);
        ASSERT_GE(client, 0);
        const std::vector<CVeskoValue> got = acceptOn(acceptor.handle, intArgs({ c.disconnect, c.remove }));
        ASSERT_EQ(got.size(), 2u);
        const uint32_t handle = got[0].payload;
        EXPECT_EQ(handle, acceptor.handle + 1);
        EXPECT_NE(got[1].payload, 0u) << "the object is given";
        const ConnectionInfoBase* record = infoOfHandle(handle);
        EXPECT_EQ(record && record->slot(SlotClose).receiver, c.inherited);
        EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
        run("syscall 70025");
        ::close(client);
    }
}

}
