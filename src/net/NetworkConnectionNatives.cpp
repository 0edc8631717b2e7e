// The NetworkConnection natives for connections (70001 to 70028).
#include "net/NetworkConnectionNatives.h"

#include <cstring>
#include <memory>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "net/NetVeskoProtocol.h"
#include "net/NetworkAcceptorHttpNatives.h"
#include "net/NetworkConnections.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"
#include "vm/ScriptError.h"
#include "vm/VeskoValue.h"

namespace {

constexpr const char* kNotAHandle = "doesn't appear to be a connection handle";
constexpr const char* kNotAConnection = "doesn't appear to be of connection type";
constexpr const char* kNoLayerConnection = "does not have an underlying Mabrin connection";
constexpr const char* kNoRecord = "does not have any connection info";

void warn(const char* action, uint32_t handle, const char* reason)
{
    scriptWarning(
        "NetworkConnection: Attempted to %s a connection id %d, which %s.\n", action, int32_t(handle), reason);
}

// The connection record of the handle, after the range and record checks; null after the warning.
ConnectionInfo* recordOf(uint32_t handle, const char* action, const char* typeAction = nullptr)
{
    if (!isConnectionHandle(handle)) {
        warn(action, handle, kNotAHandle);
        return nullptr;
    }
    ConnectionInfo* record = connectionInfoOfHandle(handle);
    if (!record)
        warn(typeAction ? typeAction : action, handle, kNotAConnection);
    return record;
}

// The layer connection of the handle without the record check (a missing record reads as a
// record without connection); null after the warning.
PMabrinConnection* layerOf(uint32_t handle, const char* action)
{
    if (!isConnectionHandle(handle)) {
        warn(action, handle, kNotAHandle);
        return nullptr;
    }
    PMabrinConnection* connection = connectionOfHandle(handle);
    if (!connection)
        warn(action, handle, kNoLayerConnection);
    return connection;
}

// The record's connection; null after the warning.
PMabrinConnection* connectionOf(ConnectionInfo& record, const char* action)
{
    if (!record.connection)
        warn(action, record.handle(), kNoLayerConnection);
    return record.connection.get();
}

bool usesProtocol(const ConnectionInfo& record)
{
    return record.protocolMask & ProtocolVesko;
}

// Sends bytes as one message.
void sendBytes(PMabrinConnection& connection, const void* bytes, uint32_t size)
{
    MessagePtr message = connection.newMessage(size);
    if (!message || !message->append(bytes, size))
        return;
    message->setPosition(0);
    connection.send(std::move(message));
}

// ---- Connecting ----

void nativeConnect()
{
    const int32_t localPort = vmPopInt();
    const int32_t mask = vmPopInt();
    const char* address = popText();
    const uint32_t handle = uint32_t(vmPopInt());
    if (!isConnectionHandle(handle)) {
        warn("connect", handle, kNotAHandle);
        vmPushInt(0);
        return;
    }
    uint32_t transport = TransportTcp;
    uint32_t mode = ModeRaw;
    if (mask & ProtocolTcp) {
        mode = mask & ProtocolFramed ? ModeFramed : ModeRaw;
    } else if (mask & ProtocolUdp) {
        transport = TransportUdp;
        mode = ModeFramed;
    } else {
        scriptWarning("NetworkConnection: Attempted to connect a connection id %d using an invalid protocol mask %d.\n",
            int32_t(handle), mask);
        vmPushInt(0);
        return;
    }
    auto made = std::make_unique<PMabrinConnection>(transport, mode);
    made->ensureEndpoint();
    if (!attachConnection(handle, std::move(made), uint32_t(mask))) {
        warn("connect", handle, "doesn't appear to exist");
        vmPushInt(0);
        return;
    }
    ConnectionInfo* record = connectionInfoOfHandle(handle);
    PMabrinConnection& connection = *record->connection;
    if (localPort != 0) {
        PMabrinAddress local;
        const bool bound = localPort > 0 && localPort <= 65535 && connection.endpoint()
            && (local.setPort(uint16_t(localPort)), connection.endpoint()->socket().bind(local) == NetOk);
        if (!bound) {
            record->connection.reset();
            scriptWarning("NetworkConnection: Attempted to connect a connection id %d with a specified local port %d, "
                          "which we were unable to bind to.\n",
                int32_t(handle), localPort);
            vmPushInt(0);
            return;
        }
    }
    // A text that does not resolve leaves the address empty: the connect then fails at once.
    PMabrinAddress remote;
    remote.setText(address);
    connection.connect(remote);
    vmPushInt(int32_t(handle));
}

void nativeDisconnect()
{
    const uint32_t handle = uint32_t(vmPopInt());
    if (!isConnectionHandle(handle)) {
        warn("disconnect", handle, kNotAHandle);
        return;
    }
    if (ConnectionInfo* record = connectionInfoOfHandle(handle); record && record->connection) {
        record->connection->disconnect();
        record->connection.reset();
    }
    detachHandle(handle);
}

void nativeAccept()
{
    const int32_t mask = vmPopInt();
    const int32_t port = vmPopInt();
    const uint32_t handle = uint32_t(vmPopInt());
    if (!isConnectionHandle(handle)) {
        warn("accept on", handle, kNotAHandle);
        vmPushInt(0);
        return;
    }
    if (!(mask & ProtocolTcp)) {
        warn("accept on", handle,
            mask & ProtocolUdp ? "is a UDP protocol connection" : "is an unknown protocol connection");
        vmPushInt(0);
        return;
    }
    PMabrinAcceptor* listener = port >= 0 && port <= 65535 ? sharedListener(uint32_t(port), uint32_t(mask)) : nullptr;
    std::unique_ptr<PMabrinConnection> connection = listener ? listener->acceptConnection() : nullptr;
    vmPushInt(connection && attachConnection(handle, std::move(connection), uint32_t(mask)) ? int32_t(handle) : 0);
}

void nativeNew()
{
    const uint32_t handle = allocConnectionHandle();
    if (!handle) {
        scriptWarning("NetworkConnection: Unable to create a new connection, because we are out of handles.\n");
        vmPushInt(0);
        return;
    }
    newConnectionInfo(handle);
    vmPushInt(int32_t(handle));
}

void nativeDelete()
{
    const uint32_t handle = uint32_t(vmPopInt());
    if (!isConnectionHandle(handle)) {
        warn("delete", handle, kNotAHandle);
        return;
    }
    removePendingFlags(handle);
    deleteHandle(handle);
}

void nativeNetworkStart()
{
    PMabrinManager::start();
}

void nativeNetworkStop()
{
    networkShutdown();
}

// ---- Sending ----

void nativeSendString()
{
    const uint32_t text = vmPopRaw().payload;
    const uint32_t handle = uint32_t(vmPopInt());
    ConnectionInfo* record = recordOf(handle, "send a string on");
    if (!record)
        return;
    if (usesProtocol(*record)) {
        netVeskoProtocol().sendString(*record, text);
        return;
    }
    PMabrinConnection* connection = connectionOf(*record, "send a string on");
    VeskoArrayInfo info {};
    if (!connection || !checkArrayArgument(text, VESKO_CHAR, "NetworkConnection:sendString", info))
        return;
    const uint32_t count = uint32_t(int64_t(info.hi) - info.lo + 1);
    const void* zero = std::memchr(info.data, 0, count);
    sendBytes(*connection, info.data, zero ? uint32_t(static_cast<const uint8_t*>(zero) - info.data) : count);
}

void sendNumbers(const char* action, const char* native, uint32_t elementType)
{
    const uint32_t array = vmPopRaw().payload;
    const uint32_t handle = uint32_t(vmPopInt());
    ConnectionInfo* record = recordOf(handle, action);
    if (!record)
        return;
    if (usesProtocol(*record)) {
        if (elementType == VESKO_INT32)
            netVeskoProtocol().sendIntArray(*record, array);
        else
            netVeskoProtocol().sendFloatArray(*record, array);
        return;
    }
    PMabrinConnection* connection = connectionOf(*record, action);
    VeskoArrayInfo info {};
    if (!connection || !checkArrayArgument(array, elementType, native, info))
        return;
    sendBytes(*connection, info.data, uint32_t(int64_t(info.hi) - info.lo + 1) * 4);
}

void nativeSendIntArray()
{
    sendNumbers("send an Int Array on", "NetworkConnection:sendIntArray", VESKO_INT32);
}

void nativeSendFloatArray()
{
    sendNumbers("send an Float Array on", "NetworkConnection:sendFloatArray", VESKO_FLOAT);
}

void nativeSendObject()
{
    const uint32_t object = vmPopRaw().payload;
    const uint32_t handle = uint32_t(vmPopInt());
    ConnectionInfo* record = recordOf(handle, "send an object on");
    if (!record)
        return;
    if (!usesProtocol(*record)) {
        scriptError("NetworkConnection: Attempted to send an object on a connection id %d, which is not using Vesko "
                    "Protocol.\n",
            int32_t(handle));
        return;
    }
    netVeskoProtocol().sendObject(*record, object);
}

void nativeObjectConnectionSend()
{
    vmPopRaw();
    const uint32_t handle = uint32_t(vmPopInt());
    if (layerOf(handle, "do an object-connection-send on"))
        scriptWarning("NetworkConnection: ObjectConnectionSend currently not supported.");
}

// ---- Receiving ----

void nativeReceiveString()
{
    const uint32_t handle = uint32_t(vmPopInt());
    ConnectionInfo* record = recordOf(handle, "receive a string on");
    if (record && usesProtocol(*record)) {
        vmPushValue(VESKO_STRING, netVeskoProtocol().popString(*record));
        return;
    }
    PMabrinConnection* connection = record ? connectionOf(*record, "receive a string on") : nullptr;
    MessagePtr message;
    if (connection)
        connection->receive(message);
    if (!message) {
        vmPushValue(VESKO_STRING, 0);
        return;
    }
    uint32_t size = 0;
    const uint8_t* bytes = message->unread(size);
    const VeskoArrayInfo text = vmNewString(int32_t(size));
    if (text.handle && size)
        std::memcpy(text.data, bytes, size);
    vmPushValue(VESKO_STRING, text.handle);
}

void receiveNumbers(const char* action, const char* typeAction, uint32_t elementType)
{
    const uint32_t arrayType = VESKO_ARRAY_BIT | elementType;
    const uint32_t handle = uint32_t(vmPopInt());
    ConnectionInfo* record = recordOf(handle, action, typeAction);
    if (record && usesProtocol(*record)) {
        ConnectionInfo& queue = *record;
        vmPushValue(arrayType,
            elementType == VESKO_INT32 ? netVeskoProtocol().popIntArray(queue)
                                       : netVeskoProtocol().popFloatArray(queue));
        return;
    }
    PMabrinConnection* connection = record ? connectionOf(*record, action) : nullptr;
    MessagePtr message;
    if (connection)
        connection->receive(message);
    if (!message) {
        vmPushValue(arrayType, 0);
        return;
    }
    uint32_t size = 0;
    const uint8_t* bytes = message->unread(size);
    const VeskoArrayInfo array = vmNewArray(elementType, 1, int32_t(size / 4));
    if (array.handle && size >= 4)
        std::memcpy(array.data, bytes, size / 4 * 4);
    vmPushValue(arrayType, array.handle);
}

void nativeReceiveIntArray()
{
    receiveNumbers("receive an Int Array on", nullptr, VESKO_INT32);
}

void nativeReceiveFloatArray()
{
    receiveNumbers("receive an Float Array on", "receive a Float Array on", VESKO_FLOAT);
}

void nativeReceiveObject()
{
    const uint32_t handle = uint32_t(vmPopInt());
    ConnectionInfo* record = recordOf(handle, "receive an object on");
    if (record && !usesProtocol(*record))
        warn("receive an object on", handle, "does not use the Vesko protocol");
    vmPushValue(VESKO_OBJECT, record && usesProtocol(*record) ? netVeskoProtocol().popObject(*record) : 0);
}

void nativeObjectConnectionReceive()
{
    const uint32_t handle = uint32_t(vmPopInt());
    if (isConnectionHandle(handle))
        scriptWarning("NetworkConnection: ObjectConnectionReceive currently not supported.");
    layerOf(handle, "do an object-connection-receive on");
    vmPushValue(VESKO_OBJECT, 0);
}

void nativeMoreToReceive()
{
    const uint32_t handle = uint32_t(vmPopInt());
    ConnectionInfo* record = recordOf(handle, "check more-to-receive on");
    if (record && usesProtocol(*record)) {
        vmPushInt(int32_t(record->frontType()));
        return;
    }
    PMabrinConnection* connection = record ? connectionOf(*record, "check more-to-receive on") : nullptr;
    vmPushInt(connection && connection->hasMessage() ? 1 : 0);
}

// ---- State and counters ----

void nativeIsConnected()
{
    PMabrinConnection* connection = layerOf(uint32_t(vmPopInt()), "check connectivity on");
    vmPushInt(int32_t(connection ? connection->status() : uint32_t(StatusError)));
}

template <uint32_t (PMabrinConnection::*Counter)()>
void counterNative(const char* action)
{
    PMabrinConnection* connection = layerOf(uint32_t(vmPopInt()), action);
    vmPushInt(connection ? int32_t((connection->*Counter)()) : 0);
}

void nativeBytesWaitingReceive()
{
    counterNative<&PMabrinConnection::bytesWaitingReceive>("fetch bytes-waiting-receive on");
}
void nativeBytesWaitingSend()
{
    counterNative<&PMabrinConnection::bytesWaitingSend>("fetch bytes-waiting-send on");
}
void nativeBytesReceived()
{
    counterNative<&PMabrinConnection::bytesReceived>("fetch bytes-received on");
}
void nativeBytesSent()
{
    counterNative<&PMabrinConnection::bytesSent>("fetch bytes-sent on");
}
void nativeMessagesReceived()
{
    counterNative<&PMabrinConnection::messagesReceived>("fetch messages-recevied on");
}
void nativeMessagesSent()
{
    counterNative<&PMabrinConnection::messagesSent>("fetch messages-sent on");
}

void nativeRemoteAddress()
{
    PMabrinConnection* connection = layerOf(uint32_t(vmPopInt()), "get the remote address on");
    if (!connection) {
        vmPushValue(VESKO_STRING, 0);
        return;
    }
    PMabrinAddress peer;
    if (connection->remoteAddress(peer) != NetOk)
        peer.set(0, 0);
    char text[127] = "0.0.0.0:0";
    peer.toText(text, sizeof text);
    vmPushString(text);
}

// ---- Callbacks ----

// The slot a receive method's second parameter chooses: -1 for a letter that no slot takes.
int slotOfSignature(const char* method)
{
    const char* open = std::strchr(method, '(');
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
    default:
        return SlotReceive;
    }
}

// A slot number a script gave that the records have no slot for.
void warnSlot(const char* action, uint32_t handle, int32_t slot)
{
    scriptWarning("NetworkConnection: Attempted to %s a connection id %d, with the callback slot %d, which does not "
                  "exist.\n",
        action, int32_t(handle), slot);
}

void nativeSetObjectCallback()
{
    const char* method = popText();
    const uint32_t receiver = vmPopRaw().payload;
    int32_t slot = vmPopInt();
    const uint32_t self = vmPopRaw().payload;
    const uint32_t handle = uint32_t(vmPopInt());
    if (slot == 0) {
        slot = slotOfSignature(method);
        if (slot < 0) {
            scriptWarning("NetworkConnection: Attempted to set a receive object-callback on a connection id %d, with "
                          "an invalid method type %s.\n",
                int32_t(handle), method);
            return;
        }
    }
    if (!isConnectionHandle(handle)) {
        warn("set an object-callback on", handle, kNotAHandle);
        return;
    }
    ConnectionInfoBase* record = infoOfHandle(handle);
    if (!record) {
        warn("set an object-callback on", handle, kNoRecord);
        return;
    }
    if (slot < 0 || slot >= CallbackSlotCount) {
        warnSlot("set an object-callback on", handle, slot);
        return;
    }
    if (receiver >= 3000000 && receiver <= 3999999)
        record->storeCallback(self, slot, true, receiver, method);
}

void nativeSetClassCallback()
{
    const char* method = popText();
    const uint32_t cls = vmPopRaw().payload;
    const int32_t slot = vmPopInt();
    const uint32_t self = vmPopRaw().payload;
    const uint32_t handle = uint32_t(vmPopInt());
    if (!isConnectionHandle(handle)) {
        warn("set a class-callback on", handle, kNotAHandle);
        return;
    }
    ConnectionInfoBase* record = infoOfHandle(handle);
    if (!record) {
        warn("set a class-callback on", handle, kNoRecord);
        return;
    }
    if (slot < 0 || slot >= CallbackSlotCount) {
        warnSlot("set a class-callback on", handle, slot);
        return;
    }
    if (cls >= 2000000 && cls <= 2999999)
        record->storeCallback(self, slot, false, cls, method);
}

const NativeDeclaration kConnectionNatives[] = {
    DECLARED(70001, "NetworkConnection:connect", "handle:CONNECTION, addressTextHostport:STRING, protocolMask:INT32, localPort:INT32", "INT32", ANY_WINDOW, nativeConnect,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(70002, "NetworkConnection:disconnect", "handle:CONNECTION", "", ANY_WINDOW, nativeDisconnect,
        "Destroys the record's connection (PMabrinConnection::disconnect first) and detachHandle: the record stays, its slots are emptied."),
    DECLARED(70003, "NetworkConnection:sendString", "handle:CONNECTION, string:STRING", "", ANY_WINDOW, nativeSendString,
        "Protocol: ZFKNetVeskoProtocol::sendString."),
    DECLARED(70004, "NetworkConnection:receiveString", "handle:CONNECTION", "STRING", ANY_WINDOW, nativeReceiveString,
        "Protocol: ZFKNetVeskoProtocol::popString."),
    DECLARED(70005, "NetworkConnection:isConnected", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeIsConnected,
        "The connection's status (0 connected, 1 pending, 2 error, 3 not connected, 4 refused)."),
    DECLARED(70006, "NetworkConnection:moreToReceive", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeMoreToReceive,
        "Protocol: the type of the front entry of the record's queue (non-zero), 0 when the queue is empty."),
    DECLARED(70007, "NetworkConnection:accept", "handle:CONNECTION, localPort:INT32, protocolMask:INT32", "INT32", ANY_WINDOW, nativeAccept,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(70008, "NetworkConnection:sendIntArray", "handle:CONNECTION, intArray:INT32[]", "", ANY_WINDOW, nativeSendIntArray,
        "Protocol: ZFKNetVeskoProtocol::sendIntArray."),
    DECLARED(70009, "NetworkConnection:receiveIntArray", "handle:CONNECTION", "INT32[]", ANY_WINDOW, nativeReceiveIntArray,
        "Protocol: ZFKNetVeskoProtocol::popIntArray."),
    DECLARED(70010, "NetworkConnection:bytesWaitingReceive", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeBytesWaitingReceive,
        "PMabrinConnection::bytesWaitingReceive."),
    DECLARED(70011, "NetworkConnection:bytesWaitingSend", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeBytesWaitingSend,
        "PMabrinConnection::bytesWaitingSend."),
    DECLARED(70012, "NetworkConnection:bytesReceived", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeBytesReceived,
        "PMabrinConnection::bytesReceived."),
    DECLARED(70013, "NetworkConnection:bytesSent", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeBytesSent,
        "PMabrinConnection::bytesSent."),
    DECLARED(70014, "NetworkConnection:messagesReceived", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeMessagesReceived,
        "PMabrinConnection::messagesReceived."),
    DECLARED(70015, "NetworkConnection:messagesSent", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeMessagesSent,
        "PMabrinConnection::messagesSent."),
    DECLARED(70016, "NetworkConnection:sendObject", "handle:CONNECTION, object:OBJECT", "", ANY_WINDOW, nativeSendObject,
        "Protocol: ZFKNetVeskoProtocol::sendObject."),
    DECLARED(70017, "NetworkConnection:receiveObject", "handle:CONNECTION", "OBJECT", ANY_WINDOW, nativeReceiveObject,
        "Protocol: ZFKNetVeskoProtocol::popObject."),
    DECLARED(70018, "NetworkConnection:ObjectConnectionSend", "handle:CONNECTION, object:OBJECT", "", ANY_WINDOW, nativeObjectConnectionSend,
        "Not supported: warning only."),
    DECLARED(70019, "NetworkConnection:ObjectConnectionReceive", "handle:CONNECTION", "OBJECT", ANY_WINDOW, nativeObjectConnectionReceive,
        "Not supported: warning, null."),
    DECLARED(70020, "NetworkConnection:setObjectCallback", "handle:CONNECTION, selfValue:ANY, slot:INT32, receiverObject:OBJECT, methodName:STRING", "", ANY_WINDOW, nativeSetObjectCallback,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(70021, "NetworkConnection:setClassCallback", "handle:CONNECTION, selfObject:OBJECT, slot:INT32, classHandle:INT32, staticMethodName:STRING", "", ANY_WINDOW, nativeSetClassCallback,
        "When the class handle lies in 2000000 to 2999999: ConnectionInfoBase::storeCallback (self, the slot number given, class callback, class handle, name) on the record."),
    DECLARED(70022, "NetworkConnection:new", "", "INT32", ANY_WINDOW, nativeNew,
        "AllocConnectionHandle."),
    DECLARED(70023, "NetworkConnection:delete", "handle:CONNECTION", "", ANY_WINDOW, nativeDelete,
        "Under networkConnectionLock removes the handle's pending flags."),
    DECLARED(70024, "NetworkConnection:networkStart", "", "", ANY_WINDOW, nativeNetworkStart,
        "PMabrinManager::start."),
    DECLARED(70025, "NetworkConnection:networkStop", "", "", ANY_WINDOW, nativeNetworkStop,
        "NetworkShutdown."),
    DECLARED(70026, "NetworkConnection:sendFloatArray", "handle:CONNECTION, floatArray:FLOAT[]", "", ANY_WINDOW, nativeSendFloatArray,
        "As 70008 with floats (ZFKNetVeskoProtocol::sendFloatArray)."),
    DECLARED(70027, "NetworkConnection:receiveFloatArray", "handle:CONNECTION", "FLOAT[]", ANY_WINDOW, nativeReceiveFloatArray,
        "As 70009 with a new float array (ZFKNetVeskoProtocol::popFloatArray)."),
    DECLARED(70028, "NetworkConnection:remoteAddress", "handle:CONNECTION", "STRING", ANY_WINDOW, nativeRemoteAddress,
        "The peer address of the connection (PMabrinConnection::remoteAddress) as \"%s:%d\" text (PMabrinAddress::toText, at most 126 characters)."),
};

}

const NativeFamily networkConnectionNativeFamily
    = { "NetworkConnection", registerNetworkConnectionNatives, cleanupNetworkConnections };

void registerNetworkConnectionNatives()
{
    resetNetworkHandles();
    registerNatives(kConnectionNatives);
    registerNatives(acceptorAndHttpNatives());
    registerDebuggerPage("networkconnection", "Show Network Info", 0, networkConnectionPage);
}

void cleanupNetworkConnections()
{
    networkShutdown();
    freeHttpRequests();
}
