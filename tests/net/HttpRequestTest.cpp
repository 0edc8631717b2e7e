// The HTTP/1.0 client against real servers on 127.0.0.1: the exact request bytes, replies read
// as curl reads them, the states of a request, a proxy named in the registry store, and servers
// that misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/RegistryStore.h"
#include "net/layer/HttpRequest.h"
#include "net/layer/MabrinManager.h"
#include "net/layer/NetworkBudget.h"
#include "netpeers/PeerProcess.h"
#include "support/CommandOutput.h"
#include "support/NativeCalls.h"
#include "support/NetEvents.h"
#include "support/OwnedChild.h"
#include "support/RecordingLogger.h"

namespace {

using Bytes = std::string;
namespace fs = std::filesystem;

const char* const kSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

Bytes fileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

Bytes headersOf(PHttpRequest& request)
{
    Bytes text(request.headerLength() + 1, '\0');
    request.headers(text.data(), request.headerLength());
    text.resize(request.headerLength());
    return text;
}

Bytes dataOf(PHttpRequest& request)
{
    Bytes text(request.dataLength() + 1, '\0');
    request.data(text.data(), request.dataLength());
    text.resize(request.dataLength());
    return text;
}

// The states a request goes through until it ends (each one seen at least once is listed once),
// or until the time given has passed. Reading the state is sampling it: a step the worker takes
// before the next read is not seen, as a script reading it once a frame misses it.
std::vector<uint32_t> runToEnd(PHttpRequest& request, std::chrono::seconds bound = std::chrono::seconds(20))
{
    std::vector<uint32_t> seen;
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const uint32_t state = request.state();
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
        if ((state < HttpConnecting || state > HttpReadingData) || std::chrono::steady_clock::now() > until)
            return seen;
        // A script reads the state once a frame; a short sleep leaves the worker its core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The state a request moves to from the one given, once the worker takes its next step (or the
// state given when none comes within the bound). The test's own server decides when that is.
uint32_t stateAfter(PHttpRequest& request, uint32_t from, std::chrono::seconds bound = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + bound;
    uint32_t state = request.state();
    while (state == from && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = request.state();
    }
    return state;
}

// The first count bytes a server the test runs itself receives on fd (fewer when the client closes).
Bytes receiveAt(int fd, size_t count)
{
    Bytes text(count, '\0');
    size_t received = 0;
    while (received < count) {
        const ssize_t n = ::recv(fd, text.data() + received, count - received, 0);
        if (n <= 0)
            break;
        received += size_t(n);
    }
    text.resize(received);
    return text;
}

bool sendAt(int fd, const Bytes& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A private registry store: the proxy settings come from it alone.
        config = fs::temp_directory_path() / ("http-settings-" + std::to_string(getpid()));
        fs::create_directories(config);
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        savedConfig = previous ? previous : "";
        hadConfig = previous != nullptr;
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("http_proxy", "http://127.0.0.1:9", 1); // never consulted
    }

    void TearDown() override
    {
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        unsetenv("http_proxy");
        fs::remove_all(config);
    }

    void setProxy(uint32_t enable, const std::string& server)
    {
        openRegistryKey(RegistryCurrentUser, kSettingsKey, true);
        RegistryValue number;
        number.isNumber = true;
        number.number = enable;
        ASSERT_TRUE(writeRegistryValue(RegistryCurrentUser, kSettingsKey, "ProxyEnable", number));
        RegistryValue text;
        text.text = server;
        ASSERT_TRUE(writeRegistryValue(RegistryCurrentUser, kSettingsKey, "ProxyServer", text));
    }

    static void serveTo(PHttpRequest& request, int port)
    {
        ASSERT_GT(port, 0);
        ASSERT_TRUE(request.server().setText(("127.0.0.1:" + std::to_string(port)).c_str()));
    }

    SeamGuard seams;
    fs::path config;
    std::string savedConfig;
    bool hadConfig = false;
};

struct RequestCase {
    const char* name;
    bool post;
    const char* path;
    const char* headerLines;
    size_t bodyBytes;
    Bytes wire; // without the body
};

TEST_F(HttpRequestTest, RequestBytesOnTheWire)
{
    const RequestCase cases[] = {
        { "GET without header lines", false, "/index.html", "", 0, "GET /index.html HTTP/1.0\r\n\r\n\r\n" },
        { "GET with header lines", false, "/a?b=c", "Host: example\r\nAccept: */*", 0,
            "GET /a?b=c HTTP/1.0\r\nHost: example\r\nAccept: */*\r\n\r\n" },
        { "POST with a header line", true, "/form", "X-Kind: test", 3000,
            "POST /form HTTP/1.0\r\nContent-Length: 3000\r\nX-Kind: test\r\n\r\n" },
        { "POST without header lines", true, "/form", "", 3000, "POST /form HTTP/1.0\r\nContent-Length: 3000\r\n\r\n" },
    };
    std::mt19937 random(33);
    for (const RequestCase& c : cases) {
        Bytes body(c.bodyBytes, 0);
        for (char& b : body)
            b = char('a' + random() % 26);
        const Bytes expected = c.wire + body;
        PeerProcess peer(pythonPeer("http_peer.py", { "record", std::to_string(expected.size()) }));
        PHttpRequest request;
        serveTo(request, portInLine(peer.readLine()));
        request.setPath(c.path);
        request.setHeaderLines(c.headerLines);
        ASSERT_TRUE(c.post ? request.post(body.c_str()) : request.get(4096)) << c.name;
        EXPECT_EQ(bytesOfHex(peer.readLine()), expected) << c.name;
        EXPECT_EQ(runToEnd(request).back(), HttpDone) << c.name;
        EXPECT_EQ(dataOf(request), "ok") << c.name;
        EXPECT_EQ(headersOf(request), "HTTP/1.0 200 OK") << c.name;
    }
}

TEST_F(HttpRequestTest, HeadersAndBodyAreWhatCurlReads)
{
    std::mt19937 random(34);
    Bytes body(100000, 0);
    for (char& b : body)
        b = char(random());
    const fs::path reply = config / "reply.bin";
    std::ofstream(reply, std::ios::binary) << "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                           << "X-Split: across\r\n\r\n"
                                           << body;
    // The server reads the request's headers before it answers: a request left unread when the
    // server closes would make its side reset the connection, and the reply's tail could be lost.
    PeerProcess server({ "/usr/bin/socat", "-d", "-d", "TCP4-LISTEN:0,bind=127.0.0.1,reuseaddr,fork",
                           "SYSTEM:sed '/^\\r$/q' >/dev/null; cat '" + reply.string() + "'" },
        PeerProcess::Stream::Errors);
    const int port = portInLine(server.readLineContaining("listening on"));

    PHttpRequest request;
    serveTo(request, port);
    request.setPath("/");
    ASSERT_TRUE(request.get(4096));
    ASSERT_EQ(runToEnd(request).back(), HttpDone);

    const fs::path curlHeaders = config / "curl-headers";
    const fs::path curlBody = config / "curl-body";
    commandOutput("curl -s --http1.0 --noproxy '*' -D '" + curlHeaders.string() + "' -o '" + curlBody.string()
        + "' http://127.0.0.1:" + std::to_string(port) + "/");
    const Bytes curlHeaderText = fileBytes(curlHeaders);
    ASSERT_FALSE(curlHeaderText.empty()) << "curl did not run";
    EXPECT_EQ(headersOf(request) + "\r\n\r\n", curlHeaderText);
    EXPECT_TRUE(dataOf(request) == fileBytes(curlBody));
    EXPECT_EQ(dataOf(request).size(), body.size());
}

// A real server answers as fast as it can, so which of the passing states the reads catch depends
// on how the threads are scheduled (the connect may come through before the first read): every
// state read lies between connecting and done, they only move forward, and the last is done.
TEST_F(HttpRequestTest, StatesOfARequestToPythonsServer)
{
    const fs::path site = config / "site";
    fs::create_directories(site);
    std::mt19937 random(35);
    Bytes page(2 << 20, 0);
    for (char& b : page)
        b = char(random());
    std::ofstream(site / "page.bin", std::ios::binary) << page;
    PeerProcess server(
        { "/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site.string() });
    PHttpRequest request;
    serveTo(request, portInLine(server.readLineContaining("Serving HTTP")));
    request.setPath("/page.bin");
    EXPECT_EQ(request.state(), HttpIdle);
    ASSERT_TRUE(request.get(4096));
    const std::vector<uint32_t> states = runToEnd(request);
    ASSERT_FALSE(states.empty());
    EXPECT_GE(states.front(), HttpConnecting);
    EXPECT_EQ(states.back(), HttpDone);
    EXPECT_TRUE(std::is_sorted(states.begin(), states.end())) << "states only move forward";
    EXPECT_TRUE(dataOf(request) == page);
    EXPECT_NE(headersOf(request).find("Content-Length: 2097152"), std::string::npos);
    EXPECT_EQ(headersOf(request).find("\r\n\r\n"), std::string::npos) << "the header text ends before the blank line";
}

// Each state lasts until the event that ends it, so a script sees all of them when the server is
// slow enough. The test's own server takes each step only after the test has read the state, and
// the connecting state is read on the worker at the moment it learns the connect came through.
TEST_F(HttpRequestTest, EachStateLastsUntilItsEvent)
{
    PlainListener server;
    PHttpRequest request;
    serveTo(request, server.port());
    request.setPath("/step");
    std::atomic<uint32_t> stateAtConnect { HttpIdle };
    const ConnectCompletionWatch watch(seams, [&] { stateAtConnect = request.state(); });
    ASSERT_TRUE(request.get(4096));

    const int peer = server.accept();
    ASSERT_GE(peer, 0);
    const Bytes wire = "GET /step HTTP/1.0\r\n\r\n\r\n";
    EXPECT_EQ(receiveAt(peer, wire.size()), wire);
    EXPECT_EQ(ConnectCompletionWatch::runs(), 1);
    EXPECT_EQ(stateAtConnect, HttpConnecting) << "until the connection comes up";
    EXPECT_EQ(request.state(), HttpSent) << "the request is on the wire, the reply not begun";

    struct Step {
        const char* bytes; // the server's next bytes; null: it closes
        uint32_t state;
    };
    const Step steps[] = {
        { "HTTP/1.0 200 OK\r\n", HttpReadingHeader },
        { "Server: test\r\n\r\nfirst ", HttpReadingData },
        { nullptr, HttpDone },
    };
    uint32_t state = HttpSent;
    for (const Step& step : steps) {
        if (step.bytes) {
            ASSERT_TRUE(sendAt(peer, step.bytes)) << step.state;
        } else {
            ::close(peer);
        }
        state = stateAfter(request, state);
        EXPECT_EQ(state, step.state);
    }
    EXPECT_EQ(headersOf(request), "HTTP/1.0 200 OK\r\nServer: test");
    EXPECT_EQ(dataOf(request), "first ");
}

TEST_F(HttpRequestTest, ProxyFromTheRegistryStore)
{
    const fs::path site = config / "site";
    fs::create_directories(site);
    std::ofstream(site / "note.txt") << "through the proxy\n";
    PeerProcess server(
        { "/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site.string() });
    const int serverPort = portInLine(server.readLineContaining("Serving HTTP"));

    // tinyproxy needs its port in its configuration: take one that is free now.
    const int proxyPort = [] {
        PlainListener probe;
        return probe.port();
    }();
    const fs::path conf = config / "tinyproxy.conf";
    std::ofstream(conf) << "Port " << proxyPort << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 5\n"
                        << "LogLevel Critical\n";
    PeerProcess proxy({ "/usr/bin/tinyproxy", "-d", "-c", conf.string() }, PeerProcess::Stream::Errors);

    const std::string url = "http://127.0.0.1:" + std::to_string(serverPort) + "/note.txt";
    const std::string viaCurl
        = commandOutput("curl -s --http1.0 --retry 5 --retry-connrefused --retry-delay 0 -x http://127.0.0.1:"
            + std::to_string(proxyPort) + " " + url);
    ASSERT_EQ(viaCurl, "through the proxy\n");

    setProxy(
        1, "ftp=ftp://127.0.0.1:1;http=http://127.0.0.1:" + std::to_string(proxyPort) + ";https=https://127.0.0.1:2");
    PHttpRequest request;
    ASSERT_TRUE(request.server().setText("10.255.255.1:80")); // never reached: the proxy is
    request.setPath(url.c_str());
    ASSERT_TRUE(request.get(4096));
    ASSERT_EQ(runToEnd(request).back(), HttpDone);
    EXPECT_EQ(dataOf(request), viaCurl);
    EXPECT_NE(headersOf(request).find("200"), std::string::npos);

    // Without the scheme prefix, or disabled, the request goes straight to the server.
    for (const auto& [enable, text] :
        { std::pair<uint32_t, std::string> { 1, "127.0.0.1:" + std::to_string(proxyPort) },
            std::pair<uint32_t, std::string> { 0, "http://127.0.0.1:" + std::to_string(proxyPort) } }) {
        setProxy(enable, text);
        PHttpRequest direct;
        serveTo(direct, serverPort);
        direct.setPath("/note.txt");
        ASSERT_TRUE(direct.get(4096));
        EXPECT_EQ(runToEnd(direct).back(), HttpDone) << text;
        EXPECT_EQ(dataOf(direct), "through the proxy\n") << text;
    }
}

struct BadServerCase {
    std::vector<std::string> mode; // the peer's arguments
    uint32_t state;
    const char* header;  // null: not checked
    const char* data;    // null: not checked
    const char* warning; // after "HTTP: the reply from http://127.0.0.1:<port>/ "; null: none
};

// A reply is whole only once its header has ended: one cut before that (or none) ends in error,
// one cut in its data only when the header announced more. A header over the cap ends the request
// as a reply too long does.
TEST_F(HttpRequestTest, ServersThatMisbehave)
{
    const BadServerCase cases[] = {
        { { "split-blank" }, HttpDone, "HTTP/1.0 200 OK\r\nServer: peer", "body after the blank line", nullptr },
        { { "no-blank" }, HttpError, "HTTP/1.0 200 OK\r\nServer: peer\r\nX-Last: no blank line follows", "",
            "ended after 60 bytes, before its header was complete; the request ends in error.\n" },
        { { "cut-header" }, HttpError, "HTTP/1.0 200 OK\r\nContent-Le", "",
            "ended after 27 bytes, before its header was complete; the request ends in error.\n" },
        { { "status-only" }, HttpError, "HTTP/1.0 200 OK\r\n", "",
            "ended after 17 bytes, before its header was complete; the request ends in error.\n" },
        { { "empty" }, HttpError, "", "",
            "ended after 0 bytes, before its header was complete; the request ends in error.\n" },
        { { "short-body" }, HttpError, nullptr, nullptr, nullptr },
        { { "reset-body" }, HttpError, nullptr, nullptr, nullptr },
        { { "long-header", std::to_string(1 << 20) }, HttpNoMemory, nullptr, nullptr,
            "has a header of more than the 65536 bytes allowed; the request ends.\n" },
    };
    for (const BadServerCase& c : cases) {
        const std::string& name = c.mode[0];
        PeerProcess peer(pythonPeer("http_peer.py", c.mode));
        RecordingLogger logger;
        PHttpRequest request;
        const int port = portInLine(peer.readLine());
        serveTo(request, port);
        request.setPath("/");
        ASSERT_TRUE(request.get(4096)) << name;
        EXPECT_EQ(runToEnd(request).back(), c.state) << name;
        if (c.header) {
            EXPECT_EQ(headersOf(request), c.header) << name;
            EXPECT_EQ(dataOf(request), c.data) << name;
        }
        if (!c.warning) {
            EXPECT_TRUE(logger.reports.empty()) << name;
            continue;
        }
        ASSERT_EQ(logger.reports.size(), 1u) << name;
        EXPECT_EQ(logger.reports[0].level, "warning") << name;
        EXPECT_EQ(
            logger.reports[0].text, "HTTP: the reply from http://127.0.0.1:" + std::to_string(port) + "/ " + c.warning)
            << name;
    }
}

TEST_F(HttpRequestTest, DataPastTheLongestStringEndsTheRequest)
{
    struct Case {
        std::vector<std::string> reply; // the peer's body arguments: size, declared length
        uint32_t state;
        const char* size;  // as the warning gives it; null: no warning
        uint32_t capacity; // of the data buffer at the end; 0: only at most the cap
    };
    const std::string over = std::to_string(uint64_t(kMaxReplyData) + 2);
    const Case cases[] = {
        { { "endless" }, HttpNoMemory, "at least ", 0 },
        { { "endless", over }, HttpNoMemory, over.c_str(), 4096 }, // refused before any data is kept
        { { "3000000", "3000000" }, HttpDone, nullptr, 3000000 },  // the announced size, at once
    };
    for (const Case& c : cases) {
        const std::string name = c.reply[0] + (c.reply.size() > 1 ? " announcing " + c.reply[1] : "");
        std::vector<std::string> arguments { "body" };
        arguments.insert(arguments.end(), c.reply.begin(), c.reply.end());
        PeerProcess peer(pythonPeer("http_peer.py", arguments));
        RecordingLogger logger;
        PHttpRequest request;
        const int port = portInLine(peer.readLine());
        serveTo(request, port);
        request.setPath("/big");
        ASSERT_TRUE(request.get(4096)) << name;
        // A quarter of a gigabyte through the sanitizers takes a while.
        EXPECT_EQ(runToEnd(request, std::chrono::seconds(300)).back(), c.state) << name;
        if (c.capacity) {
            EXPECT_EQ(request.dataCapacity(), c.capacity) << name;
        }
        EXPECT_LE(request.dataCapacity(), kMaxReplyData) << name;
        if (!c.size) {
            EXPECT_EQ(request.dataLength(), 3000000u) << name;
            EXPECT_TRUE(logger.reports.empty()) << name;
            continue;
        }
        ASSERT_EQ(logger.reports.size(), 1u) << name;
        const std::string& text = logger.reports[0].text;
        EXPECT_EQ(logger.reports[0].level, "warning");
        const std::string prefix
            = "HTTP: the reply from http://127.0.0.1:" + std::to_string(port) + "/big has " + c.size;
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
        EXPECT_NE(text.find("more than the 268435455 a script string can hold"), std::string::npos) << text;
    }
}

// All replies together stay within their budget: with all of it but 24 MiB held by other replies,
// three servers sending without end each end their request in state 10, with a warning naming its
// address, and what the replies hold never passes the budget.
TEST_F(HttpRequestTest, EndlessRepliesAtOnceStayWithinTheirBudget)
{
    NetworkBudget::Pool& pool = NetworkBudget::httpReplyPool();
    ASSERT_EQ(pool.heldByAll(), 0u);
    NetworkBudget others(pool);
    ASSERT_TRUE(others.tryCharge(kTotalHttpReplyBound - (24u << 20)));
    RecordingLogger logger;
    constexpr int kServers = 3;
    std::vector<std::unique_ptr<PeerProcess>> servers;
    std::vector<std::unique_ptr<PHttpRequest>> requests;
    std::vector<int> ports;
    for (int i = 0; i < kServers; ++i) {
        servers.push_back(std::make_unique<PeerProcess>(pythonPeer("http_peer.py", { "body", "endless" })));
        ports.push_back(portInLine(servers.back()->readLine()));
        requests.push_back(std::make_unique<PHttpRequest>());
        serveTo(*requests.back(), ports.back());
        requests.back()->setPath("/endless");
    }
    for (auto& request : requests)
        ASSERT_TRUE(request->get(4096));
    uint64_t most = 0;
    const auto under = [](uint32_t state) { return state >= HttpConnecting && state <= HttpReadingData; };
    ASSERT_TRUE(waitFor([&] {
        most = std::max(most, pool.heldByAll());
        return std::none_of(requests.begin(), requests.end(), [&](auto& request) { return under(request->state()); });
    }));
    EXPECT_LE(most, kTotalHttpReplyBound) << "what the replies hold, as the engine counts it";
    ASSERT_EQ(logger.reports.size(), size_t(kServers));
    for (int i = 0; i < kServers; ++i) {
        EXPECT_EQ(requests[size_t(i)]->state(), HttpNoMemory) << i;
        const std::string prefix
            = "HTTP: the reply from http://127.0.0.1:" + std::to_string(ports[size_t(i)]) + "/endless needs ";
        const std::string suffix = " bytes more, past the 536870912 bytes all replies may hold together; the request "
                                   "ends.\n";
        EXPECT_EQ(std::count_if(logger.reports.begin(), logger.reports.end(),
                      [&](const RecordingLogger::Report& report) {
                          return report.text.rfind(prefix, 0) == 0 && report.text.size() > suffix.size()
                              && report.text.compare(report.text.size() - suffix.size(), suffix.size(), suffix) == 0;
                      }),
            1)
            << i;
    }
    requests.clear();
    EXPECT_EQ(pool.heldByAll(), others.held()) << "requests that go give back what their replies held";
}

TEST_F(HttpRequestTest, OneRequestAtATime)
{
    PlainListener server; // holds the request in the header state until the test goes on
    PHttpRequest request;
    serveTo(request, server.port());
    request.setPath("/");
    ASSERT_TRUE(request.get(4096));
    const int peer = server.accept();
    ASSERT_GE(peer, 0);
    const Bytes wire = "GET / HTTP/1.0\r\n\r\n\r\n";
    ASSERT_EQ(receiveAt(peer, wire.size()), wire);
    ASSERT_TRUE(sendAt(peer, "HTTP/1.0 200 OK\r\n"));
    ASSERT_EQ(stateAfter(request, HttpSent), HttpReadingHeader);
    EXPECT_FALSE(request.get(4096)) << "a request is under way";
    EXPECT_EQ(request.state(), HttpReadingHeader);
    ASSERT_TRUE(sendAt(peer, "Content-Length: 4\r\n\r\ndone"));
    ::close(peer);
    EXPECT_EQ(runToEnd(request).back(), HttpDone);
    EXPECT_EQ(dataOf(request), "done");

    PeerProcess next(pythonPeer("http_peer.py", { "record", "16" }));
    serveTo(request, portInLine(next.readLine()));
    request.setPath("/2");
    ASSERT_TRUE(request.get(4096)) << "after the end a new request starts";
    EXPECT_EQ(dataOf(request), "") << "with empty buffers";
    EXPECT_EQ(runToEnd(request).back(), HttpDone);
    EXPECT_EQ(dataOf(request), "ok");
}

TEST_F(HttpRequestTest, AddressesThatGoNowhere)
{
    PHttpRequest unset;
    EXPECT_FALSE(unset.get(4096));
    EXPECT_EQ(unset.state(), HttpBadAddress);

    const int holder = refusingSocket();
    ASSERT_GE(holder, 0);
    PHttpRequest refused;
    serveTo(refused, boundPort(holder));
    refused.setPath("/");
    EXPECT_TRUE(refused.get(4096));
    EXPECT_EQ(runToEnd(refused).back(), HttpConnectFailed);
    ::close(holder);
}

}
