// CTokenizer: forward-only reading of tokens from a text.
#include "foundation/Tokenizer.h"

#include <climits>
#include <cstring>

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWithHexPrefix(const std::string& token)
{
    return token.size() >= 2 && token[0] == '0' && token[1] == 'x';
}

// The leading decimal digits from index at, clamped to the int range.
int leadingDecimal(const std::string& token, std::size_t at, bool negative)
{
    // The value is capped at INT_MAX + 1 while digits are read, so a long run cannot overflow the
    // long long; negated, the cap gives INT_MIN, and positive it is clamped to INT_MAX. For
    // example, "-99999999999" gives -2147483648.
    long long value = 0;
    for (; at < token.size() && isDecimalDigit(token[at]); ++at) {
        value = value * 10 + (token[at] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}

CTokenizer::CTokenizer()
    : m_position(0)
    , m_separators(DEFAULT_SEPARATORS)
    , m_wordChars(DEFAULT_WORD_CHARS)
{
}

void CTokenizer::setText(const char* text)
{
    m_text = text ? text : "";
    m_position = 0;
    m_lastToken.clear();
}

void CTokenizer::setSeparators(const char* separators) { m_separators = separators ? separators : ""; }
void CTokenizer::setWordChars(const char* wordChars) { m_wordChars = wordChars ? wordChars : ""; }

// The zero byte is excluded because strchr finds the terminator of the set, which would otherwise
// make it a member.
bool CTokenizer::isSeparator(char c) const { return c != '\0' && std::strchr(m_separators, c); }
bool CTokenizer::isWordChar(char c) const { return c != '\0' && std::strchr(m_wordChars, c); }

std::string CTokenizer::nextToken()
{
    const std::size_t end = m_text.size();
    if (m_position >= end)
        return {};
    char c = m_text[m_position++];
    while (isSeparator(c)) {
        if (m_position >= end)
            return {};
        c = m_text[m_position++];
    }
    // A zero byte inside the text ends the reading like the end of the text does, but m_position
    // is already past it, so the next call goes on after it.
    if (c == '\0')
        return {};

    std::string token;
    // The '-' joins only a following digit 1 to 9: "-5" is one token, while "-0" and "- 5" give
    // '-' alone. The joined digit is then read as c.
    if (c == '-' && m_position < end && m_text[m_position] >= '1' && m_text[m_position] <= '9') {
        token = '-';
        c = m_text[m_position++];
    }
    if (isWordChar(c)) {
        token += c;
        while (m_position < end && isWordChar(m_text[m_position]))
            token += m_text[m_position++];
    } else if (c == '"') {
        token += c;
        while (m_position < end && m_text[m_position] != '"')
            token += m_text[m_position++];
        if (m_position < end)
            ++m_position;
        token += '"';
    } else {
        token += c;
    }
    m_lastToken = token;
    return token;
}

std::string CTokenizer::skipTo(const std::string& target)
{
    for (;;) {
        std::string token = nextToken();
        // An empty token means the text ran out, so the loop always stops.
        if (token.empty() || token == target)
            return token;
    }
}

std::string CTokenizer::rest() const
{
    return m_position < m_text.size() ? m_text.substr(m_position) : std::string();
}

int CTokenizer::toInt(const std::string& token)
{
    // Hexadecimal digits accumulate in an unsigned, so more than eight of them wrap: 0x100000000
    // gives 0, and 0xFFFFFFFF gives -1 after the cast.
    if (startsWithHexPrefix(token)) {
        unsigned value = 0;
        for (std::size_t at = 2; at < token.size() && hexValue(token[at]) >= 0; ++at)
            value = value * 16 + static_cast<unsigned>(hexValue(token[at]));
        return static_cast<int>(value);
    }
    if (!token.empty() && isDecimalDigit(token[0]))
        return leadingDecimal(token, 0, false);
    if (token.size() >= 2 && token[0] == '-' && isDecimalDigit(token[1]))
        return leadingDecimal(token, 1, true);
    return 0;
}

bool CTokenizer::isNumber(const std::string& token)
{
    // Hexadecimal is accepted only with at least one digit after "0x"; "0x" alone falls to the
    // decimal test and fails on 'x'.
    if (startsWithHexPrefix(token) && token.size() > 2) {
        for (std::size_t at = 2; at < token.size(); ++at)
            if (hexValue(token[at]) < 0)
                return false;
        return true;
    }
    if (token.empty() || !isDecimalDigit(token[0]))
        return false;
    for (char c : token)
        if (!isDecimalDigit(c))
            return false;
    return true;
}
