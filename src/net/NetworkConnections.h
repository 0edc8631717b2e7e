// What the NetworkConnection natives share: the script handles and the records behind them, the
// HTTP requests, the flags in which the worker notes network events, the connections accepted
// through an acceptor's callback, and the shared listener of the accept native.
//
// Handles: 71000 to 71099 connection and acceptor records (one map), 71100 to 71199 HTTP requests
// (a second map); 0 means none. Event flags (per handle, ORed): 1 data received, 2 write,
// 4 connect, 8 close, 16 accept.
//
// Threads: the worker's callbacks (below) only note flags and accepted connections, under the
// family's lock, which they take while the layer's locks are held (order: global lock, socket
// lock, the family's lock). The main thread takes the family's lock only briefly and never calls
// into the layer while holding it. Records, slots, queues, the HTTP map and every call into the
// script machine belong to the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/ConnectionInfo.h"

class PHttpRequest;
class PMabrinAcceptor;
class PMabrinConnection;

constexpr uint32_t kFirstConnectionHandle = 71000;
constexpr uint32_t kLastConnectionHandle = 71099;
constexpr uint32_t kFirstHttpHandle = 71100;
constexpr uint32_t kLastHttpHandle = 71199;

enum : uint32_t {
    FlagReceive = 1,
    FlagWrite = 2,
    FlagConnect = 4,
    FlagClose = 8,
    FlagAccept = 16,
};

inline bool isConnectionHandle(uint32_t handle)
{
    return handle >= kFirstConnectionHandle && handle <= kLastConnectionHandle;
}
inline bool isHttpHandle(uint32_t handle)
{
    return handle >= kFirstHttpHandle && handle <= kLastHttpHandle;
}

// Both counters back to the first handle of their range (at registration).
void resetNetworkHandles();
// From the counter up, wrapping: the first handle with no record; the counter stays on it. 0 when
// all 100 are in use.
uint32_t allocConnectionHandle();
uint32_t allocHttpHandle();

// A new record for the handle (any earlier one deleted first): empty slots, mask 0.
ConnectionInfo* newConnectionInfo(uint32_t handle);
AcceptorInfo* newAcceptorInfo(uint32_t handle, std::unique_ptr<PMabrinAcceptor> acceptor, uint32_t mask);
ConnectionInfoBase* infoOfHandle(uint32_t handle);
// The connection of a connection record; null for acceptor records and missing records.
ConnectionInfo* connectionInfoOfHandle(uint32_t handle);
PMabrinConnection* connectionOfHandle(uint32_t handle);
// The records in ascending handle order.
const std::map<uint32_t, std::unique_ptr<ConnectionInfoBase>>& connectionRecords();

// Gives the connection to the handle's connection record: its user word becomes the handle, the
// record's mask the mask, its send budget one of the send pool; a protocol connection gets its
// read callback, and every slot with a receiver its layer callback. An earlier connection of the
// record is closed, and nothing of it reaches the new one: its undelivered events are dropped,
// and so are the values it received that no script took (with a warning). False (the connection
// destroyed) without a record or for an acceptor record.
bool attachConnection(uint32_t handle, std::unique_ptr<PMabrinConnection> connection, uint32_t mask);
// The connection's peer as "a.b.c.d:port", "0.0.0.0:0" while it has none.
std::string remoteAddressText(PMabrinConnection& connection);
// A free handle for a connection the acceptor took; 0, with a warning naming the peer, when every
// handle is in use (the caller then closes the connection).
uint32_t handleForAccepted(uint32_t acceptorHandle, PMabrinConnection& connection);
// Sends the message on the record's connection. What waits to be sent is bounded
// (NetworkBudget.h): a message that would pass the bound is not sent, with a warning naming the
// peer and the sizes; so is a UDP message longer than a datagram holds. True when the message
// was handed to the connection.
bool sendOnRecord(ConnectionInfo& record, MessagePtr message);
// Empties the record's slots and takes its connection (or acceptor) away from it with the events it
// noted and not yet delivered; false without a record. Values received through the protocol stay
// queued for the receive natives until the record gets a new connection.
bool detachHandle(uint32_t handle);
// Destroys the record with its connection (disconnected) or acceptor (deactivated); false without
// a record.
bool deleteHandle(uint32_t handle);
// Drops the flags the worker noted for the handle and not yet delivered.
void removePendingFlags(uint32_t handle);

// The HTTP requests by handle.
PHttpRequest* httpOfHandle(uint32_t handle);
// Maps a new request to a free handle; 0 when none is free.
uint32_t newHttpRequest();
bool deleteHttpRequest(uint32_t handle);

// The shared listener of the accept native: the one made for this port and mask (another one is
// closed first), listening without limit and without a callback; null when it cannot be made.
PMabrinAcceptor* sharedListener(uint32_t port, uint32_t mask);

// Worker-side callbacks: note the event for the connection's user word (its handle).
bool onConnectionRead(PMabrinConnection* owner);
bool onConnectionFlag2(PMabrinConnection* owner);
bool onConnectionFlag4(PMabrinConnection* owner);
bool onConnectionFlag8(PMabrinConnection* owner);
// An acceptor's connection (which it hands over) with the acceptor's handle as its user word.
bool onAcceptorAccept(PMabrinConnection* connection);

// What the worker noted since the last call, taken out of the shared state: the flags by handle
// and the accepted connections in arrival order.
struct NetworkEvents {
    std::map<uint32_t, uint32_t> flags;
    std::vector<std::pair<uint32_t, std::unique_ptr<PMabrinConnection>>> accepted;
};
NetworkEvents takeNetworkEvents();
// Notes flags for the handle again (work a pump left for the next one).
void noteFlags(uint32_t handle, uint32_t flags);

// Releases the shared listener, every record with its connection or acceptor, the flags and the
// accepted connections, then shuts the layer down. HTTP requests stay (their connections closed);
// a later request connects again.
void networkShutdown();
// Frees the HTTP requests too (at engine shutdown).
void freeHttpRequests();
