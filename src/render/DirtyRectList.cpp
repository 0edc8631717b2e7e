// The dirty rectangles of a layer: adding clipped rectangles and merging them in one pass.
#include "render/DirtyRectList.h"

#include "shell/EngineServices.h"

namespace {

// A grown by distance on every side overlaps b; 64-bit so that no distance overflows.
bool withinDistance(const RECT& a, const RECT& b, int32_t distance)
{
    if (distance < 1)
        return rectsOverlap(a, b);
    return int64_t(a.left) - distance < b.right && int64_t(a.right) + distance > b.left
        && int64_t(a.top) - distance < b.bottom && int64_t(a.bottom) + distance > b.top;
}

}

void CDirtyRectList::addRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (left == right || top == bottom || !getRenderPathFlag())
        return;
    const RECT cut = intersectRect(RECT { left, top, right, bottom }, clip);
    if (!isEmptyRect(cut))
        rects.pushBack(cut);
}

void CDirtyRectList::coalesce(int32_t distance)
{
    for (auto a = rects.begin(); a != rects.end(); ++a) {
        auto b = a;
        ++b;
        while (b != rects.end()) {
            if (!withinDistance(*a, *b, distance) || !rectsOverlap(*b, clip)) {
                ++b;
                continue;
            }
            unionRect(*a, intersectRect(*b, clip));
            b = rects.eraseNode(b);
        }
    }
}
