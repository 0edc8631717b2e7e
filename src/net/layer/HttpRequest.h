// PHttpRequest: one HTTP/1.0 GET or POST at a time over a raw TCP connection, optionally through
// the proxy of the user's Internet settings in the registry store, collecting the reply's header
// text and data in memory (HttpReply.h). The worker drives it through the connection's callbacks;
// scripts read its state and copy its buffers on the main thread. The reply ends when the server
// closes the connection; a close before the header's blank line (an empty reply too) is an error.
//
// Request text:
//   GET:  "GET " path " HTTP/1.0\r\n" header-lines "\r\n\r\n"
//   POST: "POST " path " HTTP/1.0\r\n" "Content-Length: <body bytes>\r\n" header-lines "\r\n\r\n" body
// Header lines are inserted as given ("\r\n" between lines, none after the last). A POST without
// header lines sends one blank line before the body, not two.
//
// Locks: the main thread's requests hold the layer's global lock, so they never meet a callback;
// the buffers have a lock of their own, taken by the callbacks and by the copies.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/layer/HttpReply.h"
#include "net/layer/MabrinAddress.h"
#include "net/layer/MabrinConnection.h"

// Request states, as scripts read them.
enum : uint32_t {
    HttpIdle = 0, // new, or between a reset and the connect
    HttpConnecting = 1,
    HttpSent = 2, // request sent, waiting for the reply
    HttpReadingHeader = 3,
    HttpReadingData = 4,
    HttpDone = 5, // the server closed the connection after a whole reply
    HttpConnectFailed = 6,
    HttpBadAddress = 9, // server address or port 0
    HttpNoMemory = 10,  // also: a reply too long (its header past the cap, more data than a
                        // script string holds) or past the replies' budget
    HttpError = 99,     // no connection object, an impossible step, a reset, a short body, or a
                        // reply cut before its header ended
};

constexpr uint32_t kHttpTextLimit = 1023; // characters kept of a path or of header lines

class PHttpRequest {
public:
    PHttpRequest();
    // Closes the connection and frees the buffers.
    ~PHttpRequest();
    PHttpRequest(const PHttpRequest&) = delete;
    PHttpRequest& operator=(const PHttpRequest&) = delete;

    // Start a request; false while one is under way (states 1 to 4), and on the failures that set
    // states 6, 9, 10 or 99 at once. GET gives the data buffer room for initialDataSize bytes.
    bool get(uint32_t initialDataSize);
    bool post(const char* body);

    // The first size bytes of the header text (or the data) and a zero: buffer holds size + 1
    // bytes. Without a buffer, an empty text when size > 0.
    void headers(char* buffer, uint32_t size);
    void data(char* buffer, uint32_t size);
    uint32_t headerLength();
    uint32_t dataLength();
    // Bytes the data buffer holds room for (never more than kMaxReplyData).
    uint32_t dataCapacity();
    uint32_t state() const { return m_state.load(); }

    // The server ("host:port" text through PMabrinAddress::setText), the path and the header
    // lines, set before a request starts.
    PMabrinAddress& server() { return m_server; }
    void setPath(const char* text);
    void setHeaderLines(const char* text);
    // Closes the connection now (the network layer is going away); a request under way ends in
    // the error state. The request can start again later.
    void closeConnection();
    uint32_t handle() const { return m_handle; }
    void setHandle(uint32_t handle) { m_handle = handle; }

private:
    enum Method : uint32_t { MethodNone = 0, MethodGet = 1, MethodPost = 2 };

    bool begin(Method method, uint32_t dataSize, const char* body);
    bool installCallbacks();
    bool connect(const std::string& proxy);
    void advance();
    std::string requestText(Method method, const char* body) const;
    // The address the request asks for, for reports.
    std::string url() const;
    // Warns, naming the address, why the reply was refused (no warning for want of memory).
    void reportRefusal(HttpReply::Feed refusal);

    bool onConnect(PMabrinConnection* connection);
    bool onRead(PMabrinConnection* connection);
    bool onClose(PMabrinConnection* connection);

    PMabrinAddress m_server;
    std::string m_path;
    std::string m_headerLines;
    std::string m_request; // the request text of the request under way
    std::atomic<uint32_t> m_state { HttpIdle };
    std::unique_ptr<PMabrinConnection> m_connection;
    uint32_t m_handle = 0;
    std::mutex m_replyLock;
    HttpReply m_reply;
};

// The proxy's "host:port" text from the registry store's Internet settings, or "" to connect
// straight to the server: "ProxyEnable" not 0 and "ProxyServer" naming "http://host:port", alone
// or as the "http=" entry of a per-scheme list ("ftp=...;http=http://host:port;...").
std::string httpProxyFromSettings();
