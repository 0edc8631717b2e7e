// The scheduler against a plain model of it: a list walked from its head for every lookup, stop,
// goto and suspend, and sorted by swapping neighbours of strictly greater order until none is left.
// Random runs drive both with the same choices and must give the same list, the same answers and
// the same stops, in the same order, frame after frame.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/SyscallTable.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int NATIVE_SLICE = 990211;
constexpr int NATIVE_JUMPED = 990212;
constexpr int NATIVE_ON_STOP = 990213;

// A worker sets its on-stop code (goto slot 0) and a goto target (slot 1), then in each slice does
// what the plan says (natives 990211 and 990213) and yields, or starts a worker in mode 3 and waits
// for it when the plan asks for a child.
const char* const WORKERS = R"(
.class Crowd
.method worker()V script static
  push_int8 0
  gotothread_define onstop
  push_int8 1
  gotothread_define jumped
slice:
  syscall 990211
  if_eq wait
  breakhere
  jump slice
wait:
  start_static 3 worker()V
  jump slice
jumped:
  syscall 990212
  jump slice
onstop:
  syscall 990213
  end
)";

constexpr int MAX_THREADS = 40;
constexpr int32_t SHARED_IDS[] = { 7, 8, 9 };

// What the plan does to threads, on the scheduler or on the model. The calls come from the acting
// thread (0 between frames).
class Side {
public:
    struct Facts {
        bool listed = false;
        int32_t id = 0;
        int32_t waitFor = 0;
    };

    virtual ~Side() = default;
    virtual void setId(int32_t id) = 0;
    virtual void setOrder(int32_t order) = 0;
    virtual void stop(int32_t x, int32_t exemptId) = 0;
    virtual int running(int32_t id) = 0;
    virtual int idOf(int32_t handle) = 0;
    virtual void suspend(int mode, int32_t id, int32_t acting) = 0;
    virtual void redirect(int32_t id) = 0;
    // Starts a worker: its handle, or 0.
    virtual int32_t start() = 0;
    virtual void frame() = 0;
    virtual Facts facts(int32_t handle) = 0;
    virtual int threads() = 0;
    // One line per thread in list order, with what the lookups say of it.
    virtual std::vector<std::string> list() = 0;
};

std::string threadLine(
    int32_t handle, int32_t id, int32_t order, bool suspended, bool dead, int32_t waitFor, int idOf, int count)
{
    return std::to_string(handle) + " id " + std::to_string(id) + " order " + std::to_string(order)
        + (suspended ? " suspended" : "") + (dead ? " dead" : "") + " waits " + std::to_string(waitFor) + " idOf "
        + std::to_string(idOf) + " count " + std::to_string(count);
}

// The choices of a run, drawn from a seeded generator, and the log of what came of them. Code that
// is running (a slice in its native, a thread's on-stop code, a thread whose start of a child is
// under way) is never stopped or redirected: that would run a frame inside itself.
class Plan {
public:
    explicit Plan(uint32_t seed)
        : m_random(seed)
    {
    }

    // The actions of a slice of the thread; true when it asks for a child to wait for.
    bool slice(Side& side, int32_t handle)
    {
        m_starting.erase(handle);
        m_lastHandle = std::max(m_lastHandle, handle);
        note("slice " + std::to_string(handle));
        m_running.push_back(handle);
        act(side, handle);
        m_running.pop_back();
        if (m_running.size() < 3 && side.threads() < MAX_THREADS && pick(5) == 0) {
            note("waits " + std::to_string(handle));
            m_starting.insert(handle);
            return true;
        }
        return false;
    }
    void jumped(int32_t handle) { note("jumped " + std::to_string(handle)); }
    // The on-stop code of the thread: often a start first, which may take the handle being stopped.
    void onStop(Side& side, int32_t handle)
    {
        note("on-stop " + std::to_string(handle));
        m_running.push_back(handle);
        if (pick(2) == 0 && m_running.size() < 4 && side.threads() < MAX_THREADS)
            note(std::to_string(handle) + " started " + std::to_string(side.start()));
        act(side, handle);
        m_running.pop_back();
    }
    // Between frames: a start, a stop, or every thread resumed.
    void between(Side& side)
    {
        switch (pick(4)) {
        case 0:
            if (side.threads() < MAX_THREADS)
                note("started " + std::to_string(side.start()));
            break;
        case 1: {
            const int32_t x = pickId();
            note("stop " + std::to_string(x));
            side.stop(x, 0);
            break;
        }
        case 2:
            note("resume all");
            side.suspend(2, -1, 0);
            break;
        }
    }
    void noteList(Side& side)
    {
        for (const std::string& line : side.list())
            note("  " + line);
    }

    std::vector<std::string> log;

private:
    int pick(int n) { return int(m_random() % uint32_t(n)); }
    void note(std::string line) { log.push_back(std::move(line)); }

    // A handle that was given, or one of the next two to be given (the next one often).
    int32_t pickHandle()
    {
        return pick(3) == 0 ? m_lastHandle + 1 : std::max(THREAD_HANDLE_BASE + 1, m_lastHandle + 2 - pick(12));
    }
    int32_t pickId() { return pick(3) == 0 ? pickHandle() : SHARED_IDS[pick(3)]; }

    bool running(Side& side, int32_t handle)
    {
        if (std::find(m_running.begin(), m_running.end(), handle) != m_running.end())
            return true;
        return m_starting.count(handle) && side.facts(handle).listed && side.facts(handle).waitFor == 0;
    }
    // Whether a thread whose code is running would be stopped by stop x sparing exemptId, or
    // redirected by a goto of id x (exemptId: none).
    bool reachesRunningCode(Side& side, int32_t x, int32_t exemptId, bool byHandle)
    {
        std::set<int32_t> candidates(m_running.begin(), m_running.end());
        candidates.insert(m_starting.begin(), m_starting.end());
        for (int32_t handle : candidates) {
            const Side::Facts facts = side.facts(handle);
            if (facts.listed && running(side, handle) && (facts.id == x || (byHandle && handle == x))
                && facts.id != exemptId)
                return true;
        }
        return false;
    }

    // The actions of the thread, whose code runs (it is on m_running).
    void act(Side& side, int32_t handle)
    {
        const std::string who = std::to_string(handle) + " ";
        for (int n = pick(3); n > 0; --n) {
            switch (pick(8)) {
            case 0: {
                const int32_t id = pick(4) == 0 ? handle : pickId();
                note(who + "setthreadid " + std::to_string(id));
                side.setId(id);
                break;
            }
            case 1: {
                const int32_t order = pick(4) - 1;
                note(who + "setthreadorder " + std::to_string(order));
                side.setOrder(order);
                break;
            }
            case 2: {
                const int32_t x = pickId();
                if (reachesRunningCode(side, x, handle, true))
                    break;
                note(who + "stop " + std::to_string(x));
                side.stop(x, handle);
                break;
            }
            case 3: {
                const int32_t id = pickId();
                note(who + "running " + std::to_string(id) + " = " + std::to_string(side.running(id)));
                break;
            }
            case 4: {
                const int32_t of = pickHandle();
                note(who + "threadid " + std::to_string(of) + " = " + std::to_string(side.idOf(of)));
                break;
            }
            case 5: {
                const int mode = 1 + pick(2);
                const int32_t id = pick(5) == 0 ? -1 - pick(2) : pickId();
                note(who + (mode == 1 ? "suspend " : "resume ") + std::to_string(id));
                side.suspend(mode, id, handle);
                break;
            }
            case 6: {
                const int32_t id = pickId();
                if (reachesRunningCode(side, id, 0, false))
                    break;
                note(who + "goto " + std::to_string(id));
                side.redirect(id);
                break;
            }
            case 7:
                if (m_running.size() < 4 && side.threads() < MAX_THREADS)
                    note(who + "started " + std::to_string(side.start()));
                break;
            }
        }
    }

    std::mt19937 m_random;
    int32_t m_lastHandle = THREAD_HANDLE_BASE;
    std::vector<int32_t> m_running; // threads whose native is running, innermost last
    std::set<int32_t> m_starting;   // threads that asked for a child, until their next slice
};

Plan* activePlan = nullptr;
Side* activeSide = nullptr;

// The natives' thread; null (a failure) when a scheduler gone wrong runs a worker's code outside
// its thread or outside a run.
const CVeskoThread* acting()
{
    const CVeskoThread* thread = CVeskoScheduler::currentThread();
    if (!thread || !activePlan) {
        ADD_FAILURE() << "a worker's code ran outside its thread or its run";
        return nullptr;
    }
    return thread;
}

void sliceNative()
{
    const CVeskoThread* thread = acting();
    vmPushInt(thread && activePlan->slice(*activeSide, thread->handle) ? 1 : 0);
}
void jumpedNative()
{
    if (const CVeskoThread* thread = acting())
        activePlan->jumped(thread->handle);
}
void onStopNative()
{
    if (const CVeskoThread* thread = acting())
        activePlan->onStop(*activeSide, thread->handle);
}

// The scheduler itself, through the calls the thread opcodes make.
class Scheduler : public Side {
public:
    void setId(int32_t id) override { CVeskoScheduler::setThreadId(CVeskoScheduler::currentThread(), id); }
    void setOrder(int32_t order) override { CVeskoScheduler::setThreadOrder(CVeskoScheduler::currentThread(), order); }
    void stop(int32_t x, int32_t exemptId) override { CVeskoScheduler::stopThreads(x, exemptId); }
    int running(int32_t id) override { return CVeskoScheduler::countThreads(id); }
    int idOf(int32_t handle) override { return CVeskoScheduler::threadIdOf(handle); }
    void suspend(int mode, int32_t id, int32_t) override { CVeskoScheduler::suspendThreads(mode, id); }
    void redirect(int32_t id) override { CVeskoScheduler::gotoThreads(id, 1); }
    int32_t start() override { return CVeskoScheduler::startStatic("Crowd", "worker()V"); }
    void frame() override { CVeskoScheduler::runFrame(); }
    Facts facts(int32_t handle) override
    {
        for (const CVeskoThread* thread = CVeskoScheduler::head(); thread; thread = thread->next)
            if (thread->handle == handle)
                return { true, thread->id, thread->waitFor };
        return {};
    }
    int threads() override
    {
        int count = 0;
        for (const CVeskoThread* thread = CVeskoScheduler::head(); thread; thread = thread->next)
            ++count;
        return count;
    }
    std::vector<std::string> list() override
    {
        std::vector<std::string> lines;
        for (const CVeskoThread* t = CVeskoScheduler::head(); t; t = t->next)
            lines.push_back(threadLine(t->handle, t->id, t->order, t->suspended, t->state == THREAD_DEAD, t->waitFor,
                CVeskoScheduler::threadIdOf(t->handle), CVeskoScheduler::countThreads(t->id)));
        return lines;
    }
};

// The plain model.
class Model : public Side {
public:
    explicit Model(Plan& plan)
        : m_plan(plan)
    {
    }

    void setId(int32_t id) override { find(m_acting.back())->id = id; }
    void setOrder(int32_t order) override
    {
        find(m_acting.back())->order = order;
        m_resort = true;
    }
    void stop(int32_t x, int32_t exemptId) override
    {
        const int32_t lastBefore = m_lastHandle;
        int stopped = 0;
        for (auto at = m_list.begin(); at != m_list.end(); ++at) {
            if ((at->id == x || at->handle == x) && at->id != exemptId) {
                stopThread(*at);
                ++stopped;
                handleTakenDuringStop += at->handle == x && x > lastBefore;
                startedDuringStop += at->handle > lastBefore;
            }
        }
        stopsOfSeveral += stopped > 1;
    }
    int running(int32_t id) override
    {
        return int(std::count_if(m_list.begin(), m_list.end(), [id](const Thread& t) { return t.id == id; }));
    }
    int idOf(int32_t handle) override
    {
        const Thread* thread = find(handle);
        return thread ? thread->id : 0;
    }
    void suspend(int mode, int32_t id, int32_t acting) override
    {
        for (Thread& t : m_list)
            if ((id < 0 || t.id == id) && (id != -2 || t.handle != acting))
                t.suspended = mode == 1;
    }
    void redirect(int32_t id) override
    {
        for (Thread& t : m_list)
            if (t.id == id)
                t.redirected = true;
    }
    int32_t start() override
    {
        Thread& thread = m_list.emplace_back(Thread { ++m_lastHandle });
        thread.id = thread.handle;
        m_resort = true;
        thread.ran = true;
        runSlice(thread);
        if (!thread.dead)
            return thread.handle;
        m_list.remove_if([&thread](const Thread& t) { return &t == &thread; });
        return 0;
    }
    void frame() override
    {
        for (Thread& t : m_list)
            t.ran = false;
        if (m_resort)
            bubbleSort();
        m_resort = false;
        for (auto at = m_list.begin(); at != m_list.end();) {
            Thread& t = *at;
            if (t.dead) {
                at = m_list.erase(at);
                continue;
            }
            if (t.ran || t.suspended || (t.waitFor != 0 && find(t.waitFor))) {
                ++at;
                continue;
            }
            t.waitFor = 0;
            t.ran = true;
            runSlice(t);
            const auto next = std::next(at);
            if (t.dead)
                m_list.erase(at);
            at = next;
        }
    }
    Facts facts(int32_t handle) override
    {
        const Thread* thread = find(handle);
        return thread ? Facts { true, thread->id, thread->waitFor } : Facts {};
    }
    int threads() override { return int(m_list.size()); }
    // What the runs reached: stops of more than one thread, threads stopped by a walk that started
    // while it went on, among them threads that took the handle stopped.
    int stopsOfSeveral = 0;
    int startedDuringStop = 0;
    int handleTakenDuringStop = 0;

    std::vector<std::string> list() override
    {
        std::vector<std::string> lines;
        for (const Thread& t : m_list)
            lines.push_back(
                threadLine(t.handle, t.id, t.order, t.suspended, t.dead, t.waitFor, idOf(t.handle), running(t.id)));
        return lines;
    }

private:
    struct Thread {
        int32_t handle;
        int32_t id = 0;
        int32_t order = 0;
        int32_t waitFor = 0;
        bool suspended = false;
        bool dead = false;
        bool ran = false;
        bool onStopSet = true;
        bool redirected = false;
    };

    Thread* find(int32_t handle)
    {
        for (Thread& t : m_list)
            if (t.handle == handle)
                return &t;
        return nullptr;
    }
    void runSlice(Thread& thread)
    {
        m_acting.push_back(thread.handle);
        if (thread.redirected) {
            thread.redirected = false;
            m_plan.jumped(thread.handle);
        }
        while (m_plan.slice(*this, thread.handle)) {
            const int32_t child = start();
            if (child != 0) {
                thread.waitFor = child;
                break;
            }
        }
        m_acting.pop_back();
    }
    void stopThread(Thread& thread)
    {
        if (thread.onStopSet && !thread.dead) {
            thread.onStopSet = false;
            m_acting.push_back(thread.handle);
            m_plan.onStop(*this, thread.handle);
            m_acting.pop_back();
        }
        thread.dead = true;
    }
    void bubbleSort()
    {
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (auto at = m_list.begin(); std::next(at) != m_list.end(); ++at) {
                if (at->order > std::next(at)->order) {
                    std::iter_swap(at, std::next(at));
                    swapped = true;
                }
            }
        }
    }

    Plan& m_plan;
    std::list<Thread> m_list;
    bool m_resort = false;
    int32_t m_lastHandle = THREAD_HANDLE_BASE;
    std::vector<int32_t> m_acting; // the thread whose code runs, innermost last
};

// The log of a run of seed on side: a few workers, then frames with choices between them.
std::vector<std::string> runCrowd(uint32_t seed, Side& side, Plan& plan)
{
    activePlan = &plan;
    activeSide = &side;
    for (int i = 0; i < 6; ++i)
        plan.log.push_back("started " + std::to_string(side.start()));
    for (int frame = 0; frame < 30; ++frame) {
        plan.between(side);
        side.frame();
        plan.log.push_back("frame " + std::to_string(frame) + " of seed " + std::to_string(seed));
        plan.noteList(side);
    }
    activePlan = nullptr;
    activeSide = nullptr;
    return plan.log;
}

TEST(SchedulerModelTest, RandomRunsOfIdsStopsSuspendsGotosAndWaitsFollowThePlainList)
{
    registerTestNatives();
    registerSyscall(NATIVE_SLICE, sliceNative);
    registerSyscall(NATIVE_JUMPED, jumpedNative);
    registerSyscall(NATIVE_ON_STOP, onStopNative);
    int stopsOfSeveral = 0, startedDuringStop = 0, handleTakenDuringStop = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::vector<std::string> ours, model;
        {
            ScriptWorld world;
            world.load(WORKERS, "Crowd");
            Plan plan(seed);
            Scheduler scheduler;
            ours = runCrowd(seed, scheduler, plan);
            EXPECT_EQ(world.errors(), std::vector<std::string> {}) << "seed " << seed;
        }
        Plan plan(seed);
        Model plain(plan);
        model = runCrowd(seed, plain, plan);

        const auto [differs, expected] = std::mismatch(ours.begin(), ours.end(), model.begin(), model.end());
        if (differs != ours.end() || expected != model.end()) {
            const size_t at = size_t(differs - ours.begin());
            std::string context;
            for (size_t i = at >= 6 ? at - 6 : 0; i < at; ++i)
                context += ours[i] + "\n";
            ADD_FAILURE() << "seed " << seed << ", after:\n"
                          << context << "ours:  " << (differs != ours.end() ? *differs : "(end)")
                          << "\nmodel: " << (expected != model.end() ? *expected : "(end)");
        }
        stopsOfSeveral += plain.stopsOfSeveral;
        startedDuringStop += plain.startedDuringStop;
        handleTakenDuringStop += plain.handleTakenDuringStop;
    }
    EXPECT_GT(stopsOfSeveral, 20);
    EXPECT_GT(startedDuringStop, 5);
    EXPECT_GT(handleTakenDuringStop, 0);
}

// Sleepers only yield; orders are set on them from outside and some are stopped, and the list after
// each frame must be the plain sort's.
TEST(SchedulerModelTest, RandomOrdersAndStartsGiveTheBubbleSortsOrder)
{
    ScriptWorld world;
    world.load(".class Sleeper\n.method run()V script static\nagain:\n  breakhere\n  jump again\n", "Sleeper");
    std::mt19937 random(2024);
    auto pick = [&random](int n) { return int(random() % uint32_t(n)); };
    std::vector<std::pair<int32_t, int32_t>> model; // handle, order, in list order
    std::set<int32_t> stopped;
    bool resort = false;
    auto threadOf = [](int32_t handle) {
        CVeskoThread* thread = CVeskoScheduler::head();
        while (thread && thread->handle != handle)
            thread = thread->next;
        return thread;
    };
    // Every third frame only starts and stops threads: the new threads of order 0 then go among
    // the others, in front of the first of a higher order, without a re-sort of the whole list.
    for (int frame = 0; frame < 300; ++frame) {
        const bool startsOnly = frame % 3 == 0;
        for (int n = pick(frame < 10 ? 60 : 12); n > 0; --n) {
            const int choice = pick(10);
            if (choice < 3 || model.empty() || (startsOnly && choice < 9)) {
                const int32_t handle = world.start("Sleeper", "run()V");
                model.emplace_back(handle, 0);
                resort = true;
            } else if (choice < 9 || frame % 17 == 0) {
                auto& [handle, order] = model[size_t(pick(int(model.size())))];
                order = pick(6) - 2;
                CVeskoScheduler::setThreadOrder(threadOf(handle), order);
                resort = true;
            } else {
                const int32_t handle = model[size_t(pick(int(model.size())))].first;
                CVeskoScheduler::stopThreads(handle, 0);
                stopped.insert(handle);
            }
        }
        CVeskoScheduler::runFrame();
        for (bool swapped = resort; swapped;) {
            swapped = false;
            for (size_t i = 0; i + 1 < model.size(); ++i) {
                if (model[i].second > model[i + 1].second) {
                    std::swap(model[i], model[i + 1]);
                    swapped = true;
                }
            }
        }
        resort = false;
        std::erase_if(model, [&stopped](const auto& thread) { return stopped.count(thread.first) != 0; });
        stopped.clear();

        std::vector<std::pair<int32_t, int32_t>> ours;
        for (const CVeskoThread* thread = CVeskoScheduler::head(); thread; thread = thread->next) {
            ours.emplace_back(thread->handle, thread->order);
            ASSERT_TRUE(!thread->next || thread->listPosition < thread->next->listPosition)
                << "list positions out of order in frame " << frame;
        }
        ASSERT_EQ(ours, model) << "frame " << frame;
    }
    EXPECT_GT(model.size(), 150u);
}

// An object's threads are stopped when it is deleted, in list order after a re-sort, and a thread
// started on the object by the first one's on-stop code is stopped by the same deletion, last.
TEST(SchedulerModelTest, DeletingAnObjectStopsItsThreadsInListOrder)
{
    registerTestNatives();
    ScriptWorld world;
    world.load(R"(
.class Holder
.static held OBJECT 0
.static restarted INT32 0
.method watch()V script
  syscall 990004
  setthreadorder
  push_int8 0
  gotothread_define onstop
again:
  breakhere
  jump again
onstop:
  thread
  syscall 990001
  push_static restarted
  if_eq done
  push_int8 1
  pop_static restarted
  push_local 0
  start_method 1 watch()V
done:
  end
.method make()V script static
  new Holder
  pop_static held
  push_static held
  start_method 1 watch()V
  push_static held
  start_method 1 watch()V
  push_static held
  start_method 1 watch()V
  start_static 1 other()V
  end
.method other()V script static
  push_int8 0
  gotothread_define gone
idle:
  breakhere
  jump idle
gone:
  thread
  syscall 990001
  end
.method drop()V script static
  push_static held
  delete
  end
)", "Holder");
    valuesToSupply = { { VESKO_INT32, 3 }, { VESKO_INT32, 1 }, { VESKO_INT32, 2 }, { VESKO_INT32, 0 } };
    world.start("Holder", "make()V"); // 5000001, its watchers 5000002..5000004, other() 5000005
    CVeskoScheduler::runFrame();
    world.start("Holder", "drop()V");
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 5000003, 5000004, 5000002, 5000007 }));
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

}
