// The display device and its back buffer as the engine sees them: PGdiDisplay (windowed) and
// PDirectDrawDisplay (full screen) implement PDisplayDevice; PDibBuffer, PDirectDrawBuffer and
// PMemoryBuffer implement PDisplayBuffer.
#pragma once

#include <cstdint>
#include <memory>

#include "pixels/PixelBuffer.h"
#include "pixels/Rect.h"

class PWindow;
class PWindowListener;

// A pixel surface that the renderer draws into and then presents.
class PDisplayBuffer {
public:
    virtual ~PDisplayBuffer() = default;
    // Counted; nested locks are allowed and must be balanced.
    virtual bool lock() = 0;
    virtual void unlock() = 0;
    // The surface's pixels (owned by the buffer); valid between lock and unlock.
    virtual PixelBuffer* pixelBuffer() = 0;
    // Copies rectangle source of the buffer so that its top-left lands at (x, y) of the
    // destination; flags bit 0 outlines the presented rectangle on screen.
    virtual void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) = 0;
    // Every pixel, the bytes between rows included, set to colour 0xRRGGBB in the buffer's format.
    virtual void fill(uint32_t colour) = 0;

    // Added to the destination position by the presents of the two screen buffers.
    int32_t offsetX = 0;
    int32_t offsetY = 0;

protected:
    // The fill of every buffer: (pitch / bytes per pixel) × height pixels of the packed colour; a
    // 24-bit buffer is left unchanged.
    static void fillPixels(const PixelBuffer& pixels, uint32_t colour);
};

// The display: the main window, its back buffer and a few primitives drawn straight on screen.
class PDisplayDevice {
public:
    // Out of line, where the window's type is complete.
    PDisplayDevice();
    virtual ~PDisplayDevice();
    // Releases the back buffer and the surfaces and destroys the window.
    virtual void close() = 0;
    virtual PDisplayBuffer* displayBuffer() = 0;
    // False where the device cannot move (full screen).
    virtual bool move(int32_t x, int32_t y) = 0;
    // False, with the old window and buffer kept, when the new size cannot be had.
    virtual bool resize(int32_t width, int32_t height) = 0;
    virtual void center() = 0;
    // Full screen: before and after a message box.
    virtual void flipToGdi() = 0;
    virtual void restoreSurfaces() = 0;
    virtual void setFocus() = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    // The back buffer and the screen in colour 0xRRGGBB.
    virtual void clear(uint32_t colour) = 0;
    virtual void fillRect(const RECT& rect, uint32_t colour) = 0;
    virtual void fill(uint32_t colour) = 0;
    // Straight onto the screen; colour 0xRRGGBB.
    virtual void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
    virtual void waitForVerticalBlank() = 0;
    virtual bool isCursorInside() = 0;
    // Stores the listener and hands it to the window.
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
    std::unique_ptr<PWindow> window; // the device's own; null while closed
};

// The largest side of a display or buffer, in pixels.
inline constexpr int32_t kMaxDisplaySide = 16384;
