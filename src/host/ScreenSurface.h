// PScreenSurface: what a window shows, the platform's window device context. It keeps the screen's
// picture in a 32-bit store of the display's logical size and pushes every changed rectangle to the
// SDL window surface, scaled and centred when the window is larger (desktop full screen). The back
// buffers present into it, the devices draw lines and fill rectangles on it, and an exposed window
// is repainted from it.
#pragma once

#include <cstdint>

#include "pixels/PixelBuffer.h"
#include "pixels/Rect.h"
#include "pixels/WideningRows.h"
#include "pixels/ZeroedPixels.h"

struct SDL_Surface;
struct SDL_Window;

class PScreenSurface {
public:
    explicit PScreenSurface(SDL_Window* window);
    ~PScreenSurface();
    PScreenSurface(const PScreenSurface&) = delete;
    PScreenSurface& operator=(const PScreenSurface&) = delete;

    // The logical screen size; the store is made anew (black) and the window shows it. scaled: the picture is stretched to fit the window, keeping its proportions. False when the
    // store cannot be made.
    bool setLogicalSize(int32_t width, int32_t height, bool scaled);
    // The window shown on from now on; null while the window is gone (the store lives on).
    void attach(SDL_Window* window) { m_window = window; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool scaled() const { return m_scaled; }

    // Copies rectangle source of the pixels so that its top-left lands at (x, y) of the screen;
    // everything outside the pixels or the screen is left out.
    void blit(const PixelBuffer& pixels, const RECT& source, int32_t x, int32_t y);
    // A colour 0xRRGGBB.
    void fillRect(const RECT& rect, uint32_t colour);
    // Both end points are drawn; points off the screen are left out.
    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t penSize = 1);
    // Pushes the whole store to the window again (after an expose or a change of mode).
    void repaint();

    // The colour 0xRRGGBB the screen shows at a logical point; 0 outside.
    uint32_t pixelAt(int32_t x, int32_t y) const;
    // Window coordinates to logical ones and back (identity unless scaled). logicalToWindow maps
    // the edges between pixels; logicalPixelToWindow gives the window pixel at the centre of a
    // logical pixel, which windowToLogical maps back to that pixel wherever the screen is shown at
    // least at its own size (the place for the pointer).
    void windowToLogical(int32_t& x, int32_t& y) const;
    void logicalToWindow(int32_t& x, int32_t& y) const;
    void logicalPixelToWindow(int32_t& x, int32_t& y) const;

private:
    void update(RECT rect);
    // True when the window surface's pixel for every store pixel is the store pixel itself or its
    // colour bytes with fixed bits set (read from SDL's own conversion once per window format):
    // rows are then copied here instead of through SDL_BlitSurface.
    bool copiesDirectly(SDL_Surface* screen);
    // The window surface when it shows the store unscaled and copiesDirectly holds; else null.
    SDL_Surface* directScreen();
    void freeStore();
    // Fills the whole window black (what a fresh store shows).
    void showBlack();
    // The prepared widening of 16-bit pixels of an SDL format to the store, or null where SDL's
    // blit does the copy.
    WideningRows* wideningFor(uint32_t format);
    void widenRectangle(const WideningRows& widening, const PixelBuffer& pixels, const RECT& source, int32_t x,
        int32_t y);
    // The window rectangle that shows a logical rectangle.
    void placement(int32_t& offsetX, int32_t& offsetY, int32_t& shownWidth, int32_t& shownHeight) const;

    SDL_Window* m_window;
    SDL_Surface* m_store = nullptr;
    ZeroedPixels m_storePixels; // the store's memory
    WideningRows m_widening[2];    // 5-5-5 and 5-6-5, prepared on first use
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_scaled = false;
    uint32_t m_checkedFormat = 0;  // the window format copiesDirectly last examined
    bool m_directCopy = false;     // its answer for that format
    uint32_t m_directMask = 0;     // the store bits a window pixel keeps
    uint32_t m_directFixed = 0;    // the bits SDL sets in every window pixel
};
