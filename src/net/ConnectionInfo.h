// The records behind the script handles of the NetworkConnection family: one per connection or
// acceptor handle, holding the nine callback slots in which a script names the methods that
// network events start, the protocol mask and the network-layer object. A connection record also
// holds the receive queue that the object protocol (NetVeskoProtocol.h) fills: values decoded
// from the peer, in arrival order, each locked against garbage collection until it is taken from
// the queue (or the record goes).
//
// Slots:  0 data received (raw: each message as a string; protocol: an object)   1 write
//         2 connect   3 close   4 accept (acceptor records)   5 protocol string   6 protocol int
//         array   7 protocol float array   8 protocol object array
// A slot names a receiver (an object, or a class for a static method), the method's text (name
// and signature) and the self value given to the method as its first argument. While a slot names
// them, its receiver and its self object are locked against collection, so a callback never
// reaches an object that has gone. Records belong to the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/NetworkBudget.h"

// Protocol mask bits given by scripts.
enum : uint32_t {
    ProtocolTcp = 0x10000,
    ProtocolUdp = 0x20000, // only when the TCP bit is clear
    ProtocolFramed = 0x1,
    ProtocolVesko = 0x2, // values travel as object-protocol records
};

enum : int {
    SlotReceive = 0,
    SlotWrite = 1,
    SlotConnect = 2,
    SlotClose = 3,
    SlotAccept = 4,
    SlotString = 5,
    SlotIntArray = 6,
    SlotFloatArray = 7,
    SlotObjectArray = 8,
    CallbackSlotCount = 9,
};

struct CallbackSlot {
    bool objectCallback = true; // a method of an object; false: a static method of a class
    uint32_t receiver = 0;      // the object or class; 0: the slot is empty
    std::string method;
    uint32_t self = 0;
};

class ConnectionInfoBase {
public:
    explicit ConnectionInfoBase(uint32_t handle);
    // Frees the slots (and lets their objects go).
    virtual ~ConnectionInfoBase();
    ConnectionInfoBase(const ConnectionInfoBase&) = delete;
    ConnectionInfoBase& operator=(const ConnectionInfoBase&) = delete;

    virtual bool isAcceptor() const = 0;
    // Fills the slot (0 to 8; others are ignored) with a copy of the method's text.
    virtual void storeCallback(uint32_t self, int slot, bool objectCallback, uint32_t receiver, const char* method);
    // Installs the layer callback that the slot's events need (connection records).
    virtual void installCallback(int slot);
    // Calls the target's storeCallback for every slot of this record that has a receiver, with
    // self in place of this record's self.
    void copyCallbacks(ConnectionInfoBase& target, uint32_t self) const;
    // Empties all nine slots.
    void clearCallbacks();

    const CallbackSlot& slot(int number) const { return m_slots[size_t(number)]; }
    uint32_t handle() const { return m_handle; }
    // Never the same for two records of a run, and renewed whenever the record's connection or
    // acceptor is given or taken: a record looked up again by handle is this one, with the same
    // connection, only when the serials agree.
    uint64_t serial() const { return m_serial; }
    void renewSerial();

    uint32_t protocolMask = 0;

private:
    void letGo(CallbackSlot& slot);

    uint32_t m_handle;
    uint64_t m_serial;
    CallbackSlot m_slots[CallbackSlotCount];
};

// Values decoded ahead of the scripts: past this many queued, decoding waits until they take some.
constexpr size_t kMaxQueuedValues = 1024;
// What a queued value costs in the receive budget besides its record's bytes: the machine's own
// bookkeeping of a value, so that a flood of empty values is bounded too.
constexpr uint64_t kQueuedValueOverhead = 64;

// One decoded value: its type (0x10005 string, 0x10007 int array, 0x10008 float array, 9 object),
// its handle and what it costs in the receive budget.
struct ReceivedValue {
    uint32_t type;
    uint32_t handle;
    uint64_t cost;
};

class ConnectionInfo final : public ConnectionInfoBase {
public:
    using ConnectionInfoBase::ConnectionInfoBase;
    // Releases the locks of the values still queued; destroys the connection.
    ~ConnectionInfo() override;

    bool isAcceptor() const override { return false; }
    // Stores the slot and, when the record has a connection, installs its layer callback.
    void storeCallback(uint32_t self, int slot, bool objectCallback, uint32_t receiver, const char* method) override;
    void installCallback(int slot) override;
    // The read callback of a protocol connection, which decodes what arrives whoever listens.
    void installReceiveCallback();

    // Room for one more value of the cost: false, nothing reserved, when the queue is full or the
    // receive budget has no room for it (decoding then waits until the scripts take values).
    bool reserveValue(uint64_t cost);
    // Gives back a reservation whose value could not be made.
    void cancelReservation(uint64_t cost);
    // Locks the value against garbage collection and queues it, with the cost reserved for it.
    void queueValue(uint32_t type, uint32_t handle, uint64_t cost);
    // The type of the oldest queued value, 0 when the queue is empty.
    uint32_t frontType() const;
    // When the oldest value has the type: removes it, unlocks it, releases its cost and returns its
    // handle; else 0 and nothing changes.
    uint32_t takeValue(uint32_t type);
    size_t queuedValues() const { return m_queue.size(); }
    // Unlocks and drops every queued value and what waits to be decoded; what was dropped.
    struct Dropped {
        size_t values = 0;
        uint64_t undecodedBytes = 0;
    };
    Dropped dropReceived();

    // The budget the record counts what it keeps of its connection's data in: the connection's
    // own from its attach on (what was counted before moves with it).
    NetworkBudget& budget() { return *m_budget; }
    void shareBudget(const std::shared_ptr<NetworkBudget>& budget);
    // Received bytes not yet decoded (counted in the budget): the whole stream's are dropped.
    void dropUndecoded();

    // The network-layer connection, when one is attached.
    std::unique_ptr<PMabrinConnection> connection;

    // Received messages (or raw stream chunks) whose records wait for room in the queue, oldest
    // first; the oldest one's position is where decoding goes on. Counted in the budget.
    MessageChain undecoded;
    // Bytes of a raw stream not yet decoded: a record cut between receive chunks, kept until the
    // rest arrives, and whole records waiting for room (streamWaits). Its capacity is counted.
    std::vector<uint8_t> partialRecord;
    bool streamWaits = false;
    // A raw stream carried a record that could not be decoded: what follows cannot be placed.
    bool recordStreamBroken = false;

private:
    // What the queue, the undecoded messages and the stream's bytes hold.
    uint64_t keptBytes() const;

    std::deque<ReceivedValue> m_queue;
    std::shared_ptr<NetworkBudget> m_budget = std::make_shared<NetworkBudget>(NetworkBudget::receivePool());
};

class AcceptorInfo final : public ConnectionInfoBase {
public:
    AcceptorInfo(uint32_t handle, std::unique_ptr<PMabrinAcceptor> acceptor, uint32_t mask);
    // Deactivates and destroys the acceptor.
    ~AcceptorInfo() override;

    bool isAcceptor() const override { return true; }

    std::unique_ptr<PMabrinAcceptor> acceptor;
};
