// The float-to-integer rule of the VM: truncation toward zero to 64 bits, the low 32 bits kept;
// NaN, infinities and magnitudes of 2^63 and more give 0.
#pragma once

#include <cmath>
#include <cstdint>

inline int32_t veskoFloatToInt(float value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9223372036854775808.0f)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}
