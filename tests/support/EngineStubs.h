// Test stand-ins for the engine's neighbours: a display device with a 16-bit back buffer in
// memory and a debugger user interface, each recording what the engine asks of it into a shared
// list of call names; a capture of message boxes; and an engine object made for one test.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Logger.h"
#include "render/DisplayDevice.h"
#include "render/MemoryBuffer.h"
#include "shell/Engine.h"
#include "vm/debug/DebugSink.h"

// The calls recorded so far, in order.
extern std::vector<std::string> neighbourCalls;

class RecordingBuffer final : public PDisplayBuffer {
public:
    RecordingBuffer(int32_t width, int32_t height, PixelFormat format) { memory.create(nullptr, width, height, format); }
    bool lock() override;
    void unlock() override;
    PixelBuffer* pixelBuffer() override { return memory.pixelBuffer(); }
    void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) override;
    void fill(uint32_t) override {}

    PMemoryBuffer memory;
    int locks = 0;
};

class RecordingDisplay final : public PDisplayDevice {
public:
    explicit RecordingDisplay(PixelFormat format = 0x8001) : buffer(8, 4, format) { pixelFormat = int32_t(format); }
    void close() override { neighbourCalls.push_back("close"); }
    PDisplayBuffer* displayBuffer() override { return &buffer; }
    bool move(int32_t, int32_t) override { return true; }
    bool resize(int32_t, int32_t) override { return true; }
    void center() override {}
    void flipToGdi() override { neighbourCalls.push_back("flipToGdi"); }
    void restoreSurfaces() override { neighbourCalls.push_back("restoreSurfaces"); }
    void setFocus() override {}
    void activate() override {}
    void deactivate() override {}
    void clear(uint32_t) override {}
    void fillRect(const RECT& rect, uint32_t colour) override;
    void fill(uint32_t) override {}
    void drawLine(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void waitForVerticalBlank() override { neighbourCalls.push_back("vblank"); }
    bool isCursorInside() override { return false; }
    void setListener(PWindowListener*) override {}
    PWindowListener* listener() override { return nullptr; }
    int32_t windowX() override { return 0; }
    int32_t windowY() override { return 0; }
    void setTitle(const char*) override {}

    RecordingBuffer buffer;
};

class RecordingSink final : public CDebugSink {
public:
    void write(uint32_t colour, const char* fmt, ...) override GORVAX_PRINTF(3, 4);
    void attach(CVeskoDebugger*) override { neighbourCalls.push_back("attach"); }
    void showSource(int classHandle) override { neighbourCalls.push_back("showSource " + std::to_string(classHandle)); }
    void showLocation(int, int) override {}
    void release() override { neighbourCalls.push_back("release"); }
    void paused() override {}
    void resumed() override {}
    void registerPage(const char* name, const char*, int, DebugPageHandler) override
    {
        neighbourCalls.push_back(std::string("registerPage ") + name);
    }
    void idle() override { neighbourCalls.push_back("idle"); }

    std::string console;
};

// Captures every message box (caption and text) while it lives; each box answers with its
// default button.
class BoxCapture {
public:
    BoxCapture();
    ~BoxCapture();
    BoxCapture(const BoxCapture&) = delete;
    BoxCapture& operator=(const BoxCapture&) = delete;

    struct Box {
        std::string caption;
        std::string text;
    };
    static std::vector<Box> boxes;
};

// Hands the engine a new display device made from args; the engine owns it from then on (a device
// it held before is closed and freed). The device, for the test to drive.
template <class Device, class... Args>
Device& installDisplay(Args&&... args)
{
    auto owned = std::make_unique<Device>(std::forward<Args>(args)...);
    Device& device = *owned;
    getEngine()->setDisplayDevice(std::move(owned));
    return device;
}

// Creates the engine named name for one test and destroys it (and its neighbours' records) after.
class EngineForTest {
public:
    explicit EngineForTest(const char* name);
    ~EngineForTest();
    EngineForTest(const EngineForTest&) = delete;
    EngineForTest& operator=(const EngineForTest&) = delete;
};
