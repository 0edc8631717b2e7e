// The lump cache: lookup and loading through the sources, freeing in purge order, and the
// preload stack streamed within each frame's spare milliseconds.
#include "assets/LumpController.h"

#include <algorithm>
#include <climits>

#include "assets/FixedHeap.h"
#include "assets/LumpKind.h"
#include "assets/LumpSource.h"
#include "foundation/Clock.h"
#include "foundation/FileStream.h"
#include "foundation/IdRanges.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"

namespace {
// Id-range owner of lumps made at run time.
constexpr unsigned kRuntimeLumpOwner = 3;
constexpr const char* kHeapDumpFile = "FixedHeapDump.log";

int clampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// What is left of budget once the clock has moved from start to now.
int budgetLeft(int budget, unsigned start)
{
    // The result can go negative: a budget of 5 with 8 ms gone gives -3.
    return clampToInt(static_cast<int64_t>(budget) - static_cast<int64_t>(getMilliseconds() - start));
}
} // namespace

CLumpController::CLumpController() = default;

CLumpController::~CLumpController()
{
    destroy();
}

// Order matters here. The running stream is ended with its source first. Unlocked records are then
// freed while fixedHeap still exists, since releaseLumpMemory picks the fixed heap or memFree by
// whether fixedHeap is set.
void CLumpController::destroy()
{
    abortPreload(false);
    unloadUnlocked();
    delete fixedHeap;
    fixedHeap = nullptr;
    postLoadHooks.clear();
    sources.clear();
    // Records still locked belong to their users now; they are not freed.
    cache.clear();
    loadedCount = 0;
    bytesCached = 0;
}

void CLumpController::addSource(CLumpSource* source)
{
    // Sources are asked in the order they were added; the first that has a lump and reads it wins.
    sources.pushBack(source);
    source->owner = this;
}

uint8_t* CLumpController::allocLumpMemory(CLump* record)
{
    // With a fixed heap, the block is allocated for the record and kept locked, giving a stable
    // pointer until releaseLumpMemory unlocks and frees it.
    if (fixedHeap) {
        const uint32_t handle = fixedHeap->alloc(record->size, record);
        return handle ? fixedHeap->lock(handle) : nullptr;
    }
    // memAlloc takes an int, so sizes above INT_MAX are refused before the cast.
    if (record->size > static_cast<uint32_t>(INT_MAX)) {
        getLogger()->fatalCode(6, "Out of memory allocating %u bytes", record->size);
        return nullptr;
    }
    return static_cast<uint8_t*>(memAlloc(static_cast<int>(record->size)));
}

void CLumpController::releaseLumpMemory(uint8_t* data)
{
    if (!fixedHeap) {
        memFree(data);
        return;
    }
    const uint32_t handle = fixedHeap->handleOf(data);
    if (handle == 0) {
        getLogger()->fatal("Lump Controller can't find data %p", static_cast<void*>(data));
        return;
    }
    fixedHeap->unlock(handle);
    fixedHeap->free(handle);
}

void CLumpController::insertRecord(CLump* record)
{
    // Overwrites any slot under the same id, so callers check the cache first.
    cache[record->id] = record;
    loadedCount += 1;
    bytesCached += record->size;
}

void CLumpController::runPostLoadHook(const CLump* record)
{
    // Hooks are keyed by the kind mapped with mapLumpKind(…, false), not by the raw kind the
    // source reported.
    const auto hook = postLoadHooks.find(static_cast<uint32_t>(mapLumpKind(static_cast<int>(record->kind), false)));
    if (hook != postLoadHooks.end() && hook->second)
        hook->second(record->data, record->size);
}

CLump* CLumpController::getLump(uint32_t id)
{
    auto cached = cache.find(id);
    if (cached != cache.end()) {
        CLump* record = cached->second;
        record->lastUsed = frameStamp;
        // A hit refreshes lastUsed, which purge reads as the record's age.
        if (!record->streaming)
            return record;
        // A record still streaming is finished first, reading all that is left in one step.
        finishPreload(record);
        // A stream that came up short is dropped with its record unless a user holds it.
        if (cache.find(id) != cache.end())
            return record;
    }
    for (CLumpSource* source : sources) {
        const uint32_t size = source->lumpSize(id);
        if (size == 0)
            continue;
        CLump* record = new CLump();
        record->id = id;
        record->size = size;
        record->data = allocLumpMemory(record);
        // Running out of memory ends the lookup at once, without trying later sources.
        if (!record->data) {
            if (fixedHeap) {
                fixedHeap->dump(kHeapDumpFile);
                getLogger()->fatal("Out of heap memory allocating %d bytes for %d", static_cast<int>(size),
                                   static_cast<int>(id));
            }
            delete record;
            return nullptr;
        }
        // Marks a record read from a source; purge's first pass spares such records.
        record->readOnly = true;
        uint32_t kind = 0;
        // A source that fails to read gives its memory back, and the next source is tried.
        if (!source->readLump(id, record->data, &kind)) {
            releaseLumpMemory(record->data);
            delete record;
            continue;
        }
        record->kind = kind;
        insertRecord(record);
        runPostLoadHook(record);
        record->lastUsed = frameStamp;
        return record;
    }
    return nullptr;
}

CLump* CLumpController::getLumpByName(const char* name)
{
    uint32_t id = 0;
    for (CLumpSource* source : sources) {
        id = source->findId(name);
        if (id != 0)
            break;
    }
    return getLump(id);
}

bool CLumpController::hasLump(uint32_t id)
{
    for (CLumpSource* source : sources) {
        if (source->lumpSize(id) != 0)
            return true;
    }
    return false;
}

const char* CLumpController::lumpName(uint32_t id)
{
    for (CLumpSource* source : sources) {
        if (const char* name = source->lumpName(id))
            return name;
    }
    return nullptr;
}

bool CLumpController::addLump(CLump* record)
{
    // Refuses null and ids already cached; an added record counts in bytesCached, and purge and
    // unload can free it.
    if (!record || cache.count(record->id) != 0)
        return false;
    record->lastUsed = frameStamp;
    insertRecord(record);
    return true;
}

void CLumpController::freeRecord(std::map<uint32_t, CLump*>::iterator position)
{
    CLump* record = position->second;
    // A record being streamed into has its stream ended first; abortPreload(false) leaves the
    // record in the cache, so the erase below is the only one.
    if (record->streaming)
        abortPreload(false);
    cache.erase(position);
    loadedCount -= 1;
    bytesCached -= record->size;
    releaseLumpMemory(record->data);
    releaseId(kRuntimeLumpOwner, static_cast<int>(record->id));
    delete record;
}

bool CLumpController::unloadLump(uint32_t id)
{
    auto position = cache.find(id);
    if (position == cache.end() || position->second->lockCount >= 1)
        return false;
    freeRecord(position);
    return true;
}

void CLumpController::unloadUnlocked()
{
    for (auto position = cache.begin(); position != cache.end();) {
        // The next position is taken before freeRecord erases the current one, since erasing
        // invalidates that iterator.
        auto following = std::next(position);
        if (position->second->lockCount < 1)
            freeRecord(position);
        position = following;
    }
}

int CLumpController::purge(int bytes)
{
    const int64_t wanted = bytes == -1 ? INT_MAX : bytes;
    int64_t freed = 0;
    // Four passes, each less choosy: unlocked records made at run time and unused for 1000 frames,
    // then any unused for 1000, then for 50, then every unlocked one. A record of age 800 is first
    // taken in pass 3. It stops once the freed bytes reach the request; -1 asks for all it can.
    for (int pass = 1; pass <= 4; ++pass) {
        for (auto position = cache.begin(); position != cache.end();) {
            auto following = std::next(position);
            const CLump* record = position->second;
            const int32_t age = static_cast<int32_t>(frameStamp - record->lastUsed);
            const bool take = record->lockCount < 1 && (pass == 1   ? !record->readOnly && age >= 1000
                                                        : pass == 2 ? age >= 1000
                                                        : pass == 3 ? age >= 50
                                                                    : true);
            if (take) {
                freed += record->size;
                freeRecord(position);
                if (freed >= wanted)
                    return clampToInt(freed);
            }
            position = following;
        }
    }
    // Script objects may still hold locks that a full collection gives up; a later purge frees
    // what it unlocked.
    if (gcCallback && fixedHeap)
        gcCallback();
    return clampToInt(freed);
}

bool CLumpController::queuePreload(uint32_t id)
{
    // A negative count is reset before use; the stack is last in, first out, so the id queued last
    // streams first.
    if (preloadCount < 0)
        preloadCount = 0;
    if (preloadCount >= kPreloadStackSize)
        return false;
    preloadStack[preloadCount++] = id;
    return true;
}

bool CLumpController::cancelPreload(uint32_t id)
{
    // Id 0 cancels everything: the running stream is ended, its partial record unloaded, and the
    // stack emptied.
    if (id == 0) {
        abortPreload(true);
        preloadCount = 0;
        return true;
    }
    bool found = false;
    for (int i = 0; i < std::clamp(preloadCount, 0, kPreloadStackSize); ++i) {
        // Other ids are zeroed in place, every copy of them, and startStream skips the zeros; a
        // stream already running for that id goes on.
        if (preloadStack[i] == id) {
            preloadStack[i] = 0;
            found = true;
        }
    }
    return found;
}

int CLumpController::startStream(unsigned start, int budget)
{
    uint32_t id = 0;
    // Pops entries until a nonzero id; an empty stack returns the whole budget without reading the
    // clock.
    while (id == 0 && preloadCount > 0)
        id = preloadStack[--preloadCount];
    if (id == 0)
        return budget;
    if (cache.count(id) != 0)
        return budgetLeft(budget, start);
    for (CLumpSource* source : sources) {
        const uint32_t size = source->lumpSize(id);
        if (size == 0)
            continue;
        // Set before openStream so that endCurrentStream and abortPreload end the stream with the
        // source that opened it.
        streamSource = source;
        uint32_t kind = 0;
        PFileStream* opened = source->openStream(id, &kind);
        if (!opened)
            return budgetLeft(budget, start);
        stream = opened;
        streamSize = size;
        streamDone = 0;
        CLump* record = new CLump();
        record->id = id;
        record->size = size;
        record->kind = kind;
        record->data = allocLumpMemory(record);
        if (!record->data) {
            if (fixedHeap)
                fixedHeap->dump(kHeapDumpFile);
            source->endStream(stream, record);
            delete record;
            stream = nullptr;
            streamLump = nullptr;
            return budgetLeft(budget, start);
        }
        record->readOnly = true;
        record->streaming = true;
        record->lastUsed = frameStamp;
        // Inserted at once with streaming set, so getLump finds it and finishes it on demand
        // rather than loading a second copy.
        insertRecord(record);
        streamLump = record;
        return budgetLeft(budget, start);
    }
    return budgetLeft(budget, start);
}

void CLumpController::endCurrentStream()
{
    CLump* record = streamLump;
    record->streaming = false;
    streamSource->endStream(stream, record);
    stream = nullptr;
    runPostLoadHook(record);
    record->lastUsed = frameStamp;
    streamLump = nullptr;
}

int CLumpController::preloadStep(int budget)
{
    // Finishing a lump that a user asks for does not depend on the speed.
    if (preloadSpeed == 0 && !(budget == kFinishBudget && streamLump))
        return budget;
    const unsigned start = getMilliseconds();
    if (preloadCount < 0)
        preloadCount = 0;
    if (!streamLump)
        return startStream(start, budget);

    const uint64_t left = streamSize - streamDone;
    // preloadSpeed is bytes per millisecond of budget: a budget of 4 at speed 1000 allows 4000
    // bytes, or fewer when less is left. The finishing budget reads everything left.
    const int64_t allowed = static_cast<int64_t>(std::max(budget, 0)) * std::max(preloadSpeed, 0);
    const uint64_t n = budget == kFinishBudget ? left : std::min<uint64_t>(static_cast<uint64_t>(allowed), left);
    if (n > 0) {
        const unsigned got = stream->read(streamLump->data + streamDone, static_cast<unsigned>(n));
        if (got != n) {
            // The file changed under the stream: the partial lump is not kept.
            abortPreload(true);
            return budgetLeft(budget, start);
        }
        streamDone += static_cast<uint32_t>(n);
    }
    // Only a completed lump gets its post-load hook and loses its streaming flag.
    if (streamDone >= streamSize)
        endCurrentStream();

    const int64_t elapsed = getMilliseconds() - start;
    // More than 10 steps over budget cut the speed by a tenth, from 1000 to 900, and restart the
    // count; steps within budget do not reset the count.
    if (elapsed > budget && ++overruns > 10) {
        preloadSpeed -= preloadSpeed / 10;
        overruns = 0;
    }
    return clampToInt(static_cast<int64_t>(budget) - elapsed);
}

void CLumpController::finishPreload(CLump*)
{
    preloadStep(kFinishBudget);
}

void CLumpController::abortPreload(bool unload)
{
    if (!streamLump)
        return;
    CLump* record = streamLump;
    record->streaming = false;
    streamSource->endStream(stream, record);
    streamLump = nullptr;
    stream = nullptr;
    // With unload set, the partial record is freed unless it is locked; freeRecord and destroy
    // pass false and free records themselves.
    if (unload)
        unloadLump(record->id);
}

unsigned CLumpController::preloadBytesLeft() const
{
    return streamLump ? streamSize - streamDone : 0;
}

int CLumpController::preloadPercent(uint32_t id) const
{
    const auto position = cache.find(id);
    if (position == cache.end())
        return 0;
    // A cached record that is not streaming is whole; one that is streaming reports its share
    // read, so 300 of 1000 bytes gives 30.
    if (position->second != streamLump)
        return 100;
    // At least 1 while it streams, under 1 % read too: 0 says the lump is not cached.
    return std::max(1, static_cast<int>(static_cast<uint64_t>(streamDone) * 100 / streamSize));
}

int CLumpController::tick(int value)
{
    // The value is threaded through every source in order, each getting the previous one's result.
    for (CLumpSource* source : sources)
        value = source->tick(value);
    return value;
}

bool CLumpController::sourcesHook6(int value)
{
    // The first source that returns true stops the search; later ones are not called.
    for (CLumpSource* source : sources) {
        if (source->hook6(value))
            return true;
    }
    return false;
}

bool CLumpController::sourcesHook7(int value)
{
    for (CLumpSource* source : sources) {
        if (source->hook7(value))
            return true;
    }
    return false;
}

bool CLumpController::sourcesHook8(int value)
{
    for (CLumpSource* source : sources) {
        if (source->hook8(value))
            return true;
    }
    return false;
}

int CLumpController::sourcesQuery12(int value)
{
    for (CLumpSource* source : sources) {
        // The first nonzero answer is returned; later sources are not asked.
        if (const int answer = source->query12(value))
            return answer;
    }
    return 0;
}
