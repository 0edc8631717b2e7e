// PMabrinAcceptor: the layer's TCP listener. It binds a stream endpoint to a local port, listens,
// and turns each incoming connection into a PMabrinConnection, either when asked
// (acceptConnection) or by itself on every accept event, handing the new connection to a kept
// callback. It can stop by itself after a given number of connections. Its state is guarded by
// the layer's global lock, so the main thread and the worker's accept handler never meet in it.
#pragma once

#include <cstdint>
#include <memory>

#include "net/layer/MabrinAddress.h"
#include "net/layer/MabrinCallback.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/MabrinEndpoint.h"

class PMabrinAcceptor final : public PMabrinEndpointHolder {
public:
    // Inactive; the local address is any address, port 0; no limit; no callback.
    PMabrinAcceptor(uint32_t transport, uint32_t mode);
    // Deactivates.
    ~PMabrinAcceptor();
    PMabrinAcceptor(const PMabrinAcceptor&) = delete;
    PMabrinAcceptor& operator=(const PMabrinAcceptor&) = delete;

    // Deactivates when active, then a new stream endpoint bound to the local address (SO_REUSEADDR)
    // and listening with the largest backlog the system gives. 0, or the failing step's result
    // (the acceptor stays inactive).
    int bindAndListen();
    // bindAndListen; on success count becomes the accepts left (0: no limit) and the endpoint is
    // registered. Connections then wait for acceptConnection.
    int activate(uint32_t count);
    // As activate, and every accept event accepts one connection and hands it to the callback,
    // which takes it (it owns the connection from then on). The callback runs on the worker
    // thread.
    int activateWithCallback(uint32_t count, CallbackRef callback);
    // One waiting connection (registered, with the acceptor's mode and user word), or null when
    // inactive or none waits. The last counted accept deactivates the acceptor.
    std::unique_ptr<PMabrinConnection> acceptConnection();
    // The accept handler installed by activateWithCallback.
    bool onAccept(PMabrinConnection* owner);
    // When active: unregisters and deletes the listening endpoint (after the accept handler has
    // returned when called from it); accepts left 0.
    void deactivate();

    bool active() const { return m_endpoint != nullptr; }
    // The listening endpoint while active.
    PMabrinEndpoint* endpoint() const { return m_endpoint; }
    PMabrinAddress& localAddress() { return m_localAddress; }
    uint32_t acceptsLeft() const { return m_acceptsLeft; }
    uint32_t transport() const { return m_transport; }
    uint32_t mode() const { return m_mode; }
    uint32_t userWord() const { return m_userWord; }
    void setUserWord(uint32_t word) { m_userWord = word; }

    void endpointLost() override;

private:
    int activateWith(uint32_t count, CallbackRef callback);

    PMabrinEndpoint* m_endpoint = nullptr;
    PMabrinAddress m_localAddress;
    uint32_t m_acceptsLeft = 0;
    uint32_t m_transport;
    uint32_t m_mode;
    CallbackRef m_acceptCallback;
    uint32_t m_userWord = 0;
};
