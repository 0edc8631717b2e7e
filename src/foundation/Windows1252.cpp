// Windows-1252 to UTF-8.
#include "foundation/Windows1252.h"

#include <cstdint>

namespace {

// Code points of the bytes 0x80..0x9F; the other bytes are their own code points.
constexpr uint16_t kHighControls[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

// At most three bytes are written, enough for every code point this file passes (none above
// U+FFFF): U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

}

std::string windows1252ToUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    // Conversion stops at the first zero byte.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        appendUtf8(out, *p >= 0x80 && *p < 0xA0 ? kHighControls[*p - 0x80] : *p);
    return out;
}
