// The per-frame delivery of network events to scripts, on the main thread.
#include "net/NetworkPump.h"

#include <cstring>

#include "net/NetVeskoProtocol.h"
#include "net/NetworkConnections.h"
#include "net/NetworkNativeArgs.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"
#include "vm/ScriptError.h"
#include "vm/VeskoValue.h"
#include "vm/VmInterface.h"

namespace {

// The most script methods one pump starts for one record's received data, the received bytes it
// puts into messages for one record, and the bytes of messages it makes into strings for one record
// once it has made one: the rest waits in the record's queue or in the layer for the next pump (a
// flooding peer, or one sending the largest messages, cannot hold the frame; such a message is put
// together over several frames).
constexpr int kMethodsPerPump = 32;
constexpr uint64_t kBytesPerPump = 4u << 20;

// Some slot receives the record's decoded values (else they wait for the receive natives).
bool takesValues(const ConnectionInfo& record)
{
    for (int slot : { SlotReceive, SlotString, SlotIntArray, SlotFloatArray, SlotObjectArray })
        if (record.slot(slot).receiver)
            return true;
    return false;
}

// A protocol connection's received data that could not be decoded for want of room in its queue
// (ConnectionInfo.h): it is tried again every pump, since room is made by the scripts taking
// values (here or through the receive natives) or by other connections (the total).
bool waitsForRoom(ConnectionInfoBase& base)
{
    if (base.isAcceptor() || !(base.protocolMask & ProtocolVesko))
        return false;
    auto& record = static_cast<ConnectionInfo&>(base);
    return record.connection && (!record.undecoded.empty() || record.streamWaits || record.connection->hasMessage());
}

// The record of the handle when it is still the one that was seen (a method may delete it, and a
// new record may take its handle).
ConnectionInfoBase* stillThere(uint32_t handle, uint64_t serial)
{
    ConnectionInfoBase* record = infoOfHandle(handle);
    return record && record->serial() == serial ? record : nullptr;
}

// Starts the slot's method with the values pushed (self first); false, the values popped, when
// it cannot be started.
bool startSlot(const CallbackSlot& slot, int pushed)
{
    const int started = slot.objectCallback ? vmStartMethod(slot.receiver, slot.method.c_str())
                                            : vmStartStatic(slot.receiver, slot.method.c_str());
    if (started)
        return true;
    for (int i = 0; i < pushed; ++i)
        vmPopRaw();
    return false;
}

int slotOfType(uint32_t type)
{
    switch (type) {
    case VESKO_STRING:
        return SlotString;
    case VESKO_OBJECT:
        return SlotReceive;
    case VESKO_ARRAY_BIT | VESKO_INT32:
        return SlotIntArray;
    case VESKO_ARRAY_BIT | VESKO_FLOAT:
        return SlotFloatArray;
    default:
        return SlotObjectArray;
    }
}

uint32_t popOfType(ConnectionInfo& record, uint32_t type)
{
    ZFKNetVeskoProtocol& protocol = netVeskoProtocol();
    switch (type) {
    case VESKO_STRING:
        return protocol.popString(record);
    case VESKO_OBJECT:
        return protocol.popObject(record);
    case VESKO_ARRAY_BIT | VESKO_INT32:
        return protocol.popIntArray(record);
    case VESKO_ARRAY_BIT | VESKO_FLOAT:
        return protocol.popFloatArray(record);
    default:
        return protocol.popObjectArray(record);
    }
}

void warnReceiveFailed(const CallbackSlot& slot)
{
    networkReport(NativeReport::WARNING,
        "Unable to find the Vesko function %s on object/class handle %d while handling a "
        "receive callback.\n",
        slot.method.c_str(), int32_t(slot.receiver));
}

// Each dispatch of received data answers whether it left some for the next pump.
bool dispatchProtocolReceive(uint32_t handle, uint64_t serial)
{
    int started = 0;
    uint64_t feedLeft = kBytesPerPump;
    for (;;) {
        auto* record = static_cast<ConnectionInfo*>(stillThere(handle, serial));
        if (!record || !record->connection)
            return false;
        // Decode what has arrived, as far as the queue has room and the pump's share for the
        // record goes; the messages stay counted in the connection's budget until they are decoded.
        for (bool decoding = netVeskoProtocol().decodeWaiting(*record); decoding && feedLeft;) {
            MessagePtr message;
            record->connection->receive(message, PMabrinSocket::Counting::KeptCounted, &feedLeft);
            decoding = message
                && netVeskoProtocol().receive(std::move(message), *record, PMabrinSocket::Counting::KeptCounted);
        }
        const uint32_t type = record->frontType();
        if (!type)
            return takesValues(*record) && waitsForRoom(*record);
        const CallbackSlot slot = record->slot(slotOfType(type));
        if (!slot.receiver)
            return false; // stays queued for the receive natives
        if (started == kMethodsPerPump) {
            noteFlags(handle, FlagReceive);
            return true;
        }
        const uint32_t value = popOfType(*record, type);
        vmPushValue(VESKO_OBJECT, slot.self);
        vmPushValue(type, value);
        ++started;
        if (!startSlot(slot, 2))
            warnReceiveFailed(slot);
    }
}

bool dispatchRawReceive(uint32_t handle, uint64_t serial)
{
    uint64_t feedLeft = kBytesPerPump;
    uint64_t delivered = 0;
    for (int started = 0;; ++started) {
        auto* record = static_cast<ConnectionInfo*>(stillThere(handle, serial));
        if (!record || !record->connection)
            return false;
        const CallbackSlot slot = record->slot(SlotReceive);
        if (!slot.receiver)
            return false; // the data stays in the layer for the receive natives
        MessagePtr message;
        if (started < kMethodsPerPump && delivered < kBytesPerPump)
            record->connection->receive(message, PMabrinSocket::Counting::Released, &feedLeft);
        if (!message) {
            // What the pump's share left (more messages, or one put together in part) goes on in
            // the next frame; what has not arrived yet comes with its own read event.
            const bool shareUsed = started == kMethodsPerPump || delivered >= kBytesPerPump || !feedLeft;
            if (!shareUsed || !record->connection->hasMessage())
                return false;
            noteFlags(handle, FlagReceive);
            return true;
        }
        uint32_t size = 0;
        const uint8_t* bytes = message->unread(size);
        delivered += size;
        const VeskoArrayInfo text = vmNewString(int32_t(size));
        if (!text.handle)
            return false;
        if (size)
            std::memcpy(text.data, bytes, size);
        message.reset();
        vmPushValue(VESKO_OBJECT, slot.self);
        vmPushValue(VESKO_STRING, text.handle);
        if (!startSlot(slot, 2))
            warnReceiveFailed(slot);
    }
}

bool dispatchReceive(uint32_t handle, uint64_t serial)
{
    ConnectionInfoBase* record = stillThere(handle, serial);
    if (record->isAcceptor()) {
        networkReport(NativeReport::WARNING,
            "Attempted to handle a receive callback on an object, which doesn't appear to "
            "be a connection.\n");
        return false;
    }
    if (record->protocolMask & ProtocolVesko)
        return dispatchProtocolReceive(handle, serial);
    return dispatchRawReceive(handle, serial);
}

void dispatchEvent(uint32_t handle, uint64_t serial, int slotNumber)
{
    ConnectionInfoBase* record = stillThere(handle, serial);
    if (!record)
        return;
    const CallbackSlot slot = record->slot(slotNumber);
    if (!slot.receiver)
        return;
    vmPushValue(VESKO_OBJECT, slot.self);
    if (!startSlot(slot, 1))
        networkReport(NativeReport::WARNING,
            "Unable to find the Vesko function %s on object/class handle %d while "
            "handling a callback.\n",
            slot.method.c_str(), int32_t(slot.receiver));
}

// Builds the connection record and the script object of a connection an acceptor's callback took.
// The new handle, or 0.
uint32_t acceptOne(uint32_t acceptorHandle, std::unique_ptr<PMabrinConnection> connection)
{
    ConnectionInfoBase* acceptor = infoOfHandle(acceptorHandle);
    if (!acceptor || !acceptor->isAcceptor())
        return 0; // the connection goes with the pointer
    const uint32_t handle = handleForAccepted(acceptorHandle, *connection);
    if (!handle)
        return 0;
    if (connection->transport() != TransportTcp) {
        networkReport(NativeReport::WARNING,
            "Attempted to accept on a connection id %d that was not TCP protocol, "
            "discovered while handling the accept callback.\n",
            int32_t(acceptorHandle));
        return 0;
    }
    const uint32_t mode = connection->mode();
    newConnectionInfo(handle);
    attachConnection(handle, std::move(connection), acceptor->protocolMask);
    const uint32_t cls = vmFindClass("NetworkConnection");
    if (!vmIsClass(cls)) {
        networkReport(NativeReport::WARNING,
            "Unable to find the Vesko NetworkConnection class while handling an accept "
            "callback on connection id %d.\n",
            int32_t(acceptorHandle));
        deleteHandle(handle);
        return 0;
    }
    const int depth = vmStackDepth();
    vmPushInt(int32_t(handle));
    vmPushInt(mode == ModeFramed ? 0x10001 : 0x10000);
    const uint64_t acceptorSerial = acceptor->serial();
    const uint32_t object = vmNewObject(cls, "_new_(II)V");
    // A class without that constructor leaves the two ints where they were pushed.
    while (vmStackDepth() > depth)
        vmPopRaw();
    if (!vmIsObject(object)) {
        networkReport(NativeReport::WARNING,
            "Failed to create the Vesko NetworkConnection object while handling an "
            "accept callback on connection id %d.\n",
            int32_t(acceptorHandle));
        deleteHandle(handle);
        return 0;
    }
    // The constructor ran script code: both records are looked up again.
    ConnectionInfoBase* source = stillThere(acceptorHandle, acceptorSerial);
    ConnectionInfo* target = connectionInfoOfHandle(handle);
    if (source && target)
        source->copyCallbacks(*target, object);
    return target ? handle : 0;
}

}

void networkPump(int)
{
    if (PMabrinManager::exists())
        PMabrinManager::getInstance();
    NetworkEvents events = takeNetworkEvents();
    for (const auto& [handle, record] : connectionRecords())
        if (waitsForRoom(*record))
            events.flags[handle] |= FlagReceive;
    for (auto& [acceptorHandle, connection] : events.accepted) {
        const uint32_t handle = acceptOne(acceptorHandle, std::move(connection));
        // Data that came before the record was there is delivered in this pump; a close that came
        // before it was kept by the socket for the close callback the record installed, and
        // follows in the next pump.
        PMabrinConnection* accepted = handle ? connectionOfHandle(handle) : nullptr;
        if (accepted && accepted->hasMessage())
            events.flags[handle] |= FlagReceive;
    }
    for (const auto& [handle, flags] : events.flags) {
        const ConnectionInfoBase* record = infoOfHandle(handle);
        if (!record)
            continue; // deleted before its events were delivered
        const uint64_t serial = record->serial();
        uint32_t due = flags;
        if ((flags & FlagReceive) && stillThere(handle, serial) && dispatchReceive(handle, serial)
            && (flags & FlagClose)) {
            // The close comes after the data that came before it.
            due &= ~uint32_t(FlagClose);
            noteFlags(handle, FlagClose);
        }
        const struct {
            uint32_t flag;
            int slot;
        } eventSlots[] = { { FlagWrite, SlotWrite }, { FlagConnect, SlotConnect }, { FlagClose, SlotClose },
            { FlagAccept, SlotAccept } };
        for (const auto& event : eventSlots)
            if (due & event.flag)
                dispatchEvent(handle, serial, event.slot);
    }
}

void networkPoll(int)
{
    if (PMabrinManager::exists())
        PMabrinManager::getInstance();
}
