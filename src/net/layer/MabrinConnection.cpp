// Connections: endpoint lifetime, framing on send, reassembly on receive.
#include "net/layer/MabrinConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "foundation/Logger.h"
#include "net/layer/MabrinManager.h"

namespace {

using Hold = std::lock_guard<SocketLock>;

}

// Only framed TCP gets a frame header; for UDP and raw TCP the size is 0, which turns off framing
// in send and reassembly in receive.
PMabrinConnection::PMabrinConnection(uint32_t transport, uint32_t mode)
    : m_transport(transport)
    , m_mode(mode)
    , m_headerSize(transport == TransportTcp && mode == ModeFramed ? kFrameHeaderSize : 0)
{
}

PMabrinConnection::PMabrinConnection(std::unique_ptr<PMabrinEndpoint> accepted, uint32_t transport, uint32_t mode)
    : PMabrinConnection(transport, mode)
{
    if (accepted) {
        // The owner is set so the socket's callbacks are invoked with this connection; framed
        // connections read in chunks of kFramedReceiveChunkSize.
        accepted->socket().setOwner(this);
        if (m_headerSize)
            accepted->socket().setReceiveChunkSize(kFramedReceiveChunkSize);
        adopt(accepted.release());
    }
}

PMabrinConnection::~PMabrinConnection()
{
    const uint32_t current = status();
    // After disconnect, m_endpoint is null and dropEndpoint does nothing; it acts only on an
    // endpoint that failed or was closed.
    if (current == StatusConnected || current == StatusPending)
        disconnect();
    dropEndpoint();
    resetReassembler();
}

void PMabrinConnection::adopt(PMabrinEndpoint* endpoint)
{
    m_endpoint = endpoint;
    m_endpoint->setHolder(this);
    m_endpoint->socket().setReceiveBudget(m_budget);
    m_endpoint->socket().setSendBudget(m_sendBudget);
}

void PMabrinConnection::setSendBudget(std::shared_ptr<NetworkBudget> budget)
{
    m_sendBudget = std::move(budget);
    // The budget is kept either way, so an endpoint created later gets it through adopt.
    if (m_endpoint)
        m_endpoint->socket().setSendBudget(m_sendBudget);
}

void PMabrinConnection::resetReassembler()
{
    // The reassembler's held bytes are released before it is replaced, or they would stay charged
    // to the budget; the replacement keeps the same maximum payload.
    m_budget->release(m_reassembler.heldBytes());
    m_reassembler = FrameReassembler(m_reassembler.maxPayload());
}

void PMabrinConnection::dropEndpoint()
{
    PMabrinEndpoint* endpoint = m_endpoint;
    if (!endpoint)
        return;
    // Cleared before discard, so any call back into endpointLost during discard finds nothing left
    // to clear.
    m_endpoint = nullptr;
    endpoint->discard();
}

void PMabrinConnection::endpointLost()
{
    m_endpoint = nullptr;
}

bool PMabrinConnection::ensureEndpoint()
{
    if (m_endpoint)
        return true;
    PMabrinEndpoint* endpoint = nullptr;
    if (m_transport == TransportUdp) {
        // A UDP connection is switched to framed mode here; m_headerSize, fixed in the
        // constructor, is 0 for UDP either way.
        m_mode = ModeFramed;
        endpoint = new (std::nothrow) PMabrinDatagramEndpoint(this);
    } else if (m_transport == TransportTcp) {
        endpoint = new (std::nothrow) PMabrinStreamEndpoint(this);
    }
    // An unknown transport creates no endpoint and returns false.
    if (!endpoint)
        return false;
    adopt(endpoint);
    if (m_headerSize)
        endpoint->socket().setReceiveChunkSize(kFramedReceiveChunkSize);
    return true;
}

bool PMabrinConnection::connect(const PMabrinAddress& address)
{
    const uint32_t current = status();
    if (current == StatusConnected || current == StatusPending)
        return false;
    PMabrinEndpoint* spent = m_endpoint;
    // When a spent endpoint is still registered, a fresh one replaces it and takes over its
    // callbacks. If the fresh one cannot be made, the spent one is put back and nothing has
    // changed.
    if (spent && PMabrinManager::exists() && PMabrinManager::getInstance()->isRegistered(spent)) {
        // A failed or closed endpoint is still with the worker: never register it twice.
        m_endpoint = nullptr;
        if (!ensureEndpoint()) {
            m_endpoint = spent;
            return false;
        }
        spent->socket().copyCallbacksTo(m_endpoint->socket());
        spent->discard();
    }
    if (!ensureEndpoint())
        return false;
    // Partial frames and the broken flag from an earlier stream are dropped before a new one
    // begins.
    resetReassembler();
    m_streamBroken = false;
    // Registered before the connect, so events of a pending connect reach the worker.
    PMabrinManager::getInstance()->addEndpoint(m_endpoint);
    const uint32_t result = m_endpoint->socket().connect(address);
    if (result == StatusConnected || result == StatusPending)
        return true;
    // Any other answer (error, refused, not connected) drops the endpoint; the next connect
    // creates a fresh one.
    dropEndpoint();
    return false;
}

bool PMabrinConnection::disconnect()
{
    PMabrinEndpoint* endpoint = m_endpoint;
    if (!endpoint)
        return true;
    // The pointer is cleared and the socket detached before close; the result is true, even when
    // there was no endpoint.
    m_endpoint = nullptr;
    endpoint->socket().detach();
    endpoint->close();
    return true;
}

uint32_t PMabrinConnection::status()
{
    return m_endpoint ? m_endpoint->socket().status() : StatusNotConnected;
}

MessagePtr PMabrinConnection::newMessage(uint32_t payloadSize) const
{
    // Summed in 64 bits, since a payload near UINT32_MAX plus a nonzero header would wrap in 32
    // bits. The start is set past the header so the payload is written after the room kept for it.
    const uint64_t capacity = uint64_t(m_headerSize) + payloadSize;
    if (capacity > UINT32_MAX)
        return nullptr;
    MessagePtr message = PMabrinMessage::create(uint32_t(capacity));
    if (message)
        message->setStart(m_headerSize);
    return message;
}

int PMabrinConnection::send(MessagePtr message)
{
    if (!m_endpoint)
        return NetNoEndpoint;
    if (!message)
        return NetError;
    // The message is this connection's own until it is queued: framing it needs no lock.
    message->setPosition(0);
    if (m_headerSize) {
        // The message must keep room before its start for the header, as newMessage leaves it;
        // otherwise NetError.
        if (message->start() < m_headerSize)
            return NetError;
        const uint32_t payload = message->length();
        // The start moves back over the header, and the payload length is written big-endian: a
        // payload of 300 bytes gives 00 00 01 2C.
        message->setStart(message->start() - m_headerSize);
        uint8_t* header = message->data();
        header[0] = uint8_t(payload >> 24);
        header[1] = uint8_t(payload >> 16);
        header[2] = uint8_t(payload >> 8);
        header[3] = uint8_t(payload);
    }
    return m_endpoint->socket().send(std::move(message));
}

int PMabrinConnection::receive(MessagePtr& out, PMabrinSocket::Counting counting, uint64_t* feedLeft)
{
    // Cleared first, so every early return leaves out null.
    out.reset();
    if (!m_endpoint)
        return NetNoEndpoint;
    PMabrinSocket& socket = m_endpoint->socket();
    // The socket lock is held across the take and the reassembly, so the received queue and the
    // reassembler are not changed through the same lock meanwhile.
    Hold hold(socket.lock());
    if (!m_headerSize) {
        // feedLeft caps the bytes taken from the socket; it falls by each message's length and
        // stops at 0, and at 0 nothing is taken.
        if (feedLeft && *feedLeft == 0)
            return NetNothingNow;
        const int result = socket.takeReceived(out, counting);
        if (feedLeft && out)
            *feedLeft -= std::min<uint64_t>(*feedLeft, out->length());
        return result;
    }
    const int result = receiveFramed(socket, out, feedLeft);
    // With Counting::Released, the full capacity of the message handed out is released from the
    // receive budget here.
    if (out && counting == PMabrinSocket::Counting::Released)
        m_budget->release(out->capacity());
    return result;
}

bool PMabrinConnection::feedOldestChunk(PMabrinSocket& socket, int& result, uint64_t* feedLeft)
{
    // The oldest chunk is only looked at here; it is taken once its reservation is charged.
    const PMabrinMessage* oldest = socket.oldestReceived();
    if (!oldest)
        return false;
    // Room for the messages the chunk begins, as large as their headers say; the receive budget's
    // bounds leave room for the largest, so a reader that takes what it holds gets it in time.
    const uint64_t reserved = m_reassembler.addedBy(oldest->data(), oldest->length());
    // When the charge fails, nothing is taken; the socket is told how much room is needed, and
    // false ends the caller's loop.
    if (!m_budget->tryCharge(reserved)) {
        socket.awaitRoomToDeliver(reserved);
        return false;
    }
    const uint64_t before = m_reassembler.heldBytes();
    MessagePtr chunk;
    result = socket.takeReceived(chunk);
    if (chunk) {
        uint32_t size = 0;
        const uint8_t* bytes = chunk->unread(size);
        if (feedLeft)
            *feedLeft -= std::min<uint64_t>(*feedLeft, size);
        if (m_reassembler.feed(bytes, size) != FrameReassembler::Feed::Ok) {
            closeBrokenStream(socket);
            result = NetError;
        }
    }
    // What the chunk added is what was reserved, less what a failure dropped; the rest goes back.
    m_budget->release(reserved + before - m_reassembler.heldBytes());
    // True whenever a chunk was taken, even when feeding it failed; the caller's loop then stops
    // on m_streamBroken.
    return chunk != nullptr;
}

int PMabrinConnection::receiveFramed(PMabrinSocket& socket, MessagePtr& out, uint64_t* feedLeft)
{
    int result = NetNothingNow;
    // Once the stream is broken, every later receive throws away whatever has arrived.
    if (m_streamBroken)
        socket.discardReceived();
    // Chunks are fed until a message is complete, the queue is empty, the feed allowance is spent,
    // a charge fails or the stream breaks.
    while (!m_streamBroken && !m_reassembler.hasComplete() && socket.hasReceived() && (!feedLeft || *feedLeft)) {
        if (!feedOldestChunk(socket, result, feedLeft))
            break;
    }
    out = m_reassembler.takeComplete();
    // A complete message gives NetOk whatever the last take answered.
    return out ? NetOk : result;
}

void PMabrinConnection::closeBrokenStream(PMabrinSocket& socket)
{
    // The warning tells an announced length over the maximum apart from a failed allocation.
    if (m_reassembler.failure() == FrameReassembler::Feed::Oversized)
        getLogger()->warning("Mabrin: a peer announced a message of %llu bytes, more than the %u allowed; "
                             "the connection is closed.\n",
            static_cast<unsigned long long>(m_reassembler.refusedLength()), m_reassembler.maxPayload());
    else
        getLogger()->warning("Mabrin: no memory for a received message of %llu bytes; the connection is closed.\n",
            static_cast<unsigned long long>(m_reassembler.refusedLength()));
    // The stream is marked broken, its queue dropped and the socket shut down in both directions,
    // so no later bytes are reassembled.
    m_streamBroken = true;
    socket.discardReceived();
    socket.shutdown(SHUT_RDWR);
}

bool PMabrinConnection::hasMessage()
{
    if (!m_endpoint)
        return false;
    PMabrinSocket& socket = m_endpoint->socket();
    Hold hold(socket.lock());
    // A complete frame counts even on a broken stream; otherwise anything queued counts, unless
    // the stream is broken.
    if (m_headerSize && m_reassembler.hasComplete())
        return true;
    return !m_streamBroken && socket.hasReceived();
}

int PMabrinConnection::remoteAddress(PMabrinAddress& address)
{
    return m_endpoint ? m_endpoint->socket().peerAddress(address) : NetError;
}

// Each setter forwards to the socket while an endpoint exists; without one the callback is
// dropped, not kept for a later endpoint. Each counter answers 0 without an endpoint.
#define GORVAX_CONNECTION_CALLBACK(Name)                                                                               \
    void PMabrinConnection::Name(CallbackRef callback)                                                                 \
    {                                                                                                                  \
        if (m_endpoint)                                                                                                \
            m_endpoint->socket().Name(std::move(callback));                                                            \
    }
GORVAX_CONNECTION_CALLBACK(setConnectCallback)
GORVAX_CONNECTION_CALLBACK(setCloseCallback)
GORVAX_CONNECTION_CALLBACK(setReadCallback)
GORVAX_CONNECTION_CALLBACK(setWriteCallback)
#undef GORVAX_CONNECTION_CALLBACK

#define GORVAX_CONNECTION_COUNTER(Name)                                                                                \
    uint32_t PMabrinConnection::Name()                                                                                 \
    {                                                                                                                  \
        return m_endpoint ? m_endpoint->socket().Name() : 0;                                                           \
    }
GORVAX_CONNECTION_COUNTER(bytesWaitingReceive)
GORVAX_CONNECTION_COUNTER(bytesReceived)
GORVAX_CONNECTION_COUNTER(bytesWaitingSend)
GORVAX_CONNECTION_COUNTER(bytesSent)
GORVAX_CONNECTION_COUNTER(messagesReceived)
GORVAX_CONNECTION_COUNTER(messagesSent)
#undef GORVAX_CONNECTION_COUNTER

void PMabrinConnection::setReceiveChunkSize(uint32_t bytes)
{
    // Ignored without an endpoint; ensureEndpoint sets the framed chunk size on new ones.
    if (m_endpoint)
        m_endpoint->socket().setReceiveChunkSize(bytes);
}

void PMabrinConnection::setMaxFramePayload(uint32_t bytes)
{
    // Changed under the socket lock while an endpoint exists, since receive works on the
    // reassembler under that lock.
    if (m_endpoint) {
        Hold hold(m_endpoint->socket().lock());
        m_reassembler.setMaxPayload(bytes);
    } else {
        m_reassembler.setMaxPayload(bytes);
    }
}
