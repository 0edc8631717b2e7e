// Sockets: sending, receiving, status and the emulated event model.
#include "net/layer/MabrinSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinWorker.h"
#include "net/layer/NetSystemCalls.h"
#include "net/layer/NetworkBudget.h"

namespace {

using Hold = std::lock_guard<SocketLock>;

// Descriptors this process's sockets have closed: a listener that found none left tries again
// once this has moved, and the worker is woken for it while such a listener waits.
std::atomic<uint64_t> g_descriptorsClosed { 0 };
// Counts listeners starved of descriptors; while it is above 0, each descriptor closed wakes the
// worker so their interest is recomputed.
std::atomic<int> g_starvedListeners { 0 };

void setNoDelay(int fd)
{
    const int on = 1;
    // Small messages go out at once instead of waiting to be merged with later ones; a failure
    // here is ignored.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Status for a failed connect.
uint32_t connectFailure(int error)
{
    // Errors meaning the peer could not be reached become StatusRefused; any other, including
    // EBADF for a missing descriptor, becomes StatusError.
    switch (error) {
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNREFUSED:
        return StatusRefused;
    default:
        return StatusError;
    }
}

bool wouldBlock(int error)
{
    // EINPROGRESS counts too, so a nonblocking connect still underway becomes StatusPending rather
    // than a failure.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

}

PMabrinSocket::PMabrinSocket(PMabrinConnection* owner, uint32_t transport)
    : m_transport(transport == TransportUdp ? TransportUdp : TransportTcp)
    , m_owner(owner)
{
    const int type = m_transport == TransportUdp ? SOCK_DGRAM : SOCK_STREAM;
    // Nonblocking, so no call waits on the network; when socket() fails m_fd stays negative, which
    // the operations check before using it.
    m_fd = netSystemCalls().socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd >= 0 && m_transport == TransportTcp)
        setNoDelay(m_fd);
}

PMabrinSocket::PMabrinSocket(int fd)
    : m_fd(fd)
    , m_writable(true)
    , m_status(StatusConnected)
{
    setNoDelay(m_fd);
}

std::unique_ptr<PMabrinSocket> PMabrinSocket::adoptAccepted(int fd)
{
    return std::unique_ptr<PMabrinSocket>(new PMabrinSocket(fd));
}

PMabrinSocket::~PMabrinSocket()
{
    Hold hold(m_lock);
    m_sendQueue.clear();
    m_received.clear();
    m_partial.reset();
    if (m_budget)
        m_budget->release(m_receivedMemory);
    if (m_sendBudget)
        m_sendBudget->release(m_sendMemory);
    // A listener still starved stops counting, or the worker would keep being woken for it.
    if (m_acceptStarved)
        --g_starvedListeners;
    if (m_fd >= 0) {
        // A listener stops listening at once: the network worker may still be inside poll() with
        // this descriptor, and until poll() returns the close alone would leave the port held, so
        // that binding it again at once would fail.
        if (m_listening)
            ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        // The closed descriptor lets a starved listener retry: interest() re-arms it once this
        // counter differs from the value it recorded.
        ++g_descriptorsClosed;
        if (g_starvedListeners > 0)
            wakeNetworkWorker();
    }
}

int PMabrinSocket::bind(const PMabrinAddress& address)
{
    Hold hold(m_lock);
    // Binding is only possible before connecting or listening; SO_REUSEADDR lets a port whose old
    // connections linger be bound again.
    if (m_status != StatusNotConnected || m_fd < 0)
        return NetError;
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in& raw = address.raw();
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0 ? NetOk : NetError;
}

int PMabrinSocket::listen(int backlog)
{
    Hold hold(m_lock);
    if (m_status != StatusNotConnected || m_fd < 0 || ::listen(m_fd, backlog) != 0)
        return NetError;
    // The first accept() then tries the system call at once, and the armed flag makes the worker
    // poll for incoming connections.
    m_listening = true;
    m_acceptReady = true;
    m_acceptArmed = true;
    noteChange();
    return NetOk;
}

int PMabrinSocket::accept(std::unique_ptr<PMabrinSocket>& out)
{
    Hold hold(m_lock);
    out.reset();
    // After a failed accept no system call is tried until onAccept, run when the worker saw the
    // listener readable, sets this again.
    if (!m_acceptReady)
        return NetNothingNow;
    const int fd = netSystemCalls().accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int error = errno;
    int result = NetOk;
    if (fd >= 0) {
        out = adoptAccepted(fd);
        // Success keeps the listener ready: more connections may be queued, so callers accept
        // until NetNothingNow.
        m_readable = m_writable = m_acceptReady = true;
        m_acceptArmed = true;
    } else if (error == EMFILE || error == ENFILE) {
        // The connection stays waiting; offering it again before a descriptor is freed would spin.
        m_acceptReady = false;
        if (!m_acceptStarved)
            ++g_starvedListeners;
        m_acceptStarved = true;
        // The listener is left unarmed, so the worker stops polling it; the counter value recorded
        // here is compared in interest() to see a descriptor freed.
        m_starvedAtClosings = g_descriptorsClosed;
        result = NetNothingNow;
    } else {
        m_acceptReady = false;
        m_acceptArmed = true;
        // No connection left, or another error: readiness is cleared and the worker polls the
        // listener again.
        result = wouldBlock(error) ? NetNothingNow : NetError;
    }
    noteChange();
    return result;
}

uint32_t PMabrinSocket::connect(const PMabrinAddress& address)
{
    Hold hold(m_lock);
    const sockaddr_in& raw = address.raw();
    // A connect that completes at once reports connected and calls the connect callback here,
    // while the socket lock is held.
    if (m_fd >= 0 && netSystemCalls().connect(m_fd, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0) {
        m_writable = true;
        m_status = StatusConnected;
        noteChange();
        invokeCallback(CallbackRef(m_connectCallback), m_owner);
        return m_status;
    }
    // Without a descriptor errno is not read and EBADF gives StatusError; a connect underway
    // becomes pending, and interest() then asks the worker for POLLOUT.
    const int error = m_fd >= 0 ? errno : EBADF;
    m_status = wouldBlock(error) ? StatusPending : connectFailure(error);
    noteChange();
    return m_status;
}

uint32_t PMabrinSocket::status()
{
    Hold hold(m_lock);
    return m_status;
}

int PMabrinSocket::shutdown(int how)
{
    Hold hold(m_lock);
    return m_fd >= 0 && ::shutdown(m_fd, how) == 0 ? NetOk : NetError;
}

int PMabrinSocket::close()
{
    Hold hold(m_lock);
    // From here interest() asks at most for the hang-up and dispatch marks the close pending; the
    // descriptor stays open until the socket is destroyed.
    m_deleteOnClose = true;
    const int result = shutdown(SHUT_RDWR);
    noteChange();
    return result;
}

int PMabrinSocket::send(MessagePtr message)
{
    Hold hold(m_lock);
    uint32_t length = 0;
    uint64_t memory = 0;
    // The whole chain is counted: its lengths as bytes waiting, its capacities as memory charged
    // to the send budget.
    for (PMabrinMessage* queued = message.get(); queued; queued = queued->next.get()) {
        length += queued->length();
        memory += queued->capacity();
    }
    // All or nothing: a chain that would pass the send budget queues nothing and is freed when
    // this returns.
    if (m_sendBudget && !m_sendBudget->tryCharge(memory))
        return NetOverBudget;
    m_sendWaiting += length;
    m_sendMemory += memory;
    m_sendQueue.push(std::move(message));
    // Sending starts on the caller's thread; what cannot be written now waits for the worker's
    // POLLOUT.
    const int result = flushSendQueue();
    noteChange();
    return result;
}

int PMabrinSocket::takeReceived(MessagePtr& out, Counting counting)
{
    Hold hold(m_lock);
    // Whatever the descriptor has is read first, so the chunk handed out may come from this very
    // call.
    const int result = receiveAll();
    out = m_received.pop();
    if (out) {
        // A reader that takes a chunk no longer waits for room.
        m_deliveryAwaits = 0;
        m_receivedWaiting -= out->length();
        m_receivedMemory -= out->capacity();
        // With any other Counting the capacity stays charged, and the caller releases it when it
        // lets the message go.
        if (m_budget && counting == Counting::Released)
            m_budget->release(out->capacity());
        out->setPosition(0);
    }
    noteChange();
    return result;
}

const PMabrinMessage* PMabrinSocket::oldestReceived()
{
    Hold hold(m_lock);
    return m_received.front();
}

void PMabrinSocket::awaitRoomToDeliver(uint64_t bytes)
{
    Hold hold(m_lock);
    // Remembers how much room the reader needs; interest() checks the budget for it and, once it
    // fits, marks room came so dispatch calls the read callback again.
    m_deliveryAwaits = bytes;
    noteChange();
}

bool PMabrinSocket::hasReceived()
{
    Hold hold(m_lock);
    return !m_received.empty();
}

void PMabrinSocket::discardReceived()
{
    Hold hold(m_lock);
    m_received.clear();
    // Everything queued leaves the budget at once, and the waiting counters start again from 0.
    if (m_budget)
        m_budget->release(m_receivedMemory);
    m_receivedWaiting = 0;
    m_receivedMemory = 0;
    noteChange();
}

int PMabrinSocket::peerAddress(PMabrinAddress& address)
{
    socklen_t length = sizeof(sockaddr_in);
    sockaddr_in& raw = address.raw();
    return m_fd >= 0 && getpeername(m_fd, reinterpret_cast<sockaddr*>(&raw), &length) == 0 ? NetOk : NetError;
}

void PMabrinSocket::setOwner(PMabrinConnection* owner)
{
    Hold hold(m_lock);
    m_owner = owner;
}

PMabrinConnection* PMabrinSocket::owner()
{
    Hold hold(m_lock);
    return m_owner;
}

#define GORVAX_CALLBACK_SETTER(Name, member)                                                                           \
    void PMabrinSocket::Name(CallbackRef callback)                                                                     \
    {                                                                                                                  \
        Hold hold(m_lock);                                                                                             \
        member = std::move(callback);                                                                                  \
    }
GORVAX_CALLBACK_SETTER(setConnectCallback, m_connectCallback)
GORVAX_CALLBACK_SETTER(setReadCallback, m_readCallback)
GORVAX_CALLBACK_SETTER(setWriteCallback, m_writeCallback)
GORVAX_CALLBACK_SETTER(setAcceptCallback, m_acceptCallback)
#undef GORVAX_CALLBACK_SETTER

void PMabrinSocket::setCloseCallback(CallbackRef callback)
{
    Hold hold(m_lock);
    m_closeCallback = std::move(callback);
    // A close reported before any close callback was set is delivered now, so a late callback
    // still hears it.
    if (m_closeCallback && m_closeUnheard) {
        m_closeUnheard = false;
        invokeCallback(CallbackRef(m_closeCallback), m_owner);
    }
}

void PMabrinSocket::detach()
{
    Hold hold(m_lock);
    // Owner and callbacks are cleared, so nothing the socket reports afterwards can reach its
    // former holder.
    m_owner = nullptr;
    m_connectCallback.reset();
    m_closeCallback.reset();
    m_readCallback.reset();
    m_writeCallback.reset();
    m_acceptCallback.reset();
}

void PMabrinSocket::copyCallbacksTo(PMabrinSocket& other)
{
    Hold hold(m_lock);
    Hold holdOther(other.m_lock);
    other.m_connectCallback = m_connectCallback;
    other.m_closeCallback = m_closeCallback;
    other.m_readCallback = m_readCallback;
    other.m_writeCallback = m_writeCallback;
    other.m_acceptCallback = m_acceptCallback;
}

#define GORVAX_COUNTER(Name, member)                                                                                   \
    uint32_t PMabrinSocket::Name()                                                                                     \
    {                                                                                                                  \
        Hold hold(m_lock);                                                                                             \
        return member;                                                                                                 \
    }
GORVAX_COUNTER(bytesWaitingReceive, m_receivedWaiting)
GORVAX_COUNTER(bytesWaitingSend, m_sendWaiting)
GORVAX_COUNTER(bytesReceived, m_bytesReceived)
GORVAX_COUNTER(bytesSent, m_bytesSent)
GORVAX_COUNTER(messagesReceived, m_messagesReceived)
GORVAX_COUNTER(messagesSent, m_messagesSent)
#undef GORVAX_COUNTER

int PMabrinSocket::closeError()
{
    Hold hold(m_lock);
    return m_closeError;
}

void PMabrinSocket::setReceiveChunkSize(uint32_t bytes)
{
    Hold hold(m_lock);
    m_chunkSize = bytes ? bytes : kReceiveChunkSize;
}

void PMabrinSocket::setReceiveBudget(std::shared_ptr<NetworkBudget> budget)
{
    Hold hold(m_lock);
    // The budget decides whether reading is polled, so the worker may need waking.
    NetworkBudget::replace(m_budget, std::move(budget), m_receivedMemory);
    noteChange();
}

void PMabrinSocket::setSendBudget(std::shared_ptr<NetworkBudget> budget)
{
    Hold hold(m_lock);
    NetworkBudget::replace(m_sendBudget, std::move(budget), m_sendMemory);
}

void PMabrinSocket::setReceiveHighWater(uint32_t bytes)
{
    Hold hold(m_lock);
    m_receiveHighWater = bytes;
    noteChange();
}

// Sending.

int PMabrinSocket::flushSendQueue()
{
    // sendOne lets the lock go during the system call, so another thread may get here meanwhile;
    // it only adds to the queue, and the sending thread's loop picks that up.
    if (m_sending)
        return NetOk; // the thread that is sending goes on with what was queued
    m_sending = true;
    int result = NetOk;
    // A message only partly written stays at the head with its position moved: 1000 bytes of which
    // send takes 600 leave 400 for the next round.
    while (m_writable) {
        PMabrinMessage* head = m_sendQueue.front();
        if (!head)
            break;
        result = sendOne(*head);
        // A datagram socket's error may report an earlier datagram (the refusal an ICMP message
        // brought back, which the failed send has cleared): the datagram is tried once more. One
        // the system refuses again is lost, as the network may lose any, and those behind it go
        // on; a stream's error ends its sending.
        if (result == NetError && m_transport == TransportUdp)
            result = sendOne(*head);
        if (result == NetError && m_transport == TransportUdp) {
            popSent(false);
            result = NetOk;
            continue;
        }
        if (result != NetOk) {
            m_writable = false;
            // Only a would-block arms POLLOUT for onWrite to resume; after a real error nothing
            // resumes sending.
            m_writeArmed = result == NetNothingNow;
            break;
        }
        if (head->position() >= head->length())
            popSent(true);
        // The write callback runs after every successful send call, partial ones included.
        invokeCallback(CallbackRef(m_writeCallback), m_owner);
    }
    m_sending = false;
    // m_sending is cleared first so dropSendQueue frees the head as well.
    if (ended())
        dropSendQueue(); // what the connection's end left to this thread
    return result;
}

void PMabrinSocket::popSent(bool sent)
{
    MessagePtr head = m_sendQueue.pop();
    const uint64_t memory = head->capacity();
    m_sendWaiting -= head->length();
    m_sendMemory -= memory;
    if (m_sendBudget)
        m_sendBudget->release(memory);
    if (sent)
        ++m_messagesSent;
}

bool PMabrinSocket::ended() const
{
    return m_closeDelivered || m_status == StatusError || m_status == StatusRefused;
}

void PMabrinSocket::dropSendQueue()
{
    // The head stays put while a sending thread holds it without the lock.
    MessagePtr sending = m_sending ? m_sendQueue.pop() : nullptr;
    m_sendQueue.clear();
    // The head a sending thread holds stays queued and charged; bytes waiting reset to its full
    // length, since popSent will subtract that.
    const uint64_t kept = sending ? sending->capacity() : 0;
    if (m_sendBudget)
        m_sendBudget->release(m_sendMemory - kept);
    m_sendMemory = kept;
    m_sendWaiting = sending ? sending->length() : 0;
    if (sending)
        m_sendQueue.push(std::move(sending));
}

int PMabrinSocket::sendOne(PMabrinMessage& message)
{
    // Only the sending thread moves or frees the head, so it stays put while the lock is let go.
    uint32_t size = 0;
    const uint8_t* bytes = message.unread(size);
    ssize_t sent = -1;
    int error = EBADF;
    if (m_fd >= 0) {
        // The lock is let go for the system call; MSG_NOSIGNAL turns a write to a closed peer into
        // an EPIPE error instead of a signal.
        Unlocked unlocked(m_lock);
        sent = netSystemCalls().send(m_fd, bytes, size, MSG_NOSIGNAL);
        error = errno;
    }
    if (sent < 0)
        return wouldBlock(error) ? NetNothingNow : NetError;
    // A short send moves the position by what was taken; the rest goes in the next round.
    message.setPosition(message.position() + uint32_t(sent));
    m_bytesSent += uint32_t(sent);
    return NetOk;
}

// Receiving.

uint32_t PMabrinSocket::chunkCapacity() const
{
    // Chunks carry room for the owner's header: a chunk size of 512 with a 4-byte header gives
    // 516.
    return m_chunkSize + (m_owner ? m_owner->headerSize() : 0);
}

bool PMabrinSocket::overHighWater()
{
    // Reading is held back when what waits reaches the high water mark or the budget cannot hold
    // one more chunk.
    if (m_receivedMemory >= m_receiveHighWater)
        return true;
    return m_budget && !m_budget->fitsOrAwaitRoom(chunkCapacity());
}

int PMabrinSocket::receiveAll()
{
    // onRead sets this before reading; it is cleared once a read finds nothing more.
    if (!m_readable)
        return NetNothingNow;
    // The receiving thread reads without the lock, so a second caller gets NetNothingNow and
    // leaves the reading to it.
    if (m_receiving)
        return NetNothingNow; // the thread that is receiving goes on
    m_receiving = true;
    int result = NetOk;
    while (result == NetOk) {
        // Returning here keeps m_readable set, so the next takeReceived reads on once chunks have
        // been taken.
        if (overHighWater()) {
            // Still readable: taking chunks resumes it.
            m_receiving = false;
            return NetNothingNow;
        }
        ReceiveBatch batch;
        // overHighWater() has ensured memory is below the high water, so this cannot wrap: 65536
        // and 16000 give 49536.
        batch.budget = m_receiveHighWater - m_receivedMemory;
        batch.chunkSize = chunkCapacity();
        // The batch's room is charged before it reads; what it does not fill goes back.
        batch.room = m_budget ? m_budget->chargeUpTo(uint64_t(batch.budget) + batch.chunkSize) : UINT64_MAX;
        {
            // Only the receiving thread reads and fills chunks: the lock is let go meanwhile.
            Unlocked unlocked(m_lock);
            receiveBatch(batch);
        }
        if (m_budget)
            m_budget->release(batch.room - batch.memory);
        m_bytesReceived += batch.bytes;
        m_receivedWaiting += batch.bytes;
        m_receivedMemory += batch.memory;
        m_messagesReceived += batch.count;
        m_received.push(batch.chunks.release());
        result = batch.result;
        if (batch.ended)
            noteEnd(batch.error);
    }
    // The loop ends on NetNothingNow or an error; reading then waits for the next onRead.
    m_readable = false;
    m_receiving = false;
    return result;
}

void PMabrinSocket::receiveBatch(ReceiveBatch& batch)
{
    const bool datagram = m_transport == TransportUdp;
    // Stops at the budget or when another chunk would pass the room charged: room 1000 and chunks
    // of 516 give one chunk, as 516 + 516 passes 1000.
    while (batch.memory < batch.budget && batch.memory + batch.chunkSize <= batch.room) {
        // An empty chunk left by a read that found nothing is reused; one that cannot be allocated
        // ends the batch with NetError, without marking an end.
        if (!m_partial && !(m_partial = PMabrinMessage::create(batch.chunkSize))) {
            batch.result = NetError;
            return;
        }
        uint32_t room = 0;
        uint8_t* space = m_partial->freeSpace(room);
        // For a datagram MSG_TRUNC makes recv answer its full length even when it was longer than
        // the room.
        const ssize_t got = m_fd >= 0 ? netSystemCalls().recv(m_fd, space, room, datagram ? MSG_TRUNC : 0) : -1;
        const int error = m_fd >= 0 ? errno : EBADF;
        if (got < 0) {
            if (wouldBlock(error)) {
                batch.result = NetNothingNow;
            } else {
                batch.result = NetError;
                batch.error = error;
                batch.ended = !datagram; // a datagram socket's error (an ICMP report) ends nothing
            }
            return;
        }
        if (got == 0) {
            batch.result = NetNothingNow;
            batch.ended = !datagram; // the orderly end; an empty datagram is just nothing
            return;
        }
        // The truncated datagram is lost, and the chunk, not committed, is kept for the next read.
        if (datagram && size_t(got) > room) {
            batch.result = NetError; // larger than a receive chunk: it cannot be received whole
            return;
        }
        // Each successful recv becomes one chunk, so each datagram takes a chunk of its own.
        m_partial->commit(uint32_t(got));
        batch.bytes += uint32_t(got);
        // Memory counts the whole capacity: a chunk holding 10 of its 516 bytes weighs 516.
        batch.memory += m_partial->capacity();
        ++batch.count;
        batch.chunks.push(std::move(m_partial));
    }
}

void PMabrinSocket::noteEnd(int error)
{
    m_endSeen = true;
    // The close is reported once; the first error seen is the one kept for closeError.
    if (!m_closeDelivered)
        m_closePending = true;
    if (!m_closeError)
        m_closeError = error;
}

// Events.

SocketInterest PMabrinSocket::interest()
{
    SocketInterest wanted;
    // Room for a waiting reader is checked only on a live, connected socket that is not closing
    // and has a budget; when it fits, the reader is woken through dispatch without waiting for an
    // event.
    if (m_deliveryAwaits && m_fd >= 0 && m_status == StatusConnected && !m_deleteOnClose && m_budget
        && m_budget->fitsOrAwaitRoom(m_deliveryAwaits)) {
        m_deliveryAwaits = 0;
        m_roomCame = true;
    }
    // ready asks the worker to dispatch at once, without polling the descriptor.
    wanted.ready = (m_closePending && !m_closeDelivered) || m_roomCame;
    if (m_fd < 0 || m_closeDelivered || wanted.ready)
        return wanted;
    if (m_deleteOnClose) {
        // Shut down both ways: the hang-up comes at once.
        if (m_status == StatusConnected || m_status == StatusPending)
            wanted.events = POLLIN;
        return wanted;
    }
    if (m_listening) {
        // A descriptor was closed since the starvation: the listener leaves the starved count and
        // polls again.
        if (m_acceptStarved && g_descriptorsClosed != m_starvedAtClosings) {
            m_acceptStarved = false;
            --g_starvedListeners;
            m_acceptArmed = true;
        }
        if (m_acceptArmed)
            wanted.events = POLLIN;
        return wanted;
    }
    if (m_status == StatusPending) {
        wanted.events = POLLOUT;
    } else if (m_status == StatusConnected) {
        // After a hang-up seen while reading was held back, reading resumes once there is room:
        // the bytes before the end are read (by the worker, whoever takes them), then the end.
        if (!m_endSeen && !overHighWater())
            wanted.events |= POLLIN;
        // POLLOUT only after a would-block send, and not once a hang-up was seen.
        if (m_writeArmed && !m_hangupSeen)
            wanted.events |= POLLOUT;
    }
    return wanted;
}

SocketInterest PMabrinSocket::pollInterest()
{
    Hold hold(m_lock);
    // Kept so noteChange can tell whether the worker's poll is out of date.
    m_polled = interest();
    return m_polled;
}

void PMabrinSocket::noteChange()
{
    // Off the worker thread, the worker is woken only when what it would poll now differs from
    // what it last took.
    if (!onNetworkWorkerThread() && !(interest() == m_polled))
        wakeNetworkWorker();
}

void PMabrinSocket::dispatch(short revents)
{
    bool read = false;
    bool write = false;
    bool connect = false;
    bool accept = false;
    int connectError = 0;
    {
        Hold hold(m_lock);
        const bool roomCame = std::exchange(m_roomCame, false);
        if (m_fd < 0)
            return;
        const bool trouble = revents & (POLLERR | POLLHUP);
        if (m_deleteOnClose) {
            // A closing socket: any event, such as the hang-up it waits for, makes the close
            // pending.
            if (revents && !m_closeDelivered)
                m_closePending = true;
        } else if (m_listening) {
            // Disarmed until accept() runs again; onAccept marks the listener ready.
            if (m_acceptArmed && revents) {
                m_acceptArmed = false;
                accept = true;
            }
        } else if (m_status == StatusPending) {
            if (revents) {
                socklen_t length = sizeof connectError;
                // SO_ERROR gives the connect's result; no error but no POLLOUT either, as with a
                // hang-up alone, counts as ECONNABORTED.
                if (netSystemCalls().getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &connectError, &length) != 0)
                    connectError = errno;
                if (connectError == 0 && !(revents & POLLOUT))
                    connectError = ECONNABORTED;
                connect = true;
                write = connectError == 0; // a connection that comes up can be written at once
            }
        } else if (m_status == StatusConnected) {
            // Error and hang-up events count as readable while reading is polled, so recv itself
            // finds the end or the error.
            if (roomCame || ((m_polled.events & POLLIN) && (revents & (POLLIN | POLLRDHUP | POLLERR | POLLHUP)))) {
                read = true;
            } else if (trouble) {
                if (m_transport == TransportTcp) {
                    m_hangupSeen = true; // the close waits until the bytes before it are taken
                } else {
                    int pending = 0;
                    socklen_t length = sizeof pending;
                    // Reading SO_ERROR clears a pending UDP error, so poll does not keep reporting
                    // it.
                    netSystemCalls().getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &length);
                }
            }
            if (m_writeArmed && (revents & (POLLOUT | POLLERR | POLLHUP))) {
                m_writeArmed = false;
                write = true;
            }
        }
    }
    // Each handler takes the lock itself, so that its sending and receiving can let go of it.
    if (read)
        onRead(0);
    if (write)
        onWrite(0);
    if (connect)
        onConnect(connectError);
    if (accept)
        onAccept();
    {
        Hold hold(m_lock);
        // m_closeDelivered is set under the lock before onClose runs, so the close is reported
        // once.
        if (!m_closePending || m_closeDelivered)
            return;
        m_closeDelivered = true;
    }
    onClose();
}

bool PMabrinSocket::finished()
{
    Hold hold(m_lock);
    // True once the holder closed the socket and its close was reported: nothing further will
    // come.
    return m_deleteOnClose && m_closeDelivered;
}

bool PMabrinSocket::closingWithoutReport()
{
    Hold hold(m_lock);
    // A connected or pending socket being closed still polls for its hang-up, so a close report is
    // still to come.
    return m_deleteOnClose && !m_closeDelivered && m_fd >= 0
        && (m_status == StatusConnected || m_status == StatusPending);
}

void PMabrinSocket::onRead(int error)
{
    Hold hold(m_lock);
    // With an error nothing is read, but the read callback still runs.
    if (error == 0) {
        m_readable = true;
        receiveAll();
    }
    invokeCallback(CallbackRef(m_readCallback), m_owner);
}

void PMabrinSocket::onWrite(int error)
{
    Hold hold(m_lock);
    if (error == 0) {
        m_writable = true;
        flushSendQueue();
    }
    invokeCallback(CallbackRef(m_writeCallback), m_owner);
}

void PMabrinSocket::onConnect(int error)
{
    Hold hold(m_lock);
    if (error == 0) {
        m_status = StatusConnected;
        m_writable = true;
    } else {
        // A would-block error leaves the connect pending; any other ends the socket, and what was
        // queued to send is dropped.
        m_status = wouldBlock(error) ? StatusPending : connectFailure(error);
        if (ended())
            dropSendQueue();
    }
    invokeCallback(CallbackRef(m_connectCallback), m_owner);
}

void PMabrinSocket::onAccept()
{
    Hold hold(m_lock);
    m_acceptReady = true;
    invokeCallback(CallbackRef(m_acceptCallback), m_owner);
}

void PMabrinSocket::onClose()
{
    Hold hold(m_lock);
    m_status = StatusNotConnected;
    m_writable = false;
    dropSendQueue();
    // With no close callback the close is remembered and delivered when one is set.
    if (m_closeCallback)
        invokeCallback(CallbackRef(m_closeCallback), m_owner);
    else
        m_closeUnheard = true;
}
