// Windows-1252 file names of scripts to and from the host's UTF-8.
#include "natives/ScriptFileNames.h"

#include <cstdint>
#include <vector>

namespace {

// Code points of the bytes 0x80 to 0x9F; the empty places keep their own C1 code point.
constexpr uint16_t kHighCodes[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

unsigned codePointOfByte(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHighCodes[byte - 0x80] : byte;
}

// The Windows-1252 byte of a code point; -1 when the code page has none.
int byteOfCodePoint(unsigned codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return int(codePoint);
    for (unsigned i = 0; i < 32; ++i)
        if (kHighCodes[i] == codePoint)
            return int(0x80 + i);
    return -1;
}

// The code points of well-formed UTF-8 (no overlong forms, no surrogates); false otherwise.
bool decodeUtf8(const unsigned char* at, std::vector<unsigned>& codePoints)
{
    while (*at) {
        const unsigned lead = *at;
        const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0)
            return false;
        unsigned codePoint = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (int i = 1; i <= extra; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return false;
            codePoint = codePoint << 6 | (at[i] & 0x3Fu);
        }
        static constexpr unsigned kSmallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < kSmallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        codePoints.push_back(codePoint);
        at += extra + 1;
    }
    return true;
}

void appendUtf8(std::string& out, unsigned code)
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

std::string hostFileName(const char* scriptText)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(scriptText ? scriptText : "");
    std::vector<unsigned> codePoints;
    if (decodeUtf8(bytes, codePoints))
        for (unsigned codePoint : codePoints)
            if (byteOfCodePoint(codePoint) < 0)
                return scriptText; // a host name handed back unconverted
    std::string utf8;
    for (const unsigned char* at = bytes; *at; ++at)
        appendUtf8(utf8, codePointOfByte(*at));
    return utf8;
}

std::string scriptFileName(const char* hostText)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(hostText ? hostText : "");
    std::vector<unsigned> codePoints;
    if (!decodeUtf8(bytes, codePoints))
        return hostText ? hostText : "";
    std::string text;
    for (unsigned codePoint : codePoints) {
        const int byte = byteOfCodePoint(codePoint);
        if (byte < 0)
            return hostText;
        text += char(byte);
    }
    return text;
}
