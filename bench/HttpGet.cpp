// A GET of 64 MB from a local server (socat sending a reply file) through the HTTP client, against
// `curl --http1.0 -o /dev/null` fetching the same reply from the same server. Counter "ratio": our
// time / curl's (goal <= 1.5); curl's time includes starting it.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/layer/HttpRequest.h"
#include "net/layer/MabrinManager.h"
#include "netpeers/PeerProcess.h"

extern char** environ;

namespace {

constexpr size_t kBodyBytes = size_t(64) << 20;

using Clock = std::chrono::steady_clock;

// The reply file, removed when the program ends.
struct ReplyFile {
    std::filesystem::path path;
    ReplyFile()
        : path(std::filesystem::temp_directory_path() / ("http-get-bench-" + std::to_string(getpid())))
    {
        std::ofstream file(path, std::ios::binary);
        file << "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " << kBodyBytes
             << "\r\n\r\n";
        std::vector<char> block(1 << 20);
        std::mt19937 random(36);
        for (char& c : block)
            c = char(random());
        for (size_t written = 0; written < kBodyBytes; written += block.size())
            file.write(block.data(), std::streamsize(block.size()));
    }
    ~ReplyFile() { std::filesystem::remove(path); }
};

double ourSeconds(int port)
{
    PHttpRequest request;
    request.server().set(uint16_t(port), 0x7F000001);
    request.setPath("/");
    const auto start = Clock::now();
    if (!request.get(4096))
        return -1;
    while (request.state() >= HttpConnecting && request.state() <= HttpReadingData)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return request.state() == HttpDone && request.dataLength() == kBodyBytes ? seconds : -1;
}

double curlSeconds(int port)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::vector<std::string> arguments = { "/usr/bin/curl", "-s", "--http1.0", "-o", "/dev/null", url };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void HttpGet(benchmark::State& state)
{
    static ReplyFile reply;
    PeerProcess server({ "/usr/bin/socat", "-d", "-d", "TCP4-LISTEN:0,bind=127.0.0.1,reuseaddr,fork",
                           "SYSTEM:cat '" + reply.path.string() + "'" },
        PeerProcess::Stream::Errors);
    const int port = portInLine(server.readLineContaining("listening on"));
    if (!port) {
        state.SkipWithError("socat did not start");
        return;
    }
    double ours = 0;
    double curl = 0;
    for (auto _ : state) {
        const double a = ourSeconds(port);
        const double b = curlSeconds(port);
        if (a < 0 || b < 0) {
            state.SkipWithError("a transfer failed");
            break;
        }
        ours += a;
        curl += b;
        state.SetIterationTime(a);
    }
    PMabrinManager::shutdown();
    state.counters["ours_MB_per_s"] = double(kBodyBytes) * double(state.iterations()) / ours / 1e6;
    state.counters["curl_MB_per_s"] = double(kBodyBytes) * double(state.iterations()) / curl / 1e6;
    state.counters["ratio"] = curl > 0 ? ours / curl : 0;
}

BENCHMARK(HttpGet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}
