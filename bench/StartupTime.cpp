// Start-up and quit: the sample title "hello" started from its build folder for one frame
// (`hello -m 1`), through its boot, its first frame and a clean quit, against
//   - a C program on the same SDL that opens a window and the audio output, presents one frame,
//     waits the frame period the sample sets (when it sets one) and quits (peers/sdl_startup_peer.c):
//     wall time and processor time each 1.3 times the peer's or less;
//   - the start of an empty Lua interpreter (`lua5.4 -e ''`), the cost of starting a small process:
//     processor time 2 times Lua's or less.
// Both display cases run: headless (SDL's dummy video driver) and in a window of a private X
// server (Xvfb). Sound goes to SDL's dummy audio driver in both. Each round runs the three programs
// one after another, in an order that turns every round, so that all see the same machine load;
// processor time is user and system time from the child's resource usage. The ratios are of the
// medians of the rounds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "ChildProcessCost.h"
#include "InterleavedRounds.h"
#include "netpeers/PeerProcess.h"

namespace {

constexpr int kRounds = 31;

// The frame period in milliseconds that the sample's code sets with System:setFrameRate (native
// 60001) from a constant pushed just before, or 0 when it sets none.
int sampleFramePeriod()
{
    std::ifstream code(std::string(GORVAX_SOURCE_DIR) + "/samples/hello/hello.vasm");
    std::string line;
    long pushed = 0;
    while (std::getline(code, line)) {
        std::istringstream words(line);
        std::string instruction;
        words >> instruction;
        if (instruction.rfind("push_int", 0) == 0) {
            words >> pushed;
        } else if (instruction == "syscall") {
            long native = 0;
            words >> native;
            if (native == 60001)
                return pushed >= 1 ? int(1000 / pushed) : 0;
        }
    }
    return 0;
}

void prepareEnvironment(const std::string& home)
{
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

MedianRatioTable ratios;

std::vector<double> wallTimes(const std::vector<ChildCost>& costs)
{
    std::vector<double> seconds;
    for (const ChildCost& cost : costs)
        seconds.push_back(cost.wallSeconds);
    return seconds;
}

std::vector<double> processorTimes(const std::vector<ChildCost>& costs)
{
    std::vector<double> seconds;
    for (const ChildCost& cost : costs)
        seconds.push_back(cost.processorSeconds);
    return seconds;
}

void runRounds(benchmark::State& state, const char* display)
{
    const std::string build = benchFolder();
    const std::string titleFolder = build + "/samples/hello";
    prepareEnvironment(build + "/samples/bench-home");
    const std::string period = std::to_string(sampleFramePeriod());
    const std::vector<std::function<std::optional<ChildCost>()>> sides = {
        [&] { return runChild({ "./hello", "-m", "1" }, titleFolder); },
        [&] { return runChild({ build + "/bench_sdl_startup_peer", period }); },
        [&] { return runChild({ "lua5.4", "-e", "" }); },
    };
    const char* const failures[] = {
        "the sample title did not run to a clean quit (build sample_hello)",
        "the SDL peer failed (build bench_sdl_startup_peer)",
        "lua5.4 did not run (scripts/setup-deps.sh installs it)",
    };
    std::vector<std::vector<ChildCost>> costs;
    for (auto _ : state) {
        if (const std::optional<size_t> failed = runInterleaved(kRounds, sides, costs))
            return state.SkipWithError(failures[*failed]);
        state.SetIterationTime(median(wallTimes(costs[0])));
    }
    const double titleWall = median(wallTimes(costs[0])), titleCpu = median(processorTimes(costs[0]));
    const double peerWall = median(wallTimes(costs[1])), peerCpu = median(processorTimes(costs[1]));
    const double luaCpu = median(processorTimes(costs[2]));
    state.counters["title_wall_ms"] = titleWall * 1e3;
    state.counters["peer_wall_ms"] = peerWall * 1e3;
    state.counters["title_cpu_ms"] = titleCpu * 1e3;
    state.counters["peer_cpu_ms"] = peerCpu * 1e3;
    state.counters["lua_cpu_ms"] = luaCpu * 1e3;
    const std::string where = std::string(", ") + display;
    ratios.add("hello 1 / SDL peer, wall time" + where, titleWall, peerWall, 1.3);
    ratios.add("hello 1 / SDL peer, processor time" + where, titleCpu, peerCpu, 1.3);
    ratios.add("hello 1 / lua5.4 -e '', processor time" + where, titleCpu, luaCpu, 2.0);
}

void BM_Headless(benchmark::State& state)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    runRounds(state, "headless");
}

void BM_Xvfb(benchmark::State& state)
{
    PeerProcess server({ "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp" });
    const std::string number = server.readLine();
    if (number.empty())
        return state.SkipWithError("Xvfb did not start (scripts/setup-deps.sh --tests installs it)");
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    runRounds(state, "Xvfb");
}

BENCHMARK(BM_Headless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Xvfb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}

int main(int argc, char** argv)
{
    return runWithMedianRatios(argc, argv, ratios);
}
