// The NetworkConnection family's handles, records and the events the worker notes.
#include "net/NetworkConnections.h"

#include <new>

#include "net/NetworkNativeArgs.h"
#include "net/layer/HttpRequest.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinManager.h"

namespace {

// Connection and acceptor records share one map keyed by handle. HTTP requests have their own map,
// so the two handle ranges are allocated independently.
std::map<uint32_t, std::unique_ptr<ConnectionInfoBase>> g_records;
std::map<uint32_t, std::unique_ptr<PHttpRequest>> g_requests;
// Each counter holds the handle last returned by allocFrom, so the next scan starts there rather
// than at the bottom of the range.
uint32_t g_connectionCounter = kFirstConnectionHandle;
uint32_t g_httpCounter = kFirstHttpHandle;

// The family's lock and what it guards.
std::mutex g_eventLock;
// The worker callbacks fill this and takeNetworkEvents empties it. Every access goes through
// g_eventLock.
NetworkEvents g_events;

// Keeps the port and mask the listener was made for, so that sharedListener can tell when a call
// asks for different ones.
struct SharedListener {
    std::unique_ptr<PMabrinAcceptor> acceptor;
    uint32_t port = 0;
    uint32_t mask = 0;
};
SharedListener g_listener;

// Probes at most last-first+1 handles from counter, wrapping from last to first. For example, in
// 71000..71099 with counter at 71099 taken and 71000 free, the second probe returns 71000. A
// counter outside the range, such as 0, restarts at first. Returns 0 only when every handle is in
// the map.
template <class Map>
uint32_t allocFrom(uint32_t& counter, uint32_t first, uint32_t last, const Map& taken)
{
    if (counter < first || counter > last)
        counter = first;
    for (uint32_t tried = 0; tried <= last - first; ++tried) {
        if (!taken.count(counter))
            return counter;
        counter = counter == last ? first : counter + 1;
    }
    return 0;
}

// Returns true even for a null owner, in which case nothing is noted.
bool noteFor(PMabrinConnection* owner, uint32_t flag)
{
    if (owner)
        noteFlags(owner->userWord(), flag);
    return true;
}

}

void resetNetworkHandles()
{
    g_connectionCounter = kFirstConnectionHandle;
    g_httpCounter = kFirstHttpHandle;
}

uint32_t allocConnectionHandle()
{
    return allocFrom(g_connectionCounter, kFirstConnectionHandle, kLastConnectionHandle, g_records);
}

uint32_t allocHttpHandle()
{
    return allocFrom(g_httpCounter, kFirstHttpHandle, kLastHttpHandle, g_requests);
}

// The earlier record goes first through deleteHandle, so its destructor closes its layer object
// before the new record takes the handle.
ConnectionInfo* newConnectionInfo(uint32_t handle)
{
    deleteHandle(handle);
    auto* record = new ConnectionInfo(handle);
    g_records[handle].reset(record);
    return record;
}

AcceptorInfo* newAcceptorInfo(uint32_t handle, std::unique_ptr<PMabrinAcceptor> acceptor, uint32_t mask)
{
    deleteHandle(handle);
    auto* record = new AcceptorInfo(handle, std::move(acceptor), mask);
    g_records[handle].reset(record);
    return record;
}

ConnectionInfoBase* infoOfHandle(uint32_t handle)
{
    const auto found = g_records.find(handle);
    return found == g_records.end() ? nullptr : found->second.get();
}

ConnectionInfo* connectionInfoOfHandle(uint32_t handle)
{
    ConnectionInfoBase* record = infoOfHandle(handle);
    return record && !record->isAcceptor() ? static_cast<ConnectionInfo*>(record) : nullptr;
}

PMabrinConnection* connectionOfHandle(uint32_t handle)
{
    ConnectionInfo* record = connectionInfoOfHandle(handle);
    return record ? record->connection.get() : nullptr;
}

const std::map<uint32_t, std::unique_ptr<ConnectionInfoBase>>& connectionRecords()
{
    return g_records;
}

bool attachConnection(uint32_t handle, std::unique_ptr<PMabrinConnection> connection, uint32_t mask)
{
    // Returns false for a missing or acceptor record. The connection argument is then destroyed
    // when the parameter leaves scope.
    ConnectionInfo* record = connectionInfoOfHandle(handle);
    if (!record || !connection)
        return false;
    // The worker callbacks flag whatever handle the user word holds, so it is set before any
    // callback is installed below.
    connection->setUserWord(handle);
    // Each attach gives the connection a fresh NetworkBudget made from the shared send pool.
    connection->setSendBudget(std::make_shared<NetworkBudget>(NetworkBudget::sendPool()));
    // The old connection is disconnected first, then its noted flags are removed and the serial is
    // renewed. The renewed serial makes a pump that saw the old serial find stillThere null.
    if (record->connection)
        record->connection->disconnect();
    // Nothing of the record's earlier connection reaches the new one: not the events it noted,
    // not what it received.
    removePendingFlags(handle);
    record->renewSerial();
    // dropReceived empties the record's queue. The warning appears only when values or undecoded
    // bytes were actually dropped.
    const ConnectionInfo::Dropped dropped = record->dropReceived();
    if (dropped.values || dropped.undecodedBytes)
        networkReport(NativeReport::WARNING,
            "Connection id %d gets a new connection: what its earlier connection received and no script took is "
            "dropped (%zu values, %llu bytes not yet decoded).\n",
            int32_t(handle), dropped.values, static_cast<unsigned long long>(dropped.undecodedBytes));
    record->connection = std::move(connection);
    record->protocolMask = mask;
    record->recordStreamBroken = false;
    record->shareBudget(record->connection->receiveBudget());
    if (mask & ProtocolVesko)
        record->installReceiveCallback();
    // Slots that already hold a receiver get their layer callback installed on the new connection,
    // alongside the protocol's read callback.
    for (int slot = 0; slot < CallbackSlotCount; ++slot)
        if (record->slot(slot).receiver)
            record->installCallback(slot);
    return true;
}

std::string remoteAddressText(PMabrinConnection& connection)
{
    PMabrinAddress peer;
    if (connection.remoteAddress(peer) != NetOk)
        peer.set(0, 0);
    char text[32] = "0.0.0.0:0";
    peer.toText(text, sizeof text);
    return text;
}

uint32_t handleForAccepted(uint32_t acceptorHandle, PMabrinConnection& connection)
{
    const uint32_t handle = allocConnectionHandle();
    if (!handle)
        networkReport(NativeReport::WARNING,
            "Unable to accept a connection from %s on an acceptor id %d, because we are out of handles; it is "
            "closed.\n",
            remoteAddressText(connection).c_str(), int32_t(acceptorHandle));
    return handle;
}

bool sendOnRecord(ConnectionInfo& record, MessagePtr message)
{
    PMabrinConnection& connection = *record.connection;
    const uint32_t size = message ? message->length() : 0;
    // An oversized UDP message is refused before it reaches the layer, with a warning naming its
    // size.
    if (connection.transport() == TransportUdp && size > kMaxDatagramPayload) {
        networkReport(NativeReport::WARNING,
            "Attempted to send a message of %u bytes on a connection id %d to %s, which uses UDP: a datagram holds "
            "at most %u bytes, so it is not sent.\n",
            size, int32_t(record.handle()), remoteAddressText(connection).c_str(), kMaxDatagramPayload);
        return false;
    }
    const int result = connection.send(std::move(message));
    // Only the over-budget result is reported. NetNoEndpoint and NetError also make this return
    // false, but without a warning.
    if (result == NetOverBudget) {
        networkReport(NativeReport::WARNING,
            "Attempted to send a message of %u bytes on a connection id %d to %s, which has %u bytes waiting to be "
            "sent: at most %llu bytes may wait for one connection and %llu for all, so it is not sent.\n",
            size, int32_t(record.handle()), remoteAddressText(connection).c_str(), connection.bytesWaitingSend(),
            static_cast<unsigned long long>(kConnectionSendBound), static_cast<unsigned long long>(kTotalSendBound));
    }
    return result != NetOverBudget && result != NetNoEndpoint && result != NetError;
}

bool detachHandle(uint32_t handle)
{
    ConnectionInfoBase* record = infoOfHandle(handle);
    if (!record)
        return false;
    // The events the layer object noted go with it.
    removePendingFlags(handle);
    record->renewSerial();
    record->clearCallbacks();
    // Only the layer object is released. The record stays in the map under its handle, so it still
    // shows on the page and keeps values already queued for it.
    if (record->isAcceptor())
        static_cast<AcceptorInfo*>(record)->acceptor.reset();
    else
        static_cast<ConnectionInfo*>(record)->connection.reset();
    return true;
}

bool deleteHandle(uint32_t handle)
{
    const auto found = g_records.find(handle);
    if (found == g_records.end())
        return false;
    // Out of the map first: the record's destructor closes layer objects, and nothing may find it
    // half gone.
    std::unique_ptr<ConnectionInfoBase> record = std::move(found->second);
    g_records.erase(found);
    record.reset();
    return true;
}

void removePendingFlags(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(g_eventLock);
    g_events.flags.erase(handle);
}

PHttpRequest* httpOfHandle(uint32_t handle)
{
    const auto found = g_requests.find(handle);
    return found == g_requests.end() ? nullptr : found->second.get();
}

uint32_t newHttpRequest()
{
    const uint32_t handle = allocHttpHandle();
    if (!handle)
        return 0;
    auto* request = new PHttpRequest();
    request->setHandle(handle);
    g_requests[handle].reset(request);
    return handle;
}

bool deleteHttpRequest(uint32_t handle)
{
    const auto found = g_requests.find(handle);
    if (found == g_requests.end())
        return false;
    // The request is destroyed when this local pointer leaves scope, after the entry is gone from
    // the map.
    std::unique_ptr<PHttpRequest> request = std::move(found->second);
    g_requests.erase(found);
    return true;
}

PMabrinAcceptor* sharedListener(uint32_t port, uint32_t mask)
{
    // A different port or mask replaces the listener. Assigning an empty SharedListener destroys
    // the old acceptor before a new one binds the port.
    if (g_listener.acceptor && (g_listener.port != port || g_listener.mask != mask))
        g_listener = SharedListener {};
    if (!g_listener.acceptor) {
        auto acceptor = std::make_unique<PMabrinAcceptor>(TransportTcp, mask & ProtocolFramed ? ModeFramed : ModeRaw);
        acceptor->localAddress().set(uint16_t(port), 0);
        // On failure the local acceptor is destroyed and g_listener stays empty, so the next call
        // tries again.
        if (acceptor->activate(0) != NetOk)
            return nullptr;
        g_listener = SharedListener { std::move(acceptor), port, mask };
    }
    return g_listener.acceptor.get();
}

bool onConnectionRead(PMabrinConnection* owner)
{
    return noteFor(owner, FlagReceive);
}

bool onConnectionFlag2(PMabrinConnection* owner)
{
    return noteFor(owner, FlagWrite);
}

bool onConnectionFlag4(PMabrinConnection* owner)
{
    return noteFor(owner, FlagConnect);
}

bool onConnectionFlag8(PMabrinConnection* owner)
{
    return noteFor(owner, FlagClose);
}

bool onAcceptorAccept(PMabrinConnection* connection)
{
    // Ownership is taken first, so the connection is destroyed if the function stops here. Its
    // user word is the acceptor's handle, which is the handle flagged with FlagAccept.
    std::unique_ptr<PMabrinConnection> taken(connection);
    if (!taken)
        return true;
    const uint32_t acceptor = taken->userWord();
    std::lock_guard<std::mutex> hold(g_eventLock);
    g_events.accepted.emplace_back(acceptor, std::move(taken));
    g_events.flags[acceptor] |= FlagAccept;
    return true;
}

NetworkEvents takeNetworkEvents()
{
    NetworkEvents taken;
    std::lock_guard<std::mutex> hold(g_eventLock);
    // Swapping hands everything noted so far to the caller and leaves g_events empty, so the lock
    // is held only for the swap.
    std::swap(taken, g_events);
    return taken;
}

void noteFlags(uint32_t handle, uint32_t flags)
{
    std::lock_guard<std::mutex> hold(g_eventLock);
    g_events.flags[handle] |= flags;
}

void networkShutdown()
{
    // The listener is released before the records, so every layer object is closed before
    // PMabrinManager::shutdown.
    g_listener = SharedListener {};
    // Each record goes out of the map before its layer object is closed.
    while (!g_records.empty())
        deleteHandle(g_records.begin()->first);
    // Flags noted before shutdown are discarded. Accepted connections that never became records
    // are destroyed here, while the layer still exists.
    NetworkEvents left = takeNetworkEvents();
    left.accepted.clear();
    // Requests stay for the script; their connections close now, before the layer goes.
    for (auto& [handle, request] : g_requests)
        request->closeConnection();
    PMabrinManager::shutdown();
}

void freeHttpRequests()
{
    // Destroys each request with its map entry. Any handle held by a script then finds nothing
    // through httpOfHandle.
    g_requests.clear();
}
