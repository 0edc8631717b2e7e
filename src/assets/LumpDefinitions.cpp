// Reading the lumps of a definitions file.
#include "assets/LumpDefinitions.h"

#include <algorithm>
#include <climits>

#include "assets/LumpKind.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isNameCharacter(char c, bool first)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// Whether a #define's value makes it a lump: a name directly followed by '('.
bool isLumpValue(const std::string& value)
{
    const size_t open = value.find('(');
    if (open == 0 || open == std::string::npos)
        return false;
    for (size_t i = 0; i < open; ++i) {
        if (!isNameCharacter(value[i], i == 0))
            return false;
    }
    return true;
}

// The number after the first '(' read like atoi, saturating instead of overflowing.
uint32_t idOfValue(const std::string& value)
{
    size_t i = value.find('(') + 1;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    int64_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = std::min<int64_t>(number * 10 + (value[i] - '0'), static_cast<int64_t>(INT_MAX) + 1);
    number = negative ? -number : std::min<int64_t>(number, INT_MAX);
    return static_cast<uint32_t>(static_cast<int32_t>(number));
}

// Walks the tokens of a zero-terminated text, counting its lines.
class DefinitionTokens {
public:
    explicit DefinitionTokens(const char* text)
        : m_text(text)
    {
    }

    int line() const { return m_line; }

    // The next token, on any line; empty at the end of the text.
    std::string next()
    {
        while (isBlank(m_text[m_pos]) || isLineEnd(m_text[m_pos])) {
            // CR LF ends one line.
            if (m_text[m_pos] == '\n' || (m_text[m_pos] == '\r' && m_text[m_pos + 1] != '\n'))
                ++m_line;
            ++m_pos;
        }
        return rest();
    }

    // The next token on the current line; empty when the line ends first.
    std::string nextOnLine()
    {
        while (isBlank(m_text[m_pos]))
            ++m_pos;
        return rest();
    }

    // After a token: the inline text in double quotes on the rest of its line. Returns 1 with the
    // text, 0 when the line holds no quote, -1 when a quote opens and does not close.
    int quotedTextOnLine(std::string& text) const
    {
        if (m_text[m_pos] == '\0' || isLineEnd(m_text[m_pos]))
            return 0;
        const char* open = nullptr;
        for (const char* p = m_text + m_pos + 1; *p != '\0' && !isLineEnd(*p); ++p) {
            if (*p != '"')
                continue;
            if (!open) {
                open = p;
                continue;
            }
            text.assign(open + 1, p);
            return 1;
        }
        return open ? -1 : 0;
    }

private:
    // The token starting at the current position.
    std::string rest()
    {
        const size_t start = m_pos;
        while (m_text[m_pos] != '\0' && !isBlank(m_text[m_pos]) && !isLineEnd(m_text[m_pos]))
            ++m_pos;
        return std::string(m_text + start, m_pos - start);
    }

    const char* m_text;
    size_t m_pos = 0;
    int m_line = 1;
};

} // namespace

bool readLumpDefinitions(
    const char* text, const CTypeTable& types, std::vector<LumpDefinition>& lumps, LumpDefinitionFault& fault)
{
    DefinitionTokens tokens(text);
    const uint32_t strKind = static_cast<uint32_t>(mapLumpKind(LUMP_STR, true));
    for (std::string token = tokens.next(); !token.empty(); token = tokens.next()) {
        if (token != "#define")
            continue;
        LumpDefinition lump;
        lump.line = tokens.line();
        lump.symbol = tokens.nextOnLine();
        if (lump.symbol.empty())
            continue;
        lump.value = tokens.nextOnLine();
        if (!isLumpValue(lump.value))
            continue;
        fault = { lump.line, kLumpDefinitionForm };
        lump.id = idOfValue(lump.value);
        if (lump.id == 0) {
            fault.what = "the lump id in " + lump.value + " must be a number from 1";
            return false;
        }
        if (tokens.next() != "//")
            return false;
        lump.type = tokens.next();
        if (lump.type.empty())
            return false;
        lump.kind = types.kindOf(lump.type);
        if (lump.kind == strKind) {
            const int found = tokens.quotedTextOnLine(lump.text);
            if (found < 0) {
                fault.what = "the text in double quotes does not end on its line";
                return false;
            }
            lump.isInline = found > 0;
        }
        if (!lump.isInline) {
            lump.text = tokens.next();
            if (lump.text.empty())
                return false;
        }
        lumps.push_back(std::move(lump));
    }
    return true;
}
