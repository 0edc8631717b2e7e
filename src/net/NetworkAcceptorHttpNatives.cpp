// Acceptor and HTTP natives.
#include "engine/NativeDeclarations.h"
#include "net/NetworkAcceptorHttpNatives.h"

#include <memory>

#include "net/NetworkConnections.h"
#include "net/layer/HttpRequest.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/UrlEncoding.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoValue.h"

// GetData makes one string of the whole reply data.
static_assert(int64_t(kMaxReplyData) + 1 == MAX_ARRAY_BYTES, "reply data is capped at the longest string");

namespace {

constexpr const char* kNotAnAcceptorHandle = "which doesn't appear to be an acceptor handle";
constexpr const char* kNoLayerAcceptor = "for which there isn't an actual underlying acceptor";

void warnAcceptor(const char* action, uint32_t handle, const char* reason)
{
    scriptWarning("NetworkConnection: Attempted to %s an acceptor id %d, %s.\n", action, int32_t(handle), reason);
}

// The acceptor record of the handle holding an acceptor; null after the warning.
AcceptorInfo* acceptorOf(uint32_t handle, const char* action)
{
    ConnectionInfoBase* record = isConnectionHandle(handle) ? infoOfHandle(handle) : nullptr;
    if (!record || !record->isAcceptor()) {
        warnAcceptor(action, handle, kNotAnAcceptorHandle);
        return nullptr;
    }
    auto* acceptor = static_cast<AcceptorInfo*>(record);
    if (!acceptor->acceptor) {
        warnAcceptor(action, handle, kNoLayerAcceptor);
        return nullptr;
    }
    return acceptor;
}

void nativeNewAcceptor()
{
    const int32_t port = vmPopInt();
    const int32_t mask = vmPopInt();
    if (!(mask & ProtocolTcp)) {
        scriptWarning(mask & ProtocolUdp
                ? "NetworkConnection: Attempted to create a new acceptor using UDP protocol.\n"
                : "NetworkConnection: Attempted to create a new acceptor using an unknown protocol.\n");
        vmPushInt(0);
        return;
    }
    if (port < 0 || port > 65535) {
        scriptWarning(
            "NetworkConnection: Attempted to create a new acceptor on port %d, which does not exist.\n", port);
        vmPushInt(0);
        return;
    }
    const uint32_t handle = allocConnectionHandle();
    if (!handle) {
        scriptWarning("NetworkConnection: Unable to create a new acceptor, because we are out of handles.\n");
        vmPushInt(0);
        return;
    }
    auto acceptor = std::make_unique<PMabrinAcceptor>(TransportTcp, mask & ProtocolFramed ? ModeFramed : ModeRaw);
    acceptor->localAddress().setPort(uint16_t(port));
    acceptor->setUserWord(handle);
    newAcceptorInfo(handle, std::move(acceptor), uint32_t(mask));
    vmPushInt(int32_t(handle));
}

void nativeDeleteAcceptor()
{
    const uint32_t handle = uint32_t(vmPopInt());
    if (!isConnectionHandle(handle)) {
        warnAcceptor("delete", handle, kNotAnAcceptorHandle);
        return;
    }
    removePendingFlags(handle);
    deleteHandle(handle);
}

void nativeActivateAcceptor()
{
    const int32_t count = vmPopInt();
    const uint32_t handle = uint32_t(vmPopInt());
    AcceptorInfo* record = acceptorOf(handle, "activate");
    if (!record)
        return;
    const uint32_t limit = count > 0 ? uint32_t(count) : 0;
    if (record->slot(SlotAccept).receiver)
        record->acceptor->activateWithCallback(limit, std::make_shared<FunctionCallback>(onAcceptorAccept));
    else
        record->acceptor->activate(limit);
}

void nativeDeactivateAcceptor()
{
    if (AcceptorInfo* record = acceptorOf(uint32_t(vmPopInt()), "deactivate"))
        record->acceptor->deactivate();
}

void nativeIsAcceptorActive()
{
    AcceptorInfo* record = acceptorOf(uint32_t(vmPopInt()), "check is-active on");
    vmPushInt(record && record->acceptor->active() ? 1 : 0);
}

void nativeAcceptorAccept()
{
    const uint32_t acceptorHandle = uint32_t(vmPopInt());
    AcceptorInfo* record = acceptorOf(acceptorHandle, "accept on");
    std::unique_ptr<PMabrinConnection> connection = record ? record->acceptor->acceptConnection() : nullptr;
    const uint32_t handle = connection ? allocConnectionHandle() : 0;
    if (!handle) {
        vmPushValue(VESKO_OBJECT, 0);
        return;
    }
    if (record->acceptor->transport() != TransportTcp) {
        warnAcceptor("accept on", acceptorHandle, "which isn't using TCP protocol");
        vmPushValue(VESKO_OBJECT, 0);
        return;
    }
    const uint32_t mode = record->acceptor->mode();
    const uint64_t serial = record->serial();
    newConnectionInfo(handle);
    attachConnection(handle, std::move(connection), record->protocolMask);
    const uint32_t cls = vmFindClass("NetworkConnection");
    if (!vmIsClass(cls)) {
        scriptWarning("NetworkConnection: Could not find the NetworkConnection class while accepting on an acceptor id "
                      "%d.\n",
            int32_t(acceptorHandle));
        deleteHandle(handle);
        vmPushValue(VESKO_OBJECT, 0);
        return;
    }
    const int depth = vmStackDepth();
    vmPushInt(int32_t(handle));
    vmPushInt(mode == ModeFramed ? 0x10001 : 0x10000);
    const uint32_t object = vmNewObject(cls, "_new_(II)V");
    // A class without that constructor leaves the two ints where they were pushed.
    while (vmStackDepth() > depth)
        vmPopRaw();
    if (!vmIsObject(object)) {
        scriptWarning("NetworkConnection: Could not create a new NetworkConnection object while accepting on an "
                      "acceptor id %d.\n",
            int32_t(acceptorHandle));
        deleteHandle(handle);
        vmPushValue(VESKO_OBJECT, 0);
        return;
    }
    // The constructor ran script code: both records are looked up again.
    ConnectionInfoBase* source = infoOfHandle(acceptorHandle);
    ConnectionInfo* target = connectionInfoOfHandle(handle);
    if (source && source->serial() == serial && target)
        source->copyCallbacks(*target, object);
    vmPushValue(VESKO_OBJECT, object);
}

// ---- HTTP ----

// The request of the handle; null after the warning "NetworkConnection: Attempted to <action> an
// HTTP connection id <handle>, which <reason>.\n".
PHttpRequest* requestOf(uint32_t handle, const char* action)
{
    const char* reason = nullptr;
    PHttpRequest* request = nullptr;
    if (!isHttpHandle(handle))
        reason = "doesn't appear to be a valid handle";
    else if (!(request = httpOfHandle(handle)))
        reason = "did not exist";
    if (reason)
        scriptWarning("NetworkConnection: Attempted to %s an HTTP connection id %d, which %s.\n", action,
            int32_t(handle), reason);
    return request;
}

void nativeNewHttp()
{
    const uint32_t handle = newHttpRequest();
    if (!handle)
        scriptWarning("NetworkConnection: Unable to create a new HTTP connection, because we are out of handles.\n");
    vmPushInt(int32_t(handle));
}

void nativeDeleteHttp()
{
    const uint32_t handle = uint32_t(vmPopInt());
    if (!isHttpHandle(handle)) {
        requestOf(handle, "delete");
        return;
    }
    deleteHttpRequest(handle);
}

void nativeHttpGet()
{
    if (PHttpRequest* request = requestOf(uint32_t(vmPopInt()), "HttpGET"))
        request->get(4096);
}

void nativeHttpPost()
{
    const char* body = popText();
    if (PHttpRequest* request = requestOf(uint32_t(vmPopInt()), "HttpPOST"))
        request->post(body);
}

// A new string of the buffer's length, filled by copy.
template <uint32_t (PHttpRequest::*Length)(), void (PHttpRequest::*Copy)(char*, uint32_t)>
void replyText(const char* action)
{
    PHttpRequest* request = requestOf(uint32_t(vmPopInt()), action);
    if (!request) {
        vmPushValue(VESKO_STRING, 0);
        return;
    }
    const uint32_t length = (request->*Length)();
    const VeskoArrayInfo text = vmNewString(int32_t(length));
    if (text.handle)
        (request->*Copy)(reinterpret_cast<char*>(text.data), length);
    vmPushValue(VESKO_STRING, text.handle);
}

void nativeGetHeaders()
{
    replyText<&PHttpRequest::headerLength, &PHttpRequest::headers>("GetHeaders on");
}

void nativeGetData()
{
    replyText<&PHttpRequest::dataLength, &PHttpRequest::data>("GetData on");
}

void nativeHttpStatus()
{
    PHttpRequest* request = requestOf(uint32_t(vmPopInt()), "HttpStatus");
    vmPushInt(request ? int32_t(request->state()) : 0);
}

void nativeNothing()
{
}

void nativeHttpSetHeaders()
{
    const char* text = popText();
    if (PHttpRequest* request = requestOf(uint32_t(vmPopInt()), "HttpSetHeaders"))
        request->setHeaderLines(text);
}

void nativeSetServerInfo()
{
    const char* text = popText();
    if (PHttpRequest* request = requestOf(uint32_t(vmPopInt()), "SetServerInfo"))
        request->server().setText(text);
}

void nativeSetRequestInfo()
{
    const char* text = popText();
    if (PHttpRequest* request = requestOf(uint32_t(vmPopInt()), "SetRequestInfo"))
        request->setPath(text);
}

void nativeUrlEncode()
{
    const char* text = popText();
    if (!requestOf(uint32_t(vmPopInt()), "urlEncode with")) {
        vmPushValue(VESKO_STRING, 0);
        return;
    }
    const uint32_t size = urlEncodedLength(text);
    const VeskoArrayInfo encoded = vmNewString(int32_t(size - 1));
    if (encoded.handle)
        urlEncode(text, reinterpret_cast<char*>(encoded.data), size);
    vmPushValue(VESKO_STRING, encoded.handle);
}

const NativeDeclaration kAcceptorAndHttpNatives[] = {
    DECLARED(70101, "NetworkConnection:newAcceptor", "protocolMask:INT32, localPort:INT32", "INT32", ANY_WINDOW, nativeNewAcceptor,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(70102, "NetworkConnection:deleteAcceptor", "handle:CONNECTION", "", ANY_WINDOW, nativeDeleteAcceptor,
        "Handle in 71000 to 71099: under networkConnectionLock remove its pending flags."),
    DECLARED(70103, "NetworkConnection:activateAcceptor", "handle:CONNECTION, count:INT32", "", ANY_WINDOW, nativeActivateAcceptor,
        "With an acceptor: when the record's slot 4 has a receiver, PMabrinAcceptor::activateWithCallback (count, a FunctionCallback on onAcceptorAccept, Part ..."),
    DECLARED(70104, "NetworkConnection:deactivateAcceptor", "handle:CONNECTION", "", ANY_WINDOW, nativeDeactivateAcceptor,
        "PMabrinAcceptor::deactivate."),
    DECLARED(70105, "NetworkConnection:isAcceptorActive", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeIsAcceptorActive,
        "1 while the acceptor has a listening endpoint, else 0."),
    DECLARED(70106, "NetworkConnection:acceptorAccept", "handle:CONNECTION", "OBJECT", ANY_WINDOW, nativeAcceptorAccept,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(70201, "NetworkConnection:newHttp", "", "INT32", ANY_WINDOW, nativeNewHttp,
        "AllocHttpHandle; a new PHttpRequest that records the handle."),
    DECLARED(70202, "NetworkConnection:deleteHttp", "handle:CONNECTION", "", ANY_WINDOW, nativeDeleteHttp,
        "Removes the request from the map and destroys it."),
    DECLARED(70203, "NetworkConnection:HttpGET", "handle:CONNECTION", "", ANY_WINDOW, nativeHttpGet,
        "PHttpRequest::get (4096)."),
    DECLARED(70204, "NetworkConnection:GetHeaders", "handle:CONNECTION", "STRING", ANY_WINDOW, nativeGetHeaders,
        "A new string of the response header buffer's length (0 without a buffer) filled by PHttpRequest::headers."),
    DECLARED(70205, "NetworkConnection:GetData", "handle:CONNECTION", "STRING", ANY_WINDOW, nativeGetData,
        "The same for the response data (PHttpRequest::data)."),
    DECLARED(70206, "NetworkConnection:HttpStatus", "handle:CONNECTION", "INT32", ANY_WINDOW, nativeHttpStatus,
        "The request state."),
    DECLARED(70207, nullptr, "", "", ANY_WINDOW, nativeNothing,
        "Do nothing."),
    DECLARED(70208, "NetworkConnection:HttpSetHeaders", "handle:CONNECTION, text:STRING", "", ANY_WINDOW, nativeHttpSetHeaders,
        "Copies at most 1023 characters of the text into the request's header lines."),
    DECLARED(70209, "NetworkConnection:SetServerInfo", "handle:CONNECTION, hostport:STRING", "", ANY_WINDOW, nativeSetServerInfo,
        "PMabrinAddress::setText on the request's server address (a failure is not reported."),
    DECLARED(70210, "NetworkConnection:SetRequestInfo", "handle:CONNECTION, path:STRING", "", ANY_WINDOW, nativeSetRequestInfo,
        "Copies at most 1023 characters of the text into the request's path."),
    DECLARED(70211, "NetworkConnection:HttpPOST", "handle:CONNECTION, body:STRING", "", ANY_WINDOW, nativeHttpPost,
        "PHttpRequest::post (body)."),
    DECLARED(70212, "NetworkConnection:urlEncode", "handle:CONNECTION, text:STRING", "STRING", ANY_WINDOW, nativeUrlEncode,
        "A new string of urlEncodedLength (text) characters holding urlEncode (text)."),
    DECLARED(70213, nullptr, "", "", ANY_WINDOW, nativeNothing,
        "Do nothing."),
};

}

std::span<const NativeDeclaration> acceptorAndHttpNatives()
{
    return kAcceptorAndHttpNatives;
}
