// printf-style formatting into a string of any length.
#include "foundation/FormattedText.h"

#include <cstdio>

std::string formatTextV(const char* fmt, va_list args)
{
    if (!fmt)
        return {};
    va_list measure;
    // vsnprintf uses up the va_list it reads, so the measuring pass works on a copy and args stays
    // unread for the real write below.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    // The size passed is one more than length so that vsnprintf's closing null lands in the
    // string's own terminator byte, not over the last character.
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

std::string formatText(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatTextV(fmt, args);
    va_end(args);
    return text;
}
