// Acceptor and HTTP natives.
#include "net/NetworkAcceptorHttpNatives.h"

#include <memory>

#include "net/NetworkConnections.h"
#include "net/NetworkNativeArgs.h"
#include "net/layer/HttpRequest.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/UrlEncoding.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoValue.h"

// GetData makes one string of the whole reply data.
static_assert(int64_t(kMaxReplyData) + 1 == MAX_ARRAY_BYTES, "reply data is capped at the longest string");

namespace {

// Reason text shared by two cases: a handle outside the connections' range, and a handle in range
// whose record is missing or is not an acceptor record.
constexpr const char* kNotAnAcceptorHandle = "which doesn't appear to be an acceptor handle";
constexpr const char* kNoLayerAcceptor = "for which there isn't an actual underlying acceptor";

// The handle is printed as a signed 32-bit value, so a handle above 0x7FFFFFFF appears negative in
// the warning.
void warnAcceptor(const char* action, uint32_t handle, const char* reason)
{
    networkReport(NativeReport::WARNING, "Attempted to %s an acceptor id %d, %s.\n", action, int32_t(handle), reason);
}

// The acceptor record of the handle holding an acceptor; null after the warning.
AcceptorInfo* acceptorOf(uint32_t handle, const char* action)
{
    // The record is looked up only for a handle in the connections' range, so an out-of-range
    // handle gets the same warning as one whose record is not an acceptor.
    ConnectionInfoBase* record = isConnectionHandle(handle) ? infoOfHandle(handle) : nullptr;
    if (!record || !record->isAcceptor()) {
        warnAcceptor(action, handle, kNotAnAcceptorHandle);
        return nullptr;
    }
    // The downcast rests on the isAcceptor check just above.
    auto* acceptor = static_cast<AcceptorInfo*>(record);
    // An acceptor record can exist without a layer acceptor; that case gets its own reason, so
    // callers may dereference acceptor->acceptor without checking.
    if (!acceptor->acceptor) {
        warnAcceptor(action, handle, kNoLayerAcceptor);
        return nullptr;
    }
    return acceptor;
}

// The request of the handle; null after the warning "NetworkConnection: Attempted to <action> an
// HTTP connection id <handle>, which <reason>.\n".
PHttpRequest* requestOf(uint32_t handle, const char* action)
{
    // reason stays null on success, and the warning is printed only when it is set; the lookup
    // runs only for a handle in range, so request stays null otherwise.
    const char* reason = nullptr;
    PHttpRequest* request = nullptr;
    // The assignment inside the condition keeps the lookup's result, which is what is returned
    // when the handle names a request.
    if (!isHttpHandle(handle))
        reason = "doesn't appear to be a valid handle";
    else if (!(request = httpOfHandle(handle)))
        reason = "did not exist";
    if (reason)
        networkReport(NativeReport::WARNING, "Attempted to %s an HTTP connection id %d, which %s.\n", action,
            int32_t(handle), reason);
    return request;
}

// A handle in the connections' range; false after the warning, which calls it an acceptor handle.
bool acceptorInRange(uint32_t handle, const char* action)
{
    // Only the range is checked, not the kind of record, so a connection's handle passes too and
    // its connection is deleted as well.
    if (!isConnectionHandle(handle))
        warnAcceptor(action, handle, kNotAnAcceptorHandle);
    return isConnectionHandle(handle);
}

// A handle in the HTTP requests' range; false after the warning.
bool httpInRange(uint32_t handle, const char* action)
{
    // requestOf is called only for its warning: for an out-of-range handle it reports "doesn't
    // appear to be a valid handle" and returns null, and that result is dropped. A handle in range
    // that names no request passes silently.
    if (!isHttpHandle(handle))
        requestOf(handle, action);
    return isHttpHandle(handle);
}

// These aliases bind a lookup to the action text its warning uses; a native declared with one gets
// the looked-up record and can dereference it without a null check.
template <NativeLiteral Action>
using Acceptor = NetworkHandle<acceptorOf, Action>;
template <NativeLiteral Action>
using Request = NetworkHandle<requestOf, Action>;

// ---- Acceptors ----

int32_t connectionNewAcceptor(int32_t mask, int32_t port)
{
    // A mask without the TCP bit is refused; the UDP bit only changes which warning is printed.
    if (!(mask & ProtocolTcp)) {
        networkReport(NativeReport::WARNING,
            mask & ProtocolUdp ? "Attempted to create a new acceptor using UDP protocol.\n"
                               : "Attempted to create a new acceptor using an unknown protocol.\n");
        return 0;
    }
    // Range checks run before a handle is allocated, so a rejected call uses no handle. Port 0
    // passes this check.
    if (port < 0 || port > 65535) {
        networkReport(
            NativeReport::WARNING, "Attempted to create a new acceptor on port %d, which does not exist.\n", port);
        return 0;
    }
    // A handle of 0 means no handle was free.
    const uint32_t handle = allocConnectionHandle();
    if (!handle) {
        networkReport(NativeReport::WARNING, "Unable to create a new acceptor, because we are out of handles.\n");
        return 0;
    }
    // Only the framed bit picks the mode here; the whole mask, cast to unsigned, is stored on the
    // record by newAcceptorInfo.
    auto acceptor = std::make_unique<PMabrinAcceptor>(TransportTcp, mask & ProtocolFramed ? ModeFramed : ModeRaw);
    acceptor->localAddress().setPort(uint16_t(port));
    acceptor->setUserWord(handle);
    // Ownership of the layer acceptor passes to the new record.
    newAcceptorInfo(handle, std::move(acceptor), uint32_t(mask));
    return int32_t(handle);
}

void connectionDeleteAcceptor(NetworkHandle<acceptorInRange, "delete"> argument)
{
    // Undelivered events for the handle are dropped first, then the record itself.
    removePendingFlags(argument.handle);
    deleteHandle(argument.handle);
}

void connectionActivateAcceptor(Acceptor<"activate"> acceptor, int32_t count)
{
    // Any count of 0 or less becomes limit 0, meaning no limit: count -5 gives 0, count 3 gives 3.
    const uint32_t limit = count > 0 ? uint32_t(count) : 0;
    PMabrinAcceptor& listener = *acceptor->acceptor;
    // The accept slot is read when activation happens, so an accept callback set later does not
    // switch the listener to the callback path until it is activated again.
    if (acceptor->slot(SlotAccept).receiver)
        listener.activateWithCallback(limit, std::make_shared<FunctionCallback>(onAcceptorAccept));
    else
        listener.activate(limit);
}

void connectionDeactivateAcceptor(Acceptor<"deactivate"> acceptor)
{
    // acceptorOf already guaranteed that a layer acceptor exists.
    acceptor->acceptor->deactivate();
}

int32_t connectionIsAcceptorActive(Acceptor<"check is-active on"> acceptor)
{
    // The handle wrapper has already warned on a bad handle; here the layer acceptor's state is
    // mapped to 1 or 0.
    return acceptor->acceptor->active() ? 1 : 0;
}

// A connection waiting on the acceptor becomes a new NetworkConnection object (its constructor
// _new_(II)V given the handle and the mode) that inherits the acceptor's callbacks.
ObjectHandle connectionAcceptorAccept(Acceptor<"accept on"> acceptor)
{
    // The handle is copied before script code runs, because the constructor below may change or
    // remove the acceptor's record.
    const uint32_t acceptorHandle = acceptor.handle;
    PMabrinAcceptor& listener = *acceptor->acceptor;
    std::unique_ptr<PMabrinConnection> connection = listener.acceptConnection();
    // handleForAccepted may yield 0, and so does an empty queue; both return the null object.
    const uint32_t handle = connection ? handleForAccepted(acceptorHandle, *connection) : 0;
    if (!handle)
        return { 0 };
    // A listener whose transport is not TCP gives the null object after a warning.
    if (listener.transport() != TransportTcp) {
        warnAcceptor(acceptor.action.c_str(), acceptorHandle, "which isn't using TCP protocol");
        return { 0 };
    }
    // Mode and serial are read now, while the acceptor record is certainly valid; the serial later
    // tells whether the handle still names this same record.
    const uint32_t mode = listener.mode();
    const uint64_t serial = acceptor->serial();
    // The record is created and given the connection and the acceptor's protocol mask before the
    // constructor runs, so script code in the constructor can already use the handle.
    newConnectionInfo(handle);
    attachConnection(handle, std::move(connection), acceptor->protocolMask);
    // The class is looked up by name on every accept; if it cannot be found, the new handle is
    // deleted and its connection with it.
    const uint32_t cls = vmFindClass("NetworkConnection");
    if (!vmIsClass(cls)) {
        networkReport(NativeReport::WARNING,
            "Could not find the NetworkConnection class while accepting on an acceptor id %d.\n",
            int32_t(acceptorHandle));
        deleteHandle(handle);
        return { 0 };
    }
    // The depth is saved so that the stack can be restored whatever vmNewObject consumes.
    const int depth = vmStackDepth();
    vmPushInt(int32_t(handle));
    // The second constructor argument is 0x10000 for a raw connection and 0x10001 for a framed
    // one.
    vmPushInt(mode == ModeFramed ? 0x10001 : 0x10000);
    const uint32_t object = vmNewObject(cls, "_new_(II)V");
    // A class without that constructor leaves the two ints where they were pushed.
    while (vmStackDepth() > depth)
        vmPopRaw();
    // If no object was made, the new handle is deleted so the accepted connection does not stay
    // without an owner.
    if (!vmIsObject(object)) {
        networkReport(NativeReport::WARNING,
            "Could not create a new NetworkConnection object while accepting on an acceptor id %d.\n",
            int32_t(acceptorHandle));
        deleteHandle(handle);
        return { 0 };
    }
    // The constructor ran script code: both records are looked up again.
    ConnectionInfoBase* source = infoOfHandle(acceptorHandle);
    ConnectionInfo* target = connectionInfoOfHandle(handle);
    // Callbacks are copied only if the acceptor's handle still holds a record with the same serial
    // and the new connection still has its record. Otherwise the object is returned without
    // inherited callbacks.
    if (source && source->serial() == serial && target)
        source->copyCallbacks(*target, object);
    return { object };
}

// ---- HTTP ----

int32_t connectionNewHttp()
{
    // 0 from newHttpRequest is passed back to the script as is, after the warning.
    const uint32_t handle = newHttpRequest();
    if (!handle)
        networkReport(
            NativeReport::WARNING, "Unable to create a new HTTP connection, because we are out of handles.\n");
    return int32_t(handle);
}

// A handle in range that names no request is deleted quietly.
void connectionDeleteHttp(NetworkHandle<httpInRange, "delete"> argument)
{
    // Only the range was checked, so deleting a handle in range that names no request does
    // nothing.
    deleteHttpRequest(argument.handle);
}

void connectionHttpGet(Request<"HttpGET"> request)
{
    request->get(4096);
}

void connectionHttpPost(Request<"HttpPOST"> request, Text body)
{
    request->post(body.chars);
}

// A new string of the buffer's length, filled by copy.
StringHandle replyText(
    PHttpRequest& request, uint32_t (PHttpRequest::*length)(), void (PHttpRequest::*copy)(char*, uint32_t))
{
    // The buffer is sized to the reply's current length, then filled. If the string cannot be
    // allocated (handle 0), nothing is copied and the null string is returned.
    const uint32_t size = (request.*length)();
    const VeskoArrayInfo text = vmNewString(int32_t(size));
    if (text.handle)
        (request.*copy)(reinterpret_cast<char*>(text.data), size);
    return { text.handle };
}

StringHandle connectionGetHeaders(Request<"GetHeaders on"> request)
{
    return replyText(*request.found, &PHttpRequest::headerLength, &PHttpRequest::headers);
}

StringHandle connectionGetData(Request<"GetData on"> request)
{
    return replyText(*request.found, &PHttpRequest::dataLength, &PHttpRequest::data);
}

int32_t connectionHttpStatus(Request<"HttpStatus"> request)
{
    // The request's state is returned as a plain number; the native's description lists the
    // values.
    return int32_t(request->state());
}

// Stands behind the two declarations that have no script name, so their numbers stay taken.
void connectionNothing()
{
}

void connectionHttpSetHeaders(Request<"HttpSetHeaders"> request, Text text)
{
    request->setHeaderLines(text.chars);
}

void connectionSetServerInfo(Request<"SetServerInfo"> request, Text text)
{
    request->server().setText(text.chars);
}

void connectionSetRequestInfo(Request<"SetRequestInfo"> request, Text text)
{
    request->setPath(text.chars);
}

StringHandle connectionUrlEncode(Request<"urlEncode with">, Text text)
{
    // size counts the encoded text together with its terminating zero, so the string is asked for
    // size - 1 characters and urlEncode gets the full size as its bound. Example: "a b" encodes as
    // "a%20b", 5 characters, so size is 6.
    const uint32_t size = urlEncodedLength(text.chars);
    const VeskoArrayInfo encoded = vmNewString(int32_t(size - 1));
    if (encoded.handle)
        urlEncode(text.chars, reinterpret_cast<char*>(encoded.data), size);
    return { encoded.handle };
}

// Each entry gives a native number, its script name, its parameters, its return type, its window
// and the function that implements it, plus its description. Entries with a null name only reserve
// their number.
constexpr NativeDeclaration kAcceptorAndHttpNatives[] = {
    NATIVE(70101, "NetworkConnection:newAcceptor", "protocolMask:INT32, localPort:INT32", "INT32", ANY_WINDOW,
        connectionNewAcceptor,
        "A new acceptor handle for TCP connections on the local port, not yet listening: the mask's bit 0x1 makes "
        "the connections it accepts framed, its bit 0x2 has them carry the object protocol's values (without it no "
        "object arrives: what the peer sends comes as strings); 0 after a warning for a mask without TCP, a port "
        "outside 0..65535 or no free handle."),
    NATIVE(70102, "NetworkConnection:deleteAcceptor", "handle:CONNECTION", "", ANY_WINDOW, connectionDeleteAcceptor,
        "Stops the acceptor and forgets its record and undelivered events; as NetworkConnection:delete, it forgets "
        "whatever record a handle of the connections' range has, so a connection's handle closes that connection; a "
        "handle out of range is a warning."),
    NATIVE(70103, "NetworkConnection:activateAcceptor", "handle:CONNECTION, count:INT32", "", ANY_WINDOW,
        connectionActivateAcceptor,
        "Starts listening for count connections (0 or less: without limit); on a port that cannot be listened on (one "
        "in use) it does not listen, without a word (NetworkConnection:isAcceptorActive gives 0). With an accept "
        "callback (slot 4) set, each connection is taken as it comes and, in the next frame, made an object of the "
        "title's NetworkConnection class (as NetworkConnection:acceptorAccept makes it) with the acceptor's callbacks "
        "and itself as self; then the accept callback runs once, with the acceptor's self, for all the connections of "
        "that frame, so a title finds each new connection in its NetworkConnection constructor or through the "
        "callbacks it inherited. Without one they wait for NetworkConnection:acceptorAccept. A connection that finds "
        "every handle in use is closed with a warning naming its peer; a handle that is no acceptor is a warning."),
    NATIVE(70104, "NetworkConnection:deactivateAcceptor", "handle:CONNECTION", "", ANY_WINDOW,
        connectionDeactivateAcceptor, "Stops listening; a handle that is no acceptor is a warning."),
    NATIVE(70105, "NetworkConnection:isAcceptorActive", "handle:CONNECTION", "INT32", ANY_WINDOW,
        connectionIsAcceptorActive,
        "1 while the acceptor listens, else 0; 0 after a warning for a handle that is no acceptor."),
    NATIVE(70106, "NetworkConnection:acceptorAccept", "handle:CONNECTION", "OBJECT", ANY_WINDOW,
        connectionAcceptorAccept,
        "A connection waiting on the acceptor as a new object of the title's NetworkConnection class (made by its "
        "_new_(II)V with the new handle and 0x10000, or 0x10001 when framed, with the object protocol or without: "
        "the acceptor's mask decides that), inheriting the acceptor's callbacks; the null object when none waits, "
        "and after a warning for a handle that is no acceptor or a class or object that cannot be had, or when "
        "every handle is in use (the connection is then closed; the warning names its peer)."),
    NATIVE(70201, "NetworkConnection:newHttp", "", "INT32", ANY_WINDOW, connectionNewHttp,
        "A new HTTP request handle; 0 after a warning when every handle is taken."),
    NATIVE(70202, "NetworkConnection:deleteHttp", "handle:CONNECTION", "", ANY_WINDOW, connectionDeleteHttp,
        "Destroys the request, ending a transfer under way; a handle out of range is a warning, one in range without a "
        "request does nothing."),
    NATIVE(70203, "NetworkConnection:HttpGET", "handle:CONNECTION", "", ANY_WINDOW, connectionHttpGet,
        "Starts a GET of the request's path from its server (nothing while a request is under way); "
        "NetworkConnection:HttpStatus follows it; a handle that names no request is a warning."),
    NATIVE(70204, "NetworkConnection:GetHeaders", "handle:CONNECTION", "STRING", ANY_WINDOW, connectionGetHeaders,
        "The reply's status and header lines received so far, without the blank line that ends them (empty before "
        "any); the null string after a warning for a handle that names no request."),
    NATIVE(70205, "NetworkConnection:GetData", "handle:CONNECTION", "STRING", ANY_WINDOW, connectionGetData,
        "The reply's data received so far (empty before any); the null string after a warning for a handle that "
        "names no request."),
    NATIVE(70206, "NetworkConnection:HttpStatus", "handle:CONNECTION", "INT32", ANY_WINDOW, connectionHttpStatus,
        "The request's state: 0 idle, 1 connecting, 2 sent, 3 reading the header, 4 reading the data, 5 done; 6 the "
        "connection failed, 9 no server address or port; 10 out of memory or a reply too long (a header over 64 KiB, "
        "more data than a string holds) or past the 512 MiB all replies may hold together, with a warning naming "
        "the address; 99 error: a reset, a body shorter than its Content-Length, or a reply that ended before its "
        "header was complete (an empty one too, with a warning naming the address); 0 after a warning for a "
        "handle that names no request."),
    NATIVE(70207, nullptr, "", "", ANY_WINDOW, connectionNothing, "Does nothing."),
    NATIVE(70208, "NetworkConnection:HttpSetHeaders", "handle:CONNECTION, text:STRING", "", ANY_WINDOW,
        connectionHttpSetHeaders,
        "Sets the header lines sent with the request (at most 1023 characters kept); a handle that names no "
        "request is a warning."),
    NATIVE(70209, "NetworkConnection:SetServerInfo", "handle:CONNECTION, hostport:STRING", "", ANY_WINDOW,
        connectionSetServerInfo,
        "Sets the server as host:port (a text that names no host and port, such as one that does not resolve, a "
        "port alone, port 0 or one outside 0..65535, leaves no address: the request then ends in state 9 at once); "
        "a handle that names no request is a warning."),
    NATIVE(70210, "NetworkConnection:SetRequestInfo", "handle:CONNECTION, path:STRING", "", ANY_WINDOW,
        connectionSetRequestInfo,
        "Sets the path requested (at most 1023 characters kept); a handle that names no request is a warning."),
    NATIVE(70211, "NetworkConnection:HttpPOST", "handle:CONNECTION, body:STRING", "", ANY_WINDOW, connectionHttpPost,
        "Starts a POST of the body (its characters up to the first zero, their count sent as Content-Length) to "
        "the request's path on its server (nothing while a request is under way); a handle that names no request "
        "is a warning."),
    NATIVE(70212, "NetworkConnection:urlEncode", "handle:CONNECTION, text:STRING", "STRING", ANY_WINDOW,
        connectionUrlEncode,
        "The text with every byte but ASCII letters and digits written as % and two lower-case hex digits; the "
        "null string after a warning for a handle that names no request, and after a report when the encoded "
        "text would pass the longest string (256 MiB; a text of about 86 MiB of other bytes)."),
    NATIVE(70213, nullptr, "", "", ANY_WINDOW, connectionNothing, "Does nothing."),
};

}

// The table has static storage, so the span returned here stays valid for the whole program.
std::span<const NativeDeclaration> acceptorAndHttpNatives()
{
    return kAcceptorAndHttpNatives;
}
