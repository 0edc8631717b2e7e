// The format_string formatter: the format is parsed here; each conversion is rebuilt from the
// parsed parts (no text of the script reaches snprintf as a format) and formatted with a typed
// argument into the room left in the result.
#include "vm/opcodes/FormatString.h"

#include "vm/ScriptError.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The most characters the result holds, 4095, leaving one byte of FORMAT_RESULT_SIZE for the 0.
constexpr int FIELD_CAP = FORMAT_RESULT_SIZE - 1;
// The longest conversion rebuilt: "%", five flags, two numbers of four digits, ".", "hh", the
// conversion character and the 0.
constexpr int CONVERSION_SIZE = 32;
// Characters of a refused conversion quoted in its report.
constexpr int QUOTED_CONVERSION_LENGTH = 40;

// width and precision of -1 mean none was given; kind stays 0 until parse reads it.
struct Conversion {
    bool leftAlign = false;
    bool plusSign = false;
    bool blankSign = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = -1;
    int precision = -1;
    const char* lengthModifier = "";
    char kind = 0;
};

class Formatter {
public:
    Formatter(const FormatArgument* arguments, int argumentCount, char* result)
        : m_arguments(arguments)
        , m_argumentCount(argumentCount)
        , m_result(result)
    {
        // Empty from the start, so a format that adds nothing yields "".
        m_result[0] = '\0';
    }

    void run(const char* text);
    int length() const { return m_length; }

private:
    void append(const char* text, size_t count);
    FormatArgument nextArgument();
    // The parts of the conversion at p (just past its "%"); p moves past what was read. False
    // when the conversion is not one of ours.
    bool parse(const char*& p, Conversion& conversion);
    int parseNumber(const char*& p);
    void format(const Conversion& conversion);
    template <typename Value>
    void formatValue(const Conversion& conversion, Value value);

    const FormatArgument* m_arguments;
    int m_argumentCount;
    // Keeps counting past the end on missing arguments, so each missing one is reported with its
    // own number.
    int m_nextArgument = 0;
    char* m_result;
    int m_length = 0;
};

void Formatter::run(const char* text)
{
    // Once the result is full nothing more can show: the rest of the format is not looked at.
    const char* p = text;
    while (*p && m_length < FIELD_CAP) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            append(p, std::strlen(p));
            return;
        }
        append(p, size_t(percent - p));
        p = percent + 1;
        Conversion conversion;
        if (parse(p, conversion)) {
            format(conversion);
            continue;
        }
        // p is already past what parse read, so the copy is the conversion as written; a lone "%"
        // at the end of the format is copied as "%" and the loop then stops at the 0.
        auto length = static_cast<int>(std::min<std::ptrdiff_t>(p - percent, QUOTED_CONVERSION_LENGTH));
        scriptError("Format %.*s is not supported", length, percent);
        append(percent, size_t(p - percent));
    }
}

void Formatter::append(const char* text, size_t count)
{
    size_t room = size_t(FIELD_CAP - m_length);
    // Cut to the room left, so m_length never goes beyond FIELD_CAP and the 0 always fits.
    count = std::min(count, room);
    std::memcpy(m_result + m_length, text, count);
    m_length += static_cast<int>(count);
    m_result[m_length] = '\0';
}

FormatArgument Formatter::nextArgument()
{
    if (m_nextArgument >= m_argumentCount) {
        scriptError("Format argument %d is missing", m_nextArgument + 1);
        ++m_nextArgument;
        // A missing argument is a zero word with no text, so %s prints "(null)" without the
        // not-a-string report.
        return FormatArgument {};
    }
    return m_arguments[m_nextArgument++];
}

int Formatter::parseNumber(const char*& p)
{
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min(value * 10 + (*p - '0'), FIELD_CAP);
    return value;
}

bool Formatter::parse(const char*& p, Conversion& conversion)
{
    for (;; ++p) {
        if (*p == '-')
            conversion.leftAlign = true;
        else if (*p == '+')
            conversion.plusSign = true;
        else if (*p == ' ')
            conversion.blankSign = true;
        else if (*p == '#')
            conversion.alternate = true;
        else if (*p == '0')
            conversion.zeroPad = true;
        else
            break;
    }
    if (*p == '*') {
        ++p;
        // Held as int64 so that negating -2147483648 cannot overflow; a negative width means left
        // alignment.
        int64_t width = static_cast<int32_t>(nextArgument().word);
        if (width < 0) {
            conversion.leftAlign = true;
            width = -width;
        }
        conversion.width = static_cast<int>(std::min<int64_t>(width, FIELD_CAP));
    } else if (*p >= '0' && *p <= '9') {
        conversion.width = parseNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            int64_t precision = static_cast<int32_t>(nextArgument().word);
            // A negative star precision counts as none given.
            conversion.precision = precision < 0 ? -1 : static_cast<int>(std::min<int64_t>(precision, FIELD_CAP));
        } else {
            conversion.precision = parseNumber(p);
        }
    }
    // hh is tested before h; l is read past but leaves the modifier empty, so %ls acts as %s.
    if (p[0] == 'h' && p[1] == 'h') {
        conversion.lengthModifier = "hh";
        p += 2;
    } else if (*p == 'h') {
        conversion.lengthModifier = "h";
        ++p;
    } else if (*p == 'l') {
        ++p;
    }
    conversion.kind = *p;
    // The end of the format right after the conversion's parts refuses it without moving p past
    // the 0.
    if (conversion.kind == '\0')
        return false;
    ++p;
    switch (conversion.kind) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case '%':
        return true;
    case 'c':
    case 's':
        // %c and %s take no h or hh and are refused with one.
        return conversion.lengthModifier[0] == '\0';
    default:
        return false;
    }
}

template <typename Value>
void Formatter::formatValue(const Conversion& conversion, Value value)
{
    char spec[CONVERSION_SIZE];
    int n = 0;
    spec[n++] = '%';
    const std::pair<bool, char> flags[] = { { conversion.leftAlign, '-' }, { conversion.plusSign, '+' },
        { conversion.blankSign, ' ' }, { conversion.alternate, '#' }, { conversion.zeroPad, '0' } };
    for (auto [set, flag] : flags)
        if (set)
            spec[n++] = flag;
    if (conversion.width >= 0)
        n += std::snprintf(spec + n, sizeof spec - size_t(n), "%d", conversion.width);
    if (conversion.precision >= 0)
        n += std::snprintf(spec + n, sizeof spec - size_t(n), ".%d", conversion.precision);
    n += std::snprintf(spec + n, sizeof spec - size_t(n), "%s%c", conversion.lengthModifier, conversion.kind);

    // The room left and its 0; snprintf cuts what does not fit.
    size_t room = size_t(FIELD_CAP - m_length) + 1;
    // snprintf returns the full length it wanted, so m_length only advances by what fit in room.
    int written = std::snprintf(m_result + m_length, room, spec, value);
    // A negative return (an error) or 0 adds nothing.
    if (written > 0)
        m_length += static_cast<int>(std::min(size_t(written), room - 1));
    m_result[m_length] = '\0';
}

void Formatter::format(const Conversion& conversion)
{
    // %% uses no argument.
    if (conversion.kind == '%') {
        append("%", 1);
        return;
    }
    FormatArgument argument = nextArgument();
    switch (conversion.kind) {
    case 'd':
    case 'i':
        formatValue(conversion, static_cast<int>(argument.word));
        break;
    case 'c':
        // Only the low byte counts, as an unsigned char widened to int for the variadic call.
        formatValue(conversion, static_cast<int>(static_cast<unsigned char>(argument.word)));
        break;
    case 's':
        if (!argument.text && argument.word != 0)
            scriptError("Format argument %d is not a string", m_nextArgument);
        formatValue(conversion, argument.text ? argument.text : "(null)");
        break;
    default:
        // u, o, x and X all take the word as unsigned.
        formatValue(conversion, static_cast<unsigned>(argument.word));
        break;
    }
}

}

int formatString(const char* format, const FormatArgument* arguments, int argumentCount, char* result)
{
    // A negative count gives no arguments and one above 20 is cut to 20.
    Formatter formatter(arguments, std::clamp(argumentCount, 0, FORMAT_ARGUMENT_SLOTS), result);
    // A null format counts as empty: the result is "" and the length 0.
    formatter.run(format ? format : "");
    return formatter.length();
}
