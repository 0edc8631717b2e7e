// One engine frame: the memory-report and debug keys, frame capture, input, network events,
// script threads, animation, sound housekeeping, rendering of the changed screen areas, cache
// trimming and background loading, in that order. Returns the milliseconds left in the frame.
#include "shell/Engine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "assets/FixedHeap.h"
#include "assets/Image.h"
#include "debugger/EngineDebugger.h"
#include "engine/Mouse.h"
#include "engine/SoundManager.h"
#include "foundation/Clock.h"
#include "foundation/FileStream.h"
#include "foundation/Logger.h"
#include "foundation/SystemServices.h"
#include "host/KeyCodes.h"
#include "natives/EngineHooks.h"
#include "net/NetworkPump.h"
#include "render/DisplayDevice.h"
#include "shell/PerformanceBar.h"
#include "sound/ResourceSounds.h"
#include "vm/GarbageCollector.h"
#include "vm/ScriptError.h"
#include "vm/VmLifeCycle.h"

namespace {

bool framesPaused = false;
bool blitRegions = false;
bool frameCapture = false;
int soundCpuSample = 0;

// Megabytes of the memory report: bytes times the float nearest to 1/1046512.
double megabytes(double bytes)
{
    return bytes * double(1.0f / 1046512.0f);
}

void showMemoryReport(CEngine& engine)
{
    vmCollectGarbage();
    const CFixedHeap* heap = engine.lumpController.fixedHeap;
    constexpr size_t kReportSize = 10000;
    std::unique_ptr<char[]> report(new char[kReportSize]);
    std::snprintf(report.get(), kReportSize,
        "TotalRam=%dM, RamUsed=%.2fM\nCacheSize=%.2fM, MaxCacheSize=%.2fM\nFixedHeapSize=%.2fM, "
        "FixedHeapFree=%.2fM\nProcessorFamily=%d, ProcessorSpeed=%d\nA=%d, O=%d, C=%d",
        getFreeMemoryMB(), megabytes(-1.0), megabytes(double(engine.lumpController.bytesCached)),
        megabytes(engine.heapSize), megabytes(heap ? heap->arenaSize() : 0), megabytes(heap ? heap->totalFree() : 0),
        getCpuClass(), getCpuMHz(), vmCountArrays(), vmCountObjects(), vmClassCount());
    getLogger()->messageBox("Info", "%s", report.get());
}

enum class KeyOutcome { Continue, SkipFrame };

// The debug keys act on the oldest key and take it; any other key stays where it is, at the head
// of the queue, for the scripts (while paused it is dropped).
KeyOutcome handleDebugKey(CEngine& engine)
{
    const uint8_t key = engine.peekKey();
    switch (key) {
    case 0:
        engine.popKey();
        return framesPaused ? KeyOutcome::SkipFrame : KeyOutcome::Continue;
    case KEY_F5:
        engine.popKey();
        blitRegions = !blitRegions;
        if (blitRegions)
            engine.primaryLayer.presentFlags = 1;
        else
            engine.primaryLayer.presentFlags &= ~1u;
        return KeyOutcome::Continue;
    case KEY_F7:
        engine.popKey();
        frameCapture = !frameCapture;
        if (vmDebugger)
            vmDebugger->print("Frame capture %s", frameCapture ? "ON" : "OFF");
        return KeyOutcome::Continue;
    case KEY_F8:
        engine.popKey();
        engine.performanceBar = !engine.performanceBar;
        return KeyOutcome::Continue;
    default:
        break;
    }
    if (framesPaused) {
        engine.popKey();
        if (key == KEY_F1) {
            framesPaused = false;
            return KeyOutcome::Continue;
        }
        return key == KEY_F2 ? KeyOutcome::Continue : KeyOutcome::SkipFrame;
    }
    if (key == KEY_F1 || key == KEY_F2) {
        engine.popKey();
        framesPaused = true;
        return KeyOutcome::SkipFrame;
    }
    return KeyOutcome::Continue;
}

// Writes the back buffer as "<appName>-<frame>.bmp" in the current directory.
void captureFrame(CEngine& engine)
{
    char name[300];
    std::snprintf(name, sizeof name, "%s-%06d.bmp", engine.appName.get(), engine.frameCounter);
    std::unique_ptr<PFileStream> stream(openFile(name, PFileStream::ModeWrite));
    PDisplayBuffer* buffer = engine.displayDevice()->displayBuffer();
    if (!stream || !buffer || !buffer->lock())
        return;
    CImage image;
    const PixelBuffer* pixels = buffer->pixelBuffer();
    const bool copied = pixels && image.copyFromBuffer(*pixels);
    buffer->unlock();
    if (copied)
        image.saveBMP(stream.get());
}

// The frame's remaining milliseconds by a fresh clock reading; 0 without a frame period or when
// the clock reads before the frame's start.
int timeLeft(const CEngine& engine)
{
    const uint32_t now = getMilliseconds();
    if (engine.framePeriod == 0 || now < engine.frameStart)
        return 0;
    return int(int64_t(engine.framePeriod) - int64_t(now - engine.frameStart));
}

}

int CEngine::tick()
{
    // The memory-report key (F6) is taken from the head of the queue, as is a 0 there (no key);
    // any other key stays where it is, so that keys reach the scripts in the order they were pressed.
    const uint8_t head = peekKey();
    if (head == KEY_F6 || head == 0)
        popKey();
    if (head == KEY_F6)
        showMemoryReport(*this);
    if (debugKeys && handleDebugKey(*this) == KeyOutcome::SkipFrame)
        return 0;
    if (frameCapture && displayDevice())
        captureFrame(*this);

    ++frameCounter;
    if (showFrameNumber)
        getLogger()->trace("----------------------- Frame number %d -----------------------", frameCounter);
    const uint32_t now = getMilliseconds();
    lumpController.frameStamp = uint32_t(frameCounter);
    frameStart = now;

    if (inputActive)
        pollMouse(*this);
    networkPump(std::max(1, int(framePeriod / 20)));
    deliverInputEvents();
    stampFrameStart();

    const uint32_t vmStart = getMilliseconds();
    vmTick();
    const int vmTime = int(getMilliseconds() - vmStart);

    countTileMapFrame();
    if (debugger && debugger->enabled)
        debugger->idle();
    if (displayDevice()) {
        updateSprites();
        updateResourceSounds();
        renderLayers();
    }

    const uint64_t cached = lumpController.bytesCached;
    if (!lumpController.fixedHeap && heapSize >= 0 && cached > uint64_t(heapSize)) {
        const int64_t excess = int64_t(cached) - heapSize + heapSize / 10;
        lumpController.purge(int(std::min<int64_t>(excess, INT32_MAX)));
    }

    networkPoll(std::max(0, timeLeft(*this)));
    int left = timeLeft(*this);

    if (performanceBar) {
        if (soundManager)
            soundCpuSample = soundManager->cpuPercent();
        if (displayDevice()) {
            const int percent = framePeriod ? int(double(left) / double(framePeriod) * 100.0) : 0;
            updatePerformanceBar(percent, soundCpuSample, vmTime, lumpController.bytesRead, lumpController.bytesCached,
                heapSize);
            lumpController.bytesRead = 0;
        }
    }
    setFrameSpareTime(std::max(0, left));
    if (left > 0) {
        const int budget = lumpController.preloadStep(left);
        left = lumpController.tick(budget);
    }
    return left;
}
