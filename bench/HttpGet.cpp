// HTTP GET of a 1 MB and a 64 MB body through the HTTP client, against libcurl's easy interface in
// the same process keeping the body in memory (its buffer sized once from Content-Length, as the
// client's reply buffer is). The server is a thread of this process on the loopback interface that
// sends a reply made in memory beforehand, at full speed, and closes the connection. Both sides
// are timed the same way, as whole requests: wall time from the start of the request (connect
// included) to the whole body in memory. Each round makes one request on each side, in an order
// that turns every round; the ratios are of the medians (goal: 1.2 or less). Run it pinned to a
// few processors (taskset -c 2-4): the client's network thread, the server and the waiting main
// thread each take one.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "InterleavedRounds.h"
#include "net/layer/HttpRequest.h"
#include "net/layer/MabrinManager.h"

namespace {

using Clock = std::chrono::steady_clock;

// The body of every reply: the same pseudo-random bytes, as many as the path "/<bytes>" asks.
std::string bodyBytes(size_t size)
{
    std::string body(size, '\0');
    std::mt19937 random(36);
    for (char& c : body)
        c = char(random());
    return body;
}

// One request at a time on 127.0.0.1: reads the request up to its blank line, sends the reply for
// the size in its path whole and closes. Replies are made before the server starts.
class MemoryHttpServer {
public:
    explicit MemoryHttpServer(const std::vector<size_t>& sizes)
    {
        for (size_t size : sizes)
            m_replies[size] = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + std::to_string(size) + "\r\n\r\n" + bodyBytes(size);
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(m_listener, 4) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~MemoryHttpServer()
    {
        if (m_listener >= 0) {
            shutdown(m_listener, SHUT_RDWR);
            if (m_thread.joinable())
                m_thread.join();
            close(m_listener);
        }
    }
    MemoryHttpServer(const MemoryHttpServer&) = delete;
    MemoryHttpServer& operator=(const MemoryHttpServer&) = delete;

    int port() const { return m_port; }

private:
    void serve()
    {
        for (;;) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            answer(connection);
            close(connection);
        }
    }

    void answer(int connection) const
    {
        std::string request;
        char chunk[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
            const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            request.append(chunk, size_t(n));
        }
        const size_t path = request.find(" /");
        const auto reply = path == std::string::npos ? m_replies.end() : m_replies.find(std::stoul(request.substr(path + 2)));
        if (reply == m_replies.end())
            return;
        for (size_t sent = 0; sent < reply->second.size();) {
            const ssize_t n = send(connection, reply->second.data() + sent, reply->second.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::map<size_t, std::string> m_replies;
    std::thread m_thread;
};

// The seconds of one GET through the client, or nothing when the reply is not the body; the
// first request of each size also compares the bytes.
std::optional<double> ourGet(int port, size_t size, bool compare)
{
    PHttpRequest request;
    request.server().set(uint16_t(port), 0x7F000001);
    request.setPath(("/" + std::to_string(size)).c_str());
    const auto start = Clock::now();
    if (!request.get(4096))
        return std::nullopt;
    while (request.state() >= HttpConnecting && request.state() <= HttpReadingData)
        std::this_thread::yield();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (request.state() != HttpDone || request.dataLength() != size)
        return std::nullopt;
    if (compare) {
        std::string body(size + 1, '\0');
        request.data(body.data(), uint32_t(size));
        body.pop_back();
        if (body != bodyBytes(size))
            return std::nullopt;
    }
    return seconds;
}

struct CurlBody {
    CURL* easy;
    std::vector<char> bytes;
};

size_t keepCurlBytes(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<CurlBody*>(user);
    if (body->bytes.capacity() == 0) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(body->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            body->bytes.reserve(size_t(length));
    }
    body->bytes.insert(body->bytes.end(), data, data + size * count);
    return size * count;
}

std::optional<double> curlGet(int port, size_t size, bool compare)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(size);
    const auto start = Clock::now();
    CurlBody body { curl_easy_init(), {} };
    if (!body.easy)
        return std::nullopt;
    curl_easy_setopt(body.easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(body.easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(body.easy, CURLOPT_PROXY, "");
    curl_easy_setopt(body.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(body.easy, CURLOPT_WRITEFUNCTION, keepCurlBytes);
    curl_easy_setopt(body.easy, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(body.easy);
    curl_easy_cleanup(body.easy);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result != CURLE_OK || body.bytes.size() != size)
        return std::nullopt;
    if (compare && std::string(body.bytes.begin(), body.bytes.end()) != bodyBytes(size))
        return std::nullopt;
    return seconds;
}

MedianRatioTable ratios;

void HttpGet(benchmark::State& state)
{
    const size_t size = size_t(state.range(0)) << 20;
    const int rounds = int(state.range(1));
    static MemoryHttpServer server({ size_t(1) << 20, size_t(64) << 20 });
    if (!server.port())
        return state.SkipWithError("no loopback server");
    bool compare = true;
    const std::vector<std::function<std::optional<double>()>> sides = {
        [&] { return ourGet(server.port(), size, compare); },
        [&] { return curlGet(server.port(), size, compare); },
    };
    std::vector<std::vector<double>> seconds;
    for (auto _ : state) {
        // The first round compares the bodies and warms both sides; it is not counted.
        if (runInterleaved(1, sides, seconds))
            return state.SkipWithError("a transfer failed or brought other bytes");
        compare = false;
        if (runInterleaved(rounds, sides, seconds))
            return state.SkipWithError("a transfer failed");
        state.SetIterationTime(median(seconds[0]));
    }
    const double ours = median(seconds[0]), curl = median(seconds[1]);
    state.counters["ours_MB_per_s"] = double(size) / ours / 1e6;
    state.counters["curl_MB_per_s"] = double(size) / curl / 1e6;
    ratios.add("GET " + std::to_string(state.range(0)) + " MB: client / libcurl", ours, curl, 1.2);
}

BENCHMARK(HttpGet)->Args({ 1, 101 })->Args({ 64, 15 })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PMabrinManager::shutdown();
    ratios.print();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
