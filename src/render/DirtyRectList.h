// CDirtyRectList: the rectangles of a layer that the next render redraws and presents.
#pragma once

#include <vector>

#include "render/Rect.h"

class CDirtyRectList {
public:
    // Adds the rectangle clipped to the bounds, when the render-path flag is set and the clipped
    // rectangle is not empty.
    void addRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void clear() { rects.clear(); }
    bool empty() const { return rects.empty(); }

    RECT bounds;
    std::vector<RECT> rects;
};
