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

bool isName(const std::string& token)
{
    for (size_t i = 0; i < token.size(); ++i) {
        if (!isNameCharacter(token[i], i == 0))
            return false;
    }
    return !token.empty();
}

// Whether a #define's value makes it a lump: a name directly followed by '('.
bool isLumpValue(const std::string& value)
{
    const size_t open = value.find('(');
    return open != std::string::npos && isName(value.substr(0, open));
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

    // The value of a #define after its symbol, on the current line: the next token, joined with the
    // token after it when the first is a name and the second starts with '(' ("ASSET (8)" is read
    // as a C compiler reads it, "ASSET(8)").
    std::string valueOnLine()
    {
        std::string value = nextOnLine();
        if (!isName(value))
            return value;
        DefinitionTokens ahead = *this;
        const std::string argument = ahead.nextOnLine();
        if (argument.empty() || argument[0] != '(')
            return value;
        *this = ahead;
        return value + argument;
    }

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
        lump.value = tokens.valueOnLine();
        if (!isLumpValue(lump.value))
            continue;
        fault = { lump.line, kLumpDefinitionForm };
        lump.id = idOfValue(lump.value);
        if (lump.id == 0) {
            fault.what = "the lump id in " + lump.value + " must be a number from 1";
            return false;
        }
        // The "//" and the type stand on the lump's line: a line cut short after the value is no
        // lump to be completed by whatever the next line holds.
        if (tokens.nextOnLine() != "//")
            return false;
        lump.type = tokens.nextOnLine();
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
