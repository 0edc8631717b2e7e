// The collector: cycles go with both destructors, locks and STRUCT records keep what they
// reference, VESKO_ANY elements do not, records made by destructors survive the sweep that made
// them, the interval counts ticks, dangling handles are named, and a long chain is marked without
// deep recursion; after a peak of arrays a collection and the shutdown read only the blocks of
// the table that hold live arrays.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/GarbageCollector.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// The destructor records its receiver (local 0), so `recordedValues` lists the objects whose
// destructors ran, in the order they ran.
const char* const kLinked = R"(
.class Linked
.member other OBJECT 0
.method _delete_()V
  push_local 0
  syscall 990001
  end
)";

// Objects made here are referenced only where a test puts them: on the stack, in a member, in an
// array or under a lock. Any other object is garbage to the next collection.
class GarbageCollectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        registerTestNatives();
        linked = world.load(kLinked, "Linked");
    }

    // The new object is reachable from nothing until a test links, pushes or locks it.
    uint32_t newLinked() { return vmNewObject(static_cast<uint32_t>(linked), nullptr); }
    // This writes the member slot directly, so the link needs no script to run.
    void link(uint32_t from, uint32_t to) { *vmMemberSlot(from, "other") = to; }

    ScriptWorld world;
    int linked = 0;
};

TEST_F(GarbageCollectorTest, AnUnreachableCycleGoesWithBothDestructors)
{
    uint32_t a = newLinked();
    uint32_t b = newLinked();
    link(a, b);
    link(b, a);
    uint32_t kept = newLinked();
    // Pushing `kept` on the VM stack makes it a root, while `a` and `b` reach only each other.
    vmPushValue(VESKO_OBJECT, kept);

    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(a));
    EXPECT_FALSE(vmIsObject(b));
    EXPECT_TRUE(vmIsObject(kept));
    ASSERT_EQ(recordedValues.size(), 2u);
    // The destructors run in the order the objects were made: `a` first, then `b`.
    EXPECT_EQ(recordedValues[0].payload, a);
    EXPECT_EQ(recordedValues[1].payload, b);
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(GarbageCollectorTest, LockedRecordsAndWhatTheyReferenceSurvive)
{
    uint32_t locked = newLinked();
    uint32_t member = newLinked();
    link(locked, member);
    // A lock keeps its record alive and also the objects its members or elements refer to, as the
    // second half checks by unlocking.
    vmLockObject(locked, 1);

    uint32_t lockedArray = vmNewArray(VESKO_OBJECT, 1, 1).handle;
    uint32_t element = newLinked();
    vmArraySet(lockedArray, 1, element);
    vmLockArray(lockedArray, 1);

    vmCollectGarbage();
    for (uint32_t object : { locked, member, element })
        EXPECT_TRUE(vmIsObject(object)) << object;
    EXPECT_TRUE(vmIsArray(lockedArray));

    vmLockObject(locked, 0);
    vmLockArray(lockedArray, 0);
    vmCollectGarbage();
    for (uint32_t object : { locked, member, element })
        EXPECT_FALSE(vmIsObject(object)) << object;
    EXPECT_FALSE(vmIsArray(lockedArray));
}

TEST_F(GarbageCollectorTest, ElementTypesDecideWhatAnArrayReferences)
{
    // Each root array is locked; the inner array is referenced only from its elements.
    struct Case {
        const char* what;
        CVeskoArray* (*makeRoot)();
        bool innerSurvives;
    };
    // A one-dimensional STRUCT record is scanned for handles, so the handle in its second word
    // keeps `inner` alive. The two-dimensional record and the VESKO_ANY element are not scanned
    // this way, so `inner` is collected.
    const Case cases[] = {
        { "1-D STRUCT record field", [] { return CVeskoArray::create(veskoStructType(2), 1, 2); }, true },
        { "2-D STRUCT record field", [] { return CVeskoArray::create(veskoStructType(2), 1, 2, 1, 2); }, false },
        { "VESKO_ANY element", [] { return CVeskoArray::create(VESKO_ANY, 1, 2); }, false },
        { "array element", [] { return CVeskoArray::create(VESKO_ARRAY_BIT | VESKO_INT32, 1, 2); }, true },
    };
    for (const Case& c : cases) {
        CVeskoArray* root = c.makeRoot();
        ASSERT_NE(root, nullptr) << c.what;
        uint32_t inner = vmNewArray(VESKO_INT32, 1, 3).handle;
        uint32_t words[2] = { 0, inner }; // the handle in the second word of the first record
        // At most two elements' worth of bytes are copied, so a 4-byte element type gets 0 and the
        // handle in its two elements.
        std::memcpy(root->elements(), words, std::min<int>(sizeof words, root->elementSize() * 2));
        if (root->elementSize() == 4)
            std::memcpy(root->elements(), &inner, sizeof inner);
        vmLockArray(root->handle(), 1);
        vmCollectGarbage();
        EXPECT_EQ(vmIsArray(inner), c.innerSurvives) << c.what;
        // The root is unlocked so it is collected with the next case's collection and does not
        // stay a root.
        vmLockArray(root->handle(), 0);
    }
    uint32_t object = newLinked();
    CVeskoArray* any = CVeskoArray::create(VESKO_ANY, 1, 1);
    // An object held only as a VESKO_ANY element does not survive, even though its array is
    // locked.
    any->set(1, object);
    vmLockArray(any->handle(), 1);
    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(object));
}

TEST_F(GarbageCollectorTest, ObjectsMadeByDestructorsDuringTheSweepSurviveIt)
{
    int maker = world.load(R"(
.class Maker
.method _delete_()V
  new Maker
  pop
  end
)", "Maker");
    uint32_t first = vmNewObject(static_cast<uint32_t>(maker), nullptr);
    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(first));
    // The object made by the destructor during the sweep is not swept by that same sweep.
    EXPECT_EQ(vmCountObjects(), 1); // the one its destructor made
    vmCollectGarbage();
    EXPECT_EQ(vmCountObjects(), 1); // that one went, and made the next
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(GarbageCollectorTest, TheIntervalCountsTicks)
{
    struct Case {
        int interval;
        std::vector<int> liveAfterTick;
    };
    // With an interval of 3, ticks 1 to 3 leave 1, 2 and 3 objects. On the fourth tick all four
    // unreferenced objects go. An interval of 0 never collects.
    const Case cases[] = {
        { 3, { 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0 } },
        { 0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
    };
    for (const Case& c : cases) {
        // A collection first empties the table so the counts start at zero. The tick counter is
        // reset so collections fall at the same ticks in each case.
        vmCollectGarbage();
        vmGcInterval = c.interval;
        vmTickCount = 0;
        std::vector<int> live;
        for (size_t tick = 0; tick < c.liveAfterTick.size(); ++tick) {
            newLinked();
            vmTick();
            live.push_back(vmCountObjects());
        }
        EXPECT_EQ(live, c.liveAfterTick) << "interval " << c.interval;
    }
}

TEST_F(GarbageCollectorTest, IntervalMinusTwoCollectsBeforeEverySynchronousCall)
{
    world.load(R"(
.class Caller
.method callee()V static
  end
.method run()V script static
  breakhere
  call_static callee()V
  end
)", "Caller");
    // `run` halts at `breakhere`, so the frame below resumes it straight into `call_static`.
    world.start("Caller", "run()V");
    uint32_t loose = newLinked();
    // The interval is set only after `loose` exists, so its disappearance proves that the
    // collection happened inside the frame, before the synchronous call.
    vmGcInterval = -2;
    CVeskoScheduler::runFrame();
    EXPECT_FALSE(vmIsObject(loose));
}

TEST_F(GarbageCollectorTest, TheTraceNamesDanglingHandlesAndTheSteps)
{
    world.load(R"(
.class Holder
.method run()V script static
.locals INT32[]
  syscall 990004
  pop_local 1
  breakhere
  end
)", "Holder");
    uint32_t array = vmNewArray(VESKO_INT32, 1, 2).handle;
    valuesToSupply = { { VESKO_ARRAY_BIT | VESKO_INT32, array } };
    world.start("Holder", "run()V");
    // The array is freed while local 1 of the halted `run` still holds its handle. That handle is
    // the dangling one the trace must name.
    freeArray(array);
    RecordingDebugger& debugger = world.attachDebugger();
    // Only with the debugger in this state does a collection write its steps to the console and
    // name dangling handles in the traces.
    debugger.state = DEBUG_GC_TRACE;
    world.clearReports();
    vmCollectGarbage();
    std::vector<std::string> traces = world.traces();
    std::string expected = "Deleted Array " + std::to_string(array) + " found in Holder:run()V local 1\n";
    EXPECT_NE(std::find(traces.begin(), traces.end(), expected), traces.end());
    EXPECT_EQ(debugger.console.rfind("-------------------------------------------------\nStart Garbage collecting\n", 0), 0u);
    EXPECT_NE(debugger.console.find("Garbage collecting thread 5000001\n"), std::string::npos);
    EXPECT_NE(debugger.console.find("Done Garbage collecting\n"), std::string::npos);
}

TEST_F(GarbageCollectorTest, ALongChainIsMarkedWithoutDeepRecursion)
{
    constexpr int LENGTH = 200000;
    // Each array holds the next one in element 1, so the chain is 200,001 arrays reachable only
    // through the root. Marking it by recursion would need one frame per link.
    uint32_t root = vmNewArray(VESKO_ARRAY_BIT | VESKO_INT32, 1, 1).handle;
    uint32_t previous = root;
    for (int i = 0; i < LENGTH; ++i) {
        uint32_t next = vmNewArray(VESKO_ARRAY_BIT | VESKO_INT32, 1, 1).handle;
        ASSERT_NE(next, 0u);
        vmArraySet(previous, 1, next);
        previous = next;
    }
    vmLockArray(root, 1);
    vmCollectGarbage();
    EXPECT_EQ(vmCountArrays(), LENGTH + 1);
    vmLockArray(root, 0);
    vmCollectGarbage();
    EXPECT_EQ(vmCountArrays(), 0);
}

TEST_F(GarbageCollectorTest, AfterAPeakOnlyBlocksHoldingLiveArraysAreRead)
{
    // This maps a handle to its occupancy block of the array table, counted from the table's first
    // handle.
    auto blockOf = [](uint32_t handle) { return (int64_t(handle) - vmArrayTable.firstHandle()) / OCCUPANCY_BLOCK; };
    // What one collection reads of the array table for one block that holds a live array.
    const uint32_t lone = vmNewArray(VESKO_INT32, 1, 1).handle;
    vmPushValue(VESKO_INT32 | VESKO_ARRAY_BIT, lone);
    int64_t read = vmArrayTable.blocksRead();
    vmCollectGarbage();
    // The cost of one collection with a single live block is measured so the later counts can be
    // stated as multiples of it.
    const int64_t readPerBlock = vmArrayTable.blocksRead() - read;
    ASSERT_GT(readPerBlock, 0);
    vmPopRaw();

    // The peak: 500,000 arrays, of which three far apart stay reachable from the stack.
    constexpr int PEAK = 500000;
    std::set<int64_t> liveBlocks;
    for (int i = 0; i < PEAK; ++i) {
        const uint32_t array = vmNewArray(VESKO_INT32, 1, 1).handle;
        ASSERT_NE(array, 0u);
        // The first, middle and last arrays are kept on the stack, so the three live arrays lie in
        // three different blocks, as asserted below.
        if (i == 0 || i == PEAK / 2 || i == PEAK - 1) {
            vmPushValue(VESKO_INT32 | VESKO_ARRAY_BIT, array);
            liveBlocks.insert(blockOf(array));
        }
    }
    ASSERT_GE(vmArrayTable.slotCount(), PEAK);
    vmCollectGarbage();
    ASSERT_EQ(vmCountArrays(), 3);
    ASSERT_EQ(liveBlocks.size(), 3u);

    // The measurement is taken on the collection after the peak's own collection. That one must
    // read only the three live blocks, not the 500,000 slots the table grew to.
    read = vmArrayTable.blocksRead();
    vmCollectGarbage();
    EXPECT_EQ(vmArrayTable.blocksRead() - read, readPerBlock * 3);
    EXPECT_EQ(vmCountArrays(), 3);

    read = vmArrayTable.blocksRead();
    // Shutdown reads each of the three blocks that hold live arrays exactly once while freeing
    // them.
    vmShutdown();
    EXPECT_EQ(vmArrayTable.blocksRead() - read, 3);
    EXPECT_EQ(vmCountArrays(), 0);
}

}
