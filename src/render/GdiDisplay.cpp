// The windowed display device over an SDL window.
#include "render/GdiDisplay.h"

#include "host/Window.h"

PGdiDisplay::PGdiDisplay()
{
    pixelFormat = -1;
}

PGdiDisplay::~PGdiDisplay()
{
    close();
}

bool PGdiDisplay::open(const char* title, PixelFormat format, bool isFullScreen, int32_t left, int32_t top,
    int32_t clientWidth, int32_t clientHeight, bool centre)
{
    // Opening again replaces the window and buffer.
    close();
    fullScreen = isFullScreen;
    x = left;
    y = top;
    width = clientWidth;
    height = clientHeight;
    // These fields are set before anything is created, and close does not reset them, so a failed
    // open still leaves the requested values here.
    pixelFormat = int32_t(format);
    window = std::make_unique<PWindow>();
    if (!window->create(this, title, isFullScreen, left, top, clientWidth, clientHeight, centre)) {
        close();
        return false;
    }
    // A listener set before open was only stored, so it reaches the window here.
    window->listener = m_listener;
    m_backBuffer = std::make_unique<PDibBuffer>();
    // The buffer is made on the window's device context, so it needs the window created above.
    if (!m_backBuffer->create(window->dc.get(), clientWidth, clientHeight, format)) {
        close();
        return false;
    }
    return true;
}

void PGdiDisplay::close()
{
    // The buffer goes first, the reverse of the order in which open makes them.
    m_backBuffer.reset();
    window.reset();
}

PDisplayBuffer* PGdiDisplay::displayBuffer()
{
    return m_backBuffer.get();
}

bool PGdiDisplay::move(int32_t left, int32_t top)
{
    if (window)
        window->resize(left, top, width, height, false);
    // The position is recorded even with no window; center and resize use it later.
    x = left;
    y = top;
    return true;
}

// The new buffer is made before anything changes, so a size that cannot be had keeps the old
// window and buffer.
bool PGdiDisplay::resize(int32_t newWidth, int32_t newHeight)
{
    if (!window || !m_backBuffer || newWidth <= 0 || newHeight <= 0 || newWidth > kMaxDisplaySide
        || newHeight > kMaxDisplaySide)
        return false;
    auto buffer = std::make_unique<PDibBuffer>();
    if (!buffer->create(window->dc.get(), newWidth, newHeight, PixelFormat(pixelFormat)))
        return false;
    // Carrying the offsets over keeps presents landing where they did before the resize.
    buffer->offsetX = m_backBuffer->offsetX;
    buffer->offsetY = m_backBuffer->offsetY;
    // The window changes only once the buffer exists, and the size fields are updated last.
    window->resize(x, y, newWidth, newHeight, false);
    m_backBuffer = std::move(buffer);
    width = newWidth;
    height = newHeight;
    return true;
}

void PGdiDisplay::center()
{
    if (window)
        window->resize(x, y, width, height, true);
}

void PGdiDisplay::setFocus()
{
    if (window)
        window->setFocus();
}

void PGdiDisplay::clear(uint32_t colour)
{
    if (m_backBuffer)
        m_backBuffer->fill(colour);
    // The back buffer is filled first, then the window's whole client area.
    fill(colour);
}

void PGdiDisplay::fillRect(const RECT& rect, uint32_t colour)
{
    if (window && window->dc)
        window->dc->fillRect(rect, colour);
}

void PGdiDisplay::fill(uint32_t colour)
{
    fillRect(RECT { 0, 0, width, height }, colour);
}

void PGdiDisplay::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    if (window && window->dc)
        window->dc->drawLine(x0, y0, x1, y1, colour);
}

bool PGdiDisplay::isCursorInside()
{
    return window && window->isCursorInside();
}

void PGdiDisplay::setListener(PWindowListener* newListener)
{
    m_listener = newListener;
    if (window)
        window->listener = newListener;
}

int32_t PGdiDisplay::windowX()
{
    // updateX asks the window for its current position; with no window the result is 0.
    return window ? window->updateX() : 0;
}

int32_t PGdiDisplay::windowY()
{
    return window ? window->updateY() : 0;
}

void PGdiDisplay::setTitle(const char* title)
{
    if (window)
        window->setTitle(title);
}
