// A peer streaming framed messages of 16 MiB at full speed to a title whose receive callback takes
// each as a string, with the engine's frame loop running at 60 frames a second (a frame period of
// 16 ms, the title collecting its garbage every frame) for 6 seconds: the longest gap between two
// frames' starts, the processor time of the longest frame (the work one frame does, which the
// machine's load does not stretch), and the process's peak resident size above what it held before
// the stream, against the receive budget (64 MiB for one connection, 256 MiB for all). The frame
// loop keeps its rate when the frames' work stays within the frame period; the memory holds when
// the peak stays within the budget. A benchmark, not a timed test: its figures are printed, not
// judged.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "../tests/support/InMemoryTitle.h"
#include "ProcessorTimes.h"
#include "net/NetworkConnections.h"
#include "net/layer/MabrinConnection.h"
#include "net/layer/NetworkBudget.h"
#include "netpeers/PeerProcess.h"
#include "shell/Engine.h"
#include "vm/GarbageCollector.h"

namespace {

constexpr uint32_t kMessageBytes = 16u << 20;
constexpr uint32_t kFramePeriodMs = 16;
constexpr auto kStreamTime = std::chrono::seconds(6);

using Clock = std::chrono::steady_clock;

// The title's class: its receive callback takes each message's string and keeps nothing.
const char* const kTaker = R"(
.class Taker
.member taken INT32 0
.method text(OC[)V
.locals OBJECT CHAR[]
.args 2
  push_me taken
  push_int8 1
  add_int
  pop_me taken
  return
)";

// The resident size of the process in bytes.
uint64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

double mebibytes(uint64_t bytes)
{
    return double(bytes) / double(1 << 20);
}

void LargeMessageStream(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    vmReset();
    vmInit(nullptr);
    createInstance("stream");
    CEngine& engine = *getEngine();
    engine.framePeriod = kFramePeriodMs;
    engine.showFrameNumber = false;
    vmGcInterval = 1; // the title collects its garbage every frame
    loadScriptClass(kTaker, "Taker");
    const uint32_t taker = vmNewObject(vmFindClass("Taker"), nullptr);
    vmLockObject(taker, 1);

    for (auto _ : state) {
        PeerProcess peer(pythonPeer("stream_peer.py", { "frames", std::to_string(kMessageBytes) }));
        const int port = portInLine(peer.readLine());
        const uint64_t residentBefore = residentBytes();

        const uint32_t handle = allocConnectionHandle();
        ConnectionInfo* record = newConnectionInfo(handle);
        record->storeCallback(taker, SlotReceive, true, taker, "text(OC[)V");
        auto connection = std::make_unique<PMabrinConnection>(TransportTcp, ModeFramed);
        connection->ensureEndpoint();
        attachConnection(handle, std::move(connection), ProtocolTcp | ProtocolFramed);
        PMabrinAddress address;
        address.set(uint16_t(port), 0x7f000001);
        connectionOfHandle(handle)->connect(address);

        uint64_t peakResident = residentBefore;
        uint64_t peakHeld = 0;
        double longestGapMs = 0;
        double longestWorkMs = 0;
        double workMs = 0;
        int frames = 0;
        const Clock::time_point start = Clock::now();
        Clock::time_point previous = start;
        while (Clock::now() - start < kStreamTime) {
            const Clock::time_point frameStart = Clock::now();
            if (frames > 0)
                longestGapMs
                    = std::max(longestGapMs, std::chrono::duration<double, std::milli>(frameStart - previous).count());
            previous = frameStart;
            const double workStart = threadProcessorSeconds();
            const int left = engine.tick();
            const double work = (threadProcessorSeconds() - workStart) * 1e3;
            longestWorkMs = std::max(longestWorkMs, work);
            workMs += work;
            ++frames;
            peakResident = std::max(peakResident, residentBytes());
            peakHeld = std::max(peakHeld, NetworkBudget::receivePool().heldByAll());
            if (left > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(left));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const uint32_t taken = uint32_t(vmGetObjectInfo(taker).members[1].payload);
        deleteHandle(handle);

        const double growth = mebibytes(peakResident - residentBefore);
        state.counters["longest_gap_ms"] = longestGapMs;
        state.counters["longest_frame_work_ms"] = longestWorkMs;
        state.counters["mean_frame_work_ms"] = workMs / frames;
        state.counters["frames_per_s"] = frames / seconds;
        state.counters["messages_per_s"] = taken / seconds;
        state.counters["peak_resident_growth_MiB"] = growth;
        state.counters["peak_held_MiB"] = mebibytes(peakHeld);
        state.counters["budget_connection_MiB"] = mebibytes(kConnectionReceiveBound);
        state.counters["budget_all_MiB"] = mebibytes(kTotalReceiveBound);
        std::printf("16 MiB messages for %.1f s: %d frames (%.1f a second, period %u ms), longest gap %.1f ms, "
                    "processor time of a frame %.1f ms at most and %.1f ms on average; "
                    "%u messages taken (%.1f MiB/s); peak resident growth %.1f MiB, peak held for the connection "
                    "%.1f MiB, against a budget of %.0f MiB for the connection and %.0f MiB for all: %s\n",
            seconds, frames, frames / seconds, kFramePeriodMs, longestGapMs, longestWorkMs, workMs / frames, taken,
            taken * mebibytes(kMessageBytes) / seconds, growth, mebibytes(peakHeld), mebibytes(kConnectionReceiveBound),
            mebibytes(kTotalReceiveBound), growth <= mebibytes(kTotalReceiveBound) ? "within" : "over");
    }
    networkShutdown();
}

}

BENCHMARK(LargeMessageStream)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
