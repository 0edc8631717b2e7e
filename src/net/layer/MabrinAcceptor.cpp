// The listener.
#include "net/layer/MabrinAcceptor.h"

#include <climits>
#include <mutex>
#include <new>

#include "net/layer/MabrinManager.h"

namespace {

using GlobalHold = std::lock_guard<std::recursive_mutex>;

}

PMabrinAcceptor::PMabrinAcceptor(uint32_t transport, uint32_t mode)
    : m_transport(transport)
    , m_mode(mode)
{
}

PMabrinAcceptor::~PMabrinAcceptor()
{
    deactivate();
}

// Clears the pointer and the count only; unlike deactivate, it does not call discard on the
// endpoint.
void PMabrinAcceptor::endpointLost()
{
    m_endpoint = nullptr;
    m_acceptsLeft = 0;
}

void PMabrinAcceptor::deactivate()
{
    GlobalHold hold(networkGlobalLock());
    PMabrinEndpoint* endpoint = m_endpoint;
    if (!endpoint)
        return;
    // The member is cleared before discard, so any call back into this acceptor during discard
    // finds it already inactive.
    m_endpoint = nullptr;
    m_acceptsLeft = 0;
    endpoint->discard();
}

int PMabrinAcceptor::bindAndListen()
{
    GlobalHold hold(networkGlobalLock());
    // The global lock is a recursive mutex, so deactivate can take it again here, and activateWith
    // can call this under its own hold.
    deactivate();
    // A listening endpoint gets no owning connection, so its accept callback is invoked with a
    // null owner.
    PMabrinEndpoint* endpoint = new (std::nothrow) PMabrinStreamEndpoint(nullptr);
    if (!endpoint)
        return NetError;
    int result = endpoint->socket().bind(m_localAddress);
    if (result == NetOk)
        result = endpoint->listen(INT_MAX);
    // A failed endpoint was never registered or given a holder, so it is deleted outright rather
    // than discarded.
    if (result != NetOk) {
        delete endpoint;
        return result;
    }
    m_endpoint = endpoint;
    m_endpoint->setHolder(this);
    return NetOk;
}

int PMabrinAcceptor::activateWith(uint32_t count, CallbackRef callback)
{
    GlobalHold hold(networkGlobalLock());
    const int result = bindAndListen();
    if (result != NetOk)
        return result;
    // Without a callback no accept handler is installed, and connections wait for
    // acceptConnection.
    if (callback) {
        m_acceptCallback = std::move(callback);
        m_endpoint->socket().setAcceptCallback(methodCallback(this, &PMabrinAcceptor::onAccept));
    }
    m_acceptsLeft = count;
    PMabrinManager::getInstance()->addEndpoint(m_endpoint);
    return NetOk;
}

int PMabrinAcceptor::activate(uint32_t count)
{
    return activateWith(count, nullptr);
}

int PMabrinAcceptor::activateWithCallback(uint32_t count, CallbackRef callback)
{
    return activateWith(count, std::move(callback));
}

std::unique_ptr<PMabrinConnection> PMabrinAcceptor::acceptConnection()
{
    GlobalHold hold(networkGlobalLock());
    if (!m_endpoint)
        return nullptr;
    std::unique_ptr<PMabrinEndpoint> accepted;
    if (m_endpoint->accept(accepted) != NetOk || !accepted)
        return nullptr;
    std::unique_ptr<PMabrinConnection> connection(
        new (std::nothrow) PMabrinConnection(std::move(accepted), m_transport, m_mode));
    if (!connection)
        return nullptr;
    PMabrinManager::getInstance()->addEndpoint(connection->endpoint());
    // With count 3 the first accept leaves 2, the second 1, and the third meets 1 and deactivates;
    // with 0 neither branch runs, so there is no limit.
    if (m_acceptsLeft == 1)
        deactivate();
    else if (m_acceptsLeft > 1)
        --m_acceptsLeft;
    connection->setUserWord(m_userWord);
    return connection;
}

bool PMabrinAcceptor::onAccept(PMabrinConnection*)
{
    std::unique_ptr<PMabrinConnection> connection = acceptConnection();
    // Without a kept callback, the accepted connection is destroyed when this handler returns.
    if (connection && m_acceptCallback) {
        connection->setUserWord(m_userWord);
        // The callback may deactivate or even delete this acceptor: nothing of it is used after.
        CallbackRef callback = m_acceptCallback;
        callback->invoke(connection.release());
    }
    return true;
}
