// The screen of a window: a 32-bit store of the logical picture, pushed rectangle by rectangle to
// the SDL window surface.
#include "render/ScreenSurface.h"

#include <SDL.h>

#include <algorithm>

#include "assets/Canvas.h"
#include "render/SdlPixelFormat.h"

namespace {

// 8-bit buffers have no palette of their own here: their indices show as a grey ramp.
void setGreyRamp(SDL_Surface* surface)
{
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color { Uint8(i), Uint8(i), Uint8(i), 255 };
    // Grey ramp: index i shows as red, green and blue all equal to i, fully opaque.
    SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
}

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // C++ division truncates toward zero; this rounds toward minus infinity instead: −7 / 2 gives
    // −4, not −3.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

}

PScreenSurface::PScreenSurface(SDL_Window* window)
    : m_window(window)
{
}

PScreenSurface::~PScreenSurface()
{
    if (m_store)
        SDL_FreeSurface(m_store);
}

bool PScreenSurface::setLogicalSize(int32_t width, int32_t height, bool scaled)
{
    if (width <= 0 || height <= 0)
        return false;
    // The new store is made before the old one is freed, so a failure keeps the previous store and
    // size; 32-bit RGB888 leaves the top byte unused, and pixelAt masks it off.
    SDL_Surface* store = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!store)
        return false;
    SDL_FillRect(store, nullptr, 0);
    if (m_store)
        SDL_FreeSurface(m_store);
    m_store = store;
    m_width = width;
    m_height = height;
    m_scaled = scaled;
    repaint();
    return true;
}

void PScreenSurface::blit(const PixelBuffer& pixels, const RECT& source, int32_t x, int32_t y)
{
    const uint32_t format = sdlPixelFormatOf(pixels.format);
    if (!m_store || !pixels.pixels || format == SDL_PIXELFORMAT_UNKNOWN || pixels.width <= 0 || pixels.height <= 0)
        return;
    // The surface wraps the caller's pixels without copying them, and it is freed before
    // returning.
    SDL_Surface* wrapped = SDL_CreateRGBSurfaceWithFormatFrom(pixels.pixels, pixels.width, pixels.height,
        SDL_BITSPERPIXEL(format), pixels.pitch, format);
    if (!wrapped)
        return;
    if (SDL_ISPIXELFORMAT_INDEXED(format))
        setGreyRamp(wrapped);
    // No blending: the copy overwrites the store's pixels.
    SDL_SetSurfaceBlendMode(wrapped, SDL_BLENDMODE_NONE);
    // Sizes are worked out in 64 bits, since right − left can overflow int32; the coordinates and
    // sizes are then held to 2^24 to fit SDL_Rect.
    const int64_t w = int64_t(source.right) - source.left;
    const int64_t h = int64_t(source.bottom) - source.top;
    if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX) {
        SDL_Rect from { screenCoordinate(source.left), screenCoordinate(source.top), int(std::min<int64_t>(w, 1 << 24)),
            int(std::min<int64_t>(h, 1 << 24)) };
        SDL_Rect to { screenCoordinate(x), screenCoordinate(y), 0, 0 };
        // SDL_BlitSurface clips and writes the clipped destination into to, so only the pixels
        // actually written are pushed to the window.
        if (SDL_BlitSurface(wrapped, &from, m_store, &to) == 0 && to.w > 0 && to.h > 0)
            update(RECT { to.x, to.y, to.x + to.w, to.y + to.h });
    }
    SDL_FreeSurface(wrapped);
}

void PScreenSurface::fillRect(const RECT& rect, uint32_t colour)
{
    if (!m_store)
        return;
    const RECT cut { std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, m_width),
        std::min(rect.bottom, m_height) };
    if (cut.left >= cut.right || cut.top >= cut.bottom)
        return;
    SDL_Rect area { cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top };
    // The colour is cut to 24 bits to match the store's RGB888 layout.
    SDL_FillRect(m_store, &area, colour & 0xFFFFFF);
    update(cut);
}

void PScreenSurface::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t penSize)
{
    if (!m_store)
        return;
    PixelBuffer target { static_cast<uint8_t*>(m_store->pixels), m_store->pitch, m_width, m_height, PixelFormatRgb32 };
    CCanvas canvas;
    canvas.attach(&target);
    canvas.pen.size = std::max(penSize, 1);
    canvas.pen.colour = colour & 0xFFFFFF;
    canvas.line(x0, y0, x1, y1);
    // The area pushed to the window is the endpoints' box grown by the pen size, plus 1 on the
    // exclusive edges: (10, 10)–(20, 5) with pen 2 gives {8, 3, 23, 13}, then cut to the store.
    const int64_t reach = canvas.pen.size;
    const int64_t left = int64_t(std::min(x0, x1)) - reach;
    const int64_t top = int64_t(std::min(y0, y1)) - reach;
    const int64_t right = int64_t(std::max(x0, x1)) + reach + 1;
    const int64_t bottom = int64_t(std::max(y0, y1)) + reach + 1;
    const RECT cut { int32_t(std::max<int64_t>(left, 0)), int32_t(std::max<int64_t>(top, 0)),
        int32_t(std::min<int64_t>(right, m_width)), int32_t(std::min<int64_t>(bottom, m_height)) };
    if (cut.left < cut.right && cut.top < cut.bottom)
        update(cut);
}

void PScreenSurface::repaint()
{
    if (!m_store)
        return;
    // When scaled, the whole window is cleared to black first, so the parts outside the shown
    // picture are black.
    if (m_scaled && m_window) {
        SDL_Surface* screen = SDL_GetWindowSurface(m_window);
        if (screen)
            SDL_FillRect(screen, nullptr, 0);
        if (screen)
            SDL_UpdateWindowSurface(m_window);
    }
    update(RECT { 0, 0, m_width, m_height });
}

uint32_t PScreenSurface::pixelAt(int32_t x, int32_t y) const
{
    if (!m_store || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const auto* row = static_cast<const uint8_t*>(m_store->pixels) + int64_t(y) * m_store->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

void PScreenSurface::placement(int32_t& offsetX, int32_t& offsetY, int32_t& shownWidth, int32_t& shownHeight) const
{
    offsetX = offsetY = 0;
    shownWidth = m_width;
    shownHeight = m_height;
    if (!m_scaled || !m_window || m_width <= 0 || m_height <= 0)
        return;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
    if (windowWidth <= 0 || windowHeight <= 0)
        return;
    // Cross-multiplied aspect test: logical 320 × 200 in an 800 × 600 window gives 160000 ≤
    // 192000, so it is shown 800 × 500 with offsetY 50.
    if (int64_t(windowWidth) * m_height <= int64_t(windowHeight) * m_width) {
        shownWidth = windowWidth;
        shownHeight = int32_t(int64_t(windowWidth) * m_height / m_width);
    } else {
        shownHeight = windowHeight;
        shownWidth = int32_t(int64_t(windowHeight) * m_width / m_height);
    }
    offsetX = (windowWidth - shownWidth) / 2;
    offsetY = (windowHeight - shownHeight) / 2;
}

void PScreenSurface::windowToLogical(int32_t& x, int32_t& y) const
{
    int32_t ox, oy, sw, sh;
    placement(ox, oy, sw, sh);
    // The size is 0 before any logical size is set; the coordinates are then left unchanged.
    if (sw <= 0 || sh <= 0)
        return;
    // Floor division makes window points above or left of the picture negative: with the 800 × 500
    // example, window y 49 maps to floor(−200 / 500) = −1.
    x = int32_t(floorDiv((int64_t(x) - ox) * m_width, sw));
    y = int32_t(floorDiv((int64_t(y) - oy) * m_height, sh));
}

void PScreenSurface::logicalToWindow(int32_t& x, int32_t& y) const
{
    int32_t ox, oy, sw, sh;
    placement(ox, oy, sw, sh);
    if (m_width <= 0 || m_height <= 0)
        return;
    // Maps a pixel edge, so neighbouring rectangles map to shared window edges.
    x = int32_t(ox + floorDiv(int64_t(x) * sw, m_width));
    y = int32_t(oy + floorDiv(int64_t(y) * sh, m_height));
}

void PScreenSurface::logicalPixelToWindow(int32_t& x, int32_t& y) const
{
    int32_t ox, oy, sw, sh;
    placement(ox, oy, sw, sh);
    if (m_width <= 0 || m_height <= 0)
        return;
    // Maps the pixel's centre, (2x + 1) / 2: logical x 0 with 320 shown as 800 gives floor(800 /
    // 640) = 1.
    x = int32_t(ox + floorDiv((2 * int64_t(x) + 1) * sw, 2 * int64_t(m_width)));
    y = int32_t(oy + floorDiv((2 * int64_t(y) + 1) * sh, 2 * int64_t(m_height)));
}

void PScreenSurface::update(RECT rect)
{
    SDL_Surface* screen = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
    if (!screen)
        return;
    SDL_Rect from { rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top };
    int32_t x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
    // Both corners are mapped as edges, so a scaled rectangle covers exactly the window pixels
    // between them; a rectangle that maps to no window pixel is skipped.
    logicalToWindow(x0, y0);
    logicalToWindow(x1, y1);
    SDL_Rect to { x0, y0, x1 - x0, y1 - y0 };
    if (to.w <= 0 || to.h <= 0)
        return;
    const int result = m_scaled ? SDL_BlitScaled(m_store, &from, screen, &to) : SDL_BlitSurface(m_store, &from, screen, &to);
    if (result == 0 && to.w > 0 && to.h > 0)
        SDL_UpdateWindowSurfaceRects(m_window, &to, 1);
}
