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
