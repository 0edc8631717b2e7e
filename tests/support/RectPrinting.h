// How test failures show a RECT.
#pragma once

#include <ostream>

#include "pixels/Rect.h"

inline void PrintTo(const RECT& r, std::ostream* out)
{
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
