// Connection and acceptor records: callback slots and receive queues.
#include "net/ConnectionInfo.h"

#include "net/NetworkConnections.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "vm/VeskoValue.h"
#include "vm/VmInterface.h"

namespace {

// Process-wide and starting at 1, so no record ever gets serial 0; each construction and each
// renewSerial takes the next value.
uint64_t g_nextSerial = 1;

// Queued values are either objects or arrays (strings included), so anything that is not
// VESKO_OBJECT is locked as an array; lock is 1 to lock and 0 to unlock.
void lockValue(const ReceivedValue& value, int lock)
{
    if (value.type == VESKO_OBJECT)
        vmLockObject(value.handle, lock);
    else
        vmLockArray(value.handle, lock);
}

// Locks (1) or unlocks (0) an object that a slot names; anything else is left alone.
void holdObject(uint32_t handle, int lock)
{
    // A class handle (a static-method receiver) or a zero self is skipped, so it is neither locked
    // nor later unlocked.
    if (handle && vmIsObject(handle))
        vmLockObject(handle, lock);
}

}

ConnectionInfoBase::ConnectionInfoBase(uint32_t handle)
    : m_handle(handle)
    , m_serial(g_nextSerial++)
{
}

ConnectionInfoBase::~ConnectionInfoBase()
{
    // Runs after a derived destructor, so slot locks outlive the connection's own teardown.
    clearCallbacks();
}

void ConnectionInfoBase::renewSerial()
{
    m_serial = g_nextSerial++;
}

// Mirrors storeCallback: the receiver was locked only for object callbacks, and self only once a
// receiver was set.
void ConnectionInfoBase::letGo(CallbackSlot& slot)
{
    if (slot.receiver && slot.objectCallback)
        holdObject(slot.receiver, 0);
    if (slot.receiver)
        holdObject(slot.self, 0);
    slot = CallbackSlot {};
}

void ConnectionInfoBase::storeCallback(
    uint32_t self, int slot, bool objectCallback, uint32_t receiver, const char* method)
{
    if (slot < 0 || slot >= CallbackSlotCount)
        return;
    CallbackSlot& target = m_slots[size_t(slot)];
    // The slot's old locks go before it is refilled; a receiver of 0 leaves the slot empty.
    letGo(target);
    if (!receiver)
        return;
    target.objectCallback = objectCallback;
    target.receiver = receiver;
    target.method = method ? method : "";
    target.self = self;
    if (objectCallback)
        holdObject(receiver, 1);
    holdObject(self, 1);
}

// An acceptor has no layer callbacks to install here.
void ConnectionInfoBase::installCallback(int)
{
}

void ConnectionInfoBase::copyCallbacks(ConnectionInfoBase& target, uint32_t self) const
{
    for (int number = 0; number < CallbackSlotCount; ++number) {
        const CallbackSlot& from = m_slots[size_t(number)];
        if (from.receiver)
            target.storeCallback(self, number, from.objectCallback, from.receiver, from.method.c_str());
    }
}

void ConnectionInfoBase::clearCallbacks()
{
    for (CallbackSlot& slot : m_slots)
        letGo(slot);
}

ConnectionInfo::~ConnectionInfo()
{
    // Queued values are unlocked first. Every byte still kept then goes back to the budget in one
    // release, before the connection is disconnected and destroyed.
    for (const ReceivedValue& value : m_queue)
        lockValue(value, 0);
    m_budget->release(keptBytes());
    if (connection)
        connection->disconnect();
    connection.reset();
}

void ConnectionInfo::storeCallback(uint32_t self, int slot, bool objectCallback, uint32_t receiver, const char* method)
{
    ConnectionInfoBase::storeCallback(self, slot, objectCallback, receiver, method);
    // Clearing a slot (receiver 0) leaves any installed layer callback in place.
    if (connection && receiver)
        installCallback(slot);
}

void ConnectionInfo::installCallback(int slot)
{
    if (!connection)
        return;
    // All five receive slots share the one read callback, because decoding runs whoever listens;
    // accept and unknown slots install nothing.
    switch (slot) {
    case SlotReceive:
    case SlotString:
    case SlotIntArray:
    case SlotFloatArray:
    case SlotObjectArray:
        installReceiveCallback();
        break;
    case SlotWrite:
        connection->setWriteCallback(std::make_shared<FunctionCallback>(onConnectionFlag2));
        break;
    case SlotConnect:
        connection->setConnectCallback(std::make_shared<FunctionCallback>(onConnectionFlag4));
        break;
    case SlotClose:
        connection->setCloseCallback(std::make_shared<FunctionCallback>(onConnectionFlag8));
        break;
    default:
        break;
    }
}

void ConnectionInfo::installReceiveCallback()
{
    if (connection)
        connection->setReadCallback(std::make_shared<FunctionCallback>(onConnectionRead));
}

bool ConnectionInfo::reserveValue(uint64_t cost)
{
    // The count is checked first, so a full queue charges nothing.
    return m_queue.size() < kMaxQueuedValues && m_budget->tryCharge(cost);
}

void ConnectionInfo::cancelReservation(uint64_t cost)
{
    m_budget->release(cost);
}

void ConnectionInfo::queueValue(uint32_t type, uint32_t handle, uint64_t cost)
{
    const ReceivedValue value { type, handle, cost };
    // The cost was charged by reserveValue and is not charged again; takeValue or dropReceived
    // releases it.
    lockValue(value, 1);
    m_queue.push_back(value);
}

namespace {

uint64_t chainBytes(const MessageChain& chain)
{
    uint64_t bytes = 0;
    // Capacity, not length, is summed because capacity is what was charged.
    for (const PMabrinMessage* message = chain.front(); message; message = message->next.get())
        bytes += message->capacity();
    return bytes;
}

}

uint64_t ConnectionInfo::keptBytes() const
{
    // For example, a partial record of capacity 4096, two 512-byte messages and one value of cost
    // 100 keep 5220 bytes.
    uint64_t bytes = partialRecord.capacity() + chainBytes(undecoded);
    for (const ReceivedValue& value : m_queue)
        bytes += value.cost;
    return bytes;
}

void ConnectionInfo::shareBudget(const std::shared_ptr<NetworkBudget>& budget)
{
    if (budget && budget != m_budget)
        NetworkBudget::replace(m_budget, budget, keptBytes());
}

void ConnectionInfo::dropUndecoded()
{
    // Measured before clearing; swapping with an empty vector frees the capacity, which clear
    // alone would keep.
    const uint64_t bytes = partialRecord.capacity() + chainBytes(undecoded);
    undecoded.clear();
    std::vector<uint8_t>().swap(partialRecord);
    streamWaits = false;
    m_budget->release(bytes);
}

ConnectionInfo::Dropped ConnectionInfo::dropReceived()
{
    // The values and unread bytes are counted before anything is dropped.
    Dropped dropped { m_queue.size(), partialRecord.size() };
    for (const PMabrinMessage* message = undecoded.front(); message; message = message->next.get())
        dropped.undecodedBytes += message->length() - message->position();
    dropUndecoded();
    for (const ReceivedValue& value : m_queue) {
        lockValue(value, 0);
        m_budget->release(value.cost);
    }
    m_queue.clear();
    return dropped;
}

uint32_t ConnectionInfo::frontType() const
{
    return m_queue.empty() ? 0 : m_queue.front().type;
}

uint32_t ConnectionInfo::takeValue(uint32_t type)
{
    if (m_queue.empty() || m_queue.front().type != type)
        return 0;
    // Copied before pop_front destroys the front entry.
    const ReceivedValue value = m_queue.front();
    m_queue.pop_front();
    lockValue(value, 0);
    m_budget->release(value.cost);
    return value.handle;
}

AcceptorInfo::AcceptorInfo(uint32_t handle, std::unique_ptr<PMabrinAcceptor> layerAcceptor, uint32_t mask)
    : ConnectionInfoBase(handle)
    , acceptor(std::move(layerAcceptor))
{
    protocolMask = mask;
}

AcceptorInfo::~AcceptorInfo()
{
    // Deactivated before destruction.
    if (acceptor)
        acceptor->deactivate();
    acceptor.reset();
}
