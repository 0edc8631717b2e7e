// PMabrinConnection: one TCP or UDP conversation over an endpoint. It makes its endpoint on
// demand, connects and registers it with the worker, sends and receives messages and, for TCP in
// framed mode, puts the length header (FrameReassembler.h) in front of every message it sends and
// reassembles whole messages from what arrives. Raw TCP and UDP add nothing: each send goes out as
// its bytes and each receive hands out one receive chunk as it arrived.
//
// Every operation that uses the endpoint holds the endpoint's socket lock while it works; none
// waits for the layer's global lock while holding it.
//
// A raw connection hands out its receive chunks as they are, so they keep the layer's 512 bytes;
// a framed one reassembles whatever chunks arrive and reads in larger ones.
//
// What the connection has received and not handed out is counted in its receive budget
// (NetworkBudget.h), which its user may share to count what it keeps of the connection's data:
// a frame is put together only when the budget has room for it, as large as its header says. When
// there is none, the socket calls the read callback again once room is made (by this connection or
// any other), so a reader told of data is told again when it can take it.
//
// What waits to be sent is counted in the send budget the user gives (none: unbounded): a message
// that would pass it is not sent.
#pragma once

#include <cstdint>
#include <memory>

#include "net/layer/FrameReassembler.h"
#include "net/layer/MabrinAddress.h"
#include "net/layer/MabrinCallback.h"
#include "net/layer/MabrinCodes.h"
#include "net/layer/MabrinEndpoint.h"
#include "net/layer/MabrinMessage.h"
#include "net/layer/NetworkBudget.h"

constexpr uint32_t kFramedReceiveChunkSize = 16 * 1024;

class PMabrinConnection final : public PMabrinEndpointHolder {
public:
    // No endpoint yet; the header size is 4 for framed TCP, else 0.
    PMabrinConnection(uint32_t transport, uint32_t mode);
    // Around the endpoint of an accepted socket, which becomes this connection's own.
    PMabrinConnection(std::unique_ptr<PMabrinEndpoint> accepted, uint32_t transport, uint32_t mode);
    // Connected or pending: disconnect. An endpoint still held is unregistered and deleted.
    ~PMabrinConnection();
    PMabrinConnection(const PMabrinConnection&) = delete;
    PMabrinConnection& operator=(const PMabrinConnection&) = delete;

    // Makes the endpoint when there is none (UDP: a datagram endpoint, and mode 1); false for an
    // unknown transport.
    bool ensureEndpoint();
    // False while connected or pending. Registers the endpoint and connects it; true when it is
    // connected or pending, otherwise the endpoint is dropped (a later connect makes a new one).
    // An endpoint left from a connection that failed or closed is replaced by a new one that keeps
    // its callbacks.
    bool connect(const PMabrinAddress& address);
    // Closes the endpoint and forgets it (a registered one stays with the worker until its close is
    // reported, reporting nothing to this connection); true.
    bool disconnect();
    // The endpoint's status; 3 without an endpoint.
    uint32_t status();

    // A message of headerSize + payloadSize bytes whose start is the header size, ready for the
    // payload from position 0; null when the memory cannot be had.
    MessagePtr newMessage(uint32_t payloadSize) const;
    // Sends the message (made by newMessage), which passes to the connection: framed TCP writes
    // the length header into its header room. 3 without an endpoint (the message is freed), 2 for
    // a framed message without header room, else the socket's result (5: over the send budget).
    int send(MessagePtr message);
    // One message, or null: framed, the oldest whole message (payload at position 0); otherwise one
    // receive chunk. 0 with a message; 3 without an endpoint; else the result of the last read
    // (callers test the message). A header announcing a frame over the maximum closes the
    // connection with a warning. The message leaves the receive budget, unless counting says the
    // caller keeps it counted (it then releases the message's capacity when it lets it go). With
    // feedLeft, the call takes receive chunks only while it is above 0 and lowers it by their
    // bytes (a caller bounding its work: a large framed message then comes whole over several
    // calls).
    int receive(MessagePtr& out, PMabrinSocket::Counting counting = PMabrinSocket::Counting::Released,
        uint64_t* feedLeft = nullptr);
    bool hasMessage();
    // The peer's address; 2 without an endpoint or when it cannot be read.
    int remoteAddress(PMabrinAddress& address);

    // Callbacks go to the endpoint's socket; without an endpoint they are only released.
    void setConnectCallback(CallbackRef callback);
    void setCloseCallback(CallbackRef callback);
    void setReadCallback(CallbackRef callback);
    void setWriteCallback(CallbackRef callback);

    // The endpoint's counters; 0 without an endpoint.
    uint32_t bytesWaitingReceive();
    uint32_t bytesReceived();
    uint32_t bytesWaitingSend();
    uint32_t bytesSent();
    uint32_t messagesReceived();
    uint32_t messagesSent();

    uint32_t transport() const { return m_transport; }
    uint32_t mode() const { return m_mode; }
    uint32_t headerSize() const { return m_headerSize; }
    uint32_t userWord() const { return m_userWord; }
    void setUserWord(uint32_t word) { m_userWord = word; }
    PMabrinEndpoint* endpoint() const { return m_endpoint; }
    // The largest payload a framed peer may announce.
    void setMaxFramePayload(uint32_t bytes);
    // Bytes of the endpoint's receive chunks (an owner that gathers the chunks itself).
    void setReceiveChunkSize(uint32_t bytes);
    // The budget in which what this connection has received and not yet handed out is counted.
    const std::shared_ptr<NetworkBudget>& receiveBudget() const { return m_budget; }
    // The budget in which what waits to be sent is counted, for this endpoint and any later one.
    void setSendBudget(std::shared_ptr<NetworkBudget> budget);

    void endpointLost() override;

private:
    void adopt(PMabrinEndpoint* endpoint);
    // Deletes the endpoint (unregistering it when registered).
    void dropEndpoint();
    int receiveFramed(PMabrinSocket& socket, MessagePtr& out, uint64_t* feedLeft);
    // Feeds the socket's oldest chunk to the reassembler when the budget has room for what that
    // can add, lowering feedLeft (when given) by its bytes; false when it has not.
    bool feedOldestChunk(PMabrinSocket& socket, int& result, uint64_t* feedLeft);
    // A fresh reassembler; what the old one held leaves the budget.
    void resetReassembler();
    void closeBrokenStream(PMabrinSocket& socket);

    uint32_t m_transport;
    uint32_t m_mode;
    uint32_t m_headerSize;
    PMabrinEndpoint* m_endpoint = nullptr;
    std::shared_ptr<NetworkBudget> m_budget = std::make_shared<NetworkBudget>(NetworkBudget::receivePool());
    std::shared_ptr<NetworkBudget> m_sendBudget;
    FrameReassembler m_reassembler;
    bool m_streamBroken = false;
    uint32_t m_userWord = 0;
};
