// PDibBuffer: the back buffer of the windowed display, our own pixel memory in the requested
// format (rows padded to four bytes, as a Windows DIB section), presented rectangle by rectangle to
// the window's screen surface.
#pragma once

#include "pixels/ZeroedPixels.h"

#include "render/DisplayDevice.h"

class PScreenSurface;

class PDibBuffer final : public PDisplayBuffer {
public:
    PDibBuffer() = default;
    ~PDibBuffer() override { release(); }
    PDibBuffer(const PDibBuffer&) = delete;
    PDibBuffer& operator=(const PDibBuffer&) = delete;

    // Zeroed pixels presented to windowDC. A size outside 1..kMaxDisplaySide or missing memory is
    // reported with the fatal code 0x10000 "Unable to create DIBSection" and gives false.
    bool create(PScreenSurface* windowDC, int32_t width, int32_t height, PixelFormat format);
    void release();

    bool lock() override;
    void unlock() override;
    PixelBuffer* pixelBuffer() override { return &m_buffer; }
    // To (offsetX + x, offsetY + y) of the window; bit 0 of flags outlines the rectangle with a
    // two-pixel pen, red and blue in turn.
    void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) override;
    void fill(uint32_t colour) override;

private:
    PScreenSurface* m_windowDC = nullptr;
    ZeroedPixels m_pixels;
    PixelBuffer m_buffer;
    int m_lockCount = 0;
};
