// The script random-number generator: state = state * 214013 + 2531011 modulo 2^32, result bits
// 16..30 of the new state.
#include "vm/VeskoRandom.h"

#include <ctime>

namespace {

uint32_t randomState = 0;
bool randomSeeded = false;

uint32_t calendarSeconds()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

}

int32_t randomRange(int32_t lo, int32_t hi)
{
    if (!randomSeeded) {
        randomState = calendarSeconds();
        randomSeeded = true;
    }
    if (lo == 0 && hi == 0) {
        randomState = calendarSeconds();
        return static_cast<int32_t>(randomState);
    }
    if (lo < 0 && lo == hi) {
        randomState = 0u - static_cast<uint32_t>(lo);
        return static_cast<int32_t>(randomState);
    }
    randomState = randomState * 214013u + 2531011u;
    int64_t r = (randomState >> 16) & 0x7FFF;
    int64_t span = int64_t(hi) - lo + 1;
    if (span == 0)
        return lo;
    // The remainder truncates toward zero: never negative, so the result never lies below lo.
    return static_cast<int32_t>(static_cast<uint32_t>(lo) + static_cast<uint32_t>(r % span));
}

float randomFloat(float lo, float hi)
{
    int32_t a = randomRange(0, 32767);
    int32_t b = randomRange(0, 65535);
    int32_t bits = static_cast<int32_t>(static_cast<uint32_t>(a) * 65536u + static_cast<uint32_t>(b));
    float unit = static_cast<float>(bits) * (1.0f / 2147483648.0f);
    return lo + unit * (hi - lo);
}
