// CEngine: the single engine object. It owns the configuration chain, the lump controller with its
// loose-file and archive sources, the three matte layers of the screen with the background's
// memory buffer, the debugger, the key queue and the mouse state, and the display device that the
// window system opens (everything else borrows it); it knows the sound manager that the shell
// creates. Start-up creates and opens it and starts the scripts through it, the frame loop ticks it,
// the shutdown destroys it.
//
// The object is shared by the natives and the subsystems above them, which read its fields and call
// its services (keys, pixel reads, resizeVideo). Its wiring to those subsystems belongs to the
// start-up on top of them: construction and destruction, open, createVesko, shutdown, tick,
// activate and debugBreakKey are defined there (Engine.cpp, EngineTick.cpp, DebugBreakKey.cpp),
// so a call of them from below does not link.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "assets/FileLumpSource.h"
#include "assets/LumpController.h"
#include "assets/PanLumpSource.h"
#include "foundation/ConfigChain.h"
#include "foundation/LinkedList.h"
#include "render/MatteLayer.h"
#include "render/MemoryBuffer.h"

class CDebugSink;
class CEngineDebugger;
class CSprite;
class PDisplayDevice;
class PSoundManager;

// Engine error codes; engineErrorText gives their texts.
enum : int {
    ENGINEERR_SYSTEM = 0x10023,
    ENGINEERR_CREATE_VESKO = 0x10024,
    ENGINEERR_COMMAND_LINE = 0x10025,
    ENGINEERR_SOUND_DEVICE = 0x10026,
    ENGINEERR_RESIZE_VIDEO = 0x10027,
    ENGINEERR_GENERIC = 0x10028,
};

// A point of the pixel reads.
struct EnginePoint {
    int32_t x;
    int32_t y;
};

class CEngine {
public:
    explicit CEngine(const char* name);
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // The open display device, null before the window system opens one and after the shutdown
    // closes it. Borrowed by everyone else; the engine is its only owner.
    PDisplayDevice* displayDevice() const { return m_displayDevice.get(); }
    // Takes the device that the window system opened; a device held before is closed and freed.
    void setDisplayDevice(std::unique_ptr<PDisplayDevice> device);
    // Closes the display device (its window, back buffer and surfaces) and frees it, after the
    // screen layers let go of its back buffer (as releaseLayers); nothing without one.
    void closeDisplayDevice();

    // Reads the engine's settings, registers the id ranges and opens the asset store; true.
    bool open();
    // Loose files in developer mode, the "<appName>-*.pan" archives otherwise; true when assets
    // were found.
    bool initAssets();
    // Adds the archive at offset inside the file path as the last source; false when it fails to open.
    bool openBoundPan(const char* path, uint32_t offset);
    // The debugger, the script machine, the natives and the boot of the first class; true.
    bool createVesko(bool normal);
    // Native families' clean-up, script machine shutdown, layers, debugger.
    void shutdown();
    // One frame; the milliseconds left in it (0 or less: none).
    int tick();

    // The key queue of engine key codes.
    void pushKey(uint8_t code) { keyQueue.push_back(code); }
    // The oldest code, 0 when the queue is empty.
    uint8_t popKey();
    bool hasKey() const { return !keyQueue.empty(); }

    // Pixels of the display's back buffer and of the background cache, as 0xRRGGBB or a palette
    // index; 0 outside the buffer and without a display.
    int32_t getDisplayPixel(int32_t x, int32_t y);
    int32_t getScreenPixel(int32_t x, int32_t y);
    void getDisplayPixels(int32_t* values, const EnginePoint* points, int32_t count);
    void getScreenPixels(int32_t* values, const EnginePoint* points, int32_t count);
    // Re-activation repaints the whole screen on the next tick.
    void activate(bool active);
    // Resizes the display when its size differs and builds the three screen layers on it.
    void resizeVideo(int32_t width, int32_t height);
    // After the display replaced its back buffer (a resize): the root layer and the background
    // cache follow the new buffer; the layers keep their children and the cache its pixels.
    void followDisplayBuffer();
    // The changed areas of the screen layers redrawn and presented.
    void renderLayers();
    // The debugger's break key: a step while paused, a break request otherwise.
    void debugBreakKey();

    std::unique_ptr<char[]> appName;
    const char* firstClass = nullptr;
    const char* arguments = nullptr;
    bool running = true;
    bool paused = false;
    bool breakAtStart = false;
    bool debug = false;
    bool normalMode = true;
    bool showFrameNumber = true;
    bool debugKeys = false;
    int32_t loadDelay = 0;
    int32_t heapSize = 2000000;
    bool dither = true;
    int32_t frameCounter = 0;

private:
    // Declared before the layers and the background buffer, which borrow its back buffer, so that
    // it outlives them.
    std::unique_ptr<PDisplayDevice> m_displayDevice;

public:
    PSoundManager* soundManager = nullptr;
    std::unique_ptr<CEngineDebugger> debugger;
    CDebugSink* debugSink = nullptr;
    bool performanceBar = false;
    // The archive sources, owned; declared before the controller so that they outlive it.
    std::vector<std::unique_ptr<CPanLumpSource>> ownedArchives;
    CLumpController lumpController;
    CFileLumpSource fileSource;
    CMatteLayer primaryLayer;
    CMatteLayer foregroundLayer;
    CMatteLayer backgroundLayer;
    PMemoryBuffer backgroundBuffer;
    uint32_t framePeriod = 0;
    uint32_t frameStart = 0;
    std::deque<uint8_t> keyQueue;
    int32_t pressLatch = 0;
    int32_t doubleClickLatch = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    bool leftDown = false;
    bool rightDown = false;
    bool leftClick = false;
    bool rightClick = false;
    bool leftDoubleClick = false;
    bool rightDoubleClick = false;
    bool shiftDown = false;
    bool controlDown = false;
    CLinkedList<CSprite*> spriteList;
    CLinkedList<CPanLumpSource*> archiveSources;
    CConfigChain config;
    bool inputActive = true;
    bool modalActive = false;

private:
    // The layers emptied and their buffers let go (the children forgotten, as on a resize).
    void releaseLayers();
    bool addArchive(const char* path, uint32_t offset);
    void reportLocalAssetProblem();
};

// False when an engine exists already or it cannot be made (reported); true otherwise.
bool createInstance(const char* name);
// Shuts the engine down and destroys it; nothing without one.
void destroyInstance();
// The engine object; null before createInstance and after destroyInstance.
CEngine* getEngine();
// Kept by createInstance and destroyInstance; nothing else sets it.
void setEngineInstance(CEngine* engine);

// The lump controller's collection callback: a script warning, then a full collection.
void lumpCacheGcCallback();
// The fixed heap's purge callback: purges the lump cache by bytes.
int fixedHeapPurgeCallback(int bytes);
// Texts of the engine codes 0x10023 to 0x10028; null for any other.
const char* engineErrorText(int code);
