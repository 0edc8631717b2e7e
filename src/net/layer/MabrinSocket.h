// PMabrinSocket: one non-blocking socket of the network layer. It queues outgoing messages and
// sends them as far as the system accepts, pulls incoming bytes into receive chunks, keeps the
// traffic counters and the connection status, and calls five replaceable callbacks when the
// worker (MabrinWorker.h) reports events.
//
// Events follow the model the layer was designed for, emulated over poll: read is reported when
// bytes (or the end) arrive and re-armed by every receive; write only after a send would have
// blocked; accept after listen and after every accept; connect once; close once, after the bytes
// received before it have been read. A socket whose close or connect failure has been reported
// leaves the poll set. Receiving stops while the chunks waiting to be taken hold more memory than a
// high-water mark, or while the owner's receive budget (NetworkBudget.h, which counts what the
// connection holds above the socket too) has no room for another chunk, so a peer cannot make the
// layer queue without bound, not even with tiny segments (the system's buffers then push back on
// it); nothing is dropped. An owner that could not take the chunks for want of room in that budget
// hears the read event again when the room is there. The send queue holds only what the owner
// sends (its size is bytesWaitingSend); stopping reads because of it would deadlock with any peer
// that echoes a burst. It is bounded by the owner's send budget instead: a message that would pass
// it is not queued. A socket whose connection has ended (its close reported, or its connect
// failed) frees what it could not send, and what it is given after.
//
// Every operation takes the socket's recursive lock; sending and receiving let go of it around
// their system calls when nothing further up holds it, and one thread at a time sends and one
// receives. The handlers run on the worker thread, which holds the layer's global lock around
// them; callbacks run with both locks held (the connect callback of an immediate connect and the
// write callbacks of sends made on another thread run on that thread, under the socket's lock).
#pragma once

#include <cstdint>
#include <memory>

#include "net/layer/MabrinAddress.h"
#include "net/layer/MabrinCallback.h"
#include "net/layer/MabrinCodes.h"
#include "net/layer/MabrinMessage.h"
#include "net/layer/SocketLock.h"

class PMabrinConnection;
class NetworkBudget;

// Bytes of a receive chunk, not counting the room for the owner's framing header.
constexpr uint32_t kReceiveChunkSize = 512;
constexpr uint32_t kDefaultReceiveHighWater = 4u << 20;
// The most payload bytes one UDP datagram over IPv4 carries (65535 less the IP and UDP headers).
constexpr uint32_t kMaxDatagramPayload = 65507;

// What the worker polls a socket for: poll events, and whether an event is ready without one.
struct SocketInterest {
    short events = 0;
    bool ready = false;
    bool operator==(const SocketInterest&) const = default;
};

class PMabrinSocket {
public:
    // A new socket for the transport (TCP_NODELAY for TCP), non-blocking and close-on-exec; status
    // 3, readable, not writable. When the system refuses one, the descriptor is invalid and later
    // calls answer errors.
    PMabrinSocket(PMabrinConnection* owner, uint32_t transport);
    // An accepted descriptor: status 0, readable and writable, no owner.
    static std::unique_ptr<PMabrinSocket> adoptAccepted(int fd);
    // Frees both queues and the chunk being filled, closes the descriptor.
    ~PMabrinSocket();
    PMabrinSocket(const PMabrinSocket&) = delete;
    PMabrinSocket& operator=(const PMabrinSocket&) = delete;

    // Only in status 3 (else 2): SO_REUSEADDR, then bind. 0 or 2.
    int bind(const PMabrinAddress& address);
    // Only in status 3 (else 2): listen; accept becomes ready. 0 or 2.
    int listen(int backlog);
    // Not ready: 1. Otherwise one accept: 0 with the new socket in out; nothing waiting or no
    // descriptors left: 1; other errors 2 (out null and accept no longer ready in both).
    int accept(std::unique_ptr<PMabrinSocket>& out);
    // Connects: 0 at once (writable; the connect callback runs now, on this thread), 1 pending,
    // 4 refused, unreachable or timed out, 2 other errors. The status takes the result.
    uint32_t connect(const PMabrinAddress& address);
    uint32_t status();
    // shutdown(how): 0, or 2 on error.
    int shutdown(int how);
    // Marks the socket for deletion when its close is reported and shuts it down both ways.
    int close();
    // Queues the message (the queue owns it) and sends what the system accepts: 0 sent or nothing
    // tried, 1 would block (the rest goes when the socket is writable again), 2 error, 5 the
    // message does not fit in the send budget (freed, nothing queued). A connection that has ended
    // frees the message. On a datagram socket an error ends nothing: a datagram the system refuses
    // twice (a refusal may report an earlier datagram's) is lost, and the ones behind it go on.
    int send(MessagePtr message);
    // Reads what is waiting, then hands out the oldest received chunk (position 0) or null. The
    // result is that of the reading; callers test the message. The chunk leaves the receive
    // budget, unless counted says the taker keeps it counted (and releases its capacity later).
    enum class Counting { Released, KeptCounted };
    int takeReceived(MessagePtr& out, Counting counting = Counting::Released);
    // The oldest received chunk, or null; it stays the socket's and stays put while the caller
    // holds the socket's lock.
    const PMabrinMessage* oldestReceived();
    // The owner could not take what waits for want of room in the receive budget: once the
    // budget has room for the bytes (whichever connection makes it), the read callback is
    // called again, as if bytes had arrived.
    void awaitRoomToDeliver(uint64_t bytes);
    bool hasReceived();
    // Drops every received chunk (a stream that can no longer be trusted).
    void discardReceived();
    int peerAddress(PMabrinAddress& address);

    void setOwner(PMabrinConnection* owner);
    PMabrinConnection* owner();
    void setConnectCallback(CallbackRef callback);
    // A close reported while no close callback was installed (an accepted socket before its
    // connection is handed to its user) goes to the next close callback installed, at once, on
    // the installing thread.
    void setCloseCallback(CallbackRef callback);
    void setReadCallback(CallbackRef callback);
    void setWriteCallback(CallbackRef callback);
    void setAcceptCallback(CallbackRef callback);
    // Owner and the five callbacks cleared: a socket its connection has let go reports nothing.
    void detach();
    // Hands this socket's callbacks to another (a connection remaking its endpoint).
    void copyCallbacksTo(PMabrinSocket& other);

    // Sums of the message lengths in the received chain and in the send queue.
    uint32_t bytesWaitingReceive();
    uint32_t bytesWaitingSend();
    uint32_t bytesReceived();
    uint32_t bytesSent();
    uint32_t messagesReceived(); // receive chunks
    uint32_t messagesSent();     // queue entries sent whole
    // The system error that ended the connection (ECONNRESET for a reset), 0 for an orderly close.
    int closeError();
    // Reading stops while the received chunks waiting to be taken hold this much memory.
    void setReceiveHighWater(uint32_t bytes);
    // Bytes of each receive chunk (512 unless an owner that gathers chunks itself asks for more).
    void setReceiveChunkSize(uint32_t bytes);
    // The budget the received chunks are counted in (the owner's); what is held moves to it.
    void setReceiveBudget(std::shared_ptr<NetworkBudget> budget);
    // The budget the send queue is counted in (the owner's; none: unbounded); what is queued moves
    // to it.
    void setSendBudget(std::shared_ptr<NetworkBudget> budget);

    SocketLock& lock() { return m_lock; }
    uint32_t transport() const { return m_transport; }
    int descriptor() const { return m_fd; }

    // Worker side. What to poll for now; remembered, so that a change made on another thread can
    // wake the worker.
    SocketInterest pollInterest();
    // Turns the poll result into events and runs their handlers in the fixed order read, write,
    // connect, accept, close.
    void dispatch(short revents);
    // Marked for deletion and its close reported: the worker deletes it.
    bool finished();
    // Marked for deletion before its close was reported.
    bool closingWithoutReport();

    // Handlers.
    void onRead(int error);
    void onWrite(int error);
    void onConnect(int error);
    void onAccept();
    void onClose();

private:
    explicit PMabrinSocket(int fd);

    // Receives until nothing more is waiting; the system calls run without the lock when it is
    // held only here.
    int receiveAll();
    struct ReceiveBatch {
        uint32_t budget = 0;    // chunk memory that may be taken (room below the high-water mark)
        uint32_t chunkSize = 0; // bytes of a chunk, framing header room included
        uint64_t room = 0;      // chunk memory charged to the receive budget for the batch
        MessageChain chunks;
        uint32_t bytes = 0;
        uint32_t memory = 0;
        uint32_t count = 0;
        int result = NetOk; // NetOk: the budget was used up
        int error = 0;
        bool ended = false; // the stream ended (orderly, or with the error)
    };
    void receiveBatch(ReceiveBatch& batch);
    int flushSendQueue();
    int sendOne(PMabrinMessage& message);
    // Takes the head off the send queue, sent whole or (a datagram the system refused) lost.
    void popSent(bool sent);
    // The connection has ended: its close was reported or its connect failed.
    bool ended() const;
    // Frees the send queue, but for the message a sending thread holds (that thread frees it when
    // it is done).
    void dropSendQueue();
    // No more reading now: the chunks are over the high-water mark, or the budget has no room
    // for one more chunk (the budget then wakes the worker when room is made).
    bool overHighWater();
    uint32_t chunkCapacity() const;
    void noteEnd(int error);
    SocketInterest interest();
    void noteChange();

    int m_fd = -1;
    uint32_t m_transport = TransportTcp;
    MessageChain m_received;
    MessageChain m_sendQueue;
    MessagePtr m_partial;
    bool m_writable = false;
    bool m_readable = true;
    bool m_acceptReady = false;
    bool m_deleteOnClose = false;
    uint32_t m_status = StatusNotConnected;
    PMabrinConnection* m_owner = nullptr;
    CallbackRef m_connectCallback;
    CallbackRef m_closeCallback;
    CallbackRef m_readCallback;
    CallbackRef m_writeCallback;
    CallbackRef m_acceptCallback;
    uint32_t m_bytesReceived = 0;
    uint32_t m_bytesSent = 0;
    uint32_t m_messagesReceived = 0;
    uint32_t m_messagesSent = 0;
    uint32_t m_receivedWaiting = 0;
    uint32_t m_receivedMemory = 0; // capacities of the chunks in the received chain
    uint32_t m_sendWaiting = 0;
    uint64_t m_sendMemory = 0; // capacities of the messages in the send queue
    uint32_t m_receiveHighWater = kDefaultReceiveHighWater;
    uint32_t m_chunkSize = kReceiveChunkSize;
    std::shared_ptr<NetworkBudget> m_budget;
    std::shared_ptr<NetworkBudget> m_sendBudget;

    // Event emulation.
    bool m_listening = false;
    bool m_acceptArmed = false;
    bool m_acceptStarved = false;     // accept found no descriptors left
    uint64_t m_starvedAtClosings = 0; // descriptors closed in the process when it did
    bool m_writeArmed = false;
    bool m_endSeen = false;    // end of stream or a fatal error read
    bool m_hangupSeen = false; // hang-up reported while reading was held back
    bool m_closePending = false;
    bool m_closeDelivered = false;
    bool m_closeUnheard = false; // reported while no close callback was installed
    uint64_t m_deliveryAwaits = 0; // room in the budget the owner waits for to take chunks
    bool m_roomCame = false;       // that room came: the read callback is due
    int m_closeError = 0;
    SocketInterest m_polled;
    bool m_sending = false;   // a thread is sending the queue
    bool m_receiving = false; // a thread is receiving

    SocketLock m_lock;
};
