// The screen of a window: a 32-bit store of the logical picture, pushed rectangle by rectangle to
// the SDL window surface.
#include "host/ScreenSurface.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "pixels/Canvas.h"
#include "pixels/SdlPixelFormat.h"
#include "pixels/SdlRowConversion.h"

namespace {

// 8-bit buffers have no palette of their own here: their indices show as a grey ramp.
void setGreyRamp(SDL_Surface* surface)
{
    // Entry i is (i, i, i) and opaque, so index 0 shows black and index 255 shows white.
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color { Uint8(i), Uint8(i), Uint8(i), 255 };
    SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
}

// Rounds toward negative infinity, unlike C++ division: floorDiv(-3, 2) is -2, while -3 / 2 is -1.
// Window points left of or above the picture therefore map to negative logical values instead of
// collapsing onto 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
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
    freeStore();
}

void PScreenSurface::freeStore()
{
    // The surface is freed before m_storePixels lets go of the pixels, because it points into
    // them.
    if (m_store)
        SDL_FreeSurface(m_store);
    m_store = nullptr;
    m_storePixels.release();
}

bool PScreenSurface::setLogicalSize(int32_t width, int32_t height, bool scaled)
{
    // Width is capped at INT_MAX / 4 so the pitch width * 4 fits the int SDL takes. The byte count
    // itself is computed in size_t.
    if (width <= 0 || height <= 0 || width > INT_MAX / 4)
        return false;
    // The pixels and the surface are built before anything is freed, so a failure leaves the old
    // store and size as they were.
    ZeroedPixels pixels;
    if (!pixels.allocate(size_t(width) * size_t(height) * 4))
        return false;
    SDL_Surface* store
        = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
    if (!store)
        return false;
    freeStore();
    m_store = store;
    m_storePixels = std::move(pixels);
    m_width = width;
    m_height = height;
    m_scaled = scaled;
    // The fresh store is black: the window is filled black rather than sent its pixels.
    showBlack();
    return true;
}

void PScreenSurface::showBlack()
{
    SDL_Surface* screen = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
    // The window is presented only when the black fill succeeded.
    if (screen && SDL_FillRect(screen, nullptr, 0) == 0)
        SDL_UpdateWindowSurface(m_window);
}

void PScreenSurface::blit(const PixelBuffer& pixels, const RECT& source, int32_t x, int32_t y)
{
    const uint32_t format = sdlPixelFormatOf(pixels.format);
    if (!m_store || !pixels.pixels || format == SDL_PIXELFORMAT_UNKNOWN || pixels.width <= 0 || pixels.height <= 0)
        return;
    // Non-indexed 2-byte formats go through a cached row widener instead of an SDL blit.
    if (WideningRows* widening = wideningFor(format)) {
        widenRectangle(*widening, pixels, source, x, y);
        return;
    }
    // The caller's pixels are wrapped for this one blit, and the wrapper is freed at the end.
    SDL_Surface* wrapped = SDL_CreateRGBSurfaceWithFormatFrom(pixels.pixels, pixels.width, pixels.height,
        SDL_BITSPERPIXEL(format), pixels.pitch, format);
    if (!wrapped)
        return;
    if (SDL_ISPIXELFORMAT_INDEXED(format))
        setGreyRamp(wrapped);
    // With blending off, source pixels replace the store's pixels whatever their alpha.
    SDL_SetSurfaceBlendMode(wrapped, SDL_BLENDMODE_NONE);
    const int64_t w = int64_t(source.right) - source.left;
    const int64_t h = int64_t(source.bottom) - source.top;
    // Empty or inverted rectangles, and spans wider than 32 bits, blit nothing. Sizes are capped
    // at 1 << 24 (16777216) before they become ints.
    if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX) {
        SDL_Rect from { screenCoordinate(source.left), screenCoordinate(source.top), int(std::min<int64_t>(w, 1 << 24)),
            int(std::min<int64_t>(h, 1 << 24)) };
        SDL_Rect to { screenCoordinate(x), screenCoordinate(y), 0, 0 };
        // SDL_BlitSurface writes the clipped area back into to, so only what really changed is
        // pushed. A 100-wide blit at store x = -30 comes back as x = 0, w = 70.
        if (SDL_BlitSurface(wrapped, &from, m_store, &to) == 0 && to.w > 0 && to.h > 0)
            update(RECT { to.x, to.y, to.x + to.w, to.y + to.h });
    }
    SDL_FreeSurface(wrapped);
}

// A widener already prepared for the format is reused. Otherwise the first unprepared slot is
// prepared for it. When every slot holds another format, null sends the blit down the SDL path.
WideningRows* PScreenSurface::wideningFor(uint32_t format)
{
    if (SDL_BYTESPERPIXEL(format) != 2 || SDL_ISPIXELFORMAT_INDEXED(format))
        return nullptr;
    for (WideningRows& widening : m_widening) {
        if (widening.sourceFormat() == format)
            return &widening;
    }
    for (WideningRows& widening : m_widening) {
        if (!widening.prepared())
            return widening.prepare(format, SDL_PIXELFORMAT_RGB888) ? &widening : nullptr;
    }
    return nullptr;
}

// The rectangle SDL_BlitSurface would copy (the source rectangle cut to the pixels, then the
// destination to the store, each cut moving the other), widened row by row.
void PScreenSurface::widenRectangle(const WideningRows& widening, const PixelBuffer& pixels, const RECT& source,
    int32_t x, int32_t y)
{
    // SDL refuses pixels whose pitch is shorter than a row.
    if (pixels.pitch < int64_t(pixels.width) * 2)
        return;
    const int64_t w = int64_t(source.right) - source.left;
    const int64_t h = int64_t(source.bottom) - source.top;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return;
    int64_t srcX = screenCoordinate(source.left), srcY = screenCoordinate(source.top);
    int64_t dstX = screenCoordinate(x), dstY = screenCoordinate(y);
    int64_t width = std::min<int64_t>(w, 1 << 24), height = std::min<int64_t>(h, 1 << 24);
    // Clips one axis to the source. A negative start shrinks the size and moves the destination by
    // the same amount: from -5, to 10, size 20 becomes from 0, to 15, size 15. The size is then
    // cut to limit - from.
    auto cutToSource = [](int64_t& from, int64_t& to, int64_t& size, int64_t limit) {
        if (from < 0) {
            size += from;
            to -= from;
            from = 0;
        }
        size = std::min(size, limit - from);
    };
    // The same cut with the roles swapped: the destination start is clamped to 0, and the store's
    // extent caps the size.
    auto cutToStore = [](int64_t& from, int64_t& to, int64_t& size, int64_t limit) {
        if (to < 0) {
            size += to;
            from -= to;
            to = 0;
        }
        size = std::min(size, limit - to);
    };
    cutToSource(srcX, dstX, width, pixels.width);
    cutToSource(srcY, dstY, height, pixels.height);
    cutToStore(srcX, dstX, width, m_width);
    cutToStore(srcY, dstY, height, m_height);
    // Once both axes are cut, a rectangle wholly outside the source or the store has a width or
    // height of 0 or less and draws nothing.
    if (width <= 0 || height <= 0)
        return;
    // Byte offsets: 2 bytes per source pixel and 4 per store pixel. Each pitch may be longer than
    // its row.
    const auto* from = pixels.pixels + srcY * pixels.pitch + srcX * 2;
    auto* to = static_cast<uint8_t*>(m_store->pixels) + dstY * m_store->pitch + dstX * 4;
    const RECT changed{int32_t(dstX), int32_t(dstY), int32_t(dstX + width), int32_t(dstY + height)};
    // Where the window shows the store pixel for pixel, each row goes to both in one pass.
    SDL_Surface* screen = directScreen();
    // The screen must cover the whole changed rectangle, or rows would be written past its edge.
    // When it does not, only the store is widened and update() copies the part that fits.
    if (screen && (changed.right > screen->w || changed.bottom > screen->h))
        screen = nullptr;
    // The mask and fixed bits that copiesDirectly found turn each store pixel into the screen's
    // layout as it is written.
    WidenedCopy shown{nullptr, m_directMask, m_directFixed};
    uint8_t* shownRow = screen ? static_cast<uint8_t*>(screen->pixels) + dstY * screen->pitch + dstX * 4 : nullptr;
    for (int64_t row = 0; row < height; ++row) {
        // shownRow is repointed per row. With no direct screen, widen gets no second target.
        shown.pixels = reinterpret_cast<uint32_t*>(shownRow);
        widening.widen(reinterpret_cast<uint32_t*>(to), reinterpret_cast<const uint16_t*>(from), uint32_t(width),
            screen ? &shown : nullptr);
        from += pixels.pitch;
        to += m_store->pitch;
        if (screen)
            shownRow += screen->pitch;
    }
    // Without a direct screen, update() pushes the store to the window through an SDL blit.
    if (!screen) {
        update(changed);
        return;
    }
    // The rows are already in the window surface, so only presenting the area is left.
    SDL_Rect area{changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top};
    SDL_UpdateWindowSurfaceRects(m_window, &area, 1);
}

void PScreenSurface::fillRect(const RECT& rect, uint32_t colour)
{
    if (!m_store)
        return;
    // Clipped to the store. The colour's top byte is dropped, so filled pixels keep the store's
    // unused byte at 0.
    const RECT cut { std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, m_width),
        std::min(rect.bottom, m_height) };
    if (cut.left >= cut.right || cut.top >= cut.bottom)
        return;
    SDL_Rect area { cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top };
    SDL_FillRect(m_store, &area, colour & 0xFFFFFF);
    update(cut);
}

void PScreenSurface::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t penSize)
{
    if (!m_store)
        return;
    // The canvas draws straight into the store's pixels as 32-bit RGB.
    PixelBuffer target { static_cast<uint8_t*>(m_store->pixels), m_store->pitch, m_width, m_height, PixelFormatRgb32 };
    CCanvas canvas;
    canvas.attach(&target);
    canvas.pen.size = std::max(penSize, 1);
    canvas.pen.colour = colour & 0xFFFFFF;
    canvas.line(x0, y0, x1, y1);
    // The dirty box is the line's bounding box widened by the pen size on every side, plus 1 at
    // right and bottom because those edges are exclusive. A 1-pixel pen from (10, 10) to (20, 10)
    // marks (9, 9) to (22, 12).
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
    // When scaled, the picture may not cover the window, so the whole window is blacked first and
    // the bars around the picture stay black.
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
    // The top byte is masked off, so only the 24 colour bits are returned, whatever the unused
    // byte holds.
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

void PScreenSurface::placement(int32_t& offsetX, int32_t& offsetY, int32_t& shownWidth, int32_t& shownHeight) const
{
    // Unscaled, or with no window or size, the picture sits at (0, 0) at its own size.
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
    // Compares aspect ratios by cross-multiplying, with no division. Worked: 320 × 200 in a 1000 ×
    // 800 window gives 1000 × 200 = 200000 ≤ 800 × 320 = 256000. The width fills, so the picture
    // shows at 1000 × 625 with offset (0, 87).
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
    if (sw <= 0 || sh <= 0)
        return;
    // The inverse of logicalToWindow. In the example above, window (500, 400) gives (500 × 320 /
    // 1000, 313 × 200 / 625) = (160, 100). Window y = 0 floors to -28.
    x = int32_t(floorDiv((int64_t(x) - ox) * m_width, sw));
    y = int32_t(floorDiv((int64_t(y) - oy) * m_height, sh));
}

void PScreenSurface::logicalToWindow(int32_t& x, int32_t& y) const
{
    int32_t ox, oy, sw, sh;
    placement(ox, oy, sw, sh);
    if (m_width <= 0 || m_height <= 0)
        return;
    x = int32_t(ox + floorDiv(int64_t(x) * sw, m_width));
    y = int32_t(oy + floorDiv(int64_t(y) * sh, m_height));
}

void PScreenSurface::logicalPixelToWindow(int32_t& x, int32_t& y) const
{
    int32_t ox, oy, sw, sh;
    placement(ox, oy, sw, sh);
    if (m_width <= 0 || m_height <= 0)
        return;
    // Maps a pixel's centre, x + 0.5, using only integers: (2x + 1) × shown / (2 × width). With
    // 320 shown as 1000, pixel 0 maps to floor(1000 / 640) = 1, where logicalToWindow gives 0.
    x = int32_t(ox + floorDiv((2 * int64_t(x) + 1) * sw, 2 * int64_t(m_width)));
    y = int32_t(oy + floorDiv((2 * int64_t(y) + 1) * sh, 2 * int64_t(m_height)));
}

// Decides once per screen format, and caches the answer, whether a store pixel can go to the
// screen as (pixel & m_directMask) | m_directFixed. Test pixels are converted through SDL. The
// result is accepted only if it is identical, or if every colour is kept and the top byte is
// replaced by the same bits in every pixel.
bool PScreenSurface::copiesDirectly(SDL_Surface* screen)
{
    const uint32_t format = screen->format->format;
    if (format == m_checkedFormat)
        return m_directCopy;
    // The format is recorded before any early return, so a format that is refused is not tested
    // again.
    m_checkedFormat = format;
    m_directCopy = false;
    // Only 4-byte direct-colour screens can take a plain 32-bit copy.
    if (screen->format->BytesPerPixel != 4 || SDL_ISPIXELFORMAT_INDEXED(format))
        return false;
    // Black with the unused byte clear and set, then every value of each channel alone, then a
    // few mixtures.
    std::vector<uint32_t> pixels { 0, 0xFF000000u };
    // Each channel is tried alone at every nonzero value, so a layout that moves or rescales any
    // channel fails the comparison.
    for (uint32_t shift : { 16u, 8u, 0u })
        for (uint32_t value = 1; value < 256; ++value)
            pixels.push_back(value << shift);
    for (uint32_t mixed : { 0xFFFFFFu, 0x123456u, 0xFE01807Fu, 0x80FF00u })
        pixels.push_back(mixed);
    std::vector<uint32_t> converted;
    if (!convertRowWithSdl(pixels.data(), int(pixels.size()), 32, SDL_PIXELFORMAT_RGB888, format, converted))
        return false;
    // Either the unused byte travels with the colour (the same format), or it is replaced by bits
    // that SDL sets in every pixel.
    const bool unusedByteKept = converted == pixels;
    // converted[0] is black's result, so it holds only the bits SDL adds. Any colour bit in it
    // means black did not stay black.
    const uint32_t fixed = converted[0];
    if (!unusedByteKept && (fixed & 0xFFFFFF))
        return false;
    for (size_t i = 0; !unusedByteKept && i < pixels.size(); ++i)
        if (converted[i] != ((pixels[i] & 0xFFFFFF) | fixed))
            return false;
    m_directMask = unusedByteKept ? 0xFFFFFFFFu : 0xFFFFFFu;
    m_directFixed = unusedByteKept ? 0 : fixed;
    m_directCopy = true;
    return true;
}

SDL_Surface* PScreenSurface::directScreen()
{
    SDL_Surface* screen = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
    // A direct copy needs an unscaled picture, a surface that can be written without locking, and
    // a format copiesDirectly accepts.
    return screen && !m_scaled && !SDL_MUSTLOCK(screen) && copiesDirectly(screen) ? screen : nullptr;
}

void PScreenSurface::update(RECT rect)
{
    if (SDL_Surface* screen = directScreen()) {
        // Unscaled, window and store pixels coincide: the rectangle cut to both is copied.
        const RECT cut { std::max(rect.left, 0), std::max(rect.top, 0),
            std::min({ rect.right, m_width, screen->w }), std::min({ rect.bottom, m_height, screen->h }) };
        if (cut.left >= cut.right || cut.top >= cut.bottom)
            return;
        const size_t width = size_t(cut.right - cut.left);
        for (int32_t y = cut.top; y < cut.bottom; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(m_store->pixels) + int64_t(y) * m_store->pitch) + cut.left;
            auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) + int64_t(y) * screen->pitch)
                + cut.left;
            // Each pixel keeps its colour and takes the screen's fixed top-byte bits in the same
            // step.
            for (size_t i = 0; i < width; ++i)
                to[i] = (from[i] & m_directMask) | m_directFixed;
        }
        SDL_Rect shown { cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top };
        SDL_UpdateWindowSurfaceRects(m_window, &shown, 1);
        return;
    }
    SDL_Surface* screen = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
    if (!screen)
        return;
    // Otherwise SDL converts. The logical rectangle maps through logicalToWindow to its window
    // box, and the scaled path stretches into that box.
    SDL_Rect from { rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top };
    int32_t x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
    logicalToWindow(x0, y0);
    logicalToWindow(x1, y1);
    SDL_Rect to { x0, y0, x1 - x0, y1 - y0 };
    if (to.w <= 0 || to.h <= 0)
        return;
    // Both SDL blits clip to to the screen and write the result back, so the area presented is the
    // one actually written.
    const int result = m_scaled ? SDL_BlitScaled(m_store, &from, screen, &to) : SDL_BlitSurface(m_store, &from, screen, &to);
    if (result == 0 && to.w > 0 && to.h > 0)
        SDL_UpdateWindowSurfaceRects(m_window, &to, 1);
}
