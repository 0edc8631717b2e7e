// What a title pays for its script threads as it runs more of them, at 10^3 and 10^4 threads:
//   - one call per thread, from a script loop, of threadid (by handle), running, thread_suspend,
//     thread_resume (by id) and stop (by handle), with every thread looping on breakhere;
//   - the first frame after every thread set a random order (each thread sets a new one in every
//     slice, so every timed frame is such a frame);
//   - one thread of order 0 started among threads of orders 1 and up, and the frame that runs it;
//   - three frames of threads that each wait on a child thread (started in mode 3) that skips them.
// Ten times the threads may cost at most 15 times the time. A frame of threads that only loop on
// breakhere, with neither a re-sort nor a wait, is timed as the reference of the frames: its ratio
// is what walking the list and running the slices cost as the threads and their frames outgrow the
// processor's caches. Prints the ratios of processor times; for steady figures run
//   bench_ThreadScheduling --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// (the ratios are then of the medians).
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <utility>

#include "../tests/support/InMemoryTitle.h"
#include "ScriptLoops.h"
#include "TimeRatioReport.h"
#include "vm/VeskoScheduler.h"

namespace {

// The script machine without a display, made once.
void startTitle()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    vmReset();
    vmInit(nullptr);
    createInstance("threadscheduling");
}

// The class Threads<count>:
//   looper()V loops on breakhere;
//   spawn()V starts count loopers, the first one's handle in the static first (their handles follow
//     on from it);
//   threadid()V, running()V, suspend()V, resume()V and stop()V make their call once for each
//     looper, oldest first, with its handle (its id, too);
//   shuffler()V sets a random order from 1 to count in every slice;
//   ordered()V sets a random order from 1 to count once, then loops;
//   zero()V runs one slice more at order 0 and ends;
//   child()V skips three frames and ends in the fourth; parent()V waits for one.
std::string classText(const std::string& name, int count)
{
    const std::string randomOrder
        = "  push_int8 1\n  push_int32 " + std::to_string(count) + "\n  rand_int\n  setthreadorder\n";
    const std::string looper
        = "  push_static first\n" + oldestFirstIndex(count) + "  add_int\n  push_int8 1\n  sub_int\n";
    std::string text = ".class " + name + "\n.static first INT32 0\n";
    text += ".method looper()V script static\nagain:\n  breakhere\n  jump again\n";
    text += ".method spawn()V script static\n.locals INT32 INT32\n  start_static 2 looper()V\n  pop_static first\n";
    if (count > 1)
        text += countedLoop("spawn", count - 1, "  start_static 2 looper()V\n  pop\n");
    text += "  end\n";
    const std::pair<const char*, const char*> calls[]
        = { { "threadid", "threadid\n  pop" }, { "running", "running\n  pop" }, { "suspend", "thread_suspend" },
              { "resume", "thread_resume" }, { "stop", "stop" } };
    for (const auto& [method, call] : calls) {
        text += std::string(".method ") + method + "()V script static\n.locals INT32 INT32\n";
        text += countedLoop(method, count, looper + "  " + call + "\n") + "  end\n";
    }
    text += ".method shuffler()V script static\nshuffle:\n" + randomOrder + "  breakhere\n  jump shuffle\n";
    text += ".method ordered()V script static\n" + randomOrder + "hold:\n  breakhere\n  jump hold\n";
    text += ".method zero()V script static\n  breakhere\n  end\n";
    text += ".method child()V script static\n  push_int8 4\n  breakmany\n  end\n";
    text += ".method parent()V script static\n  start_static 3 child()V\n  end\n";
    return text;
}

// The class of count threads, assembled and loaded the first time; no thread left from before.
std::string freshClass(benchmark::State& state)
{
    startTitle();
    const int count = int(state.range(0));
    const std::string name = "Threads" + std::to_string(count);
    static std::set<std::string> loaded;
    if (loaded.insert(name).second)
        loadScriptClass(classText(name, count), name);
    CVeskoScheduler::releaseAll();
    return name;
}

void start(const std::string& name, int times, const char* method)
{
    for (int i = 0; i < times; ++i)
        CVeskoScheduler::startStatic(name.c_str(), method);
}

// Fails the benchmark unless the list holds count threads and each is as expected.
template <typename Expected>
void checkThreads(benchmark::State& state, Expected expected)
{
    int64_t count = 0;
    bool asExpected = true;
    for (const CVeskoThread* thread = CVeskoScheduler::head(); thread; thread = thread->next, ++count)
        asExpected = asExpected && expected(*thread);
    if (!asExpected || count != state.range(0))
        state.SkipWithError("the threads are not as the runs should have left them");
}

// Times method of the class, a loop over count looping threads; then checks them.
template <typename Expected>
void timeCalls(benchmark::State& state, const char* method, Expected expected)
{
    const std::string name = freshClass(state);
    start(name, 1, "spawn()V");
    for (auto _ : state)
        start(name, 1, method);
    checkThreads(state, expected);
    CVeskoScheduler::releaseAll();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void threadidCalls(benchmark::State& state)
{
    timeCalls(state, "threadid()V", [](const CVeskoThread&) { return true; });
}
void runningCalls(benchmark::State& state)
{
    timeCalls(state, "running()V", [](const CVeskoThread&) { return true; });
}
void suspendCalls(benchmark::State& state)
{
    timeCalls(state, "suspend()V", [](const CVeskoThread& thread) { return thread.suspended; });
}
void resumeCalls(benchmark::State& state)
{
    timeCalls(state, "resume()V", [](const CVeskoThread& thread) { return !thread.suspended; });
}

// Each run stops count new threads.
void stopCalls(benchmark::State& state)
{
    const std::string name = freshClass(state);
    for (auto _ : state) {
        state.PauseTiming();
        CVeskoScheduler::releaseAll();
        start(name, 1, "spawn()V");
        state.ResumeTiming();
        start(name, 1, "stop()V");
    }
    checkThreads(state, [](const CVeskoThread& thread) { return thread.state == THREAD_DEAD; });
    CVeskoScheduler::releaseAll();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Times frames of count threads running method, after one untimed frame; with zeroStart, each
// frame after the start of a thread of order 0.
void timeFrames(benchmark::State& state, const char* method, bool zeroStart)
{
    const std::string name = freshClass(state);
    start(name, int(state.range(0)), method);
    CVeskoScheduler::runFrame();
    for (auto _ : state) {
        if (zeroStart)
            start(name, 1, "zero()V");
        CVeskoScheduler::runFrame();
    }
    CVeskoScheduler::releaseAll();
}

void randomOrderFrame(benchmark::State& state)
{
    timeFrames(state, "shuffler()V", false);
}
void orderZeroStart(benchmark::State& state)
{
    timeFrames(state, "ordered()V", true);
}
// The reference of the frames: a frame of count threads that neither re-sorts nor waits.
void plainFrame(benchmark::State& state)
{
    timeFrames(state, "ordered()V", false);
}

void waitingFrames(benchmark::State& state)
{
    const std::string name = freshClass(state);
    for (auto _ : state) {
        state.PauseTiming();
        CVeskoScheduler::releaseAll();
        start(name, int(state.range(0)), "parent()V");
        state.ResumeTiming();
        for (int frame = 0; frame < 3; ++frame)
            CVeskoScheduler::runFrame();
    }
    int64_t waiting = 0;
    for (const CVeskoThread* thread = CVeskoScheduler::head(); thread; thread = thread->next)
        waiting += thread->waitFor != 0;
    if (waiting != state.range(0))
        state.SkipWithError("a thread stopped waiting before its child ended");
    CVeskoScheduler::releaseAll();
}

BENCHMARK(threadidCalls)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(runningCalls)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(suspendCalls)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(resumeCalls)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(stopCalls)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(randomOrderFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(plainFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(orderZeroStart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(waitingFrames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr TimeRatio kRatios[] = {
    { "threadid, one call a thread: 10^4 / 10^3", "threadidCalls/10000", "threadidCalls/1000", 15 },
    { "running, one call a thread: 10^4 / 10^3", "runningCalls/10000", "runningCalls/1000", 15 },
    { "thread_suspend, one call a thread: 10^4 / 10^3", "suspendCalls/10000", "suspendCalls/1000", 15 },
    { "thread_resume, one call a thread: 10^4 / 10^3", "resumeCalls/10000", "resumeCalls/1000", 15 },
    { "stop, one call a thread: 10^4 / 10^3", "stopCalls/10000", "stopCalls/1000", 15 },
    { "frame after random orders: 10^4 / 10^3", "randomOrderFrame/10000", "randomOrderFrame/1000", 15 },
    { "order-0 start and its frame: 10^4 / 10^3", "orderZeroStart/10000", "orderZeroStart/1000", 15 },
    { "3 frames of threads waiting on a child: 10^4 / 10^3", "waitingFrames/10000", "waitingFrames/1000", 15 },
    { "reference: a frame of looping threads: 10^4 / 10^3", "plainFrame/10000", "plainFrame/1000", 0 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}
