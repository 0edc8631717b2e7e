// A display buffer in heap memory.
#include "render/MemoryBuffer.h"

#include <cstring>

namespace {

// The largest surface a memory buffer makes: 16384 x 16384 pixels.
constexpr int32_t kMaxSide = 16384;

}

bool PMemoryBuffer::create(const PixelBuffer* destination, int32_t width, int32_t height, PixelFormat format)
{
    if (destination && destination->format != format)
        return false;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const int64_t pitch = int64_t(width) * bytesPerPixel(format);
    m_pixels.assign(size_t(pitch * height), 0);
    m_buffer = PixelBuffer { m_pixels.data(), int32_t(pitch), width, height, format };
    return true;
}

void PMemoryBuffer::release()
{
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_buffer = PixelBuffer {};
}

bool PMemoryBuffer::lock()
{
    ++m_locks;
    return true;
}

void PMemoryBuffer::unlock()
{
    if (m_locks > 0)
        --m_locks;
}

void PMemoryBuffer::fill(uint32_t colour)
{
    const int bytes = bytesPerPixel(m_buffer.format);
    for (size_t at = 0; at + size_t(bytes) <= m_pixels.size(); at += size_t(bytes))
        std::memcpy(&m_pixels[at], &colour, size_t(bytes));
}
