// The HTTP/1.0 client's state machine.
#include "net/layer/HttpRequest.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/Logger.h"
#include "foundation/RegistryKey.h"
#include "net/layer/MabrinManager.h"

namespace {

using GlobalHold = std::lock_guard<std::recursive_mutex>;

// Replies arrive in chunks this large: the client gathers them itself, so nothing depends on the
// small chunks of script connections.
constexpr uint32_t kReplyChunkSize = 256 * 1024;

}

std::string httpProxyFromSettings()
{
    PRegistryKey key;
    if (!key.openCurrentUser("\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\"))
        return "";
    if (key.getNumber("", "ProxyEnable", 0) == 0)
        return "";
    std::string text = key.getString("", "ProxyServer", "");
    // Capping first bounds the search and the copies to kHttpTextLimit.
    if (text.size() > kHttpTextLimit)
        text.resize(kHttpTextLimit);
    const size_t entry = text.find("http=");
    if (entry != std::string::npos) {
        text = text.substr(entry + 5);
        text = text.substr(0, text.find(';'));
    }
    constexpr const char* kPrefix = "http://";
    if (text.compare(0, std::strlen(kPrefix), kPrefix) != 0)
        return "";
    return text.substr(std::strlen(kPrefix));
}

// If the connection cannot be made ready, the request starts in HttpError.
PHttpRequest::PHttpRequest()
{
    installCallbacks();
}

// The connection is released under the global network lock, the one begin and closeConnection also
// take.
PHttpRequest::~PHttpRequest()
{
    GlobalHold hold(networkGlobalLock());
    m_connection.reset();
}

// Only an active request, connecting through reading data, becomes an error; a finished or failed
// one keeps its state.
void PHttpRequest::closeConnection()
{
    GlobalHold hold(networkGlobalLock());
    const uint32_t current = m_state;
    if (current >= HttpConnecting && current <= HttpReadingData)
        m_state = HttpError;
    if (m_connection)
        m_connection->disconnect();
}

void PHttpRequest::setPath(const char* text)
{
    // Longer text is cut at kHttpTextLimit characters; null becomes empty.
    m_path.assign(text ? text : "", 0, kHttpTextLimit);
}

void PHttpRequest::setHeaderLines(const char* text)
{
    m_headerLines.assign(text ? text : "", 0, kHttpTextLimit);
}

// The connection is created once and reused; each connect installs the callbacks again, so a
// connection made earlier gets them before use.
bool PHttpRequest::installCallbacks()
{
    if (!m_connection)
        m_connection.reset(new (std::nothrow) PMabrinConnection(TransportTcp, ModeRaw));
    if (!m_connection || !m_connection->ensureEndpoint()) {
        m_state = HttpError;
        return false;
    }
    m_connection->setReceiveChunkSize(kReplyChunkSize);
    m_connection->setConnectCallback(methodCallback(this, &PHttpRequest::onConnect));
    m_connection->setReadCallback(methodCallback(this, &PHttpRequest::onRead));
    m_connection->setCloseCallback(methodCallback(this, &PHttpRequest::onClose));
    return true;
}

bool PHttpRequest::get(uint32_t initialDataSize)
{
    return begin(MethodGet, initialDataSize, nullptr);
}

bool PHttpRequest::post(const char* body)
{
    // HttpReply::start clamps the data room anyway, so 4096 is only the starting size.
    return begin(MethodPost, 4096, body ? body : "");
}

// A POST with path "/a", no header lines and body "x=1" gives "POST /a HTTP/1.0\r\nContent-Length:
// 3\r\n\r\nx=1". Any other method gives empty text.
std::string PHttpRequest::requestText(Method method, const char* body) const
{
    std::string text;
    if (method == MethodGet) {
        text = "GET " + m_path + " HTTP/1.0\r\n" + m_headerLines + "\r\n\r\n";
    } else if (method == MethodPost) {
        const size_t bodyLength = std::strlen(body);
        text = "POST " + m_path + " HTTP/1.0\r\nContent-Length: " + std::to_string(bodyLength) + "\r\n";
        // Without header lines the Content-Length line is the last: one blank line follows it.
        text += m_headerLines.empty() ? "\r\n" : m_headerLines + "\r\n\r\n";
        text.append(body, bodyLength);
    }
    return text;
}

bool PHttpRequest::begin(Method method, uint32_t dataSize, const char* body)
{
    // The registry store is read before the global lock is taken: the worker never waits on a file.
    const std::string proxy = httpProxyFromSettings();
    GlobalHold hold(networkGlobalLock());
    const uint32_t current = m_state;
    // A request already in progress is refused and left untouched.
    if (current >= HttpConnecting && current <= HttpReadingData)
        return false;
    m_state = HttpIdle;
    {
        std::lock_guard<std::mutex> replyHold(m_replyLock);
        if (!m_reply.start(dataSize)) {
            m_state = HttpNoMemory;
            return false;
        }
    }
    // Building the text can throw when memory runs out; that ends in HttpNoMemory instead of
    // leaving the function.
    try {
        m_request = requestText(method, body);
    } catch (const std::bad_alloc&) {
        m_state = HttpNoMemory;
        return false;
    }
    return connect(proxy);
}

// A zero ip or port fails before any connection is attempted. The proxy replaces the server only
// when it parses to a nonzero ip and port; otherwise the connection goes straight to the server.
bool PHttpRequest::connect(const std::string& proxy)
{
    if (m_server.ip() == 0 || m_server.port() == 0) {
        m_state = HttpBadAddress;
        return false;
    }
    if (!installCallbacks())
        return false;
    m_state = HttpConnecting;
    PMabrinAddress target = m_server;
    PMabrinAddress proxyAddress;
    if (!proxy.empty() && proxyAddress.setText(proxy.c_str()) && proxyAddress.ip() && proxyAddress.port())
        target = proxyAddress; // the path then carries the whole URL
    if (!m_connection->connect(target)) {
        m_state = HttpConnectFailed;
        return false;
    }
    return true;
}

// Each call moves one step: connecting to sent, which also sends the request; sent to reading the
// header; header to data; data to done, which disconnects. HttpNoMemory only disconnects, and any
// other state becomes HttpError.
void PHttpRequest::advance()
{
    switch (m_state.load()) {
    case HttpConnecting: {
        // The state moves before the send, so a read arriving afterwards finds HttpSent.
        m_state = HttpSent;
        MessagePtr message = m_connection->newMessage(uint32_t(m_request.size()));
        if (!message) {
            m_state = HttpNoMemory;
            m_connection->disconnect();
            return;
        }
        message->append(m_request.data(), uint32_t(m_request.size()));
        m_connection->send(std::move(message));
        return;
    }
    case HttpSent:
        m_state = HttpReadingHeader;
        return;
    case HttpReadingHeader:
        m_state = HttpReadingData;
        return;
    case HttpReadingData:
        m_state = HttpDone;
        m_connection->disconnect();
        return;
    case HttpNoMemory:
        m_connection->disconnect();
        return;
    default:
        m_state = HttpError;
        return;
    }
}

bool PHttpRequest::onConnect(PMabrinConnection* connection)
{
    if (connection && connection->status() == StatusConnected) {
        advance();
        return true;
    }
    m_state = HttpConnectFailed;
    m_connection->disconnect();
    return false;
}

// The first chunk turns HttpSent into HttpReadingHeader before it is fed, so it counts as header.
// On HeaderEnded, the bytes after the blank line are already in the data buffer, and the state
// moves to reading data.
bool PHttpRequest::onRead(PMabrinConnection* connection)
{
    if (!connection)
        return false;
    MessagePtr chunk;
    // The comma operator makes receive fill chunk first; the loop runs while a chunk came.
    while (connection->receive(chunk), chunk) {
        uint32_t n = 0;
        const uint8_t* bytes = chunk->unread(n);
        if (m_state == HttpSent)
            advance();
        HttpReply::Feed fed = HttpReply::Feed::Ok;
        {
            // headers, data and the length accessors take this same lock, so they never see a
            // buffer while it grows.
            std::lock_guard<std::mutex> replyHold(m_replyLock);
            if (m_state == HttpReadingHeader)
                fed = m_reply.feedHeader(bytes, n);
            else if (m_state == HttpReadingData)
                fed = m_reply.feedData(bytes, n);
        }
        if (fed == HttpReply::Feed::HeaderEnded) {
            advance();
        } else if (fed != HttpReply::Feed::Ok) {
            // Nothing more of this reply can be kept: the request ends here.
            reportRefusal(fed);
            m_state = HttpNoMemory;
            connection->disconnect();
            // Chunks still queued are left unread; the request has already ended.
            return true;
        }
    }
    return true;
}

void PHttpRequest::reportRefusal(HttpReply::Feed refusal)
{
    // NoMemory is not logged; only the three refusals with a size to report are.
    switch (refusal) {
    case HttpReply::Feed::DataTooLong:
        getLogger()->warning("HTTP: the reply from %s has %s%llu bytes of data, more than the %u a script "
                             "string can hold; the request ends.\n",
            url().c_str(), m_reply.contentLength() ? "" : "at least ",
            static_cast<unsigned long long>(m_reply.refusedDataSize()), kMaxReplyData);
        return;
    case HttpReply::Feed::HeaderTooLong:
        getLogger()->warning(
            "HTTP: the reply from %s has a header of more than the %u bytes allowed; the request ends.\n",
            url().c_str(), kMaxReplyHeader);
        return;
    case HttpReply::Feed::OverBudget:
        getLogger()->warning("HTTP: the reply from %s needs %llu bytes more, past the %llu bytes all replies may "
                             "hold together; the request ends.\n",
            url().c_str(), static_cast<unsigned long long>(m_reply.refusedGrowth()),
            static_cast<unsigned long long>(kTotalHttpReplyBound));
        return;
    default:
        return;
    }
}

// A close before HttpDone ends in HttpError when the socket reported an error after the request
// was sent, when the header never ended, or when the data falls short of Content-Length: 100
// announced with 60 received. Otherwise it ends in HttpDone, as for a reply without
// Content-Length.
bool PHttpRequest::onClose(PMabrinConnection* connection)
{
    const uint32_t current = m_state;
    if (current < HttpDone) {
        const bool reset = connection && connection->endpoint() && connection->endpoint()->socket().closeError() != 0;
        // A reply cut before the blank line that ends its header (or an empty one) is no reply.
        const bool cutHeader = current == HttpSent || current == HttpReadingHeader;
        bool shortBody;
        uint32_t headerBytes;
        {
            std::lock_guard<std::mutex> replyHold(m_replyLock);
            const auto expected = m_reply.contentLength();
            shortBody = current == HttpReadingData && expected && m_reply.dataLength() < *expected;
            headerBytes = m_reply.headerLength();
        }
        if (cutHeader)
            getLogger()->warning("HTTP: the reply from %s ended after %u bytes, before its header was complete; the "
                                 "request ends in error.\n",
                url().c_str(), headerBytes);
        m_state = (reset && current >= HttpSent) || shortBody || cutHeader ? HttpError : HttpDone;
    }
    m_connection->disconnect();
    return true;
}

uint32_t PHttpRequest::headerLength()
{
    std::lock_guard<std::mutex> hold(m_replyLock);
    return m_reply.headerLength();
}

uint32_t PHttpRequest::dataLength()
{
    std::lock_guard<std::mutex> hold(m_replyLock);
    return m_reply.dataLength();
}

uint32_t PHttpRequest::dataCapacity()
{
    std::lock_guard<std::mutex> hold(m_replyLock);
    return m_reply.dataCapacity();
}

// Through a proxy the path is already a whole URL; otherwise the server's text is put in front of
// the path.
std::string PHttpRequest::url() const
{
    if (m_path.compare(0, 7, "http://") == 0)
        return m_path; // through a proxy the path is the whole address
    char server[32];
    if (!m_server.toText(server, sizeof server))
        server[0] = 0;
    return std::string("http://") + server + m_path;
}

namespace {

// A null out does nothing. A null buffer gives an empty string when size allows. Otherwise at most
// size bytes of the buffer are copied, followed by a zero.
void copyOut(const PMabrinMessage* buffer, char* out, uint32_t size)
{
    if (!out)
        return;
    if (!buffer) {
        if (size > 0)
            out[0] = 0;
        return;
    }
    const uint32_t copied = std::min(size, buffer->length());
    std::memcpy(out, buffer->data(), copied);
    out[copied] = 0;
}

}

// The copy is made under the reply lock, so onRead cannot grow the buffer during it.
void PHttpRequest::headers(char* buffer, uint32_t size)
{
    std::lock_guard<std::mutex> hold(m_replyLock);
    copyOut(m_reply.header(), buffer, size);
}

void PHttpRequest::data(char* buffer, uint32_t size)
{
    std::lock_guard<std::mutex> hold(m_replyLock);
    copyOut(m_reply.data(), buffer, size);
}
