// PGdiDisplay: the windowed display device. On this platform it is an SDL window (borderless at
// the top-left corner when opened full screen) whose back buffer is a PDibBuffer presented to the
// window's screen surface.
#pragma once

#include <memory>

#include "render/DibBuffer.h"
#include "render/DisplayDevice.h"

class PWindow;

class PGdiDisplay final : public PDisplayDevice {
public:
    PGdiDisplay();
    ~PGdiDisplay() override;
    PGdiDisplay(const PGdiDisplay&) = delete;
    PGdiDisplay& operator=(const PGdiDisplay&) = delete;

    // The window with a client area of width × height and a back buffer of that size in format;
    // false (nothing left open) when either cannot be made.
    bool open(const char* title, PixelFormat format, bool fullScreen, int32_t x, int32_t y, int32_t width,
        int32_t height, bool center);

    void close() override;
    PDisplayBuffer* displayBuffer() override;
    bool move(int32_t x, int32_t y) override;
    bool resize(int32_t width, int32_t height) override;
    void center() override;
    void flipToGdi() override {}
    void restoreSurfaces() override {}
    void setFocus() override;
    void activate() override {}
    void deactivate() override {}
    void clear(uint32_t colour) override;
    void fillRect(const RECT& rect, uint32_t colour) override;
    void fill(uint32_t colour) override;
    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
    void waitForVerticalBlank() override {}
    bool isCursorInside() override;
    void setListener(PWindowListener* listener) override;
    PWindowListener* listener() override { return m_listener; }
    int32_t windowX() override;
    int32_t windowY() override;
    void setTitle(const char* title) override;

private:
    PWindowListener* m_listener = nullptr;
    std::unique_ptr<PDibBuffer> m_backBuffer;
};
