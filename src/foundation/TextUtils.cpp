// concatStrings and strtokReentrant.
#include "foundation/TextUtils.h"

#include <cstdarg>
#include <cstring>

char* concatStrings(char* dst, const char* s1, ...)
{
    // dst is cleared first so that a null s1 leaves it empty; memmove copies each piece with its
    // zero byte, so dst is terminated after every step and the next piece overwrites that zero.
    dst[0] = '\0';
    std::size_t length = 0;
    va_list args;
    va_start(args, s1);
    for (const char* text = s1; text; text = va_arg(args, const char*)) {
        std::size_t piece = std::strlen(text);
        std::memmove(dst + length, text, piece + 1);
        length += piece;
    }
    va_end(args);
    return dst;
}

char* strtokReentrant(char* text, const char* delimiters, char** context)
{
    // Byte 0 counts as a delimiter so that the token scan stops at the end of the text.
    bool isDelimiter[256] = {};
    isDelimiter[0] = true;
    for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters); d && *d; ++d)
        isDelimiter[*d] = true;

    unsigned char* at = reinterpret_cast<unsigned char*>(text ? text : *context);
    if (!at)
        return nullptr;
    while (*at && isDelimiter[*at])
        ++at;
    char* token = reinterpret_cast<char*>(at);
    while (!isDelimiter[*at])
        ++at;
    bool empty = reinterpret_cast<char*>(at) == token;
    // At the end of the text *context points at the final zero, so the next call finds an empty
    // token and returns null.
    if (*at)
        *at++ = '\0';
    *context = reinterpret_cast<char*>(at);
    return empty ? nullptr : token;
}
