// The records behind the script handles of the NetworkConnection family: one per connection or
// acceptor handle, holding the protocol mask and the network-layer object. A connection record
// also holds the receive queue that the object protocol (NetVeskoProtocol.h) fills: values
// decoded from the peer, in arrival order, each locked against garbage collection until it is
// taken from the queue (or the record goes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class PMabrinConnection;

// Protocol mask bits given by scripts.
enum : uint32_t {
    ProtocolTcp = 0x10000,
    ProtocolUdp = 0x20000, // only when the TCP bit is clear
    ProtocolFramed = 0x1,
    ProtocolVesko = 0x2, // values travel as object-protocol records
};

class ConnectionInfoBase {
public:
    explicit ConnectionInfoBase(uint32_t handle)
        : m_handle(handle)
    {
    }
    virtual ~ConnectionInfoBase() = default;
    ConnectionInfoBase(const ConnectionInfoBase&) = delete;
    ConnectionInfoBase& operator=(const ConnectionInfoBase&) = delete;

    virtual bool isAcceptor() const = 0;
    uint32_t handle() const { return m_handle; }

    uint32_t protocolMask = 0;

private:
    uint32_t m_handle;
};

// One decoded value: its type (0x10005 string, 0x10007 int array, 0x10008 float array, 9 object)
// and its handle.
struct ReceivedValue {
    uint32_t type;
    uint32_t handle;
};

class ConnectionInfo final : public ConnectionInfoBase {
public:
    using ConnectionInfoBase::ConnectionInfoBase;
    // Releases the locks of the values still queued.
    ~ConnectionInfo() override;

    bool isAcceptor() const override { return false; }

    // Locks the value against garbage collection and queues it.
    void queueValue(uint32_t type, uint32_t handle);
    // The type of the oldest queued value, 0 when the queue is empty.
    uint32_t frontType() const;
    // When the oldest value has the type: removes it, unlocks it and returns its handle; else 0
    // and nothing changes.
    uint32_t takeValue(uint32_t type);
    size_t queuedValues() const { return m_queue.size(); }

    // The network-layer connection, when one is attached (owned by the family's natives).
    PMabrinConnection* connection = nullptr;

    // Bytes of an object-protocol record cut by a raw stream, kept until the rest arrives.
    std::vector<uint8_t> partialRecord;
    // A raw stream carried a record that could not be decoded: what follows cannot be placed.
    bool recordStreamBroken = false;

private:
    std::deque<ReceivedValue> m_queue;
};
