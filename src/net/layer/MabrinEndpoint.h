// PMabrinEndpoint: how connections and acceptors use a socket. A stream endpoint (TCP) can listen
// and accept; a datagram endpoint (UDP) answers 2 to both. Everything else is the socket's own
// operation, reached through socket().
#pragma once

#include <cstdint>
#include <memory>

#include "net/layer/MabrinSocket.h"

class PMabrinConnection;

// The object that holds an endpoint (its connection or acceptor). The layer tells it when the
// network layer's shutdown deletes the endpoint under it.
class PMabrinEndpointHolder {
public:
    virtual void endpointLost() = 0;

protected:
    ~PMabrinEndpointHolder() = default;
};

class PMabrinEndpoint {
public:
    virtual ~PMabrinEndpoint() = default;
    PMabrinEndpoint(const PMabrinEndpoint&) = delete;
    PMabrinEndpoint& operator=(const PMabrinEndpoint&) = delete;

    virtual int listen(int backlog) = 0;
    // 0 with the accepted connection's endpoint in out; otherwise out is null.
    virtual int accept(std::unique_ptr<PMabrinEndpoint>& out) = 0;
    // 0 stream, 1 datagram.
    virtual uint32_t kind() const = 0;

    // Shuts the socket down and gives the endpoint up: one the worker holds is deleted by the
    // worker once its close is reported (at once when that was reported already); any other is
    // deleted now. The caller must not use the endpoint afterwards.
    void close();
    // Deletes the endpoint for the holder that lets go of it without closing it: its owner and
    // callbacks are cleared first, and a registered endpoint is unregistered (see
    // PMabrinWorker::release for when it goes).
    void discard();

    PMabrinSocket& socket() { return *m_socket; }
    void setHolder(PMabrinEndpointHolder* holder) { m_holder = holder; }
    PMabrinEndpointHolder* holder() const { return m_holder; }

protected:
    explicit PMabrinEndpoint(std::unique_ptr<PMabrinSocket> socket);

private:
    std::unique_ptr<PMabrinSocket> m_socket;
    PMabrinEndpointHolder* m_holder = nullptr;
};

class PMabrinStreamEndpoint final : public PMabrinEndpoint {
public:
    // A new TCP socket with the connection as owner (null for a listening socket).
    explicit PMabrinStreamEndpoint(PMabrinConnection* owner);
    // Around an accepted socket.
    explicit PMabrinStreamEndpoint(std::unique_ptr<PMabrinSocket> accepted);

    int listen(int backlog) override;
    int accept(std::unique_ptr<PMabrinEndpoint>& out) override;
    uint32_t kind() const override { return 0; }
};

class PMabrinDatagramEndpoint final : public PMabrinEndpoint {
public:
    // A new UDP socket with the connection as owner.
    explicit PMabrinDatagramEndpoint(PMabrinConnection* owner);

    int listen(int) override { return NetError; }
    int accept(std::unique_ptr<PMabrinEndpoint>& out) override;
    uint32_t kind() const override { return 1; }
};
