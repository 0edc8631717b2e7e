// PMemoryBuffer: a display buffer in heap memory with the pixel format of a destination buffer,
// into which it presents. The engine keeps one as the cache of the "Background Matte Layer".
#pragma once

#include "pixels/ZeroedPixels.h"

#include "render/DisplayDevice.h"

class PMemoryBuffer final : public PDisplayBuffer {
public:
    PMemoryBuffer() = default;
    ~PMemoryBuffer() override = default;
    PMemoryBuffer(const PMemoryBuffer&) = delete;
    PMemoryBuffer& operator=(const PMemoryBuffer&) = delete;

    // Zeroed pixels of width × height in format, rows without gaps. Fails (the buffer left empty)
    // unless the destination has that format, and for sizes not in 1..kMaxDisplaySide. A null
    // destination takes any format; present then copies nowhere.
    bool create(PDisplayBuffer* destination, int32_t width, int32_t height, PixelFormat format);
    void release();
    // Presents into destination from now on (the screen's buffer after a resize replaced it),
    // keeping the pixels. False, changing nothing, when destination has another format.
    bool setDestination(PDisplayBuffer* destination);

    bool lock() override;
    void unlock() override;
    PixelBuffer* pixelBuffer() override { return &m_buffer; }
    // Copies into the destination, clipped to both buffers; flags are not used.
    void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) override;
    void fill(uint32_t colour) override;

private:
    ZeroedPixels m_pixels;
    PixelBuffer m_buffer;
    int m_locks = 0;
    PDisplayBuffer* m_destination = nullptr;
};
