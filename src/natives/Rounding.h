// Rounding of the natives' float results to integers: half away from zero (a value exactly
// between two integers goes to the one farther from zero), or toward zero, and held to the 32-bit
// range: a value past it gives the nearest end (-2147483648 or 2147483647), not-a-number 0. No
// result wraps round to the other sign.
#pragma once

#include <cmath>
#include <cstdint>

// A whole number held to the 32-bit range; not-a-number gives 0.
inline int32_t heldToInt(double whole)
{
    if (std::isnan(whole))
        return 0;
    if (whole <= double(INT32_MIN))
        return INT32_MIN;
    if (whole >= double(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(whole);
}

inline int32_t roundHalfAwayFromZero(double value)
{
    return heldToInt(std::round(value));
}

inline int32_t truncatedToInt(double value)
{
    return heldToInt(std::trunc(value));
}
