// concatStrings, and strtokReentrant against glibc's strtok_r.
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// concatStrings overwrites the buffer and returns it. The list ends at the first nullptr, so
// "ignored" is never appended. A list that starts with nullptr leaves an empty string.
TEST(TextUtils, ConcatStrings)
{
    char buffer[32] = "old text";
    EXPECT_EQ(concatStrings(buffer, "a", "b", "c", nullptr), buffer);
    EXPECT_STREQ(buffer, "abc");
    concatStrings(buffer, static_cast<const char*>(nullptr), nullptr);
    EXPECT_STREQ(buffer, "");
    concatStrings(buffer, "-c", "", "Company", nullptr, "ignored", nullptr);
    EXPECT_STREQ(buffer, "-cCompany");
}

using Tokens = std::vector<std::string>;

// Collects tokens until a null return. It then checks that one more call past the end still
// returns null.
Tokens ours(std::string text, const char* delimiters)
{
    Tokens tokens;
    char* context = nullptr;
    for (char* token = strtokReentrant(text.data(), delimiters, &context); token;
         token = strtokReentrant(nullptr, delimiters, &context))
        tokens.push_back(token);
    EXPECT_EQ(strtokReentrant(nullptr, delimiters, &context), nullptr);
    return tokens;
}

// This is the reference: the same loop, run over strtok_r.
Tokens glibc(std::string text, const char* delimiters)
{
    Tokens tokens;
    char* context = nullptr;
    for (char* token = strtok_r(text.data(), delimiters, &context); token;
         token = strtok_r(nullptr, delimiters, &context))
        tokens.push_back(token);
    return tokens;
}

TEST(TextUtils, StrtokReentrantCases)
{
    struct Case {
        const char* text;
        const char* delimiters;
        Tokens tokens;
    };
    // Leading, repeated and trailing delimiters never yield empty tokens. An empty delimiter set
    // returns the whole text as one token, and a byte above 0x7F works as a delimiter.
    const Case cases[] = {
        { ";;a;b;", ";", { "a", "b" } },
        { "", ";", {} },
        { ";;;", ";", {} },
        { "a", ";", { "a" } },
        { "c:\\game\\data;$user\\x", ";\\", { "c:", "game", "data", "$user", "x" } },
        { "no delimiters", "", { "no delimiters" } },
        { "\xFF" "one\xFF\xFFtwo", "\xFF", { "one", "two" } },
        { " key = value ", " =", { "key", "value" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ours(c.text, c.delimiters), c.tokens) << c.text;
        EXPECT_EQ(glibc(c.text, c.delimiters), c.tokens) << c.text;
    }
}

// The context keeps the position, so each call may pass its own delimiters. ";" splits "b;c,d"
// into "b", and "," then splits "c,d".
TEST(TextUtils, StrtokReentrantChangesDelimitersBetweenCalls)
{
    std::string text = "a,b;c,d";
    char* context = nullptr;
    EXPECT_STREQ(strtokReentrant(text.data(), ",", &context), "a");
    EXPECT_STREQ(strtokReentrant(nullptr, ";", &context), "b");
    EXPECT_STREQ(strtokReentrant(nullptr, ",", &context), "c");
    EXPECT_STREQ(strtokReentrant(nullptr, ",", &context), "d");
    EXPECT_EQ(strtokReentrant(nullptr, ",", &context), nullptr);
}

TEST(TextUtils, StrtokReentrantMatchesGlibcOnRandomTexts)
{
    // A fixed seed makes any failing text reproducible.
    std::mt19937 random(2024);
    const char alphabet[] = "ab;, \t\x80\xFF";
    for (int round = 0; round < 2000; ++round) {
        // Texts are 0 to 19 bytes long and delimiter sets 0 to 3 bytes, with repeats allowed.
        // Subtracting one from sizeof leaves out the alphabet's terminator, so no NUL ever
        // appears.
        std::string text(random() % 20, '\0');
        for (char& c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        std::string delimiters(random() % 4, '\0');
        for (char& c : delimiters)
            c = alphabet[random() % (sizeof alphabet - 1)];
        ASSERT_EQ(ours(text, delimiters.c_str()), glibc(text, delimiters.c_str()))
            << '"' << text << "\" / \"" << delimiters << '"';
    }
}

}
