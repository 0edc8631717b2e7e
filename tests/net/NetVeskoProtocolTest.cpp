// The object protocol both ways against an independent Python encoder and decoder, and the
// decoder against damaged and hostile records: nothing is made of a record that is not whole and
// sound, and nothing is loaded for a peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/ConnectionInfo.h"
#include "net/NetVeskoProtocol.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"
#include "netpeers/PeerProcess.h"
#include "support/NativeCalls.h"
#include "support/NetEvents.h"
#include "support/ScriptWorld.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/HandleTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"

namespace {

using Bytes = std::string;

// Seven members; the tests reach them as members[1] to members[7] in this order.
const char* const kSampleClass = ".class Sample\n"
                                 ".member count INT32 0\n"
                                 ".member ratio FLOAT 0\n"
                                 ".member name CHAR[] 0\n"
                                 ".member points INT32[] 0\n"
                                 ".member weights FLOAT[] 0\n"
                                 ".member next OBJECT 0\n"
                                 ".member flag BYTE 0\n";
// Given to the Python peer: each class name with its member types in declaration order, and Empty
// with none.
const char* const kSampleLayout
    = R"({"Sample": ["INT32", "FLOAT", "CHAR[]", "INT32[]", "FLOAT[]", "OBJECT", "BYTE"], "Empty": []})";

// Sizes the message exactly to the bytes and rewinds it; unlike messageWith, the append's result
// is not checked.
MessagePtr messageOf(const Bytes& bytes)
{
    MessagePtr message = PMabrinMessage::create(uint32_t(bytes.size()));
    message->append(bytes.data(), uint32_t(bytes.size()));
    message->setPosition(0);
    return message;
}

// Takes the whole element storage from lo to hi: (hi - lo + 1) elements times the element size, so
// the string "ab" with bounds 1 to 3 gives 3 bytes, including its zero.
Bytes arrayBytes(uint32_t handle)
{
    const VeskoArrayInfo info = vmGetArrayInfo(handle);
    return Bytes(reinterpret_cast<const char*>(info.data), size_t(info.hi - info.lo + 1) * size_t(info.elementSize));
}

// Reads the elements as 4-byte ints, so it is only meaningful for INT32 arrays.
std::vector<int32_t> intsOf(uint32_t handle)
{
    const VeskoArrayInfo info = vmGetArrayInfo(handle);
    std::vector<int32_t> values(size_t(info.hi - info.lo + 1));
    std::memcpy(values.data(), info.data, values.size() * 4);
    return values;
}

class NetVeskoProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Warnings raised by the protocol are collected here and compared in the tests.
        debugger = &world.attachDebugger();
        sampleClass = uint32_t(world.load(kSampleClass, "Sample"));
        emptyClass = uint32_t(world.load(".class Empty\n", "Empty"));
        // The shared record is framed; other tests build records with their own masks.
        record.protocolMask = ProtocolTcp | ProtocolFramed | ProtocolVesko;
    }

    // Live counts are compared before and after garbage collection to show that nothing is left
    // behind.
    int32_t liveArrays() const { return vmArrayTable.liveCount(); }
    int32_t liveObjects() const { return vmObjectTable.liveCount(); }

    // A connected framed connection to a peer, attached to the record.
    void connectTo(PeerProcess& peer)
    {
        // The record owns the connection; connection is only a raw pointer to it and is null until
        // this runs.
        record.connection = std::make_unique<PMabrinConnection>(TransportTcp, ModeFramed);
        connection = record.connection.get();
        ASSERT_TRUE(connection->ensureEndpoint());
        // Installed before connect so that the connect event reaches the recorder.
        events.install(*connection);
        // The peer prints its listening port as its first line, and the connection is made to that
        // port on loopback.
        ASSERT_TRUE(connection->connect(loopbackAddress(portInLine(peer.readLine()))));
        ASSERT_TRUE(events.waitUntil([&] { return events.connects > 0; }));
    }

    uint32_t newSample()
    {
        const uint32_t object = vmNewObject(sampleClass, nullptr);
        const VeskoObjectInfo info = vmGetObjectInfo(object);
        // -42 stored as its 32-bit pattern.
        info.members[1].payload = uint32_t(-42);
        const float ratio = 0.75f;
        // The float is kept bit for bit in the 32-bit payload.
        std::memcpy(&info.members[2].payload, &ratio, 4);
        info.members[3].payload = vmNewStringFrom("hello").handle;
        // Bounds -1 to 1 hold three elements, matching the three values copied in.
        const VeskoArrayInfo points = vmNewArray(VESKO_INT32, -1, 1);
        const int32_t values[] = { 7, -8, 9 };
        std::memcpy(points.data, values, sizeof values);
        info.members[4].payload = points.handle;
        info.members[5].payload = 0;      // a null array travels as an empty one
        info.members[6].payload = object; // references do not travel
        info.members[7].payload = 200;
        return object;
    }

    SeamGuard seams;
    ScriptWorld world;
    RecordingDebugger* debugger = nullptr;
    uint32_t sampleClass = 0;
    uint32_t emptyClass = 0;
    // The id 71000 shows up in the no-connection warning checked later.
    ConnectionInfo record { 71000 };
    PMabrinConnection* connection = nullptr; // the record's
    EventRecorder events;
};

TEST_F(NetVeskoProtocol, SentRecordsAreTheBytesThePythonDecoderReads)
{
    // The decoding peer prints one JSON line per message it reads: the raw hex and the records it
    // decoded.
    PeerProcess peer(pythonPeer("vesko_protocol_peer.py", { "decode", kSampleLayout }));
    connectTo(peer);
    ZFKNetVeskoProtocol& protocol = netVeskoProtocol();

    // The string "ab" has bounds 1 to 3, its zero included, as the peer's lo and hi show.
    const uint32_t ab = vmNewStringFrom("ab").handle;
    ASSERT_TRUE(protocol.sendString(record, ab));
    EXPECT_EQ(peer.readLine(),
        R"({"hex": "110000000100000003616200", "records": [{"lo": 1, "hi": 3, "hex": "616200", "kind": "string"}]})")
        << "the string ab";

    const VeskoArrayInfo ints = vmNewArray(VESKO_INT32, 0, 1);
    const int32_t oneTwo[] = { 1, 2 };
    std::memcpy(ints.data, oneTwo, sizeof oneTwo);
    ASSERT_TRUE(protocol.sendIntArray(record, ints.handle));
    EXPECT_EQ(peer.readLine(),
        R"({"hex": "1200000000000000010100000002000000", "records": [{"lo": 0, "hi": 1, "values": [1, 2], "kind": "ints"}]})");

    const VeskoArrayInfo floats = vmNewArray(VESKO_FLOAT, 5, 6);
    const float values[] = { 1.5f, -2.25f };
    std::memcpy(floats.data, values, sizeof values);
    ASSERT_TRUE(protocol.sendFloatArray(record, floats.handle));
    EXPECT_EQ(peer.readLine(),
        R"({"hex": "1300000005000000060000c03f000010c0", "records": [{"lo": 5, "hi": 6, "values": [1.5, -2.25], "kind": "floats"}]})");

    const uint32_t sample = newSample();
    ASSERT_TRUE(protocol.sendObject(record, sample));
    const std::string line = peer.readLine();
    // Only the records part of the line is searched for; the null weights member arrives as an
    // empty array with bounds 0 to -1, and the self-reference in next arrives as 0.
    EXPECT_NE(line.find(R"("records": [{"kind": "object", "class": "Sample", "members": [-42, 0.75, )"
                        R"({"lo": 1, "hi": 6, "hex": "68656c6c6f00"}, {"lo": -1, "hi": 1, "values": [7, -8, 9]}, )"
                        R"({"lo": 0, "hi": -1, "values": []}, 0, 200]}]})"),
        std::string::npos)
        << line;
    // Exactly one warning, naming the object whose reference was replaced with null.
    EXPECT_EQ(debugger->warnings,
        std::vector<std::string> { "ZFKNetVeskoProtocol: Unable to send composed objects... "
                                   "attempted in Object "
            + std::to_string(sample) + ", null sent instead." });

    // An object of a class without members.
    const uint32_t empty = vmNewObject(emptyClass, nullptr);
    ASSERT_TRUE(protocol.sendObject(record, empty));
    EXPECT_EQ(peer.readLine(),
        R"({"hex": "20456d70747900", "records": [{"kind": "object", "class": "Empty", "members": []}]})")
        << "an object without members is its kind and class name";
}

}

namespace {

// Receives framed messages from the peer until count values are queued.
void receiveValues(PMabrinConnection& connection, ConnectionInfo& record, EventRecorder& events, size_t count)
{
    // Each poll drains every message the connection has and hands each one to the protocol, until
    // count values are queued or waitUntil gives up.
    ASSERT_TRUE(events.waitUntil([&] {
        MessagePtr message;
        // The comma expression calls receive, then tests message, so the loop stops once receive
        // leaves it empty.
        while (connection.receive(message), message)
            netVeskoProtocol().receive(std::move(message), record);
        return record.queuedValues() >= count;
    }));
}

TEST_F(NetVeskoProtocol, RecordsFromThePythonEncoderArriveAsValues)
{
    // Four messages giving five values: the version record in the third queues nothing, and the
    // last is a string with no bytes.
    const std::string messages = R"([
        [{"kind": "string", "lo": 1, "text": "ab"}],
        [{"kind": "ints", "lo": -2, "values": [5, 6, 7]}, {"kind": "floats", "lo": 0, "values": [0.5]}],
        [{"kind": "version", "major": 0, "minor": 1}, {"kind": "object", "class": "Sample", "members": [
            {"type": "INT32", "value": 11}, {"type": "FLOAT", "value": 2.5}, {"type": "CHAR[]", "lo": 3, "text": "xy"},
            {"type": "INT32[]", "lo": 1, "values": [1, 2]}, {"type": "FLOAT[]", "lo": 1, "values": []},
            {"type": "OBJECT", "value": 3000001}, {"type": "BYTE", "value": 9}]}],
        [{"kind": "string", "lo": 1, "hex": ""}]
    ])";
    PeerProcess peer(pythonPeer("vesko_protocol_peer.py", { "encode", messages }));
    connectTo(peer);
    receiveValues(*connection, record, events, 5);
    ZFKNetVeskoProtocol& protocol = netVeskoProtocol();

    EXPECT_EQ(record.frontType(), VESKO_STRING);
    // A pop of the wrong type returns 0 and leaves the value queued, as the popString below that
    // still gets it shows.
    EXPECT_EQ(protocol.popFloatArray(record), 0u) << "the front value is a string";
    const uint32_t ab = protocol.popString(record);
    ASSERT_NE(ab, 0u);
    EXPECT_EQ(vmGetArrayInfo(ab).lo, 1);
    // The received string keeps the bounds the sender gave, not a fixed lower bound.
    EXPECT_EQ(vmGetArrayInfo(ab).hi, 3) << "the sender's bounds";
    EXPECT_EQ(arrayBytes(ab), Bytes("ab", 3));

    const uint32_t ints = protocol.popIntArray(record);
    EXPECT_EQ(vmGetArrayInfo(ints).lo, -2);
    EXPECT_EQ(intsOf(ints), (std::vector<int32_t> { 5, 6, 7 }));
    const uint32_t floats = protocol.popFloatArray(record);
    float half;
    std::memcpy(&half, vmGetArrayInfo(floats).data, 4);
    EXPECT_EQ(half, 0.5f);

    const uint32_t object = protocol.popObject(record);
    const VeskoObjectInfo info = vmGetObjectInfo(object);
    ASSERT_EQ(info.classHandle, sampleClass);
    EXPECT_EQ(info.members[1].payload, 11u);
    float ratio;
    std::memcpy(&ratio, &info.members[2].payload, 4);
    EXPECT_EQ(ratio, 2.5f);
    EXPECT_EQ(vmGetArrayInfo(info.members[3].payload).lo, 3);
    EXPECT_EQ(arrayBytes(info.members[3].payload), Bytes("xy", 3));
    EXPECT_EQ(intsOf(info.members[4].payload), (std::vector<int32_t> { 1, 2 }));
    // FLOAT[] with lo 1 and no values gives hi 0, one below lo.
    EXPECT_EQ(vmGetArrayInfo(info.members[5].payload).hi, 0) << "an empty array, bounds 1 to 0";
    EXPECT_EQ(info.members[6].payload, 0u) << "a peer never names an object of this machine";
    EXPECT_EQ(info.members[7].payload, 9u);

    const uint32_t emptyString = protocol.popString(record);
    EXPECT_EQ(arrayBytes(emptyString), Bytes(1, '\0')) << "an empty string record gives the empty string";
    EXPECT_EQ(record.queuedValues(), 0u);
    // No warning at all, so the 0.1 version record matched.
    EXPECT_TRUE(debugger->warnings.empty());
}

TEST_F(NetVeskoProtocol, QueuedValuesAreKeptFromCollectionUntilTaken)
{
    const int32_t arraysBefore = liveArrays();
    // Two records in one message: an int array, popped below, and a second array that stays
    // queued.
    netVeskoProtocol().receive(
        messageOf(bytesOfHex("12000000010000000105000000") + bytesOfHex("1100000001000000026100")), record);
    ASSERT_EQ(record.queuedValues(), 2u);
    vmCollectGarbage();
    // Both queued arrays survive a collection.
    EXPECT_EQ(liveArrays(), arraysBefore + 2) << "queued values are roots";
    const uint32_t ints = netVeskoProtocol().popIntArray(record);
    ASSERT_NE(ints, 0u);
    vmCollectGarbage();
    // Once popped, the int array is no longer held by the queue, and nothing in the test keeps it,
    // so it is collected; only the still-queued array remains.
    EXPECT_EQ(liveArrays(), arraysBefore + 1) << "a taken value is the script's to keep";
    {
        ConnectionInfo gone(71001);
        // This record queues a value and is destroyed at the end of the block without it being
        // taken.
        netVeskoProtocol().receive(messageOf(bytesOfHex("1100000001000000026100")), gone);
    }
    vmCollectGarbage();
    EXPECT_EQ(liveArrays(), arraysBefore + 1) << "a record that goes releases its queue";
}

struct DecodeCase {
    const char* name;
    const char* hex;
    // Every case below leaves it 0.
    uint32_t mask;               // 0: framed
    std::vector<uint32_t> types; // of the values queued, in order
    const char* warning;         // the first warning, or null
};

TEST_F(NetVeskoProtocol, DamagedAndHostileRecords)
{
    const DecodeCase cases[] = {
        { "three records",
            "1100000001000000026100"
            "120000000000000000"
            "07000000"
            "20456d70747900",
            0, { VESKO_STRING, VESKO_ARRAY_BIT | VESKO_INT32, VESKO_OBJECT }, nullptr },
        { "a kind this system does not handle stops the message",
            "1100000001000000026100"
            "05"
            "1100000001000000026100",
            0, { VESKO_STRING }, nullptr },
        { "minor version mismatch",
            "000000000000000002"
            "1100000001000000026100",
            0, { VESKO_STRING },
            "ZFKNetVeskoProtocol: Connection using Vesko Protocol have mismatched minor version numbers." },
        { "major version mismatch drops the message",
            "000000000100000001"
            "1100000001000000026100",
            0, {}, "ZFKNetVeskoProtocol: Connection using Vesko Protocol have mismatched major version numbers." },
        { "bounds with a negative count", "120000000500000001", 0, {},
            "ZFKNetVeskoProtocol: Received an array with bounds 5 to 1, which cannot be taken." },
        { "two thousand million elements in a few bytes",
            "1280000000"
            "7fffffff"
            "01020304",
            0, {},
            "ZFKNetVeskoProtocol: Received an array with bounds -2147483648 to 2147483647, which cannot be taken." },
        { "elements missing", "1200000001000000040100000002000000", 0, {},
            "ZFKNetVeskoProtocol: A received message ends inside a record, which is thrown out." },
        { "string without its zero",
            "110000000100000002"
            "6162",
            0, {}, "ZFKNetVeskoProtocol: Received a string without its terminating zero." },
        { "class not loaded", "20556e6b6e6f776e00", 0, {},
            "NetworkConnection: Received an object of unknown class <Unknown>, message thrown out." },
        { "class name that is a path", "202e2e2f53616d706c6500", 0, {},
            "NetworkConnection: Received an object of unknown class <(not a class name)>, message thrown out." },
        { "class name without its end", "2053616d706c65", 0, {},
            "ZFKNetVeskoProtocol: A received message ends inside a record, which is thrown out." },
        { "members cut short",
            "2053616d706c6500"
            "0b000000",
            0, {},
            "NetworkConnection: Received an object without enough member data of class <Sample>, message thrown out." },
        { "a member array with a hostile count",
            "2053616d706c6500"
            "0b000000"
            "00002040"
            "00000001"
            "7fffffff",
            0, {}, "ZFKNetVeskoProtocol: Received an array with bounds 1 to 2147483647, which cannot be taken." },
    };
    // Each case runs on a fresh record, and the live arrays, objects and classes are counted first
    // so that any leftovers show.
    for (const DecodeCase& c : cases) {
        const int32_t arrays = liveArrays();
        const int32_t objects = liveObjects();
        const size_t classes = vmClassTable.size();
        debugger->warnings.clear();
        ConnectionInfo target(71002);
        target.protocolMask = c.mask ? c.mask : ProtocolTcp | ProtocolFramed | ProtocolVesko;
        netVeskoProtocol().receive(messageOf(bytesOfHex(c.hex)), target);
        std::vector<uint32_t> types;
        // frontType returns 0 once the queue is empty; taken objects are deleted outright so they
        // do not count as live, while taken arrays are left to the collector.
        while (uint32_t type = target.frontType()) {
            types.push_back(type);
            if (type == VESKO_OBJECT)
                vmDeleteObject(target.takeValue(type), 0);
            else
                target.takeValue(type);
        }
        EXPECT_EQ(types, c.types) << c.name;
        if (c.warning) {
            ASSERT_FALSE(debugger->warnings.empty()) << c.name;
            EXPECT_EQ(debugger->warnings.front(), c.warning) << c.name;
        } else {
            // gtest evaluates the streamed message only when the expectation fails, so front()
            // runs only when there is a warning.
            EXPECT_TRUE(debugger->warnings.empty()) << c.name << ": " << debugger->warnings.front();
        }
        vmCollectGarbage();
        // After collection the counts match the ones taken before: any values partly built from a
        // refused record are released.
        EXPECT_EQ(liveArrays(), arrays) << c.name << ": nothing is left of a refused record";
        EXPECT_EQ(liveObjects(), objects) << c.name;
        EXPECT_EQ(vmClassTable.size(), classes) << c.name << ": no class is loaded for a peer";
    }
}

TEST_F(NetVeskoProtocol, ClassFilesAreNeverLoadedForAPeer)
{
    // A class file for Stranger is available, but receiving an object of that class must neither
    // load it nor queue anything.
    world.files.write("Stranger.sob", ".class Stranger\n.member x INT32 0\n");
    const size_t classes = vmClassTable.size();
    // The length of 14 is given because the bytes contain zeros, at which the C-string constructor
    // would stop.
    netVeskoProtocol().receive(messageOf(Bytes("\x20Stranger\0\x01\0\0\0", 14)), record);
    EXPECT_EQ(record.queuedValues(), 0u);
    EXPECT_EQ(vmClassTable.size(), classes);
}

TEST_F(NetVeskoProtocol, RawStreamKeepsRecordsCutBetweenChunks)
{
    // Three records laid end to end: a string, an int array and a Sample object.
    const Bytes stream = bytesOfHex("1100000001000000036162"
                                    "00"
                                    "120000000000000000"
                                    "07000000"
                                    "2053616d706c6500"
                                    "0b000000"
                                    "00002040"
                                    "0000000100000003787900"
                                    "000000010000000101000000"
                                    "00000000ffffffff"
                                    "09000000"
                                    "09000000");
    // Every split point from 1 to size - 1, so both chunks are non-empty; the record without the
    // framed bit must carry a cut record over to the next chunk.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        ConnectionInfo raw(71003);
        raw.protocolMask = ProtocolTcp | ProtocolVesko;
        netVeskoProtocol().receive(messageOf(stream.substr(0, cut)), raw);
        netVeskoProtocol().receive(messageOf(stream.substr(cut)), raw);
        ASSERT_EQ(raw.queuedValues(), 3u) << "cut at " << cut;
        EXPECT_EQ(raw.frontType(), VESKO_STRING);
        raw.takeValue(VESKO_STRING);
        raw.takeValue(VESKO_ARRAY_BIT | VESKO_INT32);
        vmDeleteObject(raw.takeValue(VESKO_OBJECT), 0);
        // After the second chunk, no bytes of a cut record are left waiting.
        EXPECT_TRUE(raw.partialRecord.empty());
    }
    EXPECT_TRUE(debugger->warnings.empty());

    // A record that cannot be decoded ends the stream: what follows cannot be placed.
    ConnectionInfo raw(71004);
    raw.protocolMask = ProtocolTcp | ProtocolVesko;
    // The first chunk does not decode, which marks the stream broken, so the well-formed second
    // chunk is not decoded either.
    netVeskoProtocol().receive(messageOf(bytesOfHex("1100000001000000026162")), raw);
    netVeskoProtocol().receive(messageOf(bytesOfHex("1100000001000000026100")), raw);
    EXPECT_EQ(raw.queuedValues(), 0u);
    EXPECT_TRUE(raw.recordStreamBroken);
}

TEST_F(NetVeskoProtocol, SendingWithoutAConnectionOrWithWrongArrays)
{
    const uint32_t ab = vmNewStringFrom("ab").handle;
    // connectTo has not run yet, so the record has no connection and the send fails with a warning
    // naming its id.
    EXPECT_FALSE(netVeskoProtocol().sendString(record, ab));
    EXPECT_EQ(debugger->warnings.back(),
        "ZFKNetVeskoProtocol: Attempted to send a string on a connection id 71000, which does not have an underlying "
        "Mabrin connection.\n");
    EXPECT_FALSE(netVeskoProtocol().sendObject(record, newSample()));

    PeerProcess peer(pythonPeer("vesko_protocol_peer.py", { "decode", kSampleLayout }));
    connectTo(peer);
    debugger->warnings.clear();
    // ab is a CHAR array, which sendIntArray refuses.
    EXPECT_FALSE(netVeskoProtocol().sendIntArray(record, ab)) << "a CHAR array is not read as INT32 elements";
    EXPECT_EQ(debugger->warnings,
        std::vector<std::string> {
            "ZFKNetVeskoProtocol: Array of unhandled type in Array " + std::to_string(ab) + "." });

    // A 2-D array keeps its element type; its column bounds 1..4 say nothing of its rows (none at
    // all, or one): neither it nor an object holding it is sent.
    for (int32_t rows : { 0, 1 }) {
        const uint32_t twoD = CVeskoArray::create(VESKO_INT32, 1, rows, 1, 4)->handle();
        const std::string refused = "ZFKNetVeskoProtocol: Sending array of arrays unhandled in Array "
            + std::to_string(twoD) + ".";
        debugger->warnings.clear();
        // Refused with exactly one warning, for both row counts.
        EXPECT_FALSE(netVeskoProtocol().sendIntArray(record, twoD));
        EXPECT_EQ(debugger->warnings, std::vector<std::string> { refused });
        const uint32_t object = newSample();
        vmGetObjectInfo(object).members[4].payload = twoD;
        debugger->warnings.clear();
        // An object holding the 2-D array is refused too, and the array's refusal comes first
        // among its warnings.
        EXPECT_FALSE(netVeskoProtocol().sendObject(record, object));
        ASSERT_GE(debugger->warnings.size(), 2u);
        EXPECT_EQ(debugger->warnings.front(), refused) << "the points member";
    }
    // What the peer decoded: nothing but a record that follows.
    EXPECT_TRUE(netVeskoProtocol().sendString(record, ab));
    const std::string line = peer.readLine();
    EXPECT_NE(line.find(R"("records": [{"lo": 1, "hi": 3, "hex": "616200", "kind": "string"}])"), std::string::npos)
        << line;
}

}
