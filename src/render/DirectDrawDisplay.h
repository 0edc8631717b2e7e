// PDirectDrawDisplay: the full-screen display device. On this platform it is an SDL window in
// desktop full screen showing the display's width × height scaled to fit, with a PDirectDrawBuffer
// as its back buffer. Open failures leave the media error codes 0x10014 to 0x10022.
#pragma once

#include <memory>
#include <string>

#include "render/DirectDrawBuffer.h"
#include "render/DisplayDevice.h"
#include "render/RefreshClock.h"

class PWindow;

// The pixel format of a screen mode described as DirectDraw describes a surface, or 0 with code
// set to the media error that refuses it: 8-bit palettised only when 0x80 was requested (0x1001D);
// not RGB 0x10021; 24 and 32 bits; 16 bits with five red and five blue bits (else 0x1001F) and
// five or six green bits (else 0x1001E); any other depth 0x10020.
PixelFormat classifyScreenFormat(bool palettised, bool rgb, int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
    uint32_t blueMask, PixelFormat requested, int& code);

class PDirectDrawDisplay final : public PDisplayDevice {
public:
    PDirectDrawDisplay();
    ~PDirectDrawDisplay() override;
    PDirectDrawDisplay(const PDirectDrawDisplay&) = delete;
    PDirectDrawDisplay& operator=(const PDirectDrawDisplay&) = delete;

    // True at once when open already. The screen mode is 16-bit in the requested layout (5-5-5 for
    // requests that are not 16-bit or 8-bit).
    bool open(const char* title, int32_t width, int32_t height, PixelFormat format);

    void close() override;
    PDisplayBuffer* displayBuffer() override;
    bool move(int32_t, int32_t) override { return false; }
    bool resize(int32_t width, int32_t height) override;
    void center() override {}
    // Leaves full screen for the desktop, so that a message box can be seen; restoreSurfaces
    // returns.
    void flipToGdi() override;
    // Shows the screen again after the desktop was in front (message boxes, another program).
    void restoreSurfaces() override;
    void setFocus() override;
    void activate() override;
    void deactivate() override {}
    void clear(uint32_t colour) override;
    // fillRect and fill take a raw pixel of the display's format.
    void fillRect(const RECT& rect, uint32_t value) override;
    void fill(uint32_t value) override;
    // Coordinates are clamped to the screen, so a line off the screen runs along its border.
    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
    // Blocks until the display's next refresh (see RefreshClock); at once when not open.
    void waitForVerticalBlank() override;
    bool isCursorInside() override { return true; }
    void setListener(PWindowListener* listener) override;
    PWindowListener* listener() override { return m_listener; }
    int32_t windowX() override;
    int32_t windowY() override;
    void setTitle(const char* title) override;

    // The refreshes waitForVerticalBlank counts: at the rate of the display the screen is on,
    // started when the device opens.
    RefreshClock& refreshClock() { return m_refresh; }

private:
    bool fail(int code);
    // The 0xRRGGBB the screen shows for a raw pixel of the display's format.
    uint32_t colourOfPixel(uint32_t value) const;

    PWindowListener* m_listener = nullptr;
    std::string m_title;
    std::unique_ptr<PDirectDrawBuffer> m_backBuffer;
    RefreshClock m_refresh;
    bool m_open = false;
};
