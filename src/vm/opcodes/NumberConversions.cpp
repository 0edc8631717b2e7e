// Number conversions for itof, itos, ftos, stoi and stof.
#include "vm/opcodes/NumberConversions.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Doubles from here on round to infinity as floats: FLT_MAX plus half of its last place.
constexpr double FLOAT_OVERFLOW_BOUND = 0x1.ffffffp127;

}

void veskoIntToText(int32_t value, char (&text)[NUMBER_TEXT_SIZE])
{
    std::snprintf(text, sizeof text, "%d", value);
}

void veskoFloatToText(float value, char (&text)[NUMBER_TEXT_SIZE])
{
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
}

int32_t veskoTextToInt(const char* text)
{
    long long value = strtoll_l(text, nullptr, 10, cLocale());
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float veskoTextToFloat(const char* text)
{
    double value = strtod_l(text, nullptr, cLocale());
    if (std::fabs(value) >= FLOAT_OVERFLOW_BOUND)
        return std::signbit(value) ? -INFINITY : INFINITY;
    return static_cast<float>(value);
}
