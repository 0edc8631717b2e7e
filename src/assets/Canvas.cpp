// CCanvas: the outline and fill drawing of images and the display.
#include "assets/Canvas.h"

#include <algorithm>

bool CCanvas::attach(PixelBuffer* newTarget)
{
    if (!newTarget)
        return false;
    target = newTarget;
    clip = RECT{0, 0, newTarget->width, newTarget->height};
    pen.attach(newTarget);
    return true;
}

void CCanvas::plot(int64_t x, int64_t y)
{
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
        pen.dot(int(x), int(y));
}

void CCanvas::line(int x0, int y0, int x1, int y1)
{
    // Bresenham along the major axis (x when it is strictly longer); both end points are painted.
    // Steps whose major coordinate lies outside the clip paint nothing, so the walk starts at the
    // first step inside it, with the error term it would have had there, and stops after the last:
    // a line between far-off points costs no more than one across the clip.
    const bool xMajor = (x1 > x0 ? int64_t(x1) - x0 : int64_t(x0) - x1) > (y1 > y0 ? int64_t(y1) - y0 : int64_t(y0) - y1);
    const int64_t a0 = xMajor ? x0 : y0, a1 = xMajor ? x1 : y1;
    const int64_t b0 = xMajor ? y0 : x0, b1 = xMajor ? y1 : x1;
    const int64_t lo = xMajor ? clip.left : clip.top, hi = xMajor ? clip.right : clip.bottom;
    const int64_t majorTwice = 2 * (a1 > a0 ? a1 - a0 : a0 - a1);
    const int64_t minorTwice = 2 * (b1 > b0 ? b1 - b0 : b0 - b1);
    const int64_t sa = a1 >= a0 ? 1 : -1, sb = b1 >= b0 ? 1 : -1;
    const int64_t steps = majorTwice / 2;
    const int64_t first = std::max<int64_t>(0, sa > 0 ? lo - a0 : a0 - (hi - 1));
    const int64_t last = std::min<int64_t>(steps, sa > 0 ? hi - 1 - a0 : a0 - lo);
    if (first > last)
        return;
    // Before step k the minor axis has moved floor((d0 + (k - 1) × minor + major) / major) times
    // (none before the first step), d0 being the starting error term.
    const int64_t d0 = minorTwice - majorTwice / 2;
    using Wide = __int128;
    const int64_t moved = first == 0 || majorTwice == 0
        ? 0
        : int64_t((Wide(d0) + Wide(first - 1) * minorTwice + majorTwice) / majorTwice);
    int64_t d = int64_t(Wide(d0) + Wide(first) * minorTwice - Wide(moved) * majorTwice);
    int64_t a = a0 + sa * first, b = b0 + sb * moved;
    for (int64_t k = first; k <= last; ++k) {
        if (xMajor)
            plot(a, b);
        else
            plot(b, a);
        if (d >= 0) {
            b += sb;
            d -= majorTwice;
        }
        a += sa;
        d += minorTwice;
    }
}

void CCanvas::rect(int x0, int y0, int x1, int y1)
{
    line(x0, y0, x1, y0);
    line(x1, y0, x1, y1);
    line(x1, y1, x0, y1);
    line(x0, y1, x0, y0);
}

void CCanvas::rectOutline(const RECT* r)
{
    rect(r->left, r->top, r->right, r->bottom);
}

void CCanvas::circle(int cx, int cy, int r)
{
    int64_t x = r, y = 0, d = -int64_t(r);
    do {
        plot(cx + y, cy + x);
        plot(cx - y, cy + x);
        plot(cx - y, cy - x);
        plot(cx + y, cy - x);
        plot(cx + x, cy + y);
        plot(cx - x, cy + y);
        plot(cx - x, cy - y);
        plot(cx + x, cy - y);
        d += 2 * y + 1;
        ++y;
        if (d >= 0) {
            --x;
            d -= 2 * x;
        }
    } while (y <= x);
}

void CCanvas::ellipse(int cx, int cy, int a, int b, int /*extra*/)
{
    using Wide = __int128;
    auto plotFour = [&](int64_t x, int64_t y) {
        plot(cx + x, cy + y);
        plot(cx - x, cy + y);
        plot(cx + x, cy - y);
        plot(cx - x, cy - y);
    };
    const Wide a2 = Wide(a) * a;
    const Wide b2 = Wide(b) * b;
    // With both radii 0 neither region ever ends its walk; the ellipse is its centre.
    if (a == 0 && b == 0) {
        plotFour(0, 0);
        return;
    }
    if (a2 * b >= 0) {
        int64_t x = 0, y = b;
        Wide s = 2 * b2 + a2 * (1 - 2 * Wide(b));
        while (b2 * x <= a2 * y) {
            plotFour(x, y);
            if (s >= 0) {
                s += 4 * a2 * (1 - Wide(y));
                --y;
            }
            s += b2 * (4 * Wide(x) + 6);
            ++x;
        }
    }
    if (b2 * a >= 0) {
        int64_t x = a, y = 0;
        Wide s = 2 * a2 + b2 * (1 - 2 * Wide(a));
        while (a2 * y <= b2 * x) {
            plotFour(x, y);
            if (s >= 0) {
                s += 4 * b2 * (1 - Wide(x));
                --x;
            }
            s += a2 * (4 * Wide(y) + 6);
            ++y;
        }
    }
}

void CCanvas::fillRect(uint32_t colour, int x0, int y0, int x1, int y1)
{
    const RECT r{x0, y0, x1, y1};
    fillRectR(colour, &r);
}

void CCanvas::fillRectR(uint32_t colour, const RECT* r)
{
    const int left = std::max(r->left, clip.left);
    const int right = std::min(r->right, clip.right);
    const int top = std::max(r->top, clip.top);
    const int bottom = std::min(r->bottom, clip.bottom);
    if (left >= right || top >= bottom)
        return;
    const uint32_t saved = pen.colour;
    pen.colour = colour;
    for (int row = top; row < bottom; ++row)
        pen.hspan(row, left, right);
    pen.colour = saved;
}

void CCanvas::floodFill(int x, int y, uint32_t oldValue)
{
    pen.floodFill(x, y, oldValue);
}
