// The display device and its back buffer as the engine shell sees them: the windowed device, the
// full-screen device and any headless stand-in implement these interfaces.
#pragma once

#include <cstdint>

#include "render/PixelBuffer.h"
#include "render/Rect.h"

class PWindow;
class PWindowListener;

// A pixel surface: lock (counted) before reading or writing its pixel buffer, unlock after.
class PDisplayBuffer {
public:
    virtual ~PDisplayBuffer() = default;
    virtual bool lock() = 0;
    virtual void unlock() = 0;
    // The surface's pixels; valid between lock and unlock.
    virtual PixelBuffer* pixelBuffer() = 0;
    // Copies the source rectangle of the buffer to the screen at (x, y).
    virtual void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) = 0;
    virtual void fill(uint32_t colour) = 0;
};

class PDisplayDevice {
public:
    virtual ~PDisplayDevice() = default;
    // Releases the back buffer and the surfaces and destroys the window.
    virtual void close() = 0;
    virtual PDisplayBuffer* displayBuffer() = 0;
    virtual void move(int32_t x, int32_t y) = 0;
    virtual bool resize(int32_t width, int32_t height) = 0;
    virtual void center() = 0;
    // Full screen: show the desktop before a message box, and the surfaces again after it.
    virtual void flipToGdi() = 0;
    virtual void restoreSurfaces() = 0;
    virtual void setFocus() = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void clear(uint32_t colour) = 0;
    virtual void fillRect(const RECT& rect, uint32_t colour) = 0;
    virtual void fill(uint32_t colour) = 0;
    virtual void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
    virtual void waitForVerticalBlank() = 0;
    virtual bool isCursorInside() = 0;
    virtual void setListener(PWindowListener* listener) = 0;
    virtual PWindowListener* listener() = 0;
    virtual int32_t windowX() = 0;
    virtual int32_t windowY() = 0;
    virtual void setTitle(const char* title) = 0;

    bool fullScreen = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0;
    int32_t width = 0;
    int32_t pixelFormat = -1;
    PWindow* window = nullptr;
};
