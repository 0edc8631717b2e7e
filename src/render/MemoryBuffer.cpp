// A display buffer in heap memory that presents into another buffer.
#include "render/MemoryBuffer.h"

#include <algorithm>
#include <cstring>

bool PMemoryBuffer::create(PDisplayBuffer* destination, int32_t width, int32_t height, PixelFormat format)
{
    // Released before any check, so every false return below leaves no pixels and no destination
    // behind, even when the previous buffer was usable.
    release();
    if (destination) {
        // The destination's format can only be read while it is locked; a lock that fails makes
        // the create fail.
        if (!destination->lock())
            return false;
        const PixelBuffer* target = destination->pixelBuffer();
        const bool sameFormat = target && target->format == format;
        // Unlocked before the format verdict is acted on, so neither outcome leaves the
        // destination locked.
        destination->unlock();
        if (!sameFormat)
            return false;
    }
    if (width <= 0 || height <= 0 || width > kMaxDisplaySide || height > kMaxDisplaySide)
        return false;
    // Rows are packed, so pitch × height is the whole allocation, computed in 64 bits; e.g. 640
    // wide at 4 bytes per pixel gives pitch 2560 and 2560 × 480 = 1228800 bytes.
    const int64_t pitch = int64_t(width) * bytesPerPixel(format);
    if (!m_pixels.allocate(size_t(pitch * height)))
        return false;
    m_buffer = PixelBuffer { m_pixels.data(), int32_t(pitch), width, height, format };
    m_destination = destination;
    return true;
}

bool PMemoryBuffer::setDestination(PDisplayBuffer* destination)
{
    if (destination) {
        if (!destination->lock())
            return false;
        const PixelBuffer* target = destination->pixelBuffer();
        // Checked against the format the pixels already have, so the pixels can be kept unchanged.
        const bool sameFormat = target && target->format == m_buffer.format;
        destination->unlock();
        if (!sameFormat)
            return false;
    }
    m_destination = destination;
    return true;
}

void PMemoryBuffer::release()
{
    m_pixels.release();
    m_buffer = PixelBuffer {};
    m_destination = nullptr;
}

bool PMemoryBuffer::lock()
{
    // Locking always succeeds: it only counts, and unlock never takes the count below zero.
    ++m_locks;
    return true;
}

void PMemoryBuffer::unlock()
{
    if (m_locks > 0)
        --m_locks;
}

void PMemoryBuffer::present(int32_t x, int32_t y, const RECT& source, uint32_t)
{
    // No unlock is owed on these early returns, because the destination was never locked.
    if (!m_destination || !m_buffer.pixels || !m_destination->lock())
        return;
    const PixelBuffer* target = m_destination->pixelBuffer();
    // The destination can change format after setDestination; a mismatch skips the copy but still
    // unlocks.
    if (target && target->pixels && target->format == m_buffer.format) {
        // The source rectangle is cut to this buffer as well, moving the destination with it.
        const int64_t cutLeft = std::max<int64_t>(0, -int64_t(source.left));
        const int64_t cutTop = std::max<int64_t>(0, -int64_t(source.top));
        const int64_t sourceRight = std::min<int64_t>(source.right, m_buffer.width);
        const int64_t sourceBottom = std::min<int64_t>(source.bottom, m_buffer.height);
        // origin is where this buffer's (0, 0) lands in the destination; both edges are cut
        // against each buffer, and the source position follows from the origin.
        const int64_t originX = int64_t(x) - source.left;
        const int64_t originY = int64_t(y) - source.top;
        const int64_t left = std::max<int64_t>({ int64_t(x) + cutLeft, 0 });
        const int64_t top = std::max<int64_t>({ int64_t(y) + cutTop, 0 });
        const int64_t right = std::min<int64_t>(originX + sourceRight, target->width);
        const int64_t bottom = std::min<int64_t>(originY + sourceBottom, target->height);
        // Traced: source {-10, 5, 50, 40} at x 100, y 20, this buffer 40 × 30, target 120 × 100:
        // cutLeft 10, origin (110, 15), copy x 110..120 and rows 20..45, read from source column
        // 0, row 5.
        if (left < right && top < bottom) {
            const int bytes = bytesPerPixel(m_buffer.format);
            const uint8_t* from = m_buffer.pixels + (top - originY) * m_buffer.pitch + (left - originX) * bytes;
            uint8_t* to = target->pixels + top * target->pitch + left * bytes;
            const size_t rowBytes = size_t((right - left) * bytes);
            for (int64_t row = top; row < bottom; ++row) {
                std::memcpy(to, from, rowBytes);
                from += m_buffer.pitch;
                to += target->pitch;
            }
        }
    }
    m_destination->unlock();
}

void PMemoryBuffer::fill(uint32_t colour)
{
    // Fills this buffer alone; the destination changes only on the next present.
    fillPixels(m_buffer, colour);
}
