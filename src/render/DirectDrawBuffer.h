// PDirectDrawBuffer: the back buffer (composite surface) of the full-screen display, our own pixel
// memory presented to the device's scaled screen. Like a DirectDraw surface its pixels are only
// reachable while it is locked.
#pragma once

#include <vector>

#include "render/DisplayDevice.h"

class PDirectDrawBuffer final : public PDisplayBuffer {
public:
    PDirectDrawBuffer() = default;
    ~PDirectDrawBuffer() override { release(); }
    PDirectDrawBuffer(const PDirectDrawBuffer&) = delete;
    PDirectDrawBuffer& operator=(const PDirectDrawBuffer&) = delete;

    // A black surface of width × height presented to the device's screen; false for a size outside
    // 1..kMaxDisplaySide or missing memory.
    bool open(PDisplayDevice* device, int32_t width, int32_t height, PixelFormat format);
    void release();

    bool lock() override;
    void unlock() override;
    // pixels is null unless the buffer is locked.
    PixelBuffer* pixelBuffer() override { return &m_buffer; }
    // To (offsetX + x, offsetY + y) of the screen; with an offset the rectangle is cut to the
    // screen first and nothing happens when nothing is left. Bit 0 of flags outlines it through
    // the device's drawLine, blue and red in turn.
    void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) override;
    void fill(uint32_t colour) override;

private:
    PDisplayDevice* m_device = nullptr;
    std::vector<uint8_t> m_surface;
    PixelBuffer m_buffer;
    int m_lockCount = 0;
};
