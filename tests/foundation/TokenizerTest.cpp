// CTokenizer: token rules, custom sets, skipTo, rest, toInt and isNumber.
#include "foundation/Tokenizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// An empty token marks the end, so no real token may be empty.
std::vector<std::string> tokensOf(CTokenizer& tokenizer, const char* text)
{
    tokenizer.setText(text);
    std::vector<std::string> tokens;
    for (std::string token = tokenizer.nextToken(); !token.empty(); token = tokenizer.nextToken())
        tokens.push_back(token);
    EXPECT_EQ(tokenizer.nextToken(), ""); // the end stays the end
    return tokens;
}

using Tokens = std::vector<std::string>;

TEST(Tokenizer, DefaultSets)
{
    struct Case {
        const char* text;
        Tokens tokens;
    };
    // '-' joins a following digit only in some cases: "-7", "-1" in "x-1", "-12abc" and the second
    // '-' of "--5" join, but "-0" splits. A quote left open is closed, and a byte such as 0xE9
    // stands alone.
    const Case cases[] = {
        { "alpha, \"b c\" -7 x-1", { "alpha", ",", "\"b c\"", "-7", "x", "-1" } },
        { "a-b", { "a", "-", "b" } },
        { "-0", { "-", "0" } },
        { "-", { "-" } },
        { " \t\r\n ", {} },
        { "", {} },
        { "say \"unterminated text", { "say", "\"unterminated text\"" } },
        { "\"\"", { "\"\"" } },
        { "\"", { "\"\"" } },
        { "-12abc+", { "-12abc", "+" } },
        { "--5", { "-", "-5" } },
        { "a\"b\"c", { "a", "\"b\"", "c" } },
        { "x\xE9y", { "x", "\xE9", "y" } },
    };
    for (const Case& c : cases) {
        CTokenizer tokenizer;
        EXPECT_EQ(tokensOf(tokenizer, c.text), c.tokens) << c.text;
    }
}

TEST(Tokenizer, ArchiveNameWithDashSeparators)
{
    CTokenizer tokenizer;
    // With '-' as a separator, the dashes only split the name and give no tokens, while '.' still
    // stands as a token.
    tokenizer.setSeparators("-");
    EXPECT_EQ(tokensOf(tokenizer, "t-000012-3.pan"), (Tokens { "t", "000012", "3", ".", "pan" }));
    EXPECT_EQ(CTokenizer::toInt("000012"), 12);
}

TEST(Tokenizer, TypeTableWordCharacters)
{
    CTokenizer tokenizer;
    // Adding '/', '<', '>' and '#' to the word characters keeps "//<TYPES>" and "0x1" whole.
    tokenizer.setWordChars("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_/<>#");
    EXPECT_EQ(tokensOf(tokenizer, "//<TYPES>\n#define IMAGE 0x1\n//</TYPES>"),
        (Tokens { "//<TYPES>", "#define", "IMAGE", "0x1", "//</TYPES>" }));
    tokenizer.setText("junk //<TYPES> rest");
    // skipTo returns the target and leaves the position just after it.
    EXPECT_EQ(tokenizer.skipTo("//<TYPES>"), "//<TYPES>");
    EXPECT_EQ(tokenizer.nextToken(), "rest");
}

TEST(Tokenizer, SkipToAMissingTargetReadsEverything)
{
    CTokenizer tokenizer;
    tokenizer.setText("a b c");
    // A target that never comes reads to the end and returns "". lastToken then holds the final
    // token read.
    EXPECT_EQ(tokenizer.skipTo("z"), "");
    EXPECT_EQ(tokenizer.lastToken(), "c");
    EXPECT_EQ(tokenizer.nextToken(), "");
}

TEST(Tokenizer, RestIsTheUntrimmedTextAfterTheLastToken)
{
    CTokenizer tokenizer;
    tokenizer.setText("vars  my.value ");
    EXPECT_EQ(tokenizer.nextToken(), "vars");
    // rest keeps the spaces that follow the last token. After the final token it is empty.
    EXPECT_EQ(tokenizer.rest(), "  my.value ");
    tokenizer.setText("vars");
    tokenizer.nextToken();
    EXPECT_EQ(tokenizer.rest(), "");
}

TEST(Tokenizer, ToInt)
{
    struct Case {
        const char* token;
        int value;
    };
    // Hex wider than 32 bits reads as -1 here, and decimal saturates at INT_MIN and INT_MAX.
    // Reading stops at the first non-digit, and "0x", "-" or no digits give 0.
    const Case cases[] = {
        { "0x1F", 31 }, { "0xff", 255 }, { "0xFFFFFFFF", -1 }, { "0x1FFFFFFFF", -1 }, { "0x", 0 },
        { "0xG", 0 }, { "42abc", 42 }, { "-5", -5 }, { "abc", 0 }, { "", 0 }, { "-", 0 },
        { "-x", 0 }, { "007", 7 }, { "2147483647", INT_MAX }, { "99999999999", INT_MAX },
        { "-2147483648", INT_MIN }, { "-99999999999", INT_MIN },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTokenizer::toInt(c.token), c.value) << c.token;
}

TEST(Tokenizer, IsNumber)
{
    // Only plain digits, or "0x" followed by at least one hex digit, count as a number. A sign, a
    // space or a trailing letter rejects the token.
    const char* numbers[] = { "0x1F", "0xabcdef", "123", "0", "000012" };
    const char* others[] = { "0x", "", "12a", "-5", "0xG1", "1-2", "x12", " 1" };
    for (const char* token : numbers)
        EXPECT_TRUE(CTokenizer::isNumber(token)) << token;
    for (const char* token : others)
        EXPECT_FALSE(CTokenizer::isNumber(token)) << token;
}

}
