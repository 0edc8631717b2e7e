// The variable-reference tokenizer.
#include "vm/debug/VarTokenizer.h"

#include <cstring>

namespace {

// Word characters are the ASCII letters, the digits and '_'; any other byte, including one outside
// ASCII, becomes a one-character token.
constexpr const char* WORD_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
constexpr const char* SEPARATORS = " \t\n\r";
// '0' is left out, so "-05" gives the tokens "-" and "05" rather than one word, while "-5" stays
// one word.
constexpr const char* NUMBER_STARTERS = "123456789";

bool isOneOf(char c, const char* set)
{
    // The '\0' test is needed because strchr finds the terminator of set, so end-of-text (0) would
    // otherwise count as a member of every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

bool allOf(const std::string& text, size_t from, const char* set)
{
    // An empty range counts as a match, so allOf(text, text.size(), set) is true.
    for (size_t at = from; at < text.size(); ++at)
        if (!isOneOf(text[at], set))
            return false;
    return true;
}

}

char CVarTokenizer::nextChar()
{
    if (static_cast<size_t>(m_position) >= m_text.size())
        return '\0';
    // The position advances only when a character is returned, so calls past the end keep
    // answering 0 without moving.
    return m_text[static_cast<size_t>(m_position++)];
}

char CVarTokenizer::peekChar() const
{
    return static_cast<size_t>(m_position) < m_text.size() ? m_text[static_cast<size_t>(m_position)] : '\0';
}

void CVarTokenizer::ungetChar()
{
    if (m_position > 0)
        --m_position;
}

std::string CVarTokenizer::nextToken()
{
    std::string token;
    char c = nextChar();
    while (isOneOf(c, SEPARATORS))
        c = nextChar();
    if (c == '-' && isOneOf(peekChar(), NUMBER_STARTERS)) {
        token += c;
        c = nextChar();
    }
    if (isOneOf(c, WORD_CHARACTERS)) {
        token += c;
        for (;;) {
            c = nextChar();
            if (!isOneOf(c, WORD_CHARACTERS)) {
                // At the end nextChar did not advance, so ungetting there would step back onto the
                // word's last character and repeat it.
                if (c != '\0')
                    ungetChar();
                break;
            }
            token += c;
        }
    } else if (c == '"') {
        token += c;
        for (c = nextChar(); c != '\0' && c != '"'; c = nextChar())
            token += c;
        // The closing quote is added even when the text ended first: the text "\"abc" gives the
        // token "\"abc\"".
        token += '"';
    } else if (c != '\0') {
        token += c;
    }
    m_lastToken = token;
    return token;
}

bool CVarTokenizer::isNumber(const std::string& token)
{
    // Plain "0x" (size 2) skips this branch and fails below, since 'x' is not a decimal digit.
    if (token.size() > 2 && token[0] == '0' && token[1] == 'x')
        return allOf(token, 2, "1234567890abcdefABCDEF");
    if (token.empty() || !(token[0] == '-' || (token[0] >= '0' && token[0] <= '9')))
        return false;
    return allOf(token, 0, "1234567890-");
}
