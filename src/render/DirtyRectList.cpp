// The dirty rectangles of a layer.
#include "render/DirtyRectList.h"

#include <algorithm>

#include "shell/EngineServices.h"

void CDirtyRectList::addRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!getRenderPathFlag())
        return;
    RECT clipped { std::max(left, bounds.left), std::max(top, bounds.top), std::min(right, bounds.right),
        std::min(bottom, bounds.bottom) };
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom)
        return;
    rects.push_back(clipped);
}
