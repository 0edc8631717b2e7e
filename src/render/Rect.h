// RECT: an integer rectangle {left, top, right, bottom}; right and bottom are exclusive, and a
// rectangle with left >= right or top >= bottom is empty.
#pragma once

#include <cstdint>

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A screen coordinate computed from script values (positions plus offsets), held within ±2^24 so
// that no later sum of coordinates overflows; everything that far out is off every screen anyway.
inline int32_t screenCoordinate(int64_t value)
{
    constexpr int64_t kLimit = int64_t(1) << 24;
    return int32_t(value < -kLimit ? -kLimit : value > kLimit ? kLimit : value);
}
