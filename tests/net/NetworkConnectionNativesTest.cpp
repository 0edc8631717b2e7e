// The NetworkConnection natives as titles reach them: assembled script methods run by the real VM
// against peers on 127.0.0.1 (callbacks on the pumping thread, a flooding peer spread over frames,
// a callback deleting its own connection, the network stopped with everything open), the
// family's registration, and the failure paths with their exact reports and neutral results.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/HtmlPageWriter.h"
#include "engine/NativeArgs.h"
#include "net/NetworkConnectionNatives.h"
#include "net/NetworkConnections.h"
#include "net/NetworkPump.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinManager.h"
#include "net/layer/NetworkBudget.h"
#include "netpeers/PeerProcess.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NetEvents.h"
#include "support/NetworkScripts.h"
#include "support/NetworkTitle.h"
#include "support/OwnedChild.h"
#include "support/TestNatives.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

CVeskoValue integer(int32_t value)
{
    return { VESKO_INT32, uint32_t(value) };
}

// Listener methods that work on their own connection through the natives (self is the connection's
// NetworkConnection object): one deletes it, one connects it anew to the address supplied and sets
// its close callback again (self and receiver supplied), and a class of values to send.
const char* const kMore = R"(
.method textAndGone(OC[)V
.locals OBJECT CHAR[]
.args 2
  push_local 1
  push_member NetworkConnection.handle
  syscall 70023
  push_int8 66
  syscall 990001
  return
.method reconnect(OC)V
.locals OBJECT CHAR[]
.args 2
  push_local 1
  push_member NetworkConnection.handle
  syscall 70002
  push_local 1
  push_member NetworkConnection.handle
  syscall 990004
  push_int32 65536
  push_int8 0
  syscall 70001
  pop
  push_local 1
  push_member NetworkConnection.handle
  syscall 990004
  push_int8 3
  syscall 990004
  push_string "closed(O)V"
  syscall 70020
  push_int8 7
  syscall 990001
  return
.class Point
.member x INT32 0
.member name CHAR[] 0
)";

class NetworkConnectionNatives : public NetworkTitleTest {
protected:
    NetworkConnectionNatives()
        : NetworkTitleTest(kMore)
    {
    }
};

// Checks the number-to-name table of the whole family: every number in the table is registered
// under exactly its name, and nothing else between 70000 and 79999 is registered.
TEST_F(NetworkConnectionNatives, RegistersTheFamilysNumbersWithTheirNames)
{
    // The two nullptr names, 70207 and 70213, are numbers that must be registered yet have no
    // name. EXPECT_STREQ passes for them only when nativeName also gives null.
    const std::vector<std::pair<int32_t, const char*>> expected = {
        { 70001, "NetworkConnection:connect" },
        { 70002, "NetworkConnection:disconnect" },
        { 70003, "NetworkConnection:sendString" },
        { 70004, "NetworkConnection:receiveString" },
        { 70005, "NetworkConnection:isConnected" },
        { 70006, "NetworkConnection:moreToReceive" },
        { 70007, "NetworkConnection:accept" },
        { 70008, "NetworkConnection:sendIntArray" },
        { 70009, "NetworkConnection:receiveIntArray" },
        { 70010, "NetworkConnection:bytesWaitingReceive" },
        { 70011, "NetworkConnection:bytesWaitingSend" },
        { 70012, "NetworkConnection:bytesReceived" },
        { 70013, "NetworkConnection:bytesSent" },
        { 70014, "NetworkConnection:messagesReceived" },
        { 70015, "NetworkConnection:messagesSent" },
        { 70016, "NetworkConnection:sendObject" },
        { 70017, "NetworkConnection:receiveObject" },
        { 70018, "NetworkConnection:ObjectConnectionSend" },
        { 70019, "NetworkConnection:ObjectConnectionReceive" },
        { 70020, "NetworkConnection:setObjectCallback" },
        { 70021, "NetworkConnection:setClassCallback" },
        { 70022, "NetworkConnection:new" },
        { 70023, "NetworkConnection:delete" },
        { 70024, "NetworkConnection:networkStart" },
        { 70025, "NetworkConnection:networkStop" },
        { 70026, "NetworkConnection:sendFloatArray" },
        { 70027, "NetworkConnection:receiveFloatArray" },
        { 70028, "NetworkConnection:remoteAddress" },
        { 70101, "NetworkConnection:newAcceptor" },
        { 70102, "NetworkConnection:deleteAcceptor" },
        { 70103, "NetworkConnection:activateAcceptor" },
        { 70104, "NetworkConnection:deactivateAcceptor" },
        { 70105, "NetworkConnection:isAcceptorActive" },
        { 70106, "NetworkConnection:acceptorAccept" },
        { 70201, "NetworkConnection:newHttp" },
        { 70202, "NetworkConnection:deleteHttp" },
        { 70203, "NetworkConnection:HttpGET" },
        { 70204, "NetworkConnection:GetHeaders" },
        { 70205, "NetworkConnection:GetData" },
        { 70206, "NetworkConnection:HttpStatus" },
        { 70207, nullptr },
        { 70208, "NetworkConnection:HttpSetHeaders" },
        { 70209, "NetworkConnection:SetServerInfo" },
        { 70210, "NetworkConnection:SetRequestInfo" },
        { 70211, "NetworkConnection:HttpPOST" },
        { 70212, "NetworkConnection:urlEncode" },
        { 70213, nullptr },
    };
    // Guards the table itself: an entry dropped or added by mistake would otherwise change what
    // the two checks below compare against.
    ASSERT_EQ(expected.size(), 47u);
    size_t registered = 0;
    // Scans all 10000 numbers, not only the listed ones. A registered number outside the table
    // raises the count above 47 even though every listed number passes.
    for (int32_t number = 70000; number < 80000; ++number)
        registered += isSyscallRegistered(number);
    EXPECT_EQ(registered, expected.size()) << "nothing else in the family's numbers";
    for (const auto& [number, name] : expected) {
        EXPECT_TRUE(isSyscallRegistered(number)) << number;
        EXPECT_STREQ(nativeName(number), name) << number;
    }
}

// One script sets string, object and int-array callbacks, connects with protocol mask 65539 and
// sends one value of each kind. The echo brings each value back through the protocol to its
// callback.
TEST_F(NetworkConnectionNatives, ATitleSendsValuesThroughTheProtocolAndGetsThemBack)
{
    // A framed protocol connection to an echo: each record comes back as it went.
    PeerProcess peer(pythonPeer("stream_peer.py", { "echo" }));
    // The peer prints the port it listens on as its first line, so the address is known only once
    // that line is read.
    const std::string address = "127.0.0.1:" + peer.readLine();
    // Point's members from kMore appear at indexes 1 (x) and 2 (name), so x becomes 77 and name
    // becomes the string "pt". The test later checks both after the round trip.
    const uint32_t point = vmNewObject(vmFindClass("Point"), nullptr);
    vmGetObjectInfo(point).members[1].payload = 77;
    vmGetObjectInfo(point).members[2].payload = vmNewStringFrom("pt").handle;
    vmLockObject(point, 1);
    // Supplied values are used in order by the syscall 990004 calls. Six listeners go to the three
    // callback settings (self, then receiver, for each). The Point goes to sendObject, and the int
    // array goes to sendIntArray.
    const auto values = run("syscall 70022|pop_local 1|"
                            // the callbacks: strings by signature (slot 0 chooses 5), objects, int arrays
                            "push_local 1|syscall 990004|push_int8 0|syscall 990004|push_string \"text(OC[)V\"|"
                            "syscall 70020|"
                            "push_local 1|syscall 990004|push_int8 0|syscall 990004|push_string \"object(OO)V\"|"
                            "syscall 70020|"
                            "push_local 1|syscall 990004|push_int8 0|syscall 990004|push_string \"ints(OI[)V\"|"
                            "syscall 70020|"
                            "push_local 1|push_string \""
            + address
            + "\"|push_int32 65539|push_int8 0|syscall 70001|syscall 990001|"
              "push_local 1|push_string \"hello\"|syscall 70003|"
              "push_local 1|syscall 990004|syscall 70016|"
              "push_local 1|syscall 990004|syscall 70008|",
        { { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener },
            { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener }, { VESKO_OBJECT, point },
            { VESKO_ARRAY_BIT | VESKO_INT32, [] {
                 // An int array with bounds 0 and 2 holds three elements, so the memcpy of three
                 // int32 values fills it exactly. The round trip later checks hi - lo == 2 and
                 // element 1 == -6.
                 const VeskoArrayInfo ints = vmNewArray(VESKO_INT32, 0, 2);
                 const int32_t numbers[] = { 5, -6, 7 };
                 std::memcpy(ints.data, numbers, sizeof numbers);
                 return ints.handle;
             }() } });
    // The first record of the fixture gets handle 71000. The connect native gives that handle
    // back, and syscall 990001 puts it in run's result.
    ASSERT_EQ(values, std::vector<CVeskoValue> { integer(71000) }) << "connect gives the handle";
    // The count of four is one value recorded by the script itself, the handle, plus the three
    // echoed callbacks. That is why the echoes are read at indexes 1 to 3.
    ASSERT_TRUE(pumpNetworkUntil([&] { return recordedValues.size() >= 4; }));
    ASSERT_EQ(recordedValues.size(), 4u);
    EXPECT_EQ(textOf(recordedValues[1]), "hello");
    ASSERT_EQ(recordedValues[2].type, VESKO_OBJECT);
    const VeskoObjectInfo back = vmGetObjectInfo(recordedValues[2].payload);
    EXPECT_EQ(back.members[1].payload, 77u);
    EXPECT_EQ(textOf({ VESKO_STRING, back.members[2].payload }), "pt");
    const VeskoArrayInfo ints = vmGetArrayInfo(recordedValues[3].payload);
    ASSERT_EQ(ints.hi - ints.lo, 2);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(ints.data)[1], -6);
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
    // Three entries, one per callback invocation. Each must equal this thread's id, the thread
    // that calls networkPump.
    EXPECT_EQ(callbackThreads, std::vector<std::thread::id>(3, std::this_thread::get_id()))
        << "every callback ran on the pumping thread";
    EXPECT_GT(threadCount(), 1) << "while the network worker runs on a thread of its own";
}

// A peer that sends framed string messages "m0", "m1" ... and waits for the connection to close.
struct StringsPeer {
    // The constructor only stores count. process and address are then set up by their default
    // initializers, in declaration order.
    explicit StringsPeer(int count) : count(count) { }
    // Builds the peer's argument: one JSON list per message, each holding a single string record.
    // For a count of 2 the result is [[{"kind": "string", "text": "m0"}],[{"kind": "string",
    // "text": "m1"}]].
    std::string messages() const
    {
        std::string list = "[";
        for (int i = 0; i < count; ++i)
            list += std::string(i ? "," : "") + R"([{"kind": "string", "text": "m)" + std::to_string(i) + R"("}])";
        return list + "]";
    }
    // Bytes on the wire: each message a length word and a string record (its kind, its bounds and
    // its characters with the terminating zero, one more than the string's length).
    size_t bytes() const
    {
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += 4 + 1 + 8 + std::to_string(i).size() + 2;
        return total;
    }
    // count must stay declared before process, because process's initializer calls messages(),
    // which reads count. In the same way, address must follow process because it reads the peer's
    // first line.
    const int count;
    PeerProcess process { pythonPeer("vesko_protocol_peer.py", { "encode", messages() }) };
    const std::string address = "127.0.0.1:" + process.readLine();
};

// A script body that makes connection 71000 with the method as its string callback and closed(O)V
// as its close callback (self and receiver of each supplied, in that order), connects it to the
// address with the object protocol over framed TCP and records the connect's result.
std::string connectWithTextCallback(const std::string& method, const std::string& address)
{
    // Slot 0 takes the string callback and slot 3 takes closed(O)V, each consuming two supplied
    // values: four in all. Mask 65539 selects the object protocol. The connect's result is
    // recorded as run's single value.
    return "syscall 70022|pop_local 1|push_local 1|syscall 990004|push_int8 0|syscall 990004|push_string \""
        + method + "\"|syscall 70020|push_local 1|syscall 990004|push_int8 3|syscall 990004|"
        + "push_string \"closed(O)V\"|syscall 70020|push_local 1|push_string \"" + address
        + "\"|push_int32 65539|push_int8 0|syscall 70001|syscall 990001";
}

// Checks that 100 waiting messages are spread over several frames: one networkPump call starts
// some of the callbacks but not all of them, and the order is kept.
TEST_F(NetworkConnectionNatives, AFloodingPeerIsDeliveredOverSeveralFrames)
{
    StringsPeer peer(100);
    const auto connected = run(connectWithTextCallback("text(OC[)V", peer.address),
        { { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener },
            { VESKO_OBJECT, listener } });
    ASSERT_EQ(connected, std::vector<CVeskoValue> { integer(71000) });
    // Drops the handle the script recorded, so that recordedValues holds only the 100 string
    // callbacks from here on.
    recordedValues.clear();
    EventRecorder waiter;
    // Waits, without pumping, until the worker has received all 1690 bytes. A first frame that
    // delivers fewer than 100 then shows a per-frame bound, not data that had not arrived yet.
    ASSERT_TRUE(waiter.waitUntil([&] { return connectionOfHandle(71000)->bytesReceived() == peer.bytes(); }));
    // Exactly one frame. Its callback count is compared below with zero and with 100.
    networkPump(1);
    const size_t firstFrame = recordedValues.size();
    EXPECT_GT(firstFrame, 0u);
    EXPECT_LT(firstFrame, 100u) << "one frame starts a bounded number of callbacks";
    // Later frames must deliver the rest. The pumping stops as soon as exactly 100 values are
    // recorded.
    ASSERT_TRUE(pumpNetworkUntil([] { return recordedValues.size() == 100; }));
    for (size_t i = 0; i < recordedValues.size(); ++i)
        ASSERT_EQ(textOf(recordedValues[i]), "m" + std::to_string(i)) << "in arrival order";
    EXPECT_EQ(callbackThreads, std::vector<std::thread::id>(100, std::this_thread::get_id()));
    EXPECT_TRUE(debugger->warnings.empty());
}

// The first message's callback deletes the connection: no later message and no close reaches a
// callback, the record is gone, and the peer sees its connection closed.
TEST_F(NetworkConnectionNatives, AScriptDeletesItsConnectionInsideItsCallback)
{
    // With three messages queued, the first callback deletes the connection before the next two
    // can be delivered.
    StringsPeer peer(3);
    // The self object's handle member is set to 71000 before the connect. The connect is the first
    // record made, so it gets that handle, and textAndGone reads this member to delete its own
    // connection.
    const uint32_t self = vmNewObject(vmFindClass("NetworkConnection"), nullptr);
    vmGetObjectInfo(self).members[1].payload = 71000;
    vmLockObject(self, 1);
    // Supplied in order: self and listener for the string callback, then self and listener for the
    // close callback.
    const auto connected = run(connectWithTextCallback("textAndGone(OC[)V", peer.address),
        { { VESKO_OBJECT, self }, { VESKO_OBJECT, listener }, { VESKO_OBJECT, self }, { VESKO_OBJECT, listener } });
    ASSERT_EQ(connected, std::vector<CVeskoValue> { integer(71000) });
    recordedValues.clear();
    // Pumps until the first callback has run. The five frames after it give any later message, or
    // the close, a chance to be delivered wrongly.
    ASSERT_TRUE(pumpNetworkUntil([] { return !recordedValues.empty(); }));
    for (int frame = 0; frame < 5; ++frame)
        networkPump(1);
    // Only textAndGone's 66 is recorded. Neither m1 nor m2 arrived, and closed(O)V did not run (it
    // records 3 in the tests that reach it).
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 66 }) << "nothing is delivered to a connection that went";
    EXPECT_EQ(infoOfHandle(71000), nullptr);
    // The callback that deleted its own connection must return with the VM stack fully unwound.
    EXPECT_EQ(vmStackDepth(), 0);
    // Ended by itself, at the close or at a write after it.
    EXPECT_NE(peer.process.waitExit(), -1) << "the peer saw its connection close";
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// The title stops the network with a connection, a listening acceptor and an HTTP request under
// way: every connection record and the worker go at once, the request survives (ended) until
// the engine's shutdown frees it, a connect made after the stop starts the worker again, and no
// thread is left behind.
TEST_F(NetworkConnectionNatives, StoppingWithOpenConnectionsAndRequestsLeavesNothingBehind)
{
    // The baseline thread count from before any peer or worker exists. It is compared again at the
    // end, after shutdown.
    const int threadsBefore = threadCount();
    PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
    PeerProcess silent(pythonPeer("http_peer.py", { "silent" })); // the request stays under way
    // Makes three handles in one script. The first is connection 71000, with connected(O)V in slot
    // 2, connected to the echo. The second is acceptor 71001 on port 0, activated with 1. The
    // third is HTTP request 71100, which starts a GET of "/" to the silent peer. Each handle is
    // recorded.
    const auto made = run("syscall 70022|pop_local 1|push_local 1|syscall 990004|push_int8 2|syscall 990004|"
                          "push_string \"connected(O)V\"|syscall 70020|push_local 1|push_string \"127.0.0.1:"
        + echo.readLine()
        + "\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001|"
          "push_int32 65536|push_int8 0|syscall 70101|pop_local 2|push_local 2|push_int8 1|syscall 70103|"
          "push_local 2|syscall 990001|"
          "syscall 70201|pop_local 1|push_local 1|push_string \"127.0.0.1:"
        + silent.readLine()
        + "\"|syscall 70209|push_local 1|push_string \"/\"|syscall 70210|push_local 1|syscall 70203|"
          "push_local 1|syscall 990001",
        { { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener } });
    // HTTP handles are numbered from 71100, apart from the connection and acceptor handles that
    // start at 71000.
    ASSERT_EQ(made, (std::vector<CVeskoValue> { integer(71000), integer(71001), integer(71100) }));
    recordedValues.clear();
    // connected(O)V records 2. Waiting for it makes sure the connection is really open before the
    // stop.
    ASSERT_TRUE(pumpNetworkUntil([] { return recordedInts() == std::vector<int32_t> { 2 }; }));
    EXPECT_GT(threadCount(), threadsBefore);

    // The networkStop native, run with everything open.
    run("syscall 70025");
    recordedValues.clear();
    EXPECT_TRUE(connectionRecords().empty());
    EXPECT_FALSE(PMabrinManager::exists());
    EXPECT_EQ(echo.waitExit(), 0) << "the peer saw its connection close";
    ASSERT_NE(httpOfHandle(71100), nullptr) << "requests survive";
    // HttpStatus gives 99 for the request that was under way when the network stopped, rather than
    // leaving it pending.
    EXPECT_EQ(run("push_int32 71100|syscall 70206|syscall 990001"), std::vector<CVeskoValue> { integer(99) })
        << "a request under way ends with an error";
    recordedValues.clear();
    // A frame after the stop must find no queued event for the removed records, so no callback
    // records anything.
    networkPump(1); // nothing is left to deliver
    EXPECT_EQ(recordedInts(), std::vector<int32_t> {});

    // A connect after the stop starts the worker again.
    PeerProcess again(pythonPeer("stream_peer.py", { "echo" }));
    // The handle is taken from the result instead of being assumed, because the stop removed every
    // record.
    const std::string handle = std::to_string(run("syscall 70022|syscall 990001").at(0).payload);
    EXPECT_EQ(run("push_int32 " + handle + "|push_string \"127.0.0.1:" + again.readLine()
                  + "\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001"),
        std::vector<CVeskoValue> { integer(std::stoi(handle)) });
    EXPECT_TRUE(PMabrinManager::exists());
    // Waits until isConnected gives 0. The other tests see 2 when there is no underlying
    // connection and 3 when the connection is not connected.
    EXPECT_TRUE(pumpNetworkUntil(
        [&] { return run("push_int32 " + handle + "|syscall 70005|syscall 990001").at(0) == integer(0); }));

    // Stands in the test for the engine's shutdown. It must free the ended HTTP request that the
    // stop left in place.
    cleanupNetworkConnections();
    EXPECT_EQ(httpOfHandle(71100), nullptr) << "the engine's shutdown frees the requests";
    // The worker and any request threads must all have ended. Ten seconds are allowed for threads
    // to exit.
    EXPECT_TRUE(waitFor([&] { return threadCount() == threadsBefore; }, std::chrono::seconds(10)))
        << threadCount() << " threads, " << threadsBefore << " before";
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// A GET against Python's standard http.server serving a temporary directory: status polling, then
// headers, body and urlEncode.
TEST_F(NetworkConnectionNatives, ATitleMakesAnHttpGetOfPythonsServer)
{
    const std::string site = ::testing::TempDir() + "http-natives-site";
    std::filesystem::create_directories(site);
    std::ofstream(site + "/page.txt") << "page body\n";
    // Port 0 lets the system choose a free port. The server then names that port in its "Serving
    // HTTP" line, which portInLine reads.
    PeerProcess server(
        { "/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site });
    const int port = portInLine(server.readLineContaining("Serving HTTP"));
    // Creates request 71100, records its handle, sets the server and the path /page.txt, and
    // starts the GET.
    const auto made = run("syscall 70201|pop_local 1|push_local 1|syscall 990001|"
                          "push_local 1|push_string \"127.0.0.1:"
        + std::to_string(port)
        + "\"|syscall 70209|push_local 1|push_string \"/page.txt\"|syscall 70210|push_local 1|syscall 70203|");
    ASSERT_EQ(made, std::vector<CVeskoValue> { integer(71100) });
    std::vector<int32_t> states;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls HttpStatus every millisecond until it reaches 5 or ten seconds pass. Every state seen
    // is kept, so the final one can be checked.
    for (;;) {
        const auto status = run("push_int32 71100|syscall 70206|syscall 990001");
        states.push_back(int32_t(status[0].payload));
        if (states.back() >= 5 || std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(states.back(), 5);
    // Reads three things in one run: the response headers, the body, and the urlEncode of "a b&c"
    // using the same handle.
    const auto reply
        = run("push_int32 71100|syscall 70204|syscall 990001|push_int32 71100|syscall 70205|syscall 990001|"
              "push_int32 71100|push_string \"a b&c\"|syscall 70212|syscall 990001");
    ASSERT_EQ(reply.size(), 3u);
    // rfind with position 0 matches only at the start, so this asserts that the headers begin with
    // the status line.
    EXPECT_EQ(textOf(reply[0]).rfind("HTTP/1.0 200 OK", 0), 0u) << textOf(reply[0]);
    EXPECT_EQ(textOf(reply[1]), "page body\n");
    // The space becomes %20 and the ampersand becomes %26. The letters pass unchanged.
    EXPECT_EQ(textOf(reply[2]), "a%20b%26c");
}

// One misuse of a native. body is the script to run, values are what it must record, and warning
// is the single exact report. A null warning means the misuse must be silent.
struct FailureCase {
    const char* body;
    std::vector<CVeskoValue> values;
    const char* warning;
};

// Each case misuses one native: a wrong handle kind, an unknown handle, a record without a
// connection, an invalid mask, slot or signature. Each must give its neutral result and exactly
// one warning, unless the case expects silence.
TEST_F(NetworkConnectionNatives, FailurePathsReportAndGiveNeutralResults)
{
    // 71000 is a connection record with no underlying connection. Most of the cases below aim at
    // it.
    run("syscall 70022|syscall 990001");                               // 71000: a record without a connection
    // 71001 is an acceptor that was never activated. acceptorAccept on it is expected to give a
    // null object without any warning.
    run("push_int32 65536|push_int32 0|syscall 70101|syscall 990001"); // 71001: an acceptor
    // Handles that were never made are used on purpose: 5 and 12 are below the handle ranges,
    // 71050 is an unused connection handle, and 71150 is an unused HTTP handle. Mask 131072 is the
    // one the warnings call UDP. Port 70000 is above the largest TCP port.
    const FailureCase cases[] = {
        { "push_int32 5|push_string \"127.0.0.1:1\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001",
            { integer(0) },
            "NetworkConnection: Attempted to connect a connection id 5, which doesn't appear to be a "
            "connection handle.\n" },
        { "push_int32 71000|push_string \"127.0.0.1:1\"|push_int8 0|push_int8 0|syscall 70001|syscall 990001",
            { integer(0) },
            "NetworkConnection: Attempted to connect a connection id 71000 using an invalid protocol mask 0.\n" },
        { "push_int32 71001|push_string \"127.0.0.1:1\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001",
            { integer(0) },
            "NetworkConnection: Attempted to connect a connection id 71001, which doesn't appear to "
            "exist.\n" },
        { "push_int32 71000|syscall 70005|syscall 990001", { integer(2) },
            "NetworkConnection: Attempted to check connectivity on a connection id 71000, which does not have an "
            "underlying Mabrin connection.\n" },
        { "push_int32 71001|syscall 70004|syscall 990001", { { VESKO_STRING, 0 } },
            "NetworkConnection: Attempted to receive a string on a connection id 71001, which doesn't appear to be of "
            "connection type.\n" },
        { "push_int32 71000|syscall 70004|syscall 990001", { { VESKO_STRING, 0 } },
            "NetworkConnection: Attempted to receive a string on a connection id 71000, which does not have an "
            "underlying Mabrin connection.\n" },
        { "push_int32 71000|syscall 70017|syscall 990001", { { VESKO_OBJECT, 0 } },
            "NetworkConnection: Attempted to receive an object on a connection id 71000, which does not use the Vesko "
            "protocol.\n" },
        { "push_int32 71000|push_int8 0|push_int8 0|syscall 990004|push_string \"bad(OX)V\"|syscall 70020", {},
            "NetworkConnection: Attempted to set a receive object-callback on a connection id 71000, with an "
            "invalid method type bad(OX)V.\n" },
        { "push_int32 71000|push_int8 0|push_int8 12|syscall 990004|push_string \"text(OC[)V\"|syscall 70020", {},
            "NetworkConnection: Attempted to set an object-callback on a connection id 71000, with the callback slot "
            "12, which does not exist.\n" },
        { "push_int32 71050|push_int8 0|push_int8 3|syscall 990004|push_string \"text(OC[)V\"|syscall 70020", {},
            "NetworkConnection: Attempted to set an object-callback on a connection id 71050, which does not have any "
            "connection info.\n" },
        { "push_int32 71000|push_int8 1|syscall 70103", {},
            "NetworkConnection: Attempted to activate an acceptor id 71000, which doesn't appear to be an acceptor "
            "handle.\n" },
        { "push_int32 71001|syscall 70106|syscall 990001", { { VESKO_OBJECT, 0 } }, nullptr },
        { "push_int32 71150|syscall 70206|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to HttpStatus an HTTP connection id 71150, which did not exist.\n" },
        { "push_int32 12|syscall 70206|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to HttpStatus an HTTP connection id 12, which doesn't appear to be a valid "
            "handle.\n" },
        { "push_int32 65536|push_int32 70000|syscall 70101|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to create a new acceptor on port 70000, which does not exist.\n" },
        { "push_int32 131072|push_int8 0|syscall 70101|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to create a new acceptor using UDP protocol.\n" },
        // Each native's neutral result and the words of its warning.
        { "push_int32 5|syscall 70002", {},
            "NetworkConnection: Attempted to disconnect a connection id 5, which doesn't appear to be a connection "
            "handle.\n" },
        { "push_int32 5|syscall 70023", {},
            "NetworkConnection: Attempted to delete a connection id 5, which doesn't appear to be a connection "
            "handle.\n" },
        { "push_int32 5|push_int8 0|push_int32 65536|syscall 70007|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to accept on a connection id 5, which doesn't appear to be a connection "
            "handle.\n" },
        { "push_int32 71000|push_int8 0|push_int32 131072|syscall 70007|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to accept on a connection id 71000, which is a UDP protocol connection.\n" },
        { "push_int32 71000|push_string \"x\"|syscall 70003", {},
            "NetworkConnection: Attempted to send a string on a connection id 71000, which does not have an "
            "underlying Mabrin connection.\n" },
        { "push_int32 71001|push_int8 0|syscall 70008", {},
            "NetworkConnection: Attempted to send an Int Array on a connection id 71001, which doesn't appear to be "
            "of connection type.\n" },
        { "push_int32 71001|syscall 70009|syscall 990001", { { VESKO_ARRAY_BIT | VESKO_INT32, 0 } },
            "NetworkConnection: Attempted to receive an Int Array on a connection id 71001, which doesn't appear to "
            "be of connection type.\n" },
        { "push_int32 71001|syscall 70027|syscall 990001", { { VESKO_ARRAY_BIT | VESKO_FLOAT, 0 } },
            "NetworkConnection: Attempted to receive a Float Array on a connection id 71001, which doesn't appear to "
            "be of connection type.\n" },
        { "push_int32 5|syscall 70027|syscall 990001", { { VESKO_ARRAY_BIT | VESKO_FLOAT, 0 } },
            "NetworkConnection: Attempted to receive an Float Array on a connection id 5, which doesn't appear to be "
            "a connection handle.\n" },
        { "push_int32 71000|syscall 70027|syscall 990001", { { VESKO_ARRAY_BIT | VESKO_FLOAT, 0 } },
            "NetworkConnection: Attempted to receive an Float Array on a connection id 71000, which does not have an "
            "underlying Mabrin connection.\n" },
        { "push_int32 71000|syscall 70006|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to check more-to-receive on a connection id 71000, which does not have an "
            "underlying Mabrin connection.\n" },
        { "push_int32 71001|syscall 70006|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to check more-to-receive on a connection id 71001, which doesn't appear to "
            "be of connection type.\n" },
        { "push_int32 71000|syscall 70013|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to fetch bytes-sent on a connection id 71000, which does not have an "
            "underlying Mabrin connection.\n" },
        { "push_int32 5|syscall 70014|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to fetch messages-recevied on a connection id 5, which doesn't appear to be "
            "a connection handle.\n" },
        { "push_int32 71000|syscall 70028|syscall 990001", { { VESKO_STRING, 0 } },
            "NetworkConnection: Attempted to get the remote address on a connection id 71000, which does not have an "
            "underlying Mabrin connection.\n" },
        { "push_int32 71000|push_int8 0|syscall 70018", {},
            "NetworkConnection: Attempted to do an object-connection-send on a connection id 71000, which does not "
            "have an underlying Mabrin connection.\n" },
        { "push_int32 5|syscall 70019|syscall 990001", { { VESKO_OBJECT, 0 } },
            "NetworkConnection: Attempted to do an object-connection-receive on a connection id 5, which doesn't "
            "appear to be a connection handle.\n" },
        { "push_int32 5|push_int8 0|push_int8 3|push_int8 0|push_string \"closed\"|syscall 70021", {},
            "NetworkConnection: Attempted to set a class-callback on a connection id 5, which doesn't appear to be a "
            "connection handle.\n" },
        { "push_int32 71000|push_int8 0|push_int8 12|push_int8 0|push_string \"closed\"|syscall 70021", {},
            "NetworkConnection: Attempted to set a class-callback on a connection id 71000, with the callback slot "
            "12, which does not exist.\n" },
        { "push_int32 5|syscall 70102", {},
            "NetworkConnection: Attempted to delete an acceptor id 5, which doesn't appear to be an acceptor "
            "handle.\n" },
        { "push_int32 71000|syscall 70105|syscall 990001", { integer(0) },
            "NetworkConnection: Attempted to check is-active on an acceptor id 71000, which doesn't appear to be an "
            "acceptor handle.\n" },
        { "push_int32 71000|syscall 70106|syscall 990001", { { VESKO_OBJECT, 0 } },
            "NetworkConnection: Attempted to accept on an acceptor id 71000, which doesn't appear to be an acceptor "
            "handle.\n" },
        { "push_int32 12|syscall 70202", {},
            "NetworkConnection: Attempted to delete an HTTP connection id 12, which doesn't appear to be a valid "
            "handle.\n" },
        { "push_int32 71150|syscall 70202", {}, nullptr },
        { "push_int32 71150|syscall 70204|syscall 990001", { { VESKO_STRING, 0 } },
            "NetworkConnection: Attempted to GetHeaders on an HTTP connection id 71150, which did not exist.\n" },
        { "push_int32 12|push_string \"a b\"|syscall 70212|syscall 990001", { { VESKO_STRING, 0 } },
            "NetworkConnection: Attempted to urlEncode with an HTTP connection id 12, which doesn't appear to be a "
            "valid handle.\n" },
    };
    // Warnings are cleared before each case, so each comparison sees only that case's reports. One
    // listener is supplied for cases that call syscall 990004.
    for (const FailureCase& c : cases) {
        debugger->warnings.clear();
        const auto values = run(c.body, { { VESKO_OBJECT, listener } });
        EXPECT_EQ(values, c.values) << c.body;
        if (c.warning)
            EXPECT_EQ(debugger->warnings, Texts { c.warning }) << c.body;
        else
            EXPECT_EQ(debugger->warnings, Texts {}) << c.body;
    }
    // The setObjectCallback cases on 71000 failed, so the record's string slot must still have no
    // receiver.
    EXPECT_EQ(connectionRecords().at(71000)->slot(SlotString).receiver, 0u) << "nothing was stored";
}

// A text that names no address (an empty host, a port out of range, a port alone, the address
// 0.0.0.0) leaves the connection not connected at once: nothing is tried on the empty address,
// which the system takes for this machine's, where a listener waits on the port.
TEST_F(NetworkConnectionNatives, ATextThatNamesNoAddressLeavesTheConnectionNotConnected)
{
    PlainListener local;
    ASSERT_GT(local.port(), 0);
    const std::string port = std::to_string(local.port());
    for (const std::string& text : { std::string(":80"), std::string("127.0.0.1:65536"), std::string("127.0.0.1:-1"),
             std::string("70000"), port, "0.0.0.0:" + port }) {
        // The script creates a record, connects it with mask 65536, and records both the connect's
        // result and an immediate isConnected.
        const std::string connect = "syscall 70022|pop_local 1|push_local 1|push_string \"" + std::string(text)
            + "\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001|push_local 1|syscall 70005|syscall 990001";
        const auto made = run(connect);
        ASSERT_EQ(made.size(), 2u) << text;
        // 3 right after the connect shows that nothing was attempted, because no pump has run yet.
        EXPECT_EQ(made[1], integer(3)) << text;
        const uint32_t handle = made[0].payload;
        EXPECT_NE(handle, 0u) << "the handle, whatever the connect gave";
        // Pumps for 200 milliseconds so that any attempt that had been started would have time to
        // succeed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        pumpNetworkUntil([&] { return std::chrono::steady_clock::now() > deadline; });
        EXPECT_EQ(run("push_int32 " + std::to_string(handle) + "|syscall 70005|syscall 990001"),
            std::vector<CVeskoValue> { integer(3) })
            << text;
        EXPECT_EQ(debugger->warnings, Texts {}) << text;
    }
}

// A connection waiting on the shared listener stays there for a handle whose record cannot hold it
// (none, an acceptor's, or one whose own connection is open): taking it would close one of them on
// its peer.
TEST_F(NetworkConnectionNatives, AcceptLeavesTheWaitingConnectionToAHandleThatCanHoldIt)
{
    // Three handles that cannot take a waiting connection are set up in turn: 71000 has no
    // connection and is the one that can, 71001 is an acceptor, and 71002 is connected to the
    // echo.
    run("syscall 70022|syscall 990001");                               // 71000: a record without a connection
    run("push_int32 65536|push_int32 0|syscall 70101|syscall 990001"); // 71001: an acceptor
    PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));        // 71002: an open connection
    run("syscall 70022|pop_local 1|push_local 1|push_string \"127.0.0.1:" + echo.readLine()
        + "\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001");
    ASSERT_TRUE(pumpNetworkUntil([] { return connectionOfHandle(71002)->status() == StatusConnected; }));
    // The first accept on port 0 with mask 65536 opens the shared listener. It gives 0 because no
    // connection is waiting yet.
    EXPECT_EQ(run("push_int32 71000|push_int8 0|push_int32 65536|syscall 70007|syscall 990001"),
        std::vector<CVeskoValue> { integer(0) })
        << "the listener opens; nothing waits yet";
    // Inside this test, listener is the shared acceptor for port 0 and mask 0x10000, not the
    // fixture's script object.
    PMabrinAcceptor* listener = sharedListener(0, 0x10000);
    ASSERT_NE(listener, nullptr);
    // socat connects to the port the system gave the shared listener and sends "hi". Its exit with
    // 0 shows that the bytes were sent.
    PeerProcess client(socatSending("hi", boundPort(listener->endpoint()->socket().descriptor())));
    ASSERT_EQ(client.waitExit(), 0);
    const char* const refused[] = {
        "NetworkConnection: Attempted to accept on a connection id 71050, which doesn't appear to be of "
        "connection type.\n",
        "NetworkConnection: Attempted to accept on a connection id 71001, which doesn't appear to be of "
        "connection type.\n",
        "NetworkConnection: Attempted to accept on a connection id 71002, which already has a connection that is "
        "open or holds what it received.\n",
    };
    std::vector<CVeskoValue> refusals;
    std::vector<CVeskoValue> accepted;
    // Each round first tries the three unfit handles, which must each refuse with their warning.
    // Any other warnings end the loop early, so the checks below fail. Only after that does 71000
    // try, and the loop stops once it gets a handle.
    ASSERT_TRUE(pumpNetworkUntil([&] {
        debugger->warnings.clear();
        refusals = run("push_int32 71050|push_int8 0|push_int32 65536|syscall 70007|syscall 990001|"
                       "push_int32 71001|push_int8 0|push_int32 65536|syscall 70007|syscall 990001|"
                       "push_int32 71002|push_int8 0|push_int32 65536|syscall 70007|syscall 990001");
        if (debugger->warnings != Texts(std::begin(refused), std::end(refused)))
            return true;
        accepted = run("push_int32 71000|push_int8 0|push_int32 65536|syscall 70007|syscall 990001");
        return accepted != std::vector<CVeskoValue> { integer(0) };
    })) << "the connection was taken by a handle that could not hold it";
    // All three refusals give 0, so none of them took or closed the waiting connection.
    EXPECT_EQ(refusals, (std::vector<CVeskoValue> { integer(0), integer(0), integer(0) }));
    ASSERT_EQ(debugger->warnings, Texts(std::begin(refused), std::end(refused)));
    EXPECT_EQ(accepted, std::vector<CVeskoValue> { integer(71000) });
    std::vector<CVeskoValue> text;
    // Polls receiveString until it gives a string handle other than 0, meaning the "hi" sent by
    // socat has reached 71000.
    ASSERT_TRUE(pumpNetworkUntil([&] {
        text = run("push_int32 71000|syscall 70004|syscall 990001");
        return text.size() == 1 && text[0].payload != 0;
    }));
    EXPECT_EQ(textOf(text[0]), "hi");
    // The refused handle's own connection goes on.
    run("push_int32 71002|push_string \"echo\"|syscall 70003");
    ASSERT_TRUE(pumpNetworkUntil([&] {
        text = run("push_int32 71002|syscall 70004|syscall 990001");
        return text.size() == 1 && text[0].payload != 0;
    }));
    EXPECT_EQ(textOf(text[0]), "echo");
}

// A peer that reads nothing: what waits to be sent grows to the connection's bound and no further;
// the send past it is refused with a warning naming the peer and the size. When the peer resets,
// the close callback comes and what could not be sent is freed; later sends queue nothing.
TEST_F(NetworkConnectionNatives, APeerThatNeverReadsHoldsTheSenderWithinItsBudget)
{
    // The stall peer accepts and then reads nothing. It prints "stalling" once it has stopped
    // reading and resets its connection on SIGUSR1.
    PeerProcess peer(pythonPeer("stream_peer.py", { "stall" }));
    const std::string port = peer.readLine();
    const auto made = run("syscall 70022|pop_local 1|push_local 1|syscall 990004|push_int8 3|syscall 990004|"
                          "push_string \"closed(O)V\"|syscall 70020|push_local 1|push_string \"127.0.0.1:"
            + port + "\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001",
        { { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener } });
    ASSERT_EQ(made, std::vector<CVeskoValue> { integer(71000) });
    ASSERT_EQ(peer.readLine(), "stalling");
    // A 1 MiB message. With the 67108864-byte per-connection bound in the warning, about 64 of
    // them fill the queue.
    constexpr uint32_t kMessage = 1 << 20;
    const uint32_t text = vmNewStringFrom(std::string(kMessage, 'b').c_str()).handle;
    vmLockArray(text, 1);
    // Each send supplies the same locked string to sendString. waiting reads bytesWaitingSend for
    // 71000.
    const auto send = [&] { run("push_int32 71000|syscall 990004|syscall 70003", { { VESKO_STRING, text } }); };
    const auto waiting = [&] { return run("push_int32 71000|syscall 70011|syscall 990001").at(0).payload; };

    uint64_t most = 0;
    int sends = 0;
    // Sends until the first warning, capped at 1000 sends. After each send it keeps the highest
    // total the send pool reports for all connections.
    while (debugger->warnings.empty() && sends < 1000) {
        send();
        ++sends;
        most = std::max(most, NetworkBudget::sendPool().heldByAll());
    }
    ASSERT_EQ(debugger->warnings.size(), 1u) << sends << " sends";
    const uint32_t held = waiting();
    EXPECT_LE(most, kConnectionSendBound) << "what waits to be sent, as the engine counts it";
    EXPECT_LE(held, kConnectionSendBound);
    // Another message would not fit under the bound, so held must be above the bound minus
    // 1048576. A smaller limit would have refused earlier and failed this check.
    EXPECT_GT(held, kConnectionSendBound - kMessage) << "the bound, not something smaller, held it";
    EXPECT_EQ(debugger->warnings[0],
        "NetworkConnection: Attempted to send a message of 1048576 bytes on a connection id 71000 to 127.0.0.1:" + port
            + ", which has " + std::to_string(held)
            + " bytes waiting to be sent: at most 67108864 bytes may wait for one connection and 268435456 for all, "
              "so it is not sent.\n");
    // A second send past the bound is refused too, with a second warning, and it leaves the
    // waiting count unchanged.
    send();
    EXPECT_EQ(debugger->warnings.size(), 2u) << "every send past the bound is refused";
    EXPECT_EQ(waiting(), held);

    // The reset ends the connection: nothing that waited is kept, and nothing more is queued.
    debugger->warnings.clear();
    recordedValues.clear();
    // SIGUSR1 makes the peer reset its connection.
    ASSERT_EQ(::kill(peer.pid(), SIGUSR1), 0);
    // closed(O)V records 3. Only that value is expected after the reset.
    ASSERT_TRUE(pumpNetworkUntil([] { return recordedInts() == std::vector<int32_t> { 3 }; }));
    EXPECT_EQ(run("push_int32 71000|syscall 70011|syscall 990001|push_int32 71000|syscall 70005|syscall 990001"),
        (std::vector<CVeskoValue> { integer(0), integer(3) }));
    EXPECT_EQ(NetworkBudget::sendPool().heldByAll(), 0u);
    // A send after the close queues nothing and adds nothing to the pool. It also raises no
    // warning, as the last check shows.
    send();
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(NetworkBudget::sendPool().heldByAll(), 0u);
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
    // Releases the string that was locked for the repeated sends.
    vmLockArray(text, 0);
}

// Waits until the worker has noted the events for the handle; what it takes to see them it puts
// back as it was. False after the patience of a real peer.
bool waitUntilNoted(uint32_t handle, uint32_t wanted)
{
    uint32_t noted = 0;
    return waitFor([&] {
        for (const auto& [taken, flags] : takeNetworkEvents().flags) {
            noted |= taken == handle ? flags : 0;
            noteFlags(taken, flags);
        }
        return (noted & wanted) == wanted;
    });
}

// The close an earlier connection of a handle noted never reaches the close callback set for the
// next connection on that handle: not when it waits for the next frame, nor when a callback of the
// same frame connects the handle anew.
TEST_F(NetworkConnectionNatives, AnEventOfAnEarlierConnectionNeverReachesTheNext)
{
    const uint32_t self = vmNewObject(vmFindClass("NetworkConnection"), nullptr);
    vmGetObjectInfo(self).members[1].payload = 71000;
    vmLockObject(self, 1);

    // Between frames: the close is noted, then the script connects the handle anew.
    {
        PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
        const std::string echoAddress = "127.0.0.1:" + echo.readLine();
        PeerProcess closing(pythonPeer("stream_peer.py", { "close-mid", "" }));
        const auto made = run("syscall 70022|pop_local 1|push_local 1|syscall 990004|push_int8 3|syscall 990004|"
                              "push_string \"closed(O)V\"|syscall 70020|push_local 1|push_string \"127.0.0.1:"
                + closing.readLine() + "\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001",
            { { VESKO_OBJECT, self }, { VESKO_OBJECT, listener } });
        ASSERT_EQ(made, std::vector<CVeskoValue> { integer(71000) });
        // The close of the first connection is noted but not yet delivered, because no frame has
        // run. The script then replaces the connection before the next frame.
        ASSERT_TRUE(waitUntilNoted(71000, FlagClose));
        // Disconnects, connects the same handle to the echo (dropping the result), and sets
        // closed(O)V again. Self and listener are supplied for the new callback.
        run("push_int32 71000|syscall 70002|push_int32 71000|push_string \"" + echoAddress
                + "\"|push_int32 65536|push_int8 0|syscall 70001|pop|push_int32 71000|syscall 990004|push_int8 3|"
                  "syscall 990004|push_string \"closed(O)V\"|syscall 70020",
            { { VESKO_OBJECT, self }, { VESKO_OBJECT, listener } });
        recordedValues.clear();
        // Pumping until the new connection is open also runs the frames in which the old, noted
        // close would have been delivered.
        ASSERT_TRUE(pumpNetworkUntil([] { return connectionOfHandle(71000)->status() == StatusConnected; }));
        for (int frame = 0; frame < 5; ++frame)
            networkPump(1);
        // closed(O)V would record 3. An empty list means the old close did not reach the new
        // connection's callback.
        EXPECT_EQ(recordedInts(), std::vector<int32_t> {}) << "the new connection is open: no close reaches it";
        // Deleting 71000 frees the number, so the next block's connection gets 71000 again, as its
        // assertion expects.
        run("push_int32 71000|syscall 70023");
    }

    // In one frame: the data callback connects the handle anew before the close noted with it.
    {
        PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
        const std::string echoAddress = "127.0.0.1:" + echo.readLine();
        PeerProcess closing(pythonPeer("stream_peer.py", { "close-mid", "6869" }));
        // Slot 0 takes reconnect(OC)V, which connects the handle anew inside the data callback.
        // Slot 3 takes closed(O)V. Four values are supplied for the two settings.
        const auto made = run("syscall 70022|pop_local 1|push_local 1|syscall 990004|push_int8 0|syscall 990004|"
                              "push_string \"reconnect(OC)V\"|syscall 70020|push_local 1|syscall 990004|"
                              "push_int8 3|syscall 990004|push_string \"closed(O)V\"|syscall 70020|"
                              "push_local 1|push_string \"127.0.0.1:"
                + closing.readLine() + "\"|push_int32 65536|push_int8 0|syscall 70001|syscall 990001",
            { { VESKO_OBJECT, self }, { VESKO_OBJECT, listener }, { VESKO_OBJECT, self }, { VESKO_OBJECT, listener } });
        ASSERT_EQ(made, std::vector<CVeskoValue> { integer(71000) });
        // The data and the close of the old connection must both be noted before the one frame
        // runs, so both fall in that frame.
        ASSERT_TRUE(waitUntilNoted(71000, FlagReceive | FlagClose));
        recordedValues.clear();
        // These are the three values reconnect's syscall 990004 calls take, in order: the echo's
        // address, self, and listener.
        valuesToSupply = { { VESKO_STRING, vmNewStringFrom(echoAddress.c_str()).handle }, { VESKO_OBJECT, self },
            { VESKO_OBJECT, listener } };
        networkPump(1);
        // reconnect records 7. No 3 follows, so the close noted with the data did not reach the
        // callback set for the new connection.
        EXPECT_EQ(recordedInts(), std::vector<int32_t> { 7 }) << "the data callback ran, the old close reached nothing";
        ASSERT_TRUE(pumpNetworkUntil([] { return connectionOfHandle(71000)->status() == StatusConnected; }));
        recordedValues.clear();
        for (int frame = 0; frame < 5; ++frame)
            networkPump(1);
        EXPECT_EQ(recordedInts(), std::vector<int32_t> {});
        // The fixture's world reports no error, so both callbacks ran to their returns.
        EXPECT_EQ(runner.world.errors(), Texts {}) << "the callbacks ran whole";
    }
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// Values an earlier connection received through the protocol stay for the receive natives after a
// disconnect, and go, with a warning, when the handle gets its next connection.
TEST_F(NetworkConnectionNatives, ValuesOfAnEarlierConnectionStayUntilTheNextOne)
{
    StringsPeer peer(2);
    PeerProcess echo(pythonPeer("stream_peer.py", { "echo" }));
    // No callbacks are set, so the two protocol values stay queued on the record for the receive
    // natives.
    const auto made = run("syscall 70022|pop_local 1|push_local 1|push_string \"" + peer.address
        + "\"|push_int32 65539|push_int8 0|syscall 70001|syscall 990001");
    ASSERT_EQ(made, std::vector<CVeskoValue> { integer(71000) });
    ASSERT_TRUE(pumpNetworkUntil([] { return connectionInfoOfHandle(71000)->queuedValues() == 2; }));
    // Disconnects first, then takes one string and asks moreToReceive. Both must still work on
    // what the closed connection had received.
    const auto taken = run("push_int32 71000|syscall 70002|push_int32 71000|syscall 70004|syscall 990001|"
                           "push_int32 71000|syscall 70006|syscall 990001");
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(textOf(taken[0]), "m0") << "taken after the disconnect";
    // The second value is still waiting, so moreToReceive gives 0x10005 rather than 0.
    EXPECT_EQ(taken[1], integer(0x10005)) << "the other still waits";
    EXPECT_TRUE(debugger->warnings.empty());
    // A new connect on the same handle drops the value that was still waiting. moreToReceive then
    // gives 0, and the warning counts 1 value.
    const auto again = run("push_int32 71000|push_string \"127.0.0.1:" + echo.readLine()
        + "\"|push_int32 65539|push_int8 0|syscall 70001|syscall 990001|push_int32 71000|syscall 70006|"
          "syscall 990001");
    EXPECT_EQ(again, (std::vector<CVeskoValue> { integer(71000), integer(0) }));
    EXPECT_EQ(debugger->warnings,
        Texts {
            "NetworkConnection: Connection id 71000 gets a new connection: what its earlier connection received and "
            "no script took is dropped (1 values, 0 bytes not yet decoded).\n" });
}

// A port the shared listener cannot take is warned about on every call.
TEST_F(NetworkConnectionNatives, AcceptWarnsOfAPortItCannotListenOn)
{
    // Holding the port here makes the shared listener unable to bind it.
    PlainListener holder; // listens on the port: nothing else can
    ASSERT_GT(holder.port(), 0);
    run("syscall 70022|syscall 990001");
    const std::string port = std::to_string(holder.port());
    // The same held port is asked twice: the warning must come again on the second call, not only
    // once. A port of 70000 is above the largest TCP port.
    for (const std::string& asked : { port, port, std::string("70000") }) {
        debugger->warnings.clear();
        EXPECT_EQ(run("push_int32 71000|push_int32 " + asked + "|push_int32 65536|syscall 70007|syscall 990001"),
            std::vector<CVeskoValue> { integer(0) })
            << asked;
        EXPECT_EQ(debugger->warnings,
            Texts { "NetworkConnection: Attempted to accept on a connection id 71000 with a local port " + asked
                + ", which we were unable to listen on.\n" })
            << asked;
    }
}

TEST_F(NetworkConnectionNatives, ATitleListensAndAcceptsAConnectionFromSocat)
{
    // An acceptor for one connection, with an accept callback: each connection becomes a
    // NetworkConnection object that inherits the callbacks.
    const auto made = run("push_int32 65536|push_int8 0|syscall 70101|pop_local 1|push_local 1|syscall 990001|"
                          "push_local 1|syscall 990004|push_int8 4|syscall 990004|push_string \"accepted(O)V\"|"
                          "syscall 70020|push_local 1|push_int8 1|syscall 70103|push_local 1|syscall 70105|"
                          "syscall 990001",
        { { VESKO_OBJECT, listener }, { VESKO_OBJECT, listener } });
    ASSERT_EQ(made, (std::vector<CVeskoValue> { integer(71000), integer(1) }));
    // The record at 71000 is the acceptor's, so the cast reaches its acceptor and the socket whose
    // port the system chose.
    const auto& acceptor = static_cast<const AcceptorInfo&>(*connectionRecords().at(71000));
    const int port = boundPort(acceptor.acceptor->endpoint()->socket().descriptor());
    recordedValues.clear();
    PeerProcess client(socatSending("hi", port));
    ASSERT_EQ(client.waitExit(), 0);
    ASSERT_TRUE(pumpNetworkUntil([&] { return !recordedValues.empty(); }));
    // accepted(O)V records 5, and it is the last value recorded.
    EXPECT_EQ(recordedValues.back(), integer(5)) << "the accept callback ran";
    const ConnectionInfo* accepted = connectionInfoOfHandle(71001);
    ASSERT_NE(accepted, nullptr);
    // The accept slot's self is the new NetworkConnection object built for 71001. Its members hold
    // the handle and the mask.
    const VeskoObjectInfo object = vmGetObjectInfo(accepted->slot(SlotAccept).self);
    ASSERT_EQ(object.memberCount, 2);
    EXPECT_EQ(object.members[1].payload, 71001u) << "built by _new_(II)V with its handle";
    EXPECT_EQ(object.members[2].payload, 0x10000u);
    const auto after = run("push_int32 71000|syscall 70105|syscall 990001|push_int32 71001|syscall 70004|"
                           "syscall 990001");
    ASSERT_EQ(after.size(), 2u);
    // After the one allowed connection, isActive gives 0.
    EXPECT_EQ(after[0], integer(0)) << "a count of one: the acceptor stopped listening";
    EXPECT_EQ(textOf(after[1]), "hi") << "the data waits for the receive native";
}

TEST_F(NetworkConnectionNatives, ATitlePostsToARecordingServer)
{
    // The record peer prints each request it gets as hex on a line, then answers it.
    PeerProcess peer(pythonPeer("http_peer.py", { "record", "63" }));
    const std::string port = peer.readLine();
    // Creates request 71100, sets the server and the path /form, adds the header "X-Kind: test",
    // posts "a=1&b=2", and records the handle.
    const auto made = run("syscall 70201|pop_local 1|push_local 1|push_string \"127.0.0.1:" + port
        + "\"|syscall 70209|push_local 1|push_string \"/form\"|syscall 70210|push_local 1|push_string \"X-Kind: "
          "test\"|syscall 70208|push_local 1|push_string \"a=1&b=2\"|syscall 70211|push_local 1|syscall 990001");
    ASSERT_EQ(made, std::vector<CVeskoValue> { integer(71100) });
    // The seven body bytes give Content-Length 7. That header comes before the header set by the
    // script, and a blank line separates the headers from the body.
    EXPECT_EQ(bytesOfHex(peer.readLine()), "POST /form HTTP/1.0\r\nContent-Length: 7\r\nX-Kind: test\r\n\r\na=1&b=2");
    std::vector<CVeskoValue> state;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls HttpStatus every millisecond until it reaches 5, with at most ten seconds allowed.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = run("push_int32 71100|syscall 70206|syscall 990001");
    } while (state[0].payload < 5 && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(state[0], integer(5));
    EXPECT_EQ(textOf(run("push_int32 71100|syscall 70205|syscall 990001")[0]), "ok");
}

TEST_F(NetworkConnectionNatives, ThePageListsTheRecordsInHandleOrder)
{
    // Connection 71000 has no underlying connection and acceptor 71001 is not accepting. The page
    // shows them as "No Mabrin Connection" and "Not Accepting".
    run("syscall 70022|syscall 990001|push_int32 65536|push_int32 0|syscall 70101|syscall 990001");
    int args[DEBUG_PAGE_ARGS] = {};
    CHtmlPageWriter page;
    networkConnectionPage(&page, args);
    EXPECT_EQ(page.pageTitle(), "Network Connection Info");
    const std::string& html = page.html();
    const size_t connection = html.find("No Mabrin Connection");
    const size_t acceptor = html.find("Not Accepting");
    ASSERT_NE(connection, std::string::npos) << html;
    ASSERT_NE(acceptor, std::string::npos) << html;
    // The connection's text comes before the acceptor's, which matches the handle order 71000 then
    // 71001.
    EXPECT_LT(connection, acceptor) << "71000 before 71001";
    EXPECT_NE(html.find("<b>Msg Sent</b>"), std::string::npos);
    page.clear();
    // With a first argument of -1, the page must contain the link to networkconnection(0).
    args[0] = -1;
    networkConnectionPage(&page, args);
    EXPECT_NE(page.html().find("vesko://networkconnection(0)"), std::string::npos);
}

}
