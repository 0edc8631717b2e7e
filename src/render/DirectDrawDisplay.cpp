// The full-screen display device over an SDL window in desktop full screen.
#include "render/DirectDrawDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <bit>

#include "foundation/LastError.h"
#include "host/ScreenSurface.h"
#include "host/Window.h"
#include "pixels/SdlPixelFormat.h"
#include "render/DisplayErrors.h"

// Sets code to 0, and on failure returns format 0 with a nonzero code. Palettised screens pass
// only when 8-bit was requested, and 24 or 32 bits pass without a mask check. For 16 bits, masks
// 0x7C00, 0x03E0, 0x001F count 5, 5 and 5 bits and give 5-5-5; a green mask of 0x07E0 counts 6 and
// gives 5-6-5.
PixelFormat classifyScreenFormat(bool palettised, bool rgb, int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
    uint32_t blueMask, PixelFormat requested, int& code)
{
    code = 0;
    if (palettised) {
        if (requested == PixelFormatIndexed8)
            return PixelFormatIndexed8;
        code = MEDIAERR_DDRAW_8BIT_FORMAT;
        return 0;
    }
    if (!rgb) {
        code = MEDIAERR_DDRAW_PIXEL_FORMAT;
        return 0;
    }
    if (bitsPerPixel == 24)
        return PixelFormatRgb24;
    if (bitsPerPixel == 32)
        return PixelFormatRgb32;
    if (bitsPerPixel != 16) {
        code = MEDIAERR_DDRAW_COUNT_BITS;
        return 0;
    }
    if (std::popcount(redMask) != 5 || std::popcount(blueMask) != 5) {
        code = MEDIAERR_DDRAW_RED_BLUE_BITS;
        return 0;
    }
    switch (std::popcount(greenMask)) {
    case 5:
        return PixelFormatRgb555;
    case 6:
        return PixelFormatRgb565;
    default:
        code = MEDIAERR_DDRAW_GREEN_BITS;
        return 0;
    }
}

namespace {

// The screen mode of a request: the 16-bit layouts and 8-bit as asked, 5-5-5 for any other.
uint32_t screenModeOf(PixelFormat requested)
{
    switch (requested) {
    case PixelFormatIndexed8:
    case PixelFormatRgb555:
    case PixelFormatRgb565:
    case PixelFormatArgb4444:
        return sdlPixelFormatOf(requested);
    default:
        return SDL_PIXELFORMAT_RGB555;
    }
}

uint32_t expand(uint32_t value, int bits)
{
    // Widens a channel to 8 bits by shifting it up and filling the low bits with its top bits. For
    // 5 bits, 0x1F becomes 0xF8 | 0x07 = 0xFF and 0x10 becomes 0x80 | 0x04 = 0x84. For 4 bits the
    // shift is 0, so 0xF becomes 0xFF.
    return bits >= 8 ? value : (value << (8 - bits)) | (value >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0));
}

}

PDirectDrawDisplay::PDirectDrawDisplay()
{
    // The format stays -1 until open classifies the screen.
    pixelFormat = -1;
}

PDirectDrawDisplay::~PDirectDrawDisplay()
{
    close();
}

bool PDirectDrawDisplay::fail(int code)
{
    // Closing before the code is recorded means every failed open leaves the device closed, with
    // no window or back buffer.
    close();
    setLastErrorCode(code);
    return false;
}

bool PDirectDrawDisplay::open(const char* title, int32_t newWidth, int32_t newHeight, PixelFormat format)
{
    // A second open while open keeps the first size and format.
    if (m_open)
        return true;
    width = newWidth;
    height = newHeight;
    pixelFormat = int32_t(format);
    x = y = 0;
    fullScreen = true;
    m_title = title ? title : "";
    if (window) {
        window->resize(0, 0, width, height, true);
    } else {
        window = std::make_unique<PWindow>();
        if (!window->create(this, m_title.c_str(), true, 0, 0, width, height, true))
            return fail(MEDIAERR_BACKGROUND_WINDOW);
        // A listener given to setListener before open reaches the new window here.
        window->listener = m_listener;
    }
    if (SDL_GetNumVideoDisplays() < 1)
        return fail(MEDIAERR_SELECT_VIDEO_DEVICE);
    if (SDL_SetWindowFullscreen(window->handle, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return fail(MEDIAERR_DDRAW_COOPERATIVE_LEVEL);
    if (!window->dc || !window->dc->setLogicalSize(width, height, true))
        return fail(MEDIAERR_DDRAW_DISPLAY_MODE);
    if (!SDL_GetWindowSurface(window->handle))
        return fail(MEDIAERR_DDRAW_CREATE_SURFACE);

    // The format is classified from the SDL mode chosen for the request, not from the window
    // surface. A request for 24-bit maps to RGB555, gives 16 bits with 5-5-5 masks, and so yields
    // Rgb555, which may differ from what was asked.
    const uint32_t mode = screenModeOf(format);
    int bits = 0;
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    SDL_PixelFormatEnumToMasks(mode, &bits, &red, &green, &blue, &alpha);
    int code = 0;
    const PixelFormat classified = classifyScreenFormat(SDL_ISPIXELFORMAT_INDEXED(mode), !SDL_ISPIXELFORMAT_INDEXED(mode),
        SDL_BYTESPERPIXEL(mode) * 8, red, green, blue, format, code);
    if (code)
        return fail(code);
    pixelFormat = int32_t(classified);

    m_backBuffer = std::make_unique<PDirectDrawBuffer>();
    // The back buffer uses the classified format, so its pixels match pixelFormat.
    if (!m_backBuffer->open(this, width, height, classified))
        return fail(MEDIAERR_DDRAW_COMPOSITE_SURFACE);
    SDL_DisplayMode screenMode {};
    const int screen = SDL_GetWindowDisplayIndex(window->handle);
    // When no display index or mode can be read, the rate passed on is 0.
    m_refresh.setRate(screen >= 0 && SDL_GetCurrentDisplayMode(screen, &screenMode) == 0 ? screenMode.refresh_rate : 0);
    m_refresh.start();
    m_open = true;
    return true;
}

void PDirectDrawDisplay::close()
{
    m_title.clear();
    // The buffer goes before the window, because it presents through the device's window.
    m_backBuffer.reset();
    if (window && window->handle)
        SDL_SetWindowFullscreen(window->handle, 0);
    window.reset();
    m_open = false;
}

PDisplayBuffer* PDirectDrawDisplay::displayBuffer()
{
    return m_backBuffer.get();
}

// The new back buffer is made first: a size that cannot be had keeps the old screen and buffer.
bool PDirectDrawDisplay::resize(int32_t newWidth, int32_t newHeight)
{
    if (!m_open || newWidth <= 0 || newHeight <= 0 || newWidth > kMaxDisplaySide || newHeight > kMaxDisplaySide)
        return false;
    auto buffer = std::make_unique<PDirectDrawBuffer>();
    if (!buffer->open(this, newWidth, newHeight, PixelFormat(pixelFormat)))
        return false;
    // The offsets carry over, so presented rectangles keep their place after the size changes.
    buffer->offsetX = m_backBuffer->offsetX;
    buffer->offsetY = m_backBuffer->offsetY;
    width = newWidth;
    height = newHeight;
    // The window is resized only once the new buffer exists, so a failed resize changes nothing.
    window->resize(0, 0, width, height, true);
    m_backBuffer = std::move(buffer);
    m_backBuffer->present(0, 0, RECT { 0, 0, width, height }, 0);
    setFocus();
    return true;
}

void PDirectDrawDisplay::flipToGdi()
{
    // flipToGdi leaves full screen only when in it; restoreSurfaces undoes this by returning to
    // desktop full screen and repainting.
    if (window && window->handle && (SDL_GetWindowFlags(window->handle) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(window->handle, 0);
}

void PDirectDrawDisplay::restoreSurfaces()
{
    if (!window || !window->handle)
        return;
    if (!(SDL_GetWindowFlags(window->handle) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(window->handle, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window->dc)
        window->dc->repaint();
}

void PDirectDrawDisplay::waitForVerticalBlank()
{
    if (m_open)
        m_refresh.waitForNextRefresh();
}

void PDirectDrawDisplay::setFocus()
{
    if (window)
        window->setFocus();
}

void PDirectDrawDisplay::activate()
{
    restoreSurfaces();
    setFocus();
}

void PDirectDrawDisplay::clear(uint32_t colour)
{
    if (!m_backBuffer)
        return;
    m_backBuffer->fill(colour);
    m_backBuffer->present(0, 0, RECT { 0, 0, width, height }, 0);
}

uint32_t PDirectDrawDisplay::colourOfPixel(uint32_t value) const
{
    // Turns a pixel value of the screen format into 0xRRGGBB. For 5-6-5, 0xF800 has red 0x1F,
    // which widens to 0xFF and gives 0xFF0000. For 8-bit the index is repeated as grey: 0x40 gives
    // 0x404040.
    switch (PixelFormat(pixelFormat)) {
    case PixelFormatRgb555:
        return expand((value >> 10) & 0x1F, 5) << 16 | expand((value >> 5) & 0x1F, 5) << 8 | expand(value & 0x1F, 5);
    case PixelFormatRgb565:
        return expand((value >> 11) & 0x1F, 5) << 16 | expand((value >> 5) & 0x3F, 6) << 8 | expand(value & 0x1F, 5);
    case PixelFormatArgb4444:
        return expand((value >> 8) & 0xF, 4) << 16 | expand((value >> 4) & 0xF, 4) << 8 | expand(value & 0xF, 4);
    case PixelFormatIndexed8:
        return (value & 0xFF) * 0x010101;
    default:
        return value & 0xFFFFFF;
    }
}

void PDirectDrawDisplay::fillRect(const RECT& rect, uint32_t value)
{
    if (window && window->dc)
        window->dc->fillRect(rect, colourOfPixel(value));
}

void PDirectDrawDisplay::fill(uint32_t value)
{
    // Fills the window's surface directly, unlike clear, which fills the back buffer and presents
    // it.
    fillRect(RECT { 0, 0, width, height }, value);
}

void PDirectDrawDisplay::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    if (!window || !window->dc || width <= 0 || height <= 0)
        return;
    // Ends are clamped to the screen: on a 640-wide screen, an x1 of 700 becomes 639.
    x0 = std::clamp(x0, 0, width - 1);
    x1 = std::clamp(x1, 0, width - 1);
    y0 = std::clamp(y0, 0, height - 1);
    y1 = std::clamp(y1, 0, height - 1);
    const PixelFormat format = PixelFormat(pixelFormat);
    // The colour goes through the screen format's pixel value and back through colourOfPixel. On
    // an 8-bit screen it is taken as an index when below 256, otherwise 0, and a 4-4-4-4 screen
    // always draws value 0.
    uint32_t value = packColour(colour, format);
    if (format == PixelFormatIndexed8)
        value = colour < 256 ? colour : 0;
    else if (format == PixelFormatArgb4444)
        value = 0;
    window->dc->drawLine(x0, y0, x1, y1, colourOfPixel(value));
}

void PDirectDrawDisplay::setListener(PWindowListener* newListener)
{
    // The listener is kept so a window that open creates later receives it.
    m_listener = newListener;
    if (window)
        window->listener = newListener;
}

int32_t PDirectDrawDisplay::windowX()
{
    // Without a window, both coordinates are 0.
    return window ? window->updateX() : 0;
}

int32_t PDirectDrawDisplay::windowY()
{
    return window ? window->updateY() : 0;
}

void PDirectDrawDisplay::setTitle(const char* title)
{
    if (window)
        window->setTitle(title);
}
