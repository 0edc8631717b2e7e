// URL encoding.
#include "net/layer/UrlEncoding.h"

namespace {

bool keptAsIs(unsigned char c)
{
    // Only ASCII letters and digits are kept; every other byte, including '-', '.' and '_', is
    // escaped.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}

uint32_t urlEncodedLength(const char* text)
{
    // Starts at 1 for the terminating zero and sums in 64 bits, then clamps to UINT32_MAX. For
    // example, "ab c" gives 1+1+1+3+1 = 7.
    uint64_t length = 1;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); c && *c; ++c)
        length += keptAsIs(*c) ? 1 : 3;
    return length > UINT32_MAX ? UINT32_MAX : uint32_t(length);
}

bool urlEncode(const char* text, char* output, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    // A size of 0 has no room even for the zero.
    if (!output || size == 0)
        return false;
    size_t written = 0;
    const auto put = [&](char c) {
        if (written < size)
            output[written++] = c;
    };
    // put also stops at size, so an escape can be cut partway through.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); c && *c && written < size; ++c) {
        if (keptAsIs(*c)) {
            put(char(*c));
        } else {
            put('%');
            put(digits[*c >> 4]);
            put(digits[*c & 15]);
        }
    }
    // For "a b" with size 4, the loop writes 'a', '%', '2' and '0' and stops. output[3] then
    // becomes 0, leaving "a%2", and the call returns false.
    if (written >= size) {
        output[size - 1] = 0;
        return false;
    }
    output[written] = 0;
    return true;
}
