// CVarTokenizer: the tokenizer of variable references ("Main:score", "0x5.count"). Separators are
// blanks, tabs and line ends; a run of letters, digits and '_' is a word; a '-' directly before a
// digit 1 to 9 begins a word; a double quote begins a token that runs to the next one (or the end)
// and always ends with one; any other character is a token of its own. The end of the text gives
// the empty token.
#pragma once

#include <string>

class CVarTokenizer {
public:
    explicit CVarTokenizer(std::string text)
        : m_text(std::move(text))
    {
    }

    // The character at the position, advancing; 0 at the end.
    char nextChar();
    // The same without advancing.
    char peekChar() const;
    // One character back, never before the start.
    void ungetChar();
    std::string nextToken();
    // "0x" and at least one hexadecimal digit after it; or a first character '-' or a decimal
    // digit and only digits and '-' ("1-2" and "-" count, "0x1G" does not).
    static bool isNumber(const std::string& token);

    const std::string& lastToken() const { return m_lastToken; }

private:
    std::string m_text;
    int m_position = 0;
    std::string m_lastToken;
};
