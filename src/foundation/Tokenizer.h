// CTokenizer splits a text into tokens for the engine's small text formats: a run of word
// characters, a double-quoted string (quotes kept), a '-' joined to a following digit 1 to 9, or
// any other single character. Separators between tokens are dropped; the end gives "".
#pragma once

#include <string>

class CTokenizer {
public:
    static constexpr const char* DEFAULT_SEPARATORS = " \t\n\r";
    static constexpr const char* DEFAULT_WORD_CHARS =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

    CTokenizer();
    virtual ~CTokenizer() = default;

    // Starts over on a copy of text.
    void setText(const char* text);
    // The sets are not copied: they must outlive the tokenizer.
    void setSeparators(const char* separators);
    void setWordChars(const char* wordChars);

    std::string nextToken();
    // Reads tokens until one equals target; returns target, or "" when the text ran out.
    std::string skipTo(const std::string& target);
    // The text after the last token read, untrimmed.
    std::string rest() const;
    const std::string& lastToken() const { return m_lastToken; }

    // "0x" and hexadecimal digits, leading decimal digits, or '-' and digits; 0 for anything else
    // (also for "0x" alone). Values beyond 32 bits are clamped (decimal) or wrap (hexadecimal).
    static int toInt(const std::string& token);
    // "0x" followed by hexadecimal digits, or decimal digits only (no sign).
    static bool isNumber(const std::string& token);

private:
    bool isSeparator(char c) const;
    bool isWordChar(char c) const;

    std::string m_text;
    std::string m_lastToken;
    unsigned m_position;
    const char* m_separators;
    const char* m_wordChars;
};
