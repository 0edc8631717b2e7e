// The NetworkConnection natives for connections (70001 to 70028).
#include "net/NetworkConnectionNatives.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "net/NetVeskoProtocol.h"
#include "net/NetworkAcceptorHttpNatives.h"
#include "net/NetworkConnections.h"
#include "net/NetworkNativeArgs.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"
#include "vm/VeskoValue.h"

namespace {

// Each reason text finishes a warn message after "which". For example, warn("connect", handle,
// kNotAHandle) prints "Attempted to connect a connection id N, which doesn't appear to be a
// connection handle.".
constexpr const char* kNotAHandle = "doesn't appear to be a connection handle";
constexpr const char* kNotAConnection = "doesn't appear to be of connection type";
constexpr const char* kNoLayerConnection = "does not have an underlying Mabrin connection";
constexpr const char* kNoRecord = "does not have any connection info";

// Every handle warning in the file goes through here. The action is a verb phrase that fills
// "Attempted to %s", so it must read after "to". The unsigned handle is printed as int32_t to
// match %d.
void warn(const char* action, uint32_t handle, const char* reason)
{
    networkReport(
        NativeReport::WARNING, "Attempted to %s a connection id %d, which %s.\n", action, int32_t(handle), reason);
}

// True when the handle lies in the connections' range; false after the warning.
bool inRange(uint32_t handle, const char* action)
{
    // The range check runs a second time for the return value, so the warning and the result
    // always agree.
    if (!isConnectionHandle(handle))
        warn(action, handle, kNotAHandle);
    return isConnectionHandle(handle);
}

// What lookup finds for the handle; null after the warning that it has nothing (reason).
template <class T>
T* foundOr(uint32_t handle, const char* action, T* (*lookup)(uint32_t), const char* reason)
{
    // The lookup is passed as a plain function pointer. The same helper therefore serves
    // connectionInfoOfHandle, connectionOfHandle and infoOfHandle, each with its own reason text.
    T* found = lookup(handle);
    if (!found)
        warn(action, handle, reason);
    return found;
}

// The connection record of the handle, after the range and record checks; null after the warning
// (typeAction words the one for a record that is not a connection's).
ConnectionInfo* recordOf(uint32_t handle, const char* action, const char* typeAction)
{
    // The range check warns with action, and the record check warns with typeAction. A handle out
    // of range therefore never reaches the lookup and gets exactly one warning.
    return inRange(handle, action) ? foundOr(handle, typeAction, connectionInfoOfHandle, kNotAConnection) : nullptr;
}

// The common case: both warnings use the same verb phrase.
ConnectionInfo* connectionRecordOf(uint32_t handle, const char* action)
{
    return recordOf(handle, action, action);
}

// NetworkConnection:receiveFloatArray words its warning for a record that is not a connection's
// otherwise than its other warnings.
ConnectionInfo* floatArrayRecordOf(uint32_t handle, const char* action)
{
    // The action passed in is ignored for the record check. Only that warning reads "receive a
    // Float Array on"; the range warning keeps the caller's wording.
    return recordOf(handle, action, "receive a Float Array on");
}

// The layer connection of the handle without the record check (a missing record reads as a
// record without connection); null after the warning.
PMabrinConnection* layerOf(uint32_t handle, const char* action)
{
    // A handle in range whose record holds no connection also ends here, with the
    // kNoLayerConnection reason.
    return inRange(handle, action) ? foundOr(handle, action, connectionOfHandle, kNoLayerConnection) : nullptr;
}

// The record of any kind (connection or acceptor) that callbacks are stored in; null after the
// warning.
ConnectionInfoBase* callbackRecordOf(uint32_t handle, const char* action)
{
    // infoOfHandle finds the base record, so acceptor handles pass here while they fail recordOf.
    // This is why callbacks can be set on acceptors.
    return inRange(handle, action) ? foundOr(handle, action, infoOfHandle, kNoRecord) : nullptr;
}

// Each alias pairs one of the lookups above with the literal that words its warnings. Natives
// declare these as handle parameters and read handle, found and action from them. Record and Layer
// take a Required flag; the natives that pass false check found for null themselves.
template <NativeLiteral Action>
using InRange = NetworkHandle<inRange, Action>;
template <NativeLiteral Action, bool Required = true>
using Record = NetworkHandle<connectionRecordOf, Action, Required>;
template <NativeLiteral Action, bool Required = true>
using Layer = NetworkHandle<layerOf, Action, Required>;
template <NativeLiteral Action>
using CallbackRecord = NetworkHandle<callbackRecordOf, Action>;

// The mask stored here is the protocolMask that attachConnection received from connect or accept.
// With the protocol bit set, send and receive go through netVeskoProtocol instead of raw messages.
bool usesProtocol(const ConnectionInfo& record)
{
    return record.protocolMask & ProtocolVesko;
}

// The record's layer connection; null after the warning.
PMabrinConnection* connectionOf(const ConnectionInfo& record, const char* action)
{
    // Callers use the null result to skip the array check and the send. A record without a
    // connection therefore earns only this one warning.
    if (!record.connection)
        warn(action, record.handle(), kNoLayerConnection);
    return record.connection.get();
}

// A class handle, read as it lies on the stack whatever its type (only a handle in the classes'
// range is used).
struct ClassWord {
    // The parameter is declared INT32 to the native table. pop still takes the raw payload of
    // whatever value lies on the stack, and the range test in connectionSetClassCallback decides
    // whether it is used.
    static constexpr std::string_view nativeType = "INT32";
    // A zero default lies outside the class range that connectionSetClassCallback accepts, so a
    // default-built word is ignored.
    uint32_t value = 0;
    static ClassWord pop() { return { vmPopRaw().payload }; }
};

// Sends bytes as one message on the record's connection.
void sendBytes(ConnectionInfo& record, const void* bytes, uint32_t size)
{
    // Every caller has already checked record.connection for null. If the message cannot be made
    // or cannot take the bytes, nothing is sent and nothing is reported.
    MessagePtr message = record.connection->newMessage(size);
    if (!message || !message->append(bytes, size))
        return;
    // The position goes back to 0 after the bytes are appended and before sendOnRecord takes
    // ownership of the message.
    message->setPosition(0);
    sendOnRecord(record, std::move(message));
}

// ---- Connecting ----

int32_t connectionConnect(InRange<"connect"> argument, Text address, int32_t mask, int32_t localPort)
{
    const uint32_t handle = argument.handle;
    // These defaults are used only by the TCP branch. The invalid-mask branch returns before a
    // connection is made.
    uint32_t transport = TransportTcp;
    uint32_t mode = ModeRaw;
    // TCP is tested first, so a mask with both the TCP and UDP bits connects over TCP. The framed
    // bit counts only for TCP; UDP is framed whatever it says.
    if (mask & ProtocolTcp) {
        mode = mask & ProtocolFramed ? ModeFramed : ModeRaw;
    } else if (mask & ProtocolUdp) {
        transport = TransportUdp;
        mode = ModeFramed;
    } else {
        networkReport(NativeReport::WARNING,
            "Attempted to connect a connection id %d using an invalid protocol mask %d.\n", int32_t(handle), mask);
        return 0;
    }
    // The endpoint is made before attachConnection, so the bind below can reach
    // connection.endpoint()->socket().
    auto made = std::make_unique<PMabrinConnection>(transport, mode);
    made->ensureEndpoint();
    // attachConnection takes ownership. When it refuses, the new connection is destroyed here and
    // the handle is reported as not existing.
    if (!attachConnection(handle, std::move(made), uint32_t(mask))) {
        warn("connect", handle, "doesn't appear to exist");
        return 0;
    }
    // The record is looked up only after attachConnection succeeded. The code then dereferences
    // both the record and its connection without checking.
    ConnectionInfo* record = connectionInfoOfHandle(handle);
    PMabrinConnection& connection = *record->connection;
    // A local port of 0 skips binding altogether. Any other value outside 1..65535 makes bound
    // false without touching the socket.
    if (localPort != 0) {
        PMabrinAddress local;
        // The comma expression sets the port on the local address before bind runs. It does so
        // only when the range and endpoint checks have passed.
        const bool bound = localPort > 0 && localPort <= 65535 && connection.endpoint()
            && (local.setPort(uint16_t(localPort)), connection.endpoint()->socket().bind(local) == NetOk);
        if (!bound) {
            // On a failed bind the attached connection is dropped, so the record stays without a
            // layer connection. Later natives then warn kNoLayerConnection for it.
            record->connection.reset();
            networkReport(NativeReport::WARNING,
                "Attempted to connect a connection id %d with a specified local port %d, which we were unable to "
                "bind to.\n",
                int32_t(handle), localPort);
            return 0;
        }
    }
    // A text that names no address, or names the address 0.0.0.0 (a text of a port alone does),
    // fails the connect at once: the system would take that address for this machine's.
    PMabrinAddress remote;
    if (remote.setText(address.chars) && remote.ip() != 0)
        connection.connect(remote);
    else
        connection.disconnect();
    // The handle is returned whether connect started or disconnect was called. Only isConnected
    // and the callbacks tell the outcome.
    return int32_t(handle);
}

void connectionDisconnect(InRange<"disconnect"> argument)
{
    // Only an existing record with a connection is closed here. disconnect runs before reset, so
    // the layer closes the link before the object is destroyed.
    if (ConnectionInfo* record = connectionInfoOfHandle(argument.handle); record && record->connection) {
        record->connection->disconnect();
        record->connection.reset();
    }
    // detachHandle runs for every handle in range, including one without a record or connection.
    // That is how a bare handle still has its slots emptied.
    detachHandle(argument.handle);
}

// A connection is taken off the listener only for a handle whose record can hold it: one taken for
// any other would be closed on the peer unseen, and so would the record's own connection while it
// is open or holds what it received.
int32_t connectionAccept(InRange<"accept on"> argument, int32_t port, int32_t mask)
{
    // The range check has already passed through InRange. The record check below is done by hand
    // so that the TCP mask check comes first.
    const char* action = argument.action.c_str();
    if (!(mask & ProtocolTcp)) {
        warn(action, argument.handle,
            mask & ProtocolUdp ? "is a UDP protocol connection" : "is an unknown protocol connection");
        return 0;
    }
    // An acceptor's record has no ConnectionInfo, so it fails here with kNotAConnection.
    ConnectionInfo* record = foundOr(argument.handle, action, connectionInfoOfHandle, kNotAConnection);
    if (!record)
        return 0;
    if (PMabrinConnection* held = record->connection.get()) {
        const uint32_t status = held->status();
        // A held connection that is closed, failed or refused and holds no message may be
        // replaced. One that is connected, pending or still holds data blocks the accept.
        if (status == StatusConnected || status == StatusPending || held->hasMessage()) {
            warn(action, argument.handle, "already has a connection that is open or holds what it received");
            return 0;
        }
    }
    // The range is checked before the cast to uint32_t. A negative port therefore never reaches
    // sharedListener as a large unsigned value.
    PMabrinAcceptor* listener = port >= 0 && port <= 65535 ? sharedListener(uint32_t(port), uint32_t(mask)) : nullptr;
    if (!listener) {
        networkReport(NativeReport::WARNING,
            "Attempted to accept on a connection id %d with a local port %d, which we were unable to listen on.\n",
            int32_t(argument.handle), port);
        return 0;
    }
    std::unique_ptr<PMabrinConnection> connection = listener->acceptConnection();
    // No waiting connection is the normal empty case and returns 0 without a report.
    if (!connection)
        return 0;
    // The result of attachConnection is not checked here. The handle is returned once a connection
    // was taken.
    attachConnection(argument.handle, std::move(connection), uint32_t(mask));
    return int32_t(argument.handle);
}

int32_t connectionNew()
{
    // A handle of 0 means allocConnectionHandle found no free handle. The natives use 0 as their
    // failure value, so it can never be a valid handle.
    const uint32_t handle = allocConnectionHandle();
    if (!handle) {
        networkReport(NativeReport::WARNING, "Unable to create a new connection, because we are out of handles.\n");
        return 0;
    }
    // The record is created empty, with no layer connection. Natives that need one warn until
    // connect or accept gives it one.
    newConnectionInfo(handle);
    return int32_t(handle);
}

void connectionDelete(InRange<"delete"> argument)
{
    // Pending flags are cleared first, while the handle still names its record; deleteHandle then
    // forgets the record.
    removePendingFlags(argument.handle);
    deleteHandle(argument.handle);
}

void connectionNetworkStart()
{
    PMabrinManager::start();
}

void connectionNetworkStop()
{
    // This native does not free HTTP requests, while cleanupNetworkConnections below does.
    networkShutdown();
}

// ---- Sending ----

void connectionSendString(NativeName native, Record<"send a string on"> connection, ArrayHandle text)
{
    // With the protocol the array handle goes to sendString unchecked. The protocol does its own
    // checks, which is why its wrong-kind arguments are warnings rather than reports.
    if (usesProtocol(*connection.found)) {
        netVeskoProtocol().sendString(*connection.found, text.handle);
        return;
    }
    PMabrinConnection* layer = connectionOf(*connection.found, connection.action.c_str());
    VeskoArrayInfo info {};
    // Because of the short-circuit, the array check runs only when a layer connection exists. A
    // missing connection thus gives one warning and no report about the argument.
    if (!layer || !checkArrayArgument(text.handle, VESKO_CHAR, native.text, info))
        return;
    // The bounds are widened to 64 bits before subtracting. For lo 1 and hi 5 the count is 5; an
    // empty array with hi lo-1 gives 0.
    const uint32_t count = uint32_t(int64_t(info.hi) - info.lo + 1);
    // An array without elements has no storage to search.
    const void* zero = count ? std::memchr(info.data, 0, count) : nullptr;
    // The send stops at the first zero byte. For the characters a, b, 0, c the count is 4, the
    // zero is at offset 2, and 2 bytes are sent.
    sendBytes(*connection.found, info.data, zero ? uint32_t(static_cast<const uint8_t*>(zero) - info.data) : count);
}

// Sends the INT32 or FLOAT elements of an array: through the protocol, or as their bytes.
template <uint32_t ElementType, class Connection>
void sendNumbers(NativeName native, const Connection& connection, ArrayHandle array)
{
    if (usesProtocol(*connection.found)) {
        // if constexpr picks the protocol call per instantiation, so each element type compiles
        // only its own call.
        if constexpr (ElementType == VESKO_INT32)
            netVeskoProtocol().sendIntArray(*connection.found, array.handle);
        else
            netVeskoProtocol().sendFloatArray(*connection.found, array.handle);
        return;
    }
    PMabrinConnection* layer = connectionOf(*connection.found, connection.action.c_str());
    VeskoArrayInfo info {};
    if (!layer || !checkArrayArgument(array.handle, ElementType, native.text, info))
        return;
    // Both element types are 4 bytes wide, so the byte size is the count times 4. An array 1..3
    // sends 12 bytes.
    sendBytes(*connection.found, info.data, uint32_t(int64_t(info.hi) - info.lo + 1) * 4);
}

void connectionSendIntArray(NativeName native, Record<"send an Int Array on"> connection, ArrayHandle array)
{
    sendNumbers<VESKO_INT32>(native, connection, array);
}

void connectionSendFloatArray(NativeName native, Record<"send an Float Array on"> connection, ArrayHandle array)
{
    sendNumbers<VESKO_FLOAT>(native, connection, array);
}

void connectionSendObject(Record<"send an object on"> connection, ObjectHandle object)
{
    if (!usesProtocol(*connection.found)) {
        // A connection without the protocol is a FATAL report here. connectionReceiveObject only
        // warns in the same case.
        networkReport(NativeReport::FATAL,
            "Attempted to send an object on a connection id %d, which is not using Vesko Protocol.\n",
            int32_t(connection.handle));
        return;
    }
    netVeskoProtocol().sendObject(*connection.found, object.handle);
}

// Not supported: a layer connection only earns the warning.
void connectionObjectConnectionSend(Layer<"do an object-connection-send on">, ObjectHandle)
{
    // The Layer parameter checks the handle first. A handle without a layer connection gets that
    // warning in place of this one.
    networkReport(NativeReport::WARNING, "ObjectConnectionSend currently not supported.");
}

// ---- Receiving ----

std::optional<StringHandle> connectionReceiveString(Record<"receive a string on"> connection)
{
    // The protocol's pop is returned as it is. It gives the null string when nothing waits or
    // another value is in front.
    if (usesProtocol(*connection.found))
        return StringHandle { netVeskoProtocol().popString(*connection.found) };
    PMabrinConnection* layer = connectionOf(*connection.found, connection.action.c_str());
    MessagePtr message;
    if (layer)
        layer->receive(message);
    if (!message)
        return std::nullopt;
    uint32_t size = 0;
    const uint8_t* bytes = message->unread(size);
    // The string is sized to the message. An empty message yields the empty string, with the copy
    // skipped, and a failed allocation yields handle 0.
    const VeskoArrayInfo text = vmNewString(int32_t(size));
    if (text.handle && size)
        std::memcpy(text.data, bytes, size);
    return StringHandle { text.handle };
}

// The next INT32 or FLOAT array: from the protocol's queue, or a message's bytes as whole
// elements; the null array of that type when there is none or no connection.
template <uint32_t ElementType, class Connection>
PushedHandle<VESKO_ARRAY_BIT | ElementType> receiveNumbers(const Connection& connection)
{
    // The record is not required, so found may be null after a warning. Every path below then
    // falls through to the null array of this element type.
    if (connection.found && usesProtocol(*connection.found)) {
        if constexpr (ElementType == VESKO_INT32)
            return { netVeskoProtocol().popIntArray(*connection.found) };
        else
            return { netVeskoProtocol().popFloatArray(*connection.found) };
    }
    PMabrinConnection* layer = connection.found ? connectionOf(*connection.found, connection.action.c_str()) : nullptr;
    MessagePtr message;
    if (layer)
        layer->receive(message);
    if (!message)
        return { 0 };
    uint32_t size = 0;
    const uint8_t* bytes = message->unread(size);
    // Only whole 4-byte words are kept. A 10-byte message makes an array 1..2 from 8 bytes and
    // drops 2; a 3-byte message makes an empty array 1..0 and copies nothing.
    const VeskoArrayInfo array = vmNewArray(ElementType, 1, int32_t(size / 4));
    if (array.handle && size >= 4)
        std::memcpy(array.data, bytes, size / 4 * 4);
    return { array.handle };
}

// The false lets the native run with a null found, which receiveNumbers turns into the null INT32
// array.
PushedHandle<VESKO_ARRAY_BIT | VESKO_INT32> connectionReceiveIntArray(
    Record<"receive an Int Array on", false> connection)
{
    return receiveNumbers<VESKO_INT32>(connection);
}

// floatArrayRecordOf gives this native its own wording for a record that is not a connection's;
// the rest is as receiveIntArray.
PushedHandle<VESKO_ARRAY_BIT | VESKO_FLOAT> connectionReceiveFloatArray(
    NetworkHandle<floatArrayRecordOf, "receive an Float Array on", false> connection)
{
    return receiveNumbers<VESKO_FLOAT>(connection);
}

ObjectHandle connectionReceiveObject(Record<"receive an object on"> connection)
{
    // The protocol is required, unlike the string and array receives, which fall back to raw
    // messages.
    if (!usesProtocol(*connection.found)) {
        warn(connection.action.c_str(), connection.handle, "does not use the Vesko protocol");
        return { 0 };
    }
    return { netVeskoProtocol().popObject(*connection.found) };
}

// Not supported: the warning comes before the handle's own checks.
ObjectHandle connectionObjectConnectionReceive(int32_t handle)
{
    // Only a handle in range gets the not-supported warning. The layerOf call then adds its own
    // warning for a handle out of range or one without a connection, and its result is ignored.
    if (isConnectionHandle(uint32_t(handle)))
        networkReport(NativeReport::WARNING, "ObjectConnectionReceive currently not supported.");
    layerOf(uint32_t(handle), "do an object-connection-receive on");
    return { 0 };
}

int32_t connectionMoreToReceive(Record<"check more-to-receive on"> connection)
{
    // frontType tells the type code of the value at the front of the protocol's queue. Without the
    // protocol, the answer is only 1 or 0 for a waiting message.
    if (usesProtocol(*connection.found))
        return int32_t(connection->frontType());
    PMabrinConnection* layer = connectionOf(*connection.found, connection.action.c_str());
    return layer && layer->hasMessage() ? 1 : 0;
}

// ---- State and counters ----

// A handle without a layer connection reads as an error.
int32_t connectionIsConnected(Layer<"check connectivity on", false> connection)
{
    // The layer is optional here, so a handle without a connection reads as StatusError instead of
    // failing. The native's page gives that as 2.
    return int32_t(connection.found ? connection->status() : uint32_t(StatusError));
}

// A counter of the layer connection.
template <uint32_t (PMabrinConnection::*Counter)(), NativeLiteral Action>
int32_t layerCounter(Layer<Action> connection)
{
    // The unsigned counter is cast to int32_t, so values past 2 GiB read negative. For example
    // 0x80000000 reads as -2147483648.
    return int32_t((connection.found->*Counter)());
}

constexpr auto connectionBytesWaitingReceive
    = layerCounter<&PMabrinConnection::bytesWaitingReceive, "fetch bytes-waiting-receive on">;
constexpr auto connectionBytesWaitingSend
    = layerCounter<&PMabrinConnection::bytesWaitingSend, "fetch bytes-waiting-send on">;
constexpr auto connectionBytesReceived = layerCounter<&PMabrinConnection::bytesReceived, "fetch bytes-received on">;
constexpr auto connectionBytesSent = layerCounter<&PMabrinConnection::bytesSent, "fetch bytes-sent on">;
// The warning's words are spelt as titles have always seen them.
constexpr auto connectionMessagesReceived
    = layerCounter<&PMabrinConnection::messagesReceived, "fetch messages-recevied on">;
constexpr auto connectionMessagesSent = layerCounter<&PMabrinConnection::messagesSent, "fetch messages-sent on">;

std::string connectionRemoteAddress(Layer<"get the remote address on"> connection)
{
    // The Layer check guarantees found is non-null here, so the connection is dereferenced without
    // a test.
    return remoteAddressText(*connection.found);
}

// ---- Callbacks ----

// The slot a receive method's second parameter chooses: -1 for a letter that no slot takes.
int slotOfSignature(const char* method)
{
    // Each parameter is taken as one letter: open[1] is the first parameter and open[2] the
    // second. For "(IC[)" the letter is C followed by [, which gives SlotString.
    const char* open = std::strchr(method, '(');
    // Checking open[1] and open[2] for the terminator keeps the read of open[3] inside the string.
    // "(I)" passes but reads ')' as the letter and gives -1.
    if (!open || !open[1] || !open[2])
        return -1;
    const char letter = open[2];
    const bool array = open[3] == '[';
    if (!array)
        return letter == 'O' || letter == 'C' || letter == 'I' || letter == 'F' ? SlotReceive : -1;
    switch (letter) {
    case 'C':
        return SlotString;
    case 'I':
        return SlotIntArray;
    case 'F':
        return SlotFloatArray;
    case 'O':
        return SlotObjectArray;
    // An unknown letter followed by [ still maps to the receive slot rather than failing.
    default:
        return SlotReceive;
    }
}

// A slot number a script gave that the records have no slot for: false after the warning.
bool slotExists(const char* action, uint32_t handle, int32_t slot)
{
    // Slots run from 0 to CallbackSlotCount minus 1. Negative numbers and numbers at or past the
    // count are rejected with this warning.
    if (slot >= 0 && slot < CallbackSlotCount)
        return true;
    networkReport(NativeReport::WARNING,
        "Attempted to %s a connection id %d, with the callback slot %d, which does not exist.\n", action,
        int32_t(handle), slot);
    return false;
}

// The slot 0 is chosen by the method's signature, checked before the handle.
void connectionSetObjectCallback(int32_t handle, ObjectHandle self, int32_t slot, ObjectHandle receiver, Text method)
{
    // Slot 0 is resolved from the method's signature before the handle is looked at. A bad method
    // type is therefore warned about even for a bad handle, and the handle is then not checked.
    if (slot == 0) {
        slot = slotOfSignature(method.chars);
        if (slot < 0) {
            networkReport(NativeReport::WARNING,
                "Attempted to set a receive object-callback on a connection id %d, with an invalid method type %s.\n",
                handle, method.chars);
            return;
        }
    }
    constexpr const char* action = "set an object-callback on";
    ConnectionInfoBase* record = callbackRecordOf(uint32_t(handle), action);
    if (!record || !slotExists(action, uint32_t(handle), slot))
        return;
    // A receiver outside this range is dropped with no report. The true marks an object callback,
    // against false in connectionSetClassCallback.
    if (receiver.handle >= 3000000 && receiver.handle <= 3999999)
        record->storeCallback(self.handle, slot, true, receiver.handle, method.chars);
}

void connectionSetClassCallback(
    CallbackRecord<"set a class-callback on"> callbacks, ObjectHandle self, int32_t slot, ClassWord cls, Text method)
{
    // The slot is checked only after CallbackRecord has passed the handle. Unlike
    // setObjectCallback, slot 0 is taken as it is, with no signature lookup.
    if (!slotExists("set a class-callback on", callbacks.handle, slot))
        return;
    // The raw class word must fall in this range; anything else, including a value of another type
    // popped raw, is ignored silently.
    if (cls.value >= 2000000 && cls.value <= 2999999)
        callbacks->storeCallback(self.handle, slot, false, cls.value, method.chars);
}

// What every native of the family meets alike, said once on the family's page.
constexpr char kNetworkNote[]
    = "Handles: connections and acceptors share 71000 to 71099 (NetworkConnection:new and "
      "NetworkConnection:newAcceptor take the first free one from where the last was taken), HTTP requests have "
      "71100 to 71199; a native that makes a handle warns and gives 0 while all 100 of its range are in use. A "
      "message received is, on a raw TCP connection, what one read took: at most 512 bytes, cut wherever the "
      "network cut the stream, so a longer send arrives in pieces; on a framed one (protocol mask bit 0x1) what "
      "one send put behind its 4-byte length header, up to 16 MiB (a peer that announces more has its connection "
      "closed; the messages before it can still be taken); on UDP one datagram. A UDP connection exchanges "
      "datagrams with the address it was connected to and no other (what others send is not received); a "
      "datagram of more than 512 bytes, or an empty one, never arrives (no report); one sent carries at most "
      "65507 bytes (a longer message is not sent, with a warning); datagrams may be lost, as UDP loses them, and "
      "one the peer's machine refused does not stop the ones after it. With the object protocol (mask bit 0x2) "
      "every value sent is one message; a record received that cannot be decoded (an object of a class the title "
      "has not loaded, a damaged one) is thrown out with a warning, with the rest of its message, and on a raw TCP "
      "connection with all that follows on it. The byte counters are 32-bit: past 2 GiB they read negative.";

// Each entry gives the id, the script name, the parameter list, the return type, the window rule,
// the function and the page text. The whole table is registered in one call, followed by the
// acceptor and HTTP table.
constexpr NativeDeclaration kConnectionNatives[] = {
    NATIVE(70001, "NetworkConnection:connect",
        "handle:CONNECTION, addressTextHostport:STRING, protocolMask:INT32, localPort:INT32", "INT32", ANY_WINDOW,
        connectionConnect,
        "Starts connecting the handle's record to host:port: mask 0x10000 TCP (raw; with 0x1 framed; with 0x2 carrying "
        "the object protocol's values; TCP too when 0x20000 is also set) or 0x20000 UDP (each message one datagram, "
        "without a length header, whatever 0x1 says; with 0x2 the protocol's values), from localPort unless it is 0; "
        "gives the handle whatever the connect gives (isConnected and the callbacks tell the outcome; a UDP "
        "connection is connected at once; a host name is looked up first, which may wait; a host that does not "
        "resolve, a port outside 0..65535, a text of a port alone or the address 0.0.0.0 leaves it not connected, "
        "3, at once); 0 after a warning for a handle out of range, an acceptor's or one without a record, a mask "
        "without TCP or UDP, or a local port that does not bind (one in use, or outside 1..65535), which leaves the "
        "record without a connection; a connection the handle held before is closed, and values it received "
        "through the protocol that no script took are dropped with a warning."),
    NATIVE(70002, "NetworkConnection:disconnect", "handle:CONNECTION", "", ANY_WINDOW, connectionDisconnect,
        "Closes the handle's connection, freeing what it could not send, drops the events it noted and has not "
        "delivered, and empties its callback slots (again on a handle without a connection: only the slots); values "
        "it received through the protocol that no script took stay for the receive natives until the handle gets a "
        "new connection, which drops them with a warning; the handle stays usable (connect it again and set its "
        "callbacks again), and until then the natives that need its connection warn that it has none "
        "(NetworkConnection:isConnected gives 2, not 3); an acceptor's handle loses its acceptor, which stops "
        "listening (the acceptor natives then warn that it has none); a handle without a record is left alone, one "
        "out of range is a warning."),
    NATIVE(70003, "NetworkConnection:sendString", "handle:CONNECTION, string:STRING", "", ANY_WINDOW,
        connectionSendString,
        "Sends the string: with the protocol, as a protocol record (the null string as an empty one); otherwise as "
        "one message of its characters up to the first zero (the zero not sent; all of them when it has none); a "
        "bad handle, an acceptor's, or one "
        "whose connection is not made is a warning; an argument that is no string (a 2-D CHAR array or a list of "
        "strings is none; without the protocol the null string neither) is reported, except that with the protocol "
        "an array of another kind or shape is a warning; a message that would take what waits to be sent past 64 "
        "MiB for the connection or 256 MiB for all connections is not sent, with a warning naming the peer and its "
        "size (NetworkConnection:bytesWaitingSend tells what waits), and once the connection has ended nothing is "
        "sent."),
    NATIVE(70004, "NetworkConnection:receiveString", "handle:CONNECTION", "STRING", ANY_WINDOW, connectionReceiveString,
        "The next string received: with the protocol, a string record; otherwise one message's bytes (as the "
        "family's page says what a message is; an empty one gives the empty string); the null string when nothing "
        "waits or, with the protocol, another value waits in front (no report), and after a warning for a bad "
        "handle."),
    NATIVE(70005, "NetworkConnection:isConnected", "handle:CONNECTION", "INT32", ANY_WINDOW, connectionIsConnected,
        "The connection's state: 0 connected, 1 connecting, 2 failed, 3 not connected, 4 refused, unreachable or timed "
        "out; 2 after a warning for a handle without a connection."),
    NATIVE(70006, "NetworkConnection:moreToReceive", "handle:CONNECTION", "INT32", ANY_WINDOW, connectionMoreToReceive,
        "With the protocol, the type of the next value waiting (0x10005 a string, 0x10007 an INT32 array, 0x10008 a "
        "FLOAT array, 9 an object); otherwise 1 when a message waits; 0 when none does, and after a warning for a bad "
        "handle."),
    NATIVE(70007, "NetworkConnection:accept", "handle:CONNECTION, localPort:INT32, protocolMask:INT32", "INT32",
        ANY_WINDOW, connectionAccept,
        "Gives the handle a connection waiting on the shared listener of the TCP port (opened on first use, kept for "
        "the next call, closed first when another port or mask is asked for) and gives the handle; 0 when none "
        "waits, and after a warning for a handle out of range, one without a record or an acceptor's, one whose "
        "connection is connected, still connecting or holds what it received (disconnect it first; in these cases "
        "the waiting connection stays for the next call), a mask without TCP, or a port outside 0..65535 or that "
        "cannot be listened on (warned on every call); as NetworkConnection:connect, values an earlier connection "
        "of the handle received and no script took are dropped with a warning."),
    NATIVE(70008, "NetworkConnection:sendIntArray", "handle:CONNECTION, intArray:INT32[]", "", ANY_WINDOW,
        connectionSendIntArray,
        "Sends the INT32 array: with the protocol, as a protocol record (the null array as an empty one); otherwise "
        "as one message of its elements' bytes, 4 each, little-endian; a bad handle or one whose connection is not "
        "made is a warning; an argument that is no 1-D INT32 array (a list of arrays is none; without the protocol "
        "the null array neither) is reported, except that with the protocol an array of another kind or shape is a "
        "warning; nothing is sent then; a message that would take what waits to be sent past 64 MiB for the "
        "connection or 256 MiB for all connections is not sent, with a warning naming the peer and its size, and "
        "once the connection has ended nothing is sent."),
    NATIVE(70009, "NetworkConnection:receiveIntArray", "handle:CONNECTION", "INT32[]", ANY_WINDOW,
        connectionReceiveIntArray,
        "The next INT32 array received: with the protocol, an array record; otherwise one message's bytes as a new "
        "array 1..n of whole 4-byte words (n = bytes / 4: the bytes past the last whole word are dropped, and a "
        "message of fewer than 4 bytes gives an empty array); on a raw TCP connection a message is one read, so an "
        "array sent raw may arrive over several calls, cut inside a word; the null array when nothing waits or, "
        "with the protocol, another value waits in front, and after a warning for a bad handle."),
    NATIVE(70010, "NetworkConnection:bytesWaitingReceive", "handle:CONNECTION", "INT32", ANY_WINDOW,
        connectionBytesWaitingReceive,
        "The bytes of the reads not yet taken from the connection: on a framed connection the bytes put together "
        "into messages are no longer counted (it may read 0 while NetworkConnection:moreToReceive gives 1), nor "
        "with the protocol those decoded into values; 0 after a warning for a handle without a connection."),
    NATIVE(70011, "NetworkConnection:bytesWaitingSend", "handle:CONNECTION", "INT32", ANY_WINDOW,
        connectionBytesWaitingSend,
        "The bytes queued and not yet sent (a framed message with its 4-byte header): at most 64 MiB for one "
        "connection and 256 MiB for all (a send past that is refused with a warning); 0 once the connection has "
        "ended (its close callback is due, or its connect failed), which frees what it could not send; 0 after a "
        "warning for a handle without a connection."),
    NATIVE(70012, "NetworkConnection:bytesReceived", "handle:CONNECTION", "INT32", ANY_WINDOW, connectionBytesReceived,
        "The bytes received since connecting, as they travelled (framing headers and protocol records included; "
        "past 2 GiB negative); 0 after a warning for a handle without a connection."),
    NATIVE(70013, "NetworkConnection:bytesSent", "handle:CONNECTION", "INT32", ANY_WINDOW, connectionBytesSent,
        "The bytes sent since connecting, as they travelled (framing headers and protocol records included; past 2 "
        "GiB negative); 0 after a warning for a handle without a connection."),
    NATIVE(70014, "NetworkConnection:messagesReceived", "handle:CONNECTION", "INT32", ANY_WINDOW,
        connectionMessagesReceived,
        "The reads that took bytes from the socket since the connection was made, each of at most 512 bytes (16 KiB "
        "on a framed connection; on UDP the datagrams received) (not the messages: a framed message may take "
        "several reads, and one read several messages); 0 after a warning for a handle without a connection."),
    NATIVE(70015, "NetworkConnection:messagesSent", "handle:CONNECTION", "INT32", ANY_WINDOW, connectionMessagesSent,
        "The queued messages sent whole since the connection was made (not a datagram the system refused); 0 after "
        "a warning for a handle without a connection."),
    NATIVE(70016, "NetworkConnection:sendObject", "handle:CONNECTION, object:OBJECT", "", ANY_WINDOW,
        connectionSendObject,
        "Sends the object's class and members as a protocol record; a bad handle is a warning, a connection without "
        "the protocol is reported, and so is an argument that is no object (the null object too); as "
        "NetworkConnection:sendIntArray, a message past what may wait to be sent is not sent, with a warning."),
    NATIVE(70017, "NetworkConnection:receiveObject", "handle:CONNECTION", "OBJECT", ANY_WINDOW, connectionReceiveObject,
        "The next object received through the protocol, made anew; the null object when none waits or another value "
        "waits in front, and after a warning for a bad handle or a connection without the protocol."),
    NATIVE(70018, "NetworkConnection:ObjectConnectionSend", "handle:CONNECTION, object:OBJECT", "", ANY_WINDOW,
        connectionObjectConnectionSend,
        "Not supported: sends nothing and warns so (a handle without a connection is warned about instead)."),
    NATIVE(70019, "NetworkConnection:ObjectConnectionReceive", "handle:CONNECTION", "OBJECT", ANY_WINDOW,
        connectionObjectConnectionReceive,
        "Not supported: gives the null object; a handle in range warns so, and one without a connection is warned "
        "about too (a handle out of range gets only the warning that it is none)."),
    NATIVE(70020, "NetworkConnection:setObjectCallback",
        "handle:CONNECTION, selfValue:ANY, slot:INT32, receiverObject:OBJECT, methodName:STRING", "", ANY_WINDOW,
        connectionSetObjectCallback,
        "Has the method of the receiver object called for the slot's events with selfValue's payload first: slot 0 "
        "receive, 1 write, 2 connect, 3 close, 4 accept, 5 strings, 6 INT32 arrays, 7 FLOAT arrays, 8 object arrays "
        "(slot 0: the method's second parameter chooses: C[ 5, I[ 6, F[ 7, O[ 8, a plain O, C, I or F, or another "
        "letter followed by [, 0); an unusable method type (another letter, or no parameter after the first), a "
        "bad handle or a slot outside 0..8 is a warning, a receiver that is no object is ignored; one frame starts "
        "at most 32 receive callbacks of a connection, puts together at most 4 MiB of what it received and makes "
        "at most 4 MiB (or one message) of it into strings or values, the rest following in later frames (a larger "
        "message is put together over several)."),
    NATIVE(70021, "NetworkConnection:setClassCallback",
        "handle:CONNECTION, selfObject:OBJECT, slot:INT32, classHandle:INT32, staticMethodName:STRING", "", ANY_WINDOW,
        connectionSetClassCallback,
        "Has the static method of the class called for the slot's events (as NetworkConnection:setObjectCallback's "
        "slots) with selfObject first; a bad handle or a slot outside 0..8 is a warning, a class handle that is no "
        "class is ignored."),
    NATIVE(70022, "NetworkConnection:new", "", "INT32", ANY_WINDOW, connectionNew,
        "A new connection handle with an empty record; 0 after a warning when every handle is taken."),
    NATIVE(70023, "NetworkConnection:delete", "handle:CONNECTION", "", ANY_WINDOW, connectionDelete,
        "Closes and forgets the handle's record with its callbacks and undelivered events; a handle out of range "
        "is a warning."),
    NATIVE(70024, "NetworkConnection:networkStart", "", "", ANY_WINDOW, connectionNetworkStart,
        "Starts the network worker when it is not running; a title need not call it: a connect, an acceptor that "
        "starts listening, an accept or an HTTP request starts the worker too, also after "
        "NetworkConnection:networkStop."),
    NATIVE(70025, "NetworkConnection:networkStop", "", "", ANY_WINDOW, connectionNetworkStop,
        "Closes every connection and acceptor, forgets their records and stops the network worker; HTTP requests "
        "under way end with an error."),
    NATIVE(70026, "NetworkConnection:sendFloatArray", "handle:CONNECTION, floatArray:FLOAT[]", "", ANY_WINDOW,
        connectionSendFloatArray, "As NetworkConnection:sendIntArray for a FLOAT array."),
    NATIVE(70027, "NetworkConnection:receiveFloatArray", "handle:CONNECTION", "FLOAT[]", ANY_WINDOW,
        connectionReceiveFloatArray, "As NetworkConnection:receiveIntArray for a FLOAT array."),
    NATIVE(70028, "NetworkConnection:remoteAddress", "handle:CONNECTION", "STRING", ANY_WINDOW, connectionRemoteAddress,
        "The peer's address as \"a.b.c.d:port\" (\"0.0.0.0:0\" while there is none); the null string after a "
        "warning for a handle without a connection."),
};

}

// The family ties the name to its register and cleanup functions, which are defined below.
const NativeFamily networkConnectionNativeFamily
    = { "NetworkConnection", registerNetworkConnectionNatives, cleanupNetworkConnections };

void registerNetworkConnectionNatives()
{
    // Handles are reset before any native is registered, so allocation starts over on each
    // registration.
    resetNetworkHandles();
    registerFamilyNote(7, kNetworkNote);
    registerNatives(kConnectionNatives);
    // The acceptor and HTTP natives share this family's registration and note; they come from
    // NetworkAcceptorHttpNatives.h.
    registerNatives(acceptorAndHttpNatives());
    // The debugger page is added last, after all the natives it reports on are registered.
    registerDebuggerPage("networkconnection", "Show Network Info", 0, networkConnectionPage);
}

void cleanupNetworkConnections()
{
    // Connections and acceptors are shut down first, then the HTTP requests are freed. networkStop
    // does only the first of these.
    networkShutdown();
    freeHttpRequests();
}
