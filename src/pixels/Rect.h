// RECT: an integer rectangle {left, top, right, bottom}; right and bottom are exclusive, and a
// rectangle with left >= right or top >= bottom is empty. The helpers below are the rectangle
// arithmetic of the dirty-rectangle lists and the layers.
#pragma once

#include <algorithm>
#include <cstdint>

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const RECT&) const = default;
};

// A screen coordinate computed from script values (positions plus offsets), held within ±2^24 so
// that no later sum of coordinates overflows; everything that far out is off every screen anyway.
inline int32_t screenCoordinate(int64_t value)
{
    constexpr int64_t kLimit = int64_t(1) << 24;
    return int32_t(value < -kLimit ? -kLimit : value > kLimit ? kLimit : value);
}

inline bool isEmptyRect(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// Strict: rectangles that only share an edge do not overlap.
inline bool rectsOverlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

// a grows to the bounding box of a and b; an empty a becomes b.
inline void unionRect(RECT& a, const RECT& b)
{
    if (isEmptyRect(a)) {
        a = b;
        return;
    }
    a = RECT { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
}

// The larger lefts and tops, the smaller rights and bottoms; the result may be empty (or inverted).
inline RECT intersectRect(const RECT& a, const RECT& b)
{
    return RECT { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

// r lies wholly inside area.
inline bool rectInside(const RECT& r, const RECT& area)
{
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}
