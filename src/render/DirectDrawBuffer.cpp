// The full-screen display's back buffer.
#include "render/DirectDrawBuffer.h"

#include <algorithm>
#include <new>

#include "host/ScreenSurface.h"
#include "host/Window.h"

namespace {

// One alternation for every full-screen buffer: the first outline is blue.
bool nextOutlineBlue = true;

}

bool PDirectDrawBuffer::open(PDisplayDevice* device, int32_t width, int32_t height, PixelFormat format)
{
    // m_device is set before the size test, but the surface stays empty on a rejected size, so
    // lock, present and fill all do nothing.
    release();
    m_device = device;
    if (width <= 0 || height <= 0 || width > kMaxDisplaySide || height > kMaxDisplaySide)
        return false;
    // Rows here have no padding: 640 pixels of 2 bytes give a pitch of 1280.
    const int64_t pitch = int64_t(bytesPerPixel(format)) * width;
    try {
        // Zero-filling the surface makes it black, and a failed allocation is caught and turned
        // into false.
        m_surface.assign(size_t(pitch * height), 0);
    } catch (const std::bad_alloc&) {
        release();
        return false;
    }
    // The pointer stays null until lock sets it, which keeps the pixels unreachable while
    // unlocked.
    m_buffer = PixelBuffer { nullptr, int32_t(pitch), width, height, format };
    // This first present puts the black surface on screen.
    present(0, 0, RECT { 0, 0, width, height }, 0);
    return true;
}

void PDirectDrawBuffer::release()
{
    m_surface.clear();
    m_surface.shrink_to_fit();
    m_buffer = PixelBuffer {};
    m_lockCount = 0;
    m_device = nullptr;
}

bool PDirectDrawBuffer::lock()
{
    if (m_surface.empty())
        return false;
    // Only the first of nested locks sets the pointer, and only the matching last unlock clears it
    // again.
    if (++m_lockCount == 1)
        m_buffer.pixels = m_surface.data();
    return true;
}

void PDirectDrawBuffer::unlock()
{
    if (m_lockCount == 0)
        return;
    if (--m_lockCount == 0)
        m_buffer.pixels = nullptr;
}

void PDirectDrawBuffer::present(int32_t x, int32_t y, const RECT& source, uint32_t flags)
{
    if (m_surface.empty() || !m_device)
        return;
    const int32_t w = screenCoordinate(int64_t(source.right) - source.left);
    const int32_t h = screenCoordinate(int64_t(source.bottom) - source.top);
    RECT from = source;
    int64_t toX = x;
    int64_t toY = y;
    // Clipping happens only with an offset; without one the rectangle goes to (x, y) uncut. With
    // offsetX -10, x 0, w 100 and width 640: left is -10, cutLeft 0, cutRight 90, from.left moves
    // 10 right, and 90 columns land at 0.
    if (offsetX != 0 || offsetY != 0) {
        const int64_t left = int64_t(offsetX) + x;
        const int64_t top = int64_t(offsetY) + y;
        const int64_t cutLeft = std::max<int64_t>(left, 0);
        const int64_t cutTop = std::max<int64_t>(top, 0);
        const int64_t cutRight = std::min<int64_t>(left + w, m_buffer.width);
        const int64_t cutBottom = std::min<int64_t>(top + h, m_buffer.height);
        if (cutLeft >= cutRight || cutTop >= cutBottom)
            return;
        from.left = int32_t(source.left + (cutLeft - left));
        from.top = int32_t(source.top + (cutTop - top));
        from.right = int32_t(from.left + (cutRight - cutLeft));
        from.bottom = int32_t(from.top + (cutBottom - cutTop));
        toX = cutLeft;
        toY = cutTop;
    }
    if (m_device->window && m_device->window->dc) {
        // A copy with the surface pointer lets the screen read the pixels whether or not the
        // buffer is locked, without changing m_buffer.
        PixelBuffer pixels = m_buffer;
        pixels.pixels = m_surface.data();
        m_device->window->dc->blit(pixels, from, int32_t(toX), int32_t(toY));
    }
    if (flags & 1) {
        const uint32_t colour = nextOutlineBlue ? 0x0000FF : 0xFF0000;
        nextOutlineBlue = !nextOutlineBlue;
        // The outline uses the uncut position; the device's drawLine clamps its ends to the
        // screen.
        const int32_t left = screenCoordinate(int64_t(offsetX) + x);
        const int32_t top = screenCoordinate(int64_t(offsetY) + y);
        m_device->drawLine(left, top, left + w, top, colour);
        m_device->drawLine(left + w, top, left + w, top + h - 1, colour);
        m_device->drawLine(left + w, top + h - 1, left, top + h - 1, colour);
        m_device->drawLine(left, top + h - 1, left, top, colour);
    }
}

void PDirectDrawBuffer::fill(uint32_t colour)
{
    // With no surface the lock fails and nothing is filled.
    if (!lock())
        return;
    fillPixels(m_buffer, colour);
    unlock();
}
