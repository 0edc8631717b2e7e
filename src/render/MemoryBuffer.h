// PMemoryBuffer: a display buffer in heap memory (the engine's background cache).
#pragma once

#include <vector>

#include "render/DisplayDevice.h"

class PMemoryBuffer final : public PDisplayBuffer {
public:
    PMemoryBuffer() = default;
    ~PMemoryBuffer() override = default;
    PMemoryBuffer(const PMemoryBuffer&) = delete;
    PMemoryBuffer& operator=(const PMemoryBuffer&) = delete;

    // Pixels of width x height in format; fails unless destination is null or has that format,
    // and for sizes that are not positive or too large.
    bool create(const PixelBuffer* destination, int32_t width, int32_t height, PixelFormat format);
    // Frees the pixels; the buffer reads as empty afterwards.
    void release();

    bool lock() override;
    void unlock() override;
    PixelBuffer* pixelBuffer() override { return &m_buffer; }
    void present(int32_t, int32_t, const RECT&, uint32_t) override {}
    void fill(uint32_t colour) override;

private:
    std::vector<uint8_t> m_pixels;
    PixelBuffer m_buffer;
    int m_locks = 0;
};
