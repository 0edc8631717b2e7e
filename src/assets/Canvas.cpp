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
    const int64_t ax = 2 * (x1 > x0 ? int64_t(x1) - x0 : int64_t(x0) - x1);
    const int64_t ay = 2 * (y1 > y0 ? int64_t(y1) - y0 : int64_t(y0) - y1);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    int64_t x = x0, y = y0;
    if (ax > ay) {
        int64_t d = ay - (ax >> 1);
        for (;;) {
            plot(x, y);
            if (x == x1)
                return;
            if (d >= 0) {
                y += sy;
                d -= ax;
            }
            x += sx;
            d += ay;
        }
    }
    int64_t d = ax - (ay >> 1);
    for (;;) {
        plot(x, y);
        if (y == y1)
            return;
        if (d >= 0) {
            x += sx;
            d -= ay;
        }
        y += sy;
        d += ax;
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
