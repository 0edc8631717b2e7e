// CCanvas: draws lines, rectangles, circles, ellipses, filled rectangles and flood fills into a
// pixel buffer with its pen. Outline points outside the clip rectangle are skipped; the others are
// painted as pen dots. Coordinates are computed in 64 bits, so no script value can overflow them.
#pragma once

#include <cstdint>

#include "pixels/Pen.h"
#include "pixels/PixelBuffer.h"
#include "pixels/Rect.h"

class CCanvas {
public:
    CCanvas() = default;
    virtual ~CCanvas() = default;
    // Nothing to free; kept for callers that destroy a canvas they embed.
    void destroy() {}

    // False for null; otherwise draws into the buffer with the clip set to all of it.
    bool attach(PixelBuffer* newTarget);

    // Integer Bresenham; both end points are painted. Only the steps inside the clip are walked.
    void line(int x0, int y0, int x1, int y1);
    // The four edges (x0, y0)→(x1, y0)→(x1, y1)→(x0, y1)→(x0, y0).
    void rect(int x0, int y0, int x1, int y1);
    void rectOutline(const RECT* r);
    // Midpoint circle of radius r.
    void circle(int cx, int cy, int r);
    // Two-region ellipse with horizontal radius a and vertical radius b; extra is not used.
    void ellipse(int cx, int cy, int a, int b, int extra);
    // The rectangle cut to the clip, filled with colour whatever the pen's size.
    void fillRect(uint32_t colour, int x0, int y0, int x1, int y1);
    void fillRectR(uint32_t colour, const RECT* r);
    void floodFill(int x, int y, uint32_t oldValue);

    CPen pen;
    PixelBuffer* target = nullptr; // not owned
    RECT clip;

private:
    void plot(int64_t x, int64_t y);
};
