// The time natives: seconds since 1970, fields of the local broken-down time and texts made by
// strftime, in the local time zone (TZ is read again on every call, as the runtime's localtime
// does) and always in the C locale. Formats are the engine's: the "#" flag of a numeric
// conversion drops its leading zeros, as the engine's platform defines it; glibc spells that "-".
#include "natives/TimeNatives.h"

#include <array>
#include <ctime>
#include <locale.h>
#include <string>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"

namespace {

constexpr size_t kTextSize = 1024;

constexpr const char* kPresets[] = { "%I:%M:%S", "%m-%d-%y", "%H:%M:%S", "%b %#d, %Y", "%a", "%A", "%b", "%B" };

// The local broken-down time of seconds; false for a negative time or one localtime cannot take.
bool localTime(int32_t seconds, struct tm& local)
{
    if (seconds < 0)
        return false;
    tzset();
    const time_t t = seconds;
    return localtime_r(&t, &local) != nullptr;
}

// The format for glibc: "%#x" becomes "%-x" for the numeric conversions and "%x" for the others
// (where the flag changes nothing on the engine's platform but swaps the case in glibc).
std::string glibcFormat(const char* format)
{
    std::string out;
    for (const char* c = format; *c; ++c) {
        out += *c;
        if (*c != '%' || !c[1])
            continue;
        if (c[1] == '#') {
            ++c;
            if (c[1] && std::string_view("dHIjmMSUwWyYe").find(c[1]) != std::string_view::npos)
                out += '-';
        }
        if (c[1])
            out += *++c;
    }
    return out;
}

// strftime of the time in the C locale; "" for a negative time, an empty format or a text that
// does not fit.
std::string formatTime(int32_t seconds, const char* format)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    struct tm local;
    if (!format[0] || !localTime(seconds, local))
        return "";
    std::array<char, kTextSize> text;
    const size_t length = strftime_l(text.data(), text.size(), glibcFormat(format).c_str(), &local, cLocale);
    return std::string(text.data(), length);
}

int32_t timeNow()
{
    return int32_t(time(nullptr));
}

// One INT32, or three for the selectors 9 and 10.
Pushed timeField(int32_t which, int32_t seconds)
{
    struct tm local;
    const bool known = localTime(seconds, local);
    if (which == 9 || which == 10) {
        const std::array<int32_t, 3> values = !known ? std::array<int32_t, 3> {}
            : which == 9                             ? std::array<int32_t, 3> { local.tm_hour, local.tm_min, local.tm_sec }
                                                     : std::array<int32_t, 3> { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday };
        for (int32_t value : values)
            vmPushInt(value);
        return {};
    }
    int32_t value = 0;
    if (known) {
        switch (which) {
        case 1: value = local.tm_sec; break;
        case 2: value = local.tm_min; break;
        case 3: value = local.tm_hour; break;
        case 4: value = local.tm_mday; break;
        case 5: value = local.tm_mon + 1; break;
        case 6: value = local.tm_year + 1900; break;
        case 7: value = local.tm_wday; break;
        case 8: value = local.tm_yday; break;
        default: break;
        }
    }
    vmPushInt(value);
    return {};
}

std::string timeFormat(int32_t seconds, Text format)
{
    return formatTime(seconds, format.chars);
}

// "" for a preset outside 1 to 8.
std::string timeFormatPreset(int32_t preset, int32_t seconds)
{
    if (preset < 1 || preset > int32_t(std::size(kPresets)))
        return std::string();
    return formatTime(seconds, kPresets[preset - 1]);
}

constexpr NativeDeclaration kTimeNatives[] = {
    NATIVE(150001, "time:now", "", "INT32", ANY_WINDOW, timeNow,
        "The current time in seconds since 1970-01-01 00:00 UTC (past 2038-01-19 03:14:07 UTC it wraps to negative "
        "values, which the other time natives refuse)."),
    NATIVE(150002, "time:field", "which:INT32, time:INT32", "INT32 or INT32, INT32, INT32", ANY_WINDOW, timeField,
        "A field of the time in the local time zone: 1 second (0-59), 2 minute (0-59), 3 hour (0-23), 4 day of the "
        "month (1-31), 5 month (1-12), 6 year (2002, not 102), 7 day of the week (0 Sunday to 6 Saturday), 8 day of "
        "the year (0-365); 9 leaves three values, hour, minute and second (second on top), and 10 year, month and day; "
        "0 (three zeros for 9 and 10) for a negative time, and 0 for another selector."),
    NATIVE(150003, "time:format", "time:INT32, format:STRING", "STRING", ANY_WINDOW, timeFormat,
        "The local time written by the strftime format, names in English (the C locale); a # after the % drops a "
        "number's leading zeros (%#d gives 5, not 05) and changes nothing else; a % before no conversion letter is "
        "written as it is (%Q as %Q; a % or %# at the end as %); the empty string for a negative time, "
        "an empty or null format, or a text longer than 1023 characters."),
    NATIVE(150004, "time:formatPreset", "preset:INT32, time:INT32", "STRING", ANY_WINDOW, timeFormatPreset,
        "The local time in a preset format, shown for 3:04:05 pm on 5 March 2002: 1 03:04:05 (%I:%M:%S, a 12-hour "
        "clock), 2 03-05-02 (%m-%d-%y), 3 15:04:05 (%H:%M:%S), 4 Mar 5, 2002 (%b %#d, %Y), 5 Tue (%a), 6 Tuesday (%A), "
        "7 Mar (%b), 8 March (%B); the empty string for another preset or a negative time."),
};

constexpr char kTimeNote[]
    = "A time is an INT32 count of seconds since 1970-01-01 00:00 UTC, read in the local time zone (`TZ` is "
      "honoured, read again on every call); a negative time, one before 1970, gives 0 or the empty string as each "
      "row says.";

}

void registerTimeNatives()
{
    registerNatives(kTimeNatives);
    registerFamilyNote(15, kTimeNote);
}

const NativeFamily timeNativeFamily = { "time", registerTimeNatives, nullptr };
