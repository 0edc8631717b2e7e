// CLumpController: the engine's asset cache. Lumps are asked for by id; missing ones are loaded
// from the sources in the order they were added, idle ones are freed when memory runs short, and
// queued ones are streamed in the spare time of each frame. Memory comes from the fixed heap when
// one is set, otherwise from memAlloc.
#pragma once

#include <cstdint>
#include <map>

#include "assets/Lump.h"
#include "foundation/LinkedList.h"

class CFixedHeap;
class CLumpSource;
class PFileStream;

class CLumpController {
public:
    using PostLoadHook = void (*)(uint8_t* data, unsigned size);
    using GcCallback = void (*)();

    static constexpr int kPreloadStackSize = 100;
    // The preloadStep budget that finishes the current lump at once.
    static constexpr int kFinishBudget = 0x8000000;
    // The speed used until the engine sets one: the engine's own default.
    static constexpr int kDefaultPreloadSpeed = 600;

    CLumpController();
    virtual ~CLumpController();
    CLumpController(const CLumpController&) = delete;
    CLumpController& operator=(const CLumpController&) = delete;

    // Appends the source and makes the controller its owner; the source stays the caller's.
    void addSource(CLumpSource* source);

    CLump* getLump(uint32_t id);
    CLump* getLumpByName(const char* name);
    bool hasLump(uint32_t id);
    const char* lumpName(uint32_t id);
    // Takes over a record made elsewhere (its data from memAlloc, or the fixed heap when set);
    // false when the id is already cached.
    bool addLump(CLump* record);

    bool unloadLump(uint32_t id);
    void unloadUnlocked();
    // Frees idle lumps until at least bytes are freed (-1: no limit); returns the bytes freed.
    int purge(int bytes);

    bool queuePreload(uint32_t id);
    bool cancelPreload(uint32_t id);
    // One step of background loading in at most budget milliseconds; returns what is left of it.
    int preloadStep(int budget);
    void finishPreload(CLump* record);
    void abortPreload(bool unload);
    unsigned preloadBytesLeft() const;
    int preloadPercent(uint32_t id) const;

    int tick(int value);
    bool sourcesHook6(int value);
    bool sourcesHook7(int value);
    bool sourcesHook8(int value);
    int sourcesQuery12(int value);

    void destroy();

    std::map<uint32_t, CLump*> cache;
    CLinkedList<CLumpSource*> sources;
    int32_t loadedCount = 0;
    // Byte counts are 64-bit so that long runs and large caches cannot wrap them.
    uint64_t bytesRead = 0;
    uint64_t bytesCached = 0;
    std::map<uint32_t, PostLoadHook> postLoadHooks;
    uint32_t frameStamp = 0;
    uint32_t preloadStack[kPreloadStackSize] = {};
    int32_t preloadCount = 0;
    uint32_t streamSize = 0;
    uint32_t streamDone = 0;
    CLump* streamLump = nullptr;
    PFileStream* stream = nullptr;
    int32_t preloadSpeed = kDefaultPreloadSpeed;
    int32_t overruns = 0;
    CLumpSource* streamSource = nullptr;
    GcCallback gcCallback = nullptr;
    CFixedHeap* fixedHeap = nullptr; // owned: destroyed with the controller

private:
    // Lump memory from the fixed heap (locked while cached) or memAlloc; null when none is left.
    uint8_t* allocLumpMemory(CLump* record);
    void releaseLumpMemory(uint8_t* data);
    void insertRecord(CLump* record);
    void freeRecord(std::map<uint32_t, CLump*>::iterator position);
    void runPostLoadHook(const CLump* record);
    int startStream(unsigned start, int budget);
    void endCurrentStream();
};
