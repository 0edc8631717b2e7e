// Endpoints over sockets, and the hand-over of a closed endpoint to the worker.
#include "net/layer/MabrinEndpoint.h"

#include <new>

#include "net/layer/MabrinManager.h"

PMabrinEndpoint::PMabrinEndpoint(std::unique_ptr<PMabrinSocket> socket)
    : m_socket(std::move(socket))
{
}

void PMabrinEndpoint::close()
{
    m_holder = nullptr;
    // The global lock is taken before the socket's, never the other way round.
    PMabrinManager::getInstance()->closeEndpoint(this);
}

void PMabrinEndpoint::discard()
{
    m_holder = nullptr;
    m_socket->detach();
    if (PMabrinManager::exists())
        PMabrinManager::getInstance()->releaseEndpoint(this);
    else
        delete this; // nothing can be registered without a manager
}

PMabrinStreamEndpoint::PMabrinStreamEndpoint(PMabrinConnection* owner)
    : PMabrinEndpoint(std::make_unique<PMabrinSocket>(owner, TransportTcp))
{
}

PMabrinStreamEndpoint::PMabrinStreamEndpoint(std::unique_ptr<PMabrinSocket> accepted)
    : PMabrinEndpoint(std::move(accepted))
{
}

int PMabrinStreamEndpoint::listen(int backlog)
{
    return socket().listen(backlog);
}

int PMabrinStreamEndpoint::accept(std::unique_ptr<PMabrinEndpoint>& out)
{
    out.reset();
    std::unique_ptr<PMabrinSocket> accepted;
    const int result = socket().accept(accepted);
    if (result == NetOk)
        out.reset(new (std::nothrow) PMabrinStreamEndpoint(std::move(accepted)));
    return result;
}

PMabrinDatagramEndpoint::PMabrinDatagramEndpoint(PMabrinConnection* owner)
    : PMabrinEndpoint(std::make_unique<PMabrinSocket>(owner, TransportUdp))
{
}

int PMabrinDatagramEndpoint::accept(std::unique_ptr<PMabrinEndpoint>& out)
{
    out.reset();
    return NetError;
}
