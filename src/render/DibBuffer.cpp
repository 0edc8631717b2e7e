// The windowed display's back buffer.
#include "render/DibBuffer.h"

#include "foundation/Logger.h"
#include "host/ScreenSurface.h"
#include "render/DisplayErrors.h"

namespace {

// One alternation for every DIB buffer: the first outline is red.
bool nextOutlineRed = true;

}

bool PDibBuffer::create(PScreenSurface* windowDC, int32_t width, int32_t height, PixelFormat format)
{
    // Releasing first means a failed create never leaves memory or a surface from an earlier
    // create behind. The pitch rounds each row up to a multiple of four bytes in 64 bits: 5 pixels
    // of 3 bytes give 15, plus 3 is 18, masked to 16.
    release();
    m_windowDC = windowDC;
    const int64_t pitch = (int64_t(bytesPerPixel(format)) * width + 3) & ~int64_t(3);
    // The size test comes before the allocation, and the && stops allocate from running on a
    // rejected size.
    bool made = width > 0 && height > 0 && width <= kMaxDisplaySide && height <= kMaxDisplaySide;
    made = made && m_pixels.allocate(size_t(pitch * height));
    if (!made) {
        // This clears m_windowDC, which was set above, so present does nothing after a failed
        // create.
        release();
        getLogger()->fatalCode(MEDIAERR_OPEN_DISPLAY_BUFFER, "Unable to create DIBSection");
        return false;
    }
    m_buffer = PixelBuffer { m_pixels.data(), int32_t(pitch), width, height, format };
    return true;
}

void PDibBuffer::release()
{
    m_pixels.release();
    m_buffer = PixelBuffer {};
    m_windowDC = nullptr;
    m_lockCount = 0;
}

bool PDibBuffer::lock()
{
    // Locking cannot fail and only counts nesting, because m_buffer points at the pixels from
    // create onward.
    ++m_lockCount;
    return true;
}

void PDibBuffer::unlock()
{
    // An unlock without a matching lock leaves the count at zero.
    if (m_lockCount > 0)
        --m_lockCount;
}

void PDibBuffer::present(int32_t x, int32_t y, const RECT& source, uint32_t flags)
{
    if (!m_windowDC)
        return;
    // The offset is added in 64 bits so the sum cannot overflow before screenCoordinate narrows
    // it.
    const int32_t screenX = screenCoordinate(int64_t(offsetX) + x);
    const int32_t screenY = screenCoordinate(int64_t(offsetY) + y);
    m_windowDC->blit(m_buffer, source, screenX, screenY);
    if (flags & 1) {
        // The flag is shared by every DIB buffer, so outlines alternate across buffers, not per
        // buffer.
        const uint32_t colour = nextOutlineRed ? 0xFF0000 : 0x0000FF;
        nextOutlineRed = !nextOutlineRed;
        // For a source spanning left 10 to right 30, w is 20 and the outline's sides stand at
        // screenX and screenX + 20.
        const int32_t w = screenCoordinate(int64_t(source.right) - source.left);
        const int32_t h = screenCoordinate(int64_t(source.bottom) - source.top);
        m_windowDC->drawLine(screenX, screenY, screenX + w, screenY, colour, 2);
        m_windowDC->drawLine(screenX + w, screenY, screenX + w, screenY + h, colour, 2);
        m_windowDC->drawLine(screenX + w, screenY + h, screenX, screenY + h, colour, 2);
        m_windowDC->drawLine(screenX, screenY + h, screenX, screenY, colour, 2);
    }
}

void PDibBuffer::fill(uint32_t colour)
{
    lock();
    fillPixels(m_buffer, colour);
    unlock();
}
