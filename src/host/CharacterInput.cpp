// Control characters of key presses, and text between UTF-8 and Windows-1252.
#include "host/CharacterInput.h"

#include <SDL.h>

namespace {

// Code points of bytes 0x80 to 0x9F; 0 where the code page has none.
const unsigned short highCodes[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// ASCII and U+00A0..U+00FF are their own byte; anything else is searched in the table. U+20AC
// gives 0x80, while U+0081 finds no entry and gives "?".
char byteOfCodePoint(unsigned codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return char(codePoint);
    for (unsigned i = 0; i < 32; ++i) {
        if (highCodes[i] && highCodes[i] == codePoint)
            return char(0x80 + i);
    }
    return '?';
}

// The code point of the UTF-8 sequence at text: its length in bytes, -1 for a malformed one (a
// broken sequence, a longer form than needed, a surrogate or a code point past U+10FFFF).
int decodeUtf8(const unsigned char* text, unsigned& codePoint)
{
    const unsigned lead = text[0];
    // A continuation byte (0x80..0xBF) or a byte from 0xF8 up cannot start a sequence.
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return -1;
    codePoint = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    for (int i = 1; i <= extra; ++i) {
        // A zero byte fails this test, so a sequence cut short by the end of the text is never
        // read past its terminator.
        if ((text[i] & 0xC0) != 0x80)
            return -1;
        codePoint = (codePoint << 6) | (text[i] & 0x3F);
    }
    static const unsigned shortest[4] = { 0, 0x80, 0x800, 0x10000 };
    // C0 80 decodes to 0, below 0x80, and is rejected as overlong; ED A0 80 is the surrogate
    // U+D800.
    if (codePoint < shortest[extra] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return -1;
    return extra + 1;
}

}

int controlCharacterOf(int scancode, int modifiers)
{
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    case SDL_SCANCODE_BACKSPACE:
        return 8;
    case SDL_SCANCODE_TAB:
        return 9;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    default:
        break;
    }
    // This relies on SDL's A to Z scancodes running in order: Ctrl+C gives 1 + 2 = 3.
    // Ctrl+Alt+letter gives -1.
    if ((modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT) && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 1 + (scancode - SDL_SCANCODE_A);
    return -1;
}

std::string windows1252OfUtf8(const char* text)
{
    std::string bytes;
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    while (*at) {
        unsigned codePoint = 0;
        const int length = decodeUtf8(at, codePoint);
        // Only one byte is skipped, so each leftover continuation byte of a broken sequence adds
        // its own "?".
        if (length < 0) {
            bytes += '?';
            ++at;
            continue;
        }
        at += length;
        // Decoded newlines and tabs are dropped too.
        if (codePoint < 0x20 || codePoint == 0x7F)
            continue;
        bytes += byteOfCodePoint(codePoint);
    }
    return bytes;
}

std::string engineTextOfHost(const char* text)
{
    std::string bytes;
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    while (*at) {
        unsigned codePoint = 0;
        const int length = decodeUtf8(at, codePoint);
        // A literal "?" maps to itself, so only a character the code page lacks counts as
        // unmappable; any such character or malformed sequence returns the whole text unchanged.
        if (length < 0 || (byteOfCodePoint(codePoint) == '?' && codePoint != '?'))
            return text;
        at += length;
        bytes += byteOfCodePoint(codePoint);
    }
    return bytes;
}

std::string utf8OfWindows1252(const char* text)
{
    std::string utf8;
    for (const auto* at = reinterpret_cast<const unsigned char*>(text); *at; ++at) {
        unsigned code = *at;
        // Unlike windows1252ToUtf8, the undefined bytes such as 0x81 become "?" here instead of C1
        // controls.
        if (code >= 0x80 && code < 0xA0)
            code = highCodes[code - 0x80] ? highCodes[code - 0x80] : '?';
        if (code < 0x80) {
            utf8 += char(code);
        } else if (code < 0x800) {
            utf8 += char(0xC0 | (code >> 6));
            utf8 += char(0x80 | (code & 0x3F));
        } else {
            utf8 += char(0xE0 | (code >> 12));
            utf8 += char(0x80 | ((code >> 6) & 0x3F));
            utf8 += char(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}
