// Script threads and the scheduler: pass order, waits (break counts, wake times, mode-3 waits),
// stop with on-stop code, goto, suspend, ids and orders, the stack check between slices, and a
// thread that starts itself before it yields.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/Interpreter.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace {

// Current time for the scheduler clock; a test sets it before a start or a runFrame to choose when
// breaktime sleepers are due.
unsigned fakeNow = 0;
// Handed to setSchedulerClock so that breaktime reads fakeNow instead of real time, which makes
// wake times exact.
unsigned fakeClock()
{
    return fakeNow;
}

class SchedulerTest : public testing::Test {
protected:
    // Registers the test syscalls as the tests use them: 990001 records the popped value, 990004
    // pushes the next entry of valuesToSupply, 990002 takes a probe of the stack depth, and 990003
    // counts calls.
    void SetUp() override { registerTestNatives(); }

    ScriptWorld world;
};

// Each thread sets its order before yielding, so all four records come from one pass. Expected 4,
// 2, 1, 3: fourth never set an order and runs first, then second (order 1), then first and third,
// which share order 5 and keep their creation order.
TEST_F(SchedulerTest, ThreadsRunByOrderThenByCreation)
{
    world.load(R"(
.class Order
.method first()V script static
  push_int32 5
  setthreadorder
  breakhere
  push_int8 1
  syscall 990001
  end
.method second()V script static
  push_int32 1
  setthreadorder
  breakhere
  push_int8 2
  syscall 990001
  end
.method third()V script static
  push_int32 5
  setthreadorder
  breakhere
  push_int8 3
  syscall 990001
  end
.method fourth()V script static
  breakhere
  push_int8 4
  syscall 990001
  end
)", "Order");
    for (const char* method : { "first()V", "second()V", "third()V", "fourth()V" })
        world.start("Order", method);
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 4, 2, 1, 3 }));
}

// Mode 1 runs the child at once up to its breakhere, so the first pass records 1. The same pass
// does not resume the child, else 2 would appear too. The second pass finishes both threads and
// empties the list.
TEST_F(SchedulerTest, AThreadStartedDuringAPassRunsFromTheNextPass)
{
    world.load(R"(
.class Parent
.method child()V script static
  push_int8 1
  syscall 990001
  breakhere
  push_int8 2
  syscall 990001
  end
.method run()V script static
  breakhere
  start_static 1 child()V
  end
)", "Parent");
    world.start("Parent", "run()V");
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 1 });
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(CVeskoScheduler::head(), nullptr);
}

// Counts of 0, -2 and a non-integer value do not yield, and no error is reported for them. A count
// of n waits n passes before the thread goes on.
TEST_F(SchedulerTest, BreakmanyCounts)
{
    world.load(R"(
.class Many
.method run()V script static
  syscall 990004
  breakmany
  push_int8 7
  syscall 990001
  end
)", "Many");
    struct Case {
        CVeskoValue count;
        int passesBeforeRunning; // 0: no yield at all
    };
    const Case cases[] = {
        { { VESKO_INT32, 0 }, 0 },
        { { VESKO_INT32, static_cast<uint32_t>(-2) }, 0 },
        { { VESKO_ANY, 0 }, 0 },
        { { VESKO_INT32, 1 }, 1 },
        { { VESKO_INT32, 3 }, 3 },
    };
    for (const Case& c : cases) {
        recordedValues.clear();
        // The count reaches the stack through syscall 990004, just before breakmany pops it.
        valuesToSupply = { c.count };
        world.start("Many", "run()V");
        // For a count of 3, the record is still empty before each of three passes and holds 7
        // after the third. With no passes, 7 is recorded during world.start itself.
        for (int pass = 0; pass < c.passesBeforeRunning; ++pass) {
            EXPECT_TRUE(recordedValues.empty()) << "count " << c.count.payload << " pass " << pass;
            CVeskoScheduler::runFrame();
        }
        EXPECT_EQ(recordedInts(), std::vector<int32_t> { 7 }) << "count " << c.count.payload;
    }
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(SchedulerTest, BreaktimeWakesByTheClock)
{
    setSchedulerClock(fakeClock);
    world.load(R"(
.class Sleep
.method run()V script static
  syscall 990004
  breaktime
  push_int8 7
  syscall 990001
  end
)", "Sleep");
    struct Case {
        float seconds;
        unsigned startAt;
        unsigned notYetAt; // 0: runs at the very next pass
        unsigned wakeAt;
    };
    // The wake time is startAt plus seconds times 1000. For example, 1.5 seconds from 1000 gives
    // 2500, so a pass at 2499 leaves the thread asleep. Zero, negative, NaN and infinite durations
    // wake at the next pass. For 0xFFFFFF00 plus 500, the sum wraps to 244, which is already past.
    const Case cases[] = {
        { 1.5f, 1000, 2499, 2500 },
        { 0.0f, 1000, 0, 1000 },
        { -3.0f, 1000, 0, 1000 },
        { std::numeric_limits<float>::quiet_NaN(), 1000, 0, 1000 },
        { std::numeric_limits<float>::infinity(), 1000, 0, 1000 },
        { 0.5f, 0xFFFFFF00u, 0, 0xFFFFFF00u }, // the sum wraps: wakes at once
    };
    for (const Case& c : cases) {
        recordedValues.clear();
        fakeNow = c.startAt;
        // Carries the float's bit pattern as the payload, which is how a VESKO_FLOAT value holds
        // its number.
        valuesToSupply = { { VESKO_FLOAT, std::bit_cast<uint32_t>(c.seconds) } };
        world.start("Sleep", "run()V");
        EXPECT_TRUE(recordedValues.empty());
        if (c.notYetAt) {
            fakeNow = c.notYetAt;
            CVeskoScheduler::runFrame();
            EXPECT_TRUE(recordedValues.empty()) << c.seconds;
        }
        fakeNow = c.wakeAt;
        CVeskoScheduler::runFrame();
        EXPECT_EQ(recordedInts(), std::vector<int32_t> { 7 }) << c.seconds;
    }
}

// Mode 3 starts the new thread and blocks the starter until that thread ends. Where the awaited
// thread sits in the pass order decides whether the waiter resumes in the same pass or the next
// one.
TEST_F(SchedulerTest, AStartInModeThreeWaitsForTheNewThread)
{
    world.load(R"(
.class Wait
.method after()V script static
  breakhere
  push_int8 2
  syscall 990001
  end
.method before()V script static
  push_int32 -1
  setthreadorder
  breakhere
  push_int8 2
  syscall 990001
  end
.method waitAfter()V script static
  start_static 3 after()V
  push_int8 1
  syscall 990001
  end
.method waitBefore()V script static
  start_static 3 before()V
  push_int8 1
  syscall 990001
  end
)", "Wait");
    // The awaited thread runs after the waiter in the list: the waiter goes on one pass later.
    world.start("Wait", "waitAfter()V");
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 2 });
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 2, 1 }));

    // Sorted before the waiter: both in the same pass.
    recordedValues.clear();
    world.start("Wait", "waitBefore()V");
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 2, 1 }));
}

// Slot 0 holds the looper's on-stop code. The value pushed by start_static 2 is handed to stop,
// and the looper's on-stop code then records 9 before the caller records 1.
TEST_F(SchedulerTest, StopRunsOnStopCodeAtOnceAndRemovesTheThreadAtItsTurn)
{
    world.load(R"(
.class Stop
.method looper()V script static
  push_int8 0
  gotothread_define onstop
again:
  breakhere
  jump again
onstop:
  push_int8 9
  syscall 990001
  end
.method run()V script static
  start_static 2 looper()V
  stop
  push_int8 1
  syscall 990001
  end
)", "Stop");
    world.start("Stop", "run()V");
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 9, 1 }));
    // Being stopped does not unlink the thread; it stays at the head, marked dead, until a pass
    // reaches it. That pass returns false because no live thread remains.
    ASSERT_NE(CVeskoScheduler::head(), nullptr);
    EXPECT_EQ(CVeskoScheduler::head()->state, THREAD_DEAD);
    EXPECT_FALSE(CVeskoScheduler::runFrame());
}

// In spared, the first two records show that a thread's id equals its handle and that -1 asks
// about the current thread. Stopping itself by handle does not end spared, so it records 1. In
// joins, running 42 counts three threads: two members and joins itself. The stop by id 42 then
// ends all three, caller included.
TEST_F(SchedulerTest, StopSparesTheCallerOnlyWhileItsIdIsItsHandle)
{
    world.load(R"(
.class Ids
.method member()V script static
  push_int32 42
  setthreadid
again:
  breakhere
  jump again
.method spared()V script static
  thread
  dup
  threadid
  syscall 990001
  push_int32 -1
  threadid
  syscall 990001
  thread
  stop
  push_int8 1
  syscall 990001
  end
.method joins()V script static
  push_int32 42
  setthreadid
  push_int32 42
  running
  syscall 990001
  push_int32 42
  stop
  push_int8 2
  syscall 990001
  end
)", "Ids");
    int spared = world.start("Ids", "spared()V");
    // world.start returns 0 once the started thread has run to its end.
    EXPECT_EQ(spared, 0); // it ran to its end
    ASSERT_EQ(recordedValues.size(), 3u);
    EXPECT_EQ(recordedValues[0].payload, recordedValues[1].payload); // id == handle
    EXPECT_EQ(recordedInts()[2], 1);

    recordedValues.clear();
    world.start("Ids", "member()V");
    world.start("Ids", "member()V");
    world.start("Ids", "joins()V");
    // Three threads had id 42; the stop took the caller along: its last record never came.
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 3 });
    EXPECT_FALSE(CVeskoScheduler::runFrame());
}

// The looper maps slot 3 to escape and loops. run redirects it through gotothread with 0 as the
// thread operand and slot 3. The looper only reaches escape in the next pass. Slots outside 1 to 7
// are refused both when defined and when used.
TEST_F(SchedulerTest, GotoMovesThreadsAndChecksItsTarget)
{
    world.load(R"(
.class Jumper
.method looper()V script static
  push_int8 3
  gotothread_define escape
again:
  breakhere
  jump again
escape:
  push_int8 5
  syscall 990001
  end
.method run()V script static
  push_int32 0
  push_int8 3
  gotothread
  end
.method badSlot()V script static
  push_int8 8
  gotothread_define there
there:
  push_int32 0
  push_int8 9
  gotothread
  end
)", "Jumper");
    world.start("Jumper", "looper()V");
    world.start("Jumper", "run()V");
    EXPECT_TRUE(recordedValues.empty());
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 5 });

    world.start("Jumper", "badSlot()V");
    EXPECT_EQ(world.errors(),
        (std::vector<std::string> { "define goto 8 out of range (1...7)", "thread goto 9 out of range (1...7)" }));
}

// gotothread applies slot 1 to the Short thread as well, and offset 100 lies past Short's code. So
// the jump is refused, the thread's pc stays put, and it later finishes its own path, recording 6.
TEST_F(SchedulerTest, AGotoTargetOutsideTheThreadsCodeIsRefused)
{
    // The slot is defined in a long class and applied to a thread of a short one.
    std::string longClass = ".class Long\n.method define()V script static\n";
    for (int i = 0; i < 40; ++i)
        longClass += "  nop\n";
    longClass += "  push_int8 1\n  gotothread_define far\n  push_int32 0\n  push_int8 1\n  gotothread\n  end\nfar:\n  end\n";
    world.load(longClass, "Long");
    world.load(R"(
.class Short
.method run()V script static
  push_int8 1
  gotothread_define here
here:
  breakhere
  push_int8 6
  syscall 990001
  end
)", "Short");
    world.start("Short", "run()V");
    // The Short thread is the only one alive here, so it is the head.
    CVeskoThread* shortThread = CVeskoScheduler::head();
    int32_t before = shortThread->method->pcOffset;
    shortThread->gotoSlots[1] = 100; // beyond the short class's code
    world.start("Long", "define()V");
    EXPECT_EQ(shortThread->method->pcOffset, before);
    EXPECT_EQ(world.errors(), std::vector<std::string> { "thread goto offset 100 out of range" });
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 6 });
}

// The looper records 1 while it is started. run then suspends every thread but itself with -2,
// records 3 and yields, so the pass records only run's 4. The suspendThreads call with 2 and -1
// lets the looper run again in the following pass.
TEST_F(SchedulerTest, SuspendAllButTheCurrentThread)
{
    world.load(R"(
.class Suspend
.method looper()V script static
again:
  push_int8 1
  syscall 990001
  breakhere
  jump again
.method run()V script static
  push_int32 -2
  thread_suspend
  push_int8 3
  syscall 990001
  breakhere
  push_int8 4
  syscall 990001
  end
)", "Suspend");
    world.start("Suspend", "looper()V");
    world.start("Suspend", "run()V");
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 1, 3, 4 }));
    CVeskoScheduler::suspendThreads(2, -1);
    CVeskoScheduler::runFrame();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 1, 3, 4, 1 }));
}

// The debugger is attached after both starts, so only the check made during the pass can warn.
// leak's second slice leaves two values on the stack, which are dropped before probe runs; probe
// therefore sees depth 0.
TEST_F(SchedulerTest, LeftoverStackValuesAreWarnedAboutAndDropped)
{
    world.load(R"(
.class Leaky
.method leak()V script static
  breakhere
  push_int8 1
  push_int8 2
  breakhere
  end
.method probe()V script static
  breakhere
  syscall 990002
  end
)", "Leaky");
    world.start("Leaky", "leak()V");
    world.start("Leaky", "probe()V");
    RecordingDebugger& debugger = world.attachDebugger();
    CVeskoScheduler::runFrame();
    EXPECT_EQ(debugger.warnings, std::vector<std::string> { "Stack not empty between threads" });
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].stackDepth, 0);
}

// The first thread gets handle 5000001. Under opcode trace, its first slice opens with a separator
// and a banner that gives the thread's number and id. Handles outside 5000000..6999999 yield id 0
// and an error. clearReports leaves that error as the only one.
TEST_F(SchedulerTest, TheFirstThreadHasHandle5000001AndItsBanner)
{
    world.load(".class First\n.method run()V script static\n  thread\n  syscall 990001\n  breakhere\n  end\n", "First");
    RecordingDebugger& debugger = world.attachDebugger();
    debugger.state = DEBUG_OPCODE_TRACE;
    EXPECT_EQ(world.start("First", "run()V"), 5000001);
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 5000001 });
    EXPECT_EQ(CVeskoScheduler::threadIdOf(5000001), 5000001);
    std::vector<std::string> traces = world.traces();
    ASSERT_GE(traces.size(), 3u);
    EXPECT_EQ(traces[0], "---------------------------------------\n");
    EXPECT_EQ(traces[1], "Thread 1 id 5000001\n");
    world.clearReports();
    EXPECT_EQ(CVeskoScheduler::threadIdOf(7000000), 0);
    EXPECT_EQ(world.errors(), std::vector<std::string> { "Thread handle 7000000 out of range (5000000..6999999)" });
}

// Each start_static 1 runs the new thread at once, before the starter reaches breakhere, so the
// calls nest one inside another. After 500 counted calls the nesting limit reports a single error,
// and the depth unwinds back to 0.
TEST_F(SchedulerTest, AThreadThatStartsItselfBeforeYieldingStopsAtTheNestingLimit)
{
    world.load(R"(
.class Again
.method run()V script static
  syscall 990003
  start_static 1 run()V
  breakhere
  end
)", "Again");
    world.start("Again", "run()V");
    EXPECT_EQ(countedCalls, 500);
    EXPECT_EQ(world.errors(), std::vector<std::string> { "Method calls nested too deep" });
    EXPECT_EQ(vmNestingDepth, 0);
}

}
