// The lump cache against fake sources: lookup order, purge order and locks, the preload stack and
// its streaming arithmetic, running on the fixed heap, the lump-kind mapping and archive order.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "assets/FixedHeap.h"
#include "assets/LumpController.h"
#include "assets/LumpKind.h"
#include "assets/LumpSource.h"
#include "assets/PanArchiveOrder.h"
#include "foundation/FileStream.h"
#include "foundation/Memory.h"
#include "support/RecordingLogger.h"

namespace {

// An in-memory source: put fills the map, the counters record reads and ended streams, and
// failReads, streams and shortBy switch on failures.
class FakeSource final : public CLumpSource {
public:
    struct Lump {
        std::vector<uint8_t> bytes;
        uint32_t kind = 10;
        std::string name;
    };

    // Replaces any lump already stored under the same id. The default kind is 10.
    void put(uint32_t id, uint32_t size, uint8_t fill = 0xAB, uint32_t kind = 10, std::string name = "")
    {
        lumps[id] = Lump{std::vector<uint8_t>(size, fill), kind, std::move(name)};
    }

    // Scans in ascending id order and returns the first match, or 0 when no lump has the name.
    uint32_t findId(const char* name) override
    {
        for (const auto& [id, lump] : lumps) {
            if (lump.name == name)
                return id;
        }
        return 0;
    }
    uint32_t lumpSize(uint32_t id) override
    {
        const auto found = lumps.find(id);
        return found == lumps.end() ? 0 : static_cast<uint32_t>(found->second.bytes.size());
    }
    // Every call is counted, including failures. Only a successful read is passed to
    // countBytesRead.
    bool readLump(uint32_t id, uint8_t* buffer, uint32_t* kindOut) override
    {
        ++reads;
        const auto found = lumps.find(id);
        if (found == lumps.end() || failReads)
            return false;
        std::copy(found->second.bytes.begin(), found->second.bytes.end(), buffer);
        *kindOut = found->second.kind;
        countBytesRead(static_cast<uint32_t>(found->second.bytes.size()));
        return true;
    }
    // Returns nullptr when streams is off. Otherwise the stream covers the map's own bytes, minus
    // shortBy at the end.
    PFileStream* openStream(uint32_t id, uint32_t* kindOut) override
    {
        const auto found = lumps.find(id);
        if (found == lumps.end() || !streams)
            return nullptr;
        *kindOut = found->second.kind;
        auto* stream = new PFileStream();
        // A stream that ends early stands for a file that shrank after its size was taken.
        stream->openMemory(found->second.bytes.data(), static_cast<unsigned>(found->second.bytes.size()) - shortBy, 0);
        return stream;
    }
    // Every stream handed out by openStream must come back here, where it is counted and deleted.
    void endStream(PFileStream* stream, CLump*) override
    {
        ++endedStreams;
        delete stream;
    }
    const char* lumpName(uint32_t id) override
    {
        const auto found = lumps.find(id);
        return found == lumps.end() || found->second.name.empty() ? nullptr : found->second.name.c_str();
    }
    // Lets the tests check that the controller passes tick on to its sources: with this source
    // tick(10) gives 9, and with no sources it gives 10 back.
    int tick(int value) override { return value - 1; }

    std::map<uint32_t, Lump> lumps;
    int reads = 0;
    int endedStreams = 0;
    bool failReads = false;
    bool streams = true;
    unsigned shortBy = 0;
};

// Builds a record the way a maker of in-memory lumps would. On a successful addLump the controller
// takes it; on a refusal the caller must free the data and the record.
CLump* madeLump(uint32_t id, uint32_t size)
{
    auto* record = new CLump();
    record->id = id;
    record->size = size;
    record->data = static_cast<uint8_t*>(memAlloc(static_cast<int>(size)));
    return record;
}

// The first source that holds an id wins, so id 1 is 10 bytes of 0x11. lastUsed takes frameStamp
// at load and again on every cache hit, and a hit does not read again, so first.reads stays 1.
TEST(LumpController, GetLumpAsksSourcesInOrderAndCachesTheRecord)
{
    FakeSource first, second;
    first.put(1, 10, 0x11);
    second.put(1, 20, 0x22);
    second.put(2, 30, 0x33, 3, "Main.sob");
    CLumpController lumps;
    lumps.addSource(&first);
    lumps.addSource(&second);
    lumps.frameStamp = 7;

    CLump* one = lumps.getLump(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->size, 10u);
    EXPECT_EQ(one->data[0], 0x11);
    EXPECT_TRUE(one->readOnly);
    EXPECT_EQ(one->lastUsed, 7u);
    lumps.frameStamp = 9;
    EXPECT_EQ(lumps.getLump(1), one);
    EXPECT_EQ(one->lastUsed, 9u);
    EXPECT_EQ(first.reads, 1);

    EXPECT_EQ(lumps.getLumpByName("Main.sob"), lumps.getLump(2));
    EXPECT_EQ(lumps.getLump(2)->kind, 3u);
    EXPECT_EQ(lumps.loadedCount, 2);
    // 10 + 30 bytes from lumps 1 and 2. Lump 1 has no name, so lumpName gives nullptr.
    EXPECT_EQ(lumps.bytesCached, 40u);
    EXPECT_EQ(lumps.bytesRead, 40u);
    EXPECT_EQ(lumps.getLump(99), nullptr);
    EXPECT_STREQ(lumps.lumpName(2), "Main.sob");
    EXPECT_EQ(lumps.lumpName(1), nullptr);
}

TEST(LumpController, FailedReadFallsThroughToTheNextSource)
{
    FakeSource broken, good;
    broken.put(5, 10);
    broken.failReads = true;
    good.put(5, 12);
    CLumpController lumps;
    lumps.addSource(&broken);
    lumps.addSource(&good);
    // Only the good source's copy is cached, and only once.
    ASSERT_NE(lumps.getLump(5), nullptr);
    EXPECT_EQ(lumps.getLump(5)->size, 12u);
    EXPECT_EQ(lumps.loadedCount, 1);
}

TEST(LumpController, AddLumpAndHasLump)
{
    FakeSource source;
    source.put(1, 4);
    CLumpController lumps;
    lumps.addSource(&source);
    // A duplicate id is refused and not taken, so bytesCached stays at the first record's 8.
    EXPECT_TRUE(lumps.addLump(madeLump(500000001, 8)));
    CLump* duplicate = madeLump(500000001, 16);
    EXPECT_FALSE(lumps.addLump(duplicate));
    memFree(duplicate->data);
    delete duplicate;
    EXPECT_EQ(lumps.bytesCached, 8u);
    // hasLump answers from the sources rather than the cache: the made lump is cached but unknown
    // to any source, while id 1 is not loaded but its source holds it.
    EXPECT_FALSE(lumps.hasLump(500000001));
    EXPECT_TRUE(lumps.hasLump(1));
    EXPECT_EQ(lumps.tick(10), 9);
    CLumpController empty;
    EXPECT_EQ(empty.tick(10), 10);
}

TEST(LumpController, PurgeTakesMadeThenIdleThenRecentLumps)
{
    FakeSource source;
    source.put(2, 200); // Q: read, idle 1200 frames
    source.put(3, 300); // R: read, idle 60 frames
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.frameStamp = 100;
    lumps.getLump(2);
    lumps.frameStamp = 1240;
    lumps.getLump(3);
    CLump* p = madeLump(1, 100); // P: made in memory, idle 1200 frames
    lumps.frameStamp = 100;
    lumps.addLump(p);
    lumps.frameStamp = 1300;

    // Made lumps go first even when a read lump is just as idle, so exactly P's 100 bytes go. The
    // next purge takes Q's 200 and, still short of 250, R's 300, and returns the full 500 freed.
    EXPECT_EQ(lumps.purge(100), 100);
    EXPECT_EQ(lumps.cache.count(1), 0u);
    EXPECT_EQ(lumps.loadedCount, 2);
    EXPECT_EQ(lumps.purge(250), 500);
    EXPECT_TRUE(lumps.cache.empty());
    EXPECT_EQ(lumps.bytesCached, 0u);
}

TEST(LumpController, PurgeZeroFreesOneAndMinusOneFreesAllUnlocked)
{
    FakeSource source;
    for (uint32_t id = 1; id <= 4; ++id)
        source.put(id, 10);
    CLumpController lumps;
    lumps.addSource(&source);
    for (uint32_t id = 1; id <= 4; ++id)
        lumps.getLump(id);
    // All four were loaded at frameStamp 0. The lock keeps lump 2 through every purge and through
    // unloadLump and unloadUnlocked.
    lumps.getLump(2)->lockCount = 1;

    EXPECT_EQ(lumps.purge(0), 10);
    EXPECT_EQ(lumps.cache.count(1), 0u);
    // -1 frees every unlocked lump that is left, ids 3 and 4, which is 20 bytes.
    EXPECT_EQ(lumps.purge(-1), 20);
    ASSERT_EQ(lumps.cache.size(), 1u);
    EXPECT_FALSE(lumps.unloadLump(2));
    lumps.unloadUnlocked();
    EXPECT_EQ(lumps.cache.count(2), 1u);

    lumps.getLump(2)->lockCount = 0;
    EXPECT_EQ(lumps.purge(-1), 10);
    EXPECT_EQ(lumps.loadedCount, 0);
}

int g_gcCalls = 0;

TEST(LumpController, PurgeThatFallsShortOnAFixedHeapRunsTheCollector)
{
    FakeSource source;
    source.put(1, 10);
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.gcCallback = [] { ++g_gcCalls; };
    g_gcCalls = 0;
    // No fixed heap is set, so falling short does not call the collector.
    lumps.purge(100);
    EXPECT_EQ(g_gcCalls, 0);
    lumps.fixedHeap = CFixedHeap::create(16, 4096);
    lumps.getLump(1)->lockCount = 1;
    // With a fixed heap, the locked lump frees nothing, so the collector runs once. The lock is
    // dropped afterwards so the controller can release the lump.
    EXPECT_EQ(lumps.purge(100), 0);
    EXPECT_EQ(g_gcCalls, 1);
    lumps.getLump(1)->lockCount = 0;
}

TEST(LumpController, PreloadStackHoldsOneHundredAndStreamsLastInFirstOut)
{
    FakeSource source;
    source.streams = false;
    CLumpController lumps;
    lumps.addSource(&source);
    // queuePreload accepts ids without asking any source; the stack holds 100 and refuses the
    // 101st.
    for (uint32_t id = 1; id <= 100; ++id)
        EXPECT_TRUE(lumps.queuePreload(id));
    EXPECT_FALSE(lumps.queuePreload(101));

    source.streams = true;
    source.put(100, 50);
    source.put(99, 50);
    // Only 99 and 100 exist. The step opens 100, the id pushed last.
    lumps.preloadStep(1000);
    ASSERT_NE(lumps.streamLump, nullptr);
    EXPECT_EQ(lumps.streamLump->id, 100u);
}

TEST(LumpController, CancelPreloadClearsEveryCopyOfAnId)
{
    CLumpController lumps;
    lumps.queuePreload(7);
    lumps.queuePreload(8);
    lumps.queuePreload(7);
    // Both copies of 7 become 0 in place, and 8 keeps slot 1 rather than moving down. Id 9 was
    // never queued, so its cancel returns false.
    EXPECT_TRUE(lumps.cancelPreload(7));
    EXPECT_FALSE(lumps.cancelPreload(9));
    EXPECT_EQ(lumps.preloadStack[0], 0u);
    EXPECT_EQ(lumps.preloadStack[1], 8u);
    EXPECT_EQ(lumps.preloadStack[2], 0u);
    // 0 cancels the whole stack and returns true.
    EXPECT_TRUE(lumps.cancelPreload(0));
    EXPECT_EQ(lumps.preloadCount, 0);
}

TEST(LumpController, StreamingCopiesSpeedTimesBudgetAndReportsProgress)
{
    FakeSource source;
    source.put(1, 10000, 0x5A);
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.preloadSpeed = 600;
    EXPECT_EQ(lumps.preloadPercent(1), 0);
    lumps.queuePreload(1);
    // Before queueing the lump is not cached (0). Once its stream is open it reports 1 although
    // nothing has been copied.
    lumps.preloadStep(5); // starts the stream, copies nothing
    EXPECT_EQ(lumps.preloadPercent(1), 1);
    EXPECT_EQ(lumps.preloadBytesLeft(), 10000u);
    // Each step copies speed × budget bytes: 600·5 = 3000 is 30 % of 10000, and 3·600 = 1800 more
    // makes 4800, which is 48 %.
    lumps.preloadStep(5);
    EXPECT_EQ(lumps.streamDone, 3000u);
    EXPECT_EQ(lumps.preloadPercent(1), 30);
    lumps.preloadStep(3);
    EXPECT_EQ(lumps.streamDone, 4800u);
    EXPECT_EQ(lumps.preloadPercent(1), 48);
    // A user that needs the lump now gets it whole.
    CLump* record = lumps.getLump(1);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->streaming);
    EXPECT_EQ(record->data[9999], 0x5A);
    EXPECT_EQ(lumps.preloadPercent(1), 100);
    EXPECT_EQ(source.endedStreams, 1);
    EXPECT_EQ(source.reads, 0);
}

// A large lump read under 1 % is still under way, never "not cached" (0).
TEST(LumpController, ALargeStreamUnderOnePercentReportsOne)
{
    FakeSource source;
    source.put(1, 1000000);
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.preloadSpeed = 100;
    lumps.queuePreload(1);
    lumps.preloadStep(5); // starts the stream
    // Each step copies budget x 100 bytes.
    const std::tuple<int, uint32_t, int> steps[] = { { 5, 500, 1 }, { 90, 9500, 1 }, { 5, 10000, 1 }, { 100, 20000, 2 } };
    for (const auto& [budget, done, percent] : steps) {
        lumps.preloadStep(budget);
        EXPECT_EQ(lumps.streamDone, done);
        EXPECT_EQ(lumps.preloadPercent(1), percent) << done;
    }
}

TEST(LumpController, StreamBudgetArithmeticIsSixtyFourBit)
{
    FakeSource source;
    source.put(1, 4000);
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.preloadSpeed = INT_MAX;
    lumps.queuePreload(1);
    lumps.preloadStep(1);
    // INT_MAX·(INT_MAX − 1) is about 4.6·10^18. Worked in 64 bits, it is cut down to the 4000
    // bytes left, so the lump completes and stays cached.
    lumps.preloadStep(INT_MAX - 1); // budget x speed far beyond 32 bits: copies what is left
    EXPECT_EQ(lumps.streamLump, nullptr);
    EXPECT_EQ(lumps.preloadPercent(1), 100);
    EXPECT_EQ(lumps.cache.at(1)->size, 4000u);
}

TEST(LumpController, StreamThatComesUpShortDropsTheLump)
{
    FakeSource source;
    source.put(1, 1000);
    // The stream holds 990 of the 1000 bytes. The second step leaves no stream and no cached
    // record rather than a record with missing bytes.
    source.shortBy = 10;
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.queuePreload(1);
    lumps.preloadStep(10);
    ASSERT_NE(lumps.streamLump, nullptr);
    lumps.preloadStep(10);
    EXPECT_EQ(lumps.streamLump, nullptr);
    EXPECT_EQ(lumps.cache.count(1), 0u);
    EXPECT_EQ(lumps.loadedCount, 0);
}

TEST(LumpController, OverrunningStepsLowerTheSpeedByATenth)
{
    struct Case {
        int speed;
        int expected;
    };
    // After the run of overruns the speed drops once by speed/10 and the counter resets: 600 − 60
    // = 540, while 9/10 truncates to 0, so 9 stays.
    for (const Case c : {Case{600, 540}, Case{9, 9}}) {
        FakeSource source;
        source.put(1, 100000000);
        CLumpController lumps;
        lumps.addSource(&source);
        lumps.preloadSpeed = c.speed;
        lumps.queuePreload(1);
        lumps.preloadStep(1);
        // A negative budget is always overrun; it copies nothing.
        for (int step = 0; step < 11; ++step)
            lumps.preloadStep(-1);
        EXPECT_EQ(lumps.preloadSpeed, c.expected) << c.speed;
        EXPECT_EQ(lumps.overruns, 0);
    }
}

TEST(LumpController, SpeedZeroSwitchesPreloadingOff)
{
    FakeSource source;
    source.put(1, 10);
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.preloadSpeed = 0;
    lumps.queuePreload(1);
    // With speed 0 a step returns its budget untouched and leaves the queue as it was.
    EXPECT_EQ(lumps.preloadStep(20), 20);
    EXPECT_EQ(lumps.preloadCount, 1);
}

TEST(LumpController, SourceWithoutStreamsDropsTheQueuedId)
{
    FakeSource source;
    source.put(1, 10);
    source.streams = false;
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.queuePreload(1);
    // Without a stream the queued id is dropped and nothing is cached, yet getLump still reads the
    // lump through readLump.
    lumps.preloadStep(10);
    EXPECT_EQ(lumps.preloadCount, 0);
    EXPECT_EQ(lumps.cache.count(1), 0u);
    EXPECT_NE(lumps.getLump(1), nullptr);
}

TEST(LumpController, AbortWhileStreamingUnloadsTheRecord)
{
    FakeSource source;
    source.put(1, 1000);
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.queuePreload(1);
    lumps.preloadStep(10);
    // Cancelling while a lump streams ends its stream and removes the half-filled record.
    EXPECT_TRUE(lumps.cancelPreload(0));
    EXPECT_EQ(lumps.cache.count(1), 0u);
    EXPECT_EQ(source.endedStreams, 1);
}

int g_heapPurgeCalls = 0;
CLumpController* g_heapOwner = nullptr;

TEST(LumpController, RunsOnTheFixedHeapAndPurgesWhenItIsFull)
{
    RecordingLogger logger;
    FakeSource source;
    for (uint32_t id = 1; id <= 5; ++id)
        source.put(id, 300, static_cast<uint8_t>(id));
    CLumpController lumps;
    lumps.addSource(&source);
    lumps.fixedHeap = CFixedHeap::create(8, 1000);
    g_heapOwner = &lumps;
    // The callback is a lambda with no captures, so the controller it purges is reached through
    // g_heapOwner.
    lumps.fixedHeap->purgeCallback = [](int bytes) {
        ++g_heapPurgeCalls;
        return g_heapOwner->purge(bytes);
    };
    g_heapPurgeCalls = 0;
    // 5 × 300 bytes exceed the 1000-byte heap, so loading them forces heap purges. Each record
    // still returns its own fill at the last byte.
    for (uint32_t id = 1; id <= 5; ++id) {
        CLump* record = lumps.getLump(id);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(record->data[299], id);
    }
    EXPECT_GT(g_heapPurgeCalls, 0);
    EXPECT_LE(lumps.bytesCached, 1000u);

    // Nothing can be purged while every lump is locked: the failure is reported, not crashed.
    for (auto& [id, record] : lumps.cache)
        record->lockCount = 1;
    source.put(6, 900);
    EXPECT_EQ(lumps.getLump(6), nullptr);
    ASSERT_FALSE(logger.reports.empty());
    // The failed 900-byte allocation returns nullptr and logs this exact text, with the size and
    // the id.
    EXPECT_EQ(logger.reports.back().text, "Out of heap memory allocating 900 bytes for 6");
    for (auto& [id, record] : lumps.cache)
        record->lockCount = 0;
    lumps.unloadUnlocked();
    // Even with the cache emptied, the heap's free total ends 56 bytes short of its 1000, and the
    // test pins that figure.
    EXPECT_EQ(lumps.fixedHeap->totalFree(), 1000u - 56u);
}

int g_hookSize = -1;

TEST(LumpController, PostLoadHookRunsByMappedKind)
{
    installLumpKindHook(lumpKindHook);
    FakeSource source;
    source.put(1, 12, 0, 2);
    CLumpController lumps;
    lumps.addSource(&source);
    // Kind 2 maps to 2 with either flag, so the hook at index 2 runs with the lump's data and its
    // size, 12.
    lumps.postLoadHooks[2] = [](uint8_t*, unsigned size) { g_hookSize = static_cast<int>(size); };
    lumps.getLump(1);
    EXPECT_EQ(g_hookSize, 12);
    installLumpKindHook(nullptr);
}

TEST(LumpKindMapping, ArchiveAndEngineKinds)
{
    struct Case {
        int kind;
        bool fromArchive;
        int expected;
    };
    // DATA (10) stands for itself as 1 to 9 do, so that a title's DATA lumps read the same packed as loose.
    for (const Case c : {Case{1, true, 1}, Case{9, true, 9}, Case{10, true, 10}, Case{11, true, 0}, Case{14, true, 1000},
                         Case{1000, true, 0}, Case{1, false, 1}, Case{10, false, 10}, Case{11, false, 0}, Case{14, false, 0},
                         Case{1000, false, 14}, Case{0, false, 0}})
        EXPECT_EQ(lumpKindHook(c.kind, c.fromArchive), c.expected) << c.kind << " " << c.fromArchive;
    installLumpKindHook(nullptr);
    // With no hook, mapLumpKind gives 0 even for 8. The hook is cleared at the end so later tests
    // start without it.
    EXPECT_EQ(mapLumpKind(8, true), 0);
    installLumpKindHook(lumpKindHook);
    EXPECT_EQ(mapLumpKind(14, true), 1000);
    installLumpKindHook(nullptr);
}

TEST(PanArchiveOrder, HighestNumberFirst)
{
    std::vector<std::string> names = {"t-000000.pan", "t-000003.pan", "t-000001.pan", "t-000001-2.pan"};
    // Names sort by number, highest first, and at equal numbers the "-2" name comes before the
    // plain one. comesBefore is strict, so a name never comes before itself.
    sortPanArchiveNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"t-000003.pan", "t-000001-2.pan", "t-000001.pan", "t-000000.pan"}));
    EXPECT_FALSE(panArchiveComesBefore("t-000001.pan", "t-000001.pan"));
}

} // namespace
