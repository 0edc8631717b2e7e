// CEngineState: the engine's shared state and the services that work on it alone, as the natives and
// the subsystems above them reach it: the configuration chain, the lump controller with its
// loose-file and archive sources, the three matte layers of the screen with the background's
// memory buffer, the key queue and the mouse state, the sprite list, the display device that the
// window system opens (everything else borrows it) and the sound manager that the shell creates.
//
// The engine object (CEngine, shell/Engine.h) is this state plus its wiring to the subsystems (open,
// createVesko, tick, shutdown), which belongs to the start-up on top of them; code below the start-up
// reaches the state through getEngineState and never the wiring.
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

class CEngineState {
public:
    CEngineState();
    CEngineState(const CEngineState&) = delete;
    CEngineState& operator=(const CEngineState&) = delete;

    // The open display device, null before the window system opens one and after the shutdown
    // closes it. Borrowed by everyone else; the engine is its only owner.
    PDisplayDevice* displayDevice() const { return m_displayDevice.get(); }
    // Takes the device that the window system opened; a device held before is closed and freed.
    void setDisplayDevice(std::unique_ptr<PDisplayDevice> device);
    // Closes the display device (its window, back buffer and surfaces) and frees it, after the
    // screen layers let go of its back buffer (as releaseLayers); nothing without one.
    void closeDisplayDevice();

    // The key queue of engine key codes.
    void pushKey(uint8_t code) { keyQueue.push_back(code); }
    // The oldest code, 0 when the queue is empty.
    uint8_t popKey();
    // The oldest code without taking it, 0 when the queue is empty.
    uint8_t peekKey() const { return keyQueue.empty() ? 0 : keyQueue.front(); }
    bool hasKey() const { return !keyQueue.empty(); }

    // Pixels of the display's back buffer and of the background cache, as 0xRRGGBB or a palette
    // index; 0 outside the buffer and without a display.
    int32_t getDisplayPixel(int32_t x, int32_t y);
    int32_t getScreenPixel(int32_t x, int32_t y);
    void getDisplayPixels(int32_t* values, const EnginePoint* points, int32_t count);
    void getScreenPixels(int32_t* values, const EnginePoint* points, int32_t count);
    // Resizes the display when its size differs and builds the three screen layers on it.
    void resizeVideo(int32_t width, int32_t height);
    // After the display replaced its back buffer (a resize): the root layer and the background
    // cache follow the new buffer; the layers keep their children and the cache its pixels.
    void followDisplayBuffer();
    // The changed areas of the screen layers redrawn and presented.
    void renderLayers();
    // The next render redraws and presents the whole screen: the background and every drawable
    // on it.
    void redrawWholeScreen();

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
    CLinkedList<CSprite*, ListIndex::ByValue> spriteList; // sprites leave it one at a time
    CLinkedList<CPanLumpSource*> archiveSources;
    CConfigChain config;
    bool inputActive = true;
    bool modalActive = false;

protected:
    // The layers emptied and their buffers let go (the children forgotten, as on a resize).
    void releaseLayers();
};

// The engine's state; null before the engine is created and after it is destroyed.
CEngineState* getEngineState();
// Kept by the engine object's creation and destruction; nothing else sets it.
void setEngineState(CEngineState* engine);
