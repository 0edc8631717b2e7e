// CCanvas: the outline and fill drawing of images and the display.
#include "pixels/Canvas.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <vector>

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

namespace {

using Wide = __int128;

// A run of walk steps, first to last inclusive.
struct StepRun {
    int64_t first;
    int64_t last;
};

// The steps k >= 0 at which centre + k or centre - k lies in [lo, hi) on one of the axes: two runs
// per axis, sorted and merged so that every step is in at most one run.
std::vector<StepRun> stepsReaching(std::initializer_list<std::array<int64_t, 3>> axes)
{
    std::vector<StepRun> runs;
    for (const auto& [centre, lo, hi] : axes) {
        for (StepRun run : { StepRun { lo - centre, hi - 1 - centre }, StepRun { centre - hi + 1, centre - lo } }) {
            run.first = std::max<int64_t>(run.first, 0);
            if (run.first <= run.last)
                runs.push_back(run);
        }
    }
    std::sort(runs.begin(), runs.end(), [](const StepRun& a, const StepRun& b) { return a.first < b.first; });
    std::vector<StepRun> merged;
    for (const StepRun& run : runs) {
        if (!merged.empty() && run.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, run.last);
        else
            merged.push_back(run);
    }
    return merged;
}

// The largest v in [lo, hi] for which holds(v), holds being true up to some value and false
// after it; lo - 1 when it holds nowhere.
template <typename Holds>
int64_t largestWhere(int64_t lo, int64_t hi, Holds holds)
{
    int64_t found = lo - 1;
    while (found < hi) {
        const int64_t middle = found + (hi - found + 1) / 2;
        if (holds(middle))
            found = middle;
        else
            hi = middle - 1;
    }
    return found;
}

// One region of the two-region ellipse in its own axes: u steps from 0 while B² u <= A² v, v starts
// at B and steps down when the decision term s, which is
//     2 B² (u + 1)² + 2 A² v (v - 1) + A² - 2 A² B²
// at every step, is not negative. When A and B are both non-zero the walk starts at the first step
// of each run, with the v the whole walk would have reached there: the largest v with
// s(u - 1, v) < 0. Otherwise the walk is a step or two long and runs whole.
template <typename Plot>
void walkEllipseRegion(int64_t a, int64_t b, const std::vector<StepRun>& runs, Plot plot)
{
    const Wide a2 = Wide(a) * a, b2 = Wide(b) * b;
    auto decision = [&](int64_t u, int64_t v) { return 2 * b2 * (Wide(u) + 1) * (Wide(u) + 1) + 2 * a2 * v * (Wide(v) - 1) + a2 - 2 * a2 * b2; };
    const bool jumps = a != 0 && b > 0;
    const std::vector<StepRun> whole { StepRun { 0, INT64_MAX } };
    for (const StepRun& run : jumps ? runs : whole) {
        int64_t u = run.first;
        int64_t v = u == 0 ? b : largestWhere(0, b, [&](int64_t w) { return decision(u - 1, w) < 0; });
        Wide s = decision(u, v);
        if (b2 * u > a2 * v)
            return;
        do {
            plot(u, v);
            if (s >= 0) {
                s += 4 * a2 * (1 - Wide(v));
                --v;
            }
            s += b2 * (4 * Wide(u) + 6);
            ++u;
            if (b2 * u > a2 * v)
                return;
        } while (u <= run.last);
    }
}

}

void CCanvas::circle(int cx, int cy, int r)
{
    // Midpoint walk over one octant, y up from 0 while y <= x, each step painting its eight mirror
    // points; the decision term is d = x² - x + y² - r². Only the runs of steps whose y puts a
    // mirror point's row or column inside the clip are walked, each entered with the x the whole
    // walk would have there: the largest x with x² - x + y² - r² < 0.
    auto plotEight = [&](int64_t x, int64_t y) {
        plot(cx + y, cy + x);
        plot(cx - y, cy + x);
        plot(cx - y, cy - x);
        plot(cx + y, cy - x);
        plot(cx + x, cy + y);
        plot(cx - x, cy + y);
        plot(cx - x, cy - y);
        plot(cx + x, cy - y);
    };
    if (r <= 0) {
        plotEight(r, 0);
        return;
    }
    const Wide r2 = Wide(r) * r;
    for (const StepRun& run : stepsReaching({ { cx, clip.left, clip.right }, { cy, clip.top, clip.bottom } })) {
        int64_t y = run.first;
        const Wide rest = r2 - Wide(y) * y;
        int64_t x = largestWhere(0, r, [&](int64_t v) { return Wide(v) * v - v < rest; });
        if (y > x && y > 0)
            return;
        int64_t d = int64_t(Wide(x) * x - x - rest);
        do {
            plotEight(x, y);
            d += 2 * y + 1;
            ++y;
            if (d >= 0) {
                --x;
                d -= 2 * x;
            }
            if (y > x)
                return;
        } while (y <= run.last);
    }
}

void CCanvas::ellipse(int cx, int cy, int a, int b, int /*extra*/)
{
    // Both regions paint the four mirror points of each step. Only the runs of steps that put a
    // mirror point's column (the first region) or row (the second) inside the clip are walked.
    auto plotFour = [&](int64_t x, int64_t y) {
        plot(cx + x, cy + y);
        plot(cx - x, cy + y);
        plot(cx + x, cy - y);
        plot(cx - x, cy - y);
    };
    // With both radii 0 neither region ever ends its walk; the ellipse is its centre.
    if (a == 0 && b == 0) {
        plotFour(0, 0);
        return;
    }
    // The first region steps x, the second y; a region runs when its stepped radius is not
    // negative or the other radius is 0.
    if (a == 0 || b >= 0)
        walkEllipseRegion(std::abs(int64_t(a)), b, stepsReaching({ { cx, clip.left, clip.right } }),
            [&](int64_t x, int64_t y) { plotFour(x, y); });
    if (b == 0 || a >= 0)
        walkEllipseRegion(std::abs(int64_t(b)), a, stepsReaching({ { cy, clip.top, clip.bottom } }),
            [&](int64_t y, int64_t x) { plotFour(x, y); });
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
