// CPen: dots, spans, pixel reads and the flood fill.
#include "pixels/Pen.h"

#include <algorithm>
#include <vector>

#include "foundation/Memory.h"

bool CPen::attach(PixelBuffer* newTarget)
{
    if (!newTarget)
        return false;
    target = newTarget;
    bytesPerPixel = uint32_t(::bytesPerPixel(newTarget->format));
    return true;
}

void CPen::fillRun(int x, int y, int count)
{
    // 3-byte pixels take nothing.
    fillPixels(address(x, y), count, int(bytesPerPixel), colour);
}

void CPen::dot(int x, int y)
{
    if (!target || !target->pixels || size < 1 || !inside(x, y))
        return;
    const int64_t left = int64_t(x) - size / 2;
    const int64_t top = int64_t(y) - size / 2;
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t x1 = std::min<int64_t>(left + size, target->width);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t y1 = std::min<int64_t>(top + size, target->height);
    for (int64_t row = y0; row < y1; ++row)
        fillRun(int(x0), int(row), int(x1 - x0));
}

void CPen::hspan(int y, int x0, int x1)
{
    if (!target || !target->pixels || y < 0 || y >= target->height)
        return;
    const int left = std::max(x0, 0);
    const int right = std::min(x1, target->width);
    if (left < right)
        fillRun(left, y, right - left);
}

uint32_t CPen::getPixel(int x, int y) const
{
    if (!target || !target->pixels || !inside(x, y))
        return 0;
    const uint8_t* p = address(x, y);
    switch (bytesPerPixel) {
    case 1: return *p;
    case 2: return *reinterpret_cast<const uint16_t*>(p);
    case 4: return *reinterpret_cast<const uint32_t*>(p);
    default: return 0;
    }
}

namespace {

// The scan-line fill of a one-pixel pen: each run of matching pixels is found, painted in one go,
// and the runs above and below it are queued by one seed each. Painted pixels no longer match, so
// every pixel is painted once and the queue holds at most one seed per run.
template <class Pixel>
void fillRuns(PixelBuffer& target, int x, int y, Pixel oldValue, Pixel newValue)
{
    struct Seed {
        int32_t x, y;
    };
    const int32_t width = target.width, height = target.height;
    auto row = [&](int32_t r) { return reinterpret_cast<Pixel*>(target.pixels + int64_t(r) * target.pitch); };
    std::vector<Seed> seeds;
    seeds.reserve(256);
    seeds.push_back({x, y});
    // Queues one seed for every run of matching pixels among columns left..right of row r.
    auto queueRuns = [&](int32_t r, int32_t left, int32_t right) {
        if (r < 0 || r >= height)
            return;
        const Pixel* p = row(r);
        for (int32_t c = left; c <= right; ++c) {
            if (p[c] != oldValue)
                continue;
            seeds.push_back({c, r});
            while (c <= right && p[c] == oldValue)
                ++c;
        }
    };
    while (!seeds.empty()) {
        const Seed s = seeds.back();
        seeds.pop_back();
        Pixel* p = row(s.y);
        if (p[s.x] != oldValue)
            continue;
        int32_t left = s.x, right = s.x;
        while (left > 0 && p[left - 1] == oldValue)
            --left;
        while (right + 1 < width && p[right + 1] == oldValue)
            ++right;
        std::fill(p + left, p + right + 1, newValue);
        queueRuns(s.y - 1, left, right);
        queueRuns(s.y + 1, left, right);
    }
}

}

void CPen::floodFill(int x, int y, uint32_t oldValue)
{
    if (!target || !target->pixels || !inside(x, y))
        return;
    if (size == 1) {
        // A one-pixel pen paints exactly the pixels it visits; painting the value they hold changes
        // nothing at all.
        switch (bytesPerPixel) {
        case 1:
            if (oldValue <= 0xFF && uint8_t(colour) != oldValue)
                fillRuns<uint8_t>(*target, x, y, uint8_t(oldValue), uint8_t(colour));
            return;
        case 2:
            if (oldValue <= 0xFFFF && uint16_t(colour) != oldValue)
                fillRuns<uint16_t>(*target, x, y, uint16_t(oldValue), uint16_t(colour));
            return;
        case 4:
            if (colour != oldValue)
                fillRuns<uint32_t>(*target, x, y, oldValue, colour);
            return;
        default:
            return; // three-byte pixels take nothing
        }
    }
    struct Point {
        int32_t x, y;
    };
    const int64_t width = target->width;
    std::vector<bool> examined(size_t(width * target->height), false);
    std::vector<Point> stack;
    stack.reserve(512);
    stack.push_back({x, y});
    // Positions outside the target or examined already would be passed over when taken; they are
    // not pushed at all, which keeps the stack within four entries per painted pixel.
    auto push = [&](int64_t px, int64_t py) {
        if (inside(px, py) && !examined[size_t(py * width + px)])
            stack.push_back({int32_t(px), int32_t(py)});
    };
    while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        const size_t index = size_t(int64_t(p.y) * width + p.x);
        if (examined[index])
            continue;
        examined[index] = true;
        if (getPixel(p.x, p.y) != oldValue)
            continue;
        dot(p.x, p.y);
        push(int64_t(p.x) - 1, p.y);
        push(int64_t(p.x) + 1, p.y);
        push(p.x, int64_t(p.y) - 1);
        push(p.x, int64_t(p.y) + 1);
    }
}
