// The string natives: the family's numbers, the documented cases in place, random texts against a
// Python model built on bytes.find that applies the family's search and split rules, Base64 against
// Python's base64 module with the engine alphabet, a string inserted into itself, the failure
// paths, and a title that reaches the natives through the VM.
#include "natives/StringNatives.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/NativeArgs.h"
#include "support/CommandOutput.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/ScriptReports.h"
#include "support/VmArrays.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

// Every element lo..hi of an array value, the terminator included.
std::string elementsOf(CVeskoValue value)
{
    return value.payload ? charsOf(vmArrayPtr(value.payload)) : std::string();
}

// Bytes for the Python models: hexadecimal, "-" for none.
std::string hex(const std::string& bytes)
{
    return bytes.empty() ? "-" : hexOf(bytes);
}

class StringNatives : public testing::Test {
protected:
    void SetUp() override { registerStringNatives(); }
    void TearDown() override { freeAllArrays(); }

    // Calls an in-place native on a new string of text and gives the elements it leaves.
    std::string edited(int number, const std::string& text, std::vector<CVeskoValue> more = {})
    {
        CVeskoValue string = textBytesArg(text);
        more.insert(more.begin(), string);
        EXPECT_EQ(callNative(number, more).size(), 0u) << number;
        return elementsOf(string);
    }

    ScriptReports reports { ScriptReports::Debugger::WITHOUT_FRONT_END };
};

TEST_F(StringNatives, RegistersItsNineteenNumbersWithTheirNames)
{
    std::vector<int> expected;
    for (int n = 140001; n <= 140019; ++n)
        expected.push_back(n);
    EXPECT_EQ(registeredNumbersOf(14), expected);
    const char* names[] = { "appendChar", "stripLineEnd", "trim", "split", "toUpper", "toLower", "compareNoCase",
        "indexOfChar", "find", "lastIndexOfChar", "findLast", "findAnyOf", "delete", "insert", "compare",
        "replaceChar", "scramble", "base64Encode", "base64Decode" };
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(std::string(nativeName(140001 + i)), std::string("zfkstring:") + names[i]);
}

TEST_F(StringNatives, EditInPlace)
{
    using std::string;
    const string z(1, '\0');
    struct Case {
        int number;
        string text;
        std::vector<CVeskoValue> more;
        string left; // elements lo..hi afterwards
    } cases[] = {
        { 140001, "ab", intArgs({ 3, 'x' }), "abxxx" + z },
        { 140001, "ab", intArgs({ 0, 'x' }), "ab" + z },
        { 140001, "ab", intArgs({ -5, 'x' }), "ab" + z },
        { 140002, "\r\n\r\n", {}, z },
        { 140002, "ab \n", {}, "ab " + z },
        { 140002, "a\rb\r", {}, "a\rb" + z },
        { 140003, " \t\r\n ", intArgs({ 0 }), z },
        { 140003, "\t a b \r\n", intArgs({ 7 }), "a b" + z },
        { 140003, "", intArgs({ 0 }), z },
        { 140005, "aZ\xe9m1", {}, "AZ\xe9M1" + z },
        { 140006, "aZ\xc9M1", {}, "az\xc9m1" + z },
        { 140013, "abcdefg", intArgs({ 5, 2 }), "afg" + z },
        { 140013, "abcdefg", intArgs({ 2, 5 }), "afg" + z },
        { 140013, "abc", intArgs({ 2, 99 }), "a" + z },   // clipped to the characters
        { 140013, "abc", intArgs({ -9, -1 }), "abc" + z }, // wholly before lo
    };
    for (const Case& c : cases)
        EXPECT_EQ(edited(c.number, c.text, c.more), c.left) << c.number << " on " << hex(c.text);
    EXPECT_EQ(reports.errors(), Texts {});
}

// A count that would take the string's elements past the array size cap is refused before
// anything is appended, with the size report that growth gives.
TEST_F(StringNatives, AppendCharPastTheArrayLimitIsRefusedAtOnce)
{
    const int32_t firstRefused = int32_t(MAX_ARRAY_BYTES) - 3 + 1;
    for (int32_t count : { INT32_MAX, firstRefused }) {
        reports.clear();
        CVeskoValue text = textBytesArg("ab");
        EXPECT_EQ(callNative(140001, { text, intArg(count), intArg('x') }).size(), 0u);
        ASSERT_EQ(vmArrayPtr(text.payload)->hi(), 3) << count;
        EXPECT_EQ(elementsOf(text), std::string("ab\0", 3)) << count;
        EXPECT_EQ(reports.errors(),
            Texts { "Array " + std::to_string(text.payload) + " of " + std::to_string(3 + int64_t(count)) +
                " elements is too large" })
            << count;
    }
}

// A CHAR array that holds no 0 is no string to append to: the run would go over its last character,
// where a string keeps its terminator. It is reported, as the string append instruction reports it,
// and keeps its characters.
TEST_F(StringNatives, AppendCharToACharArrayWithoutItsZeroIsRefusedAndKeepsItsCharacters)
{
    CVeskoArray* chars = CVeskoArray::create(VESKO_CHAR, 1, 3);
    for (int32_t i = 1; i <= 3; ++i)
        chars->set(i, uint32_t('a' + i - 1));
    callNative(140001, { arrayArg(VESKO_CHAR, chars->handle()), intArg(2), intArg('x') });
    EXPECT_EQ(charsOf(chars), "abc");
    EXPECT_EQ(reports.errors(), Texts { "No EOS on string " + std::to_string(chars->handle()) });

    // The readers take all its characters; scramble refuses it as appendChar does.
    const CVeskoValue text = arrayArg(VESKO_CHAR, chars->handle());
    EXPECT_EQ(callForInt(140009, { text, intArg(1), textArg("c") }), 3);
    EXPECT_EQ(callForInt(140015, { text, textArg("abc") }), 0);
    reports.clear();
    callNative(140017, { text, textArg("key") });
    EXPECT_EQ(charsOf(chars), "abc");
    EXPECT_EQ(reports.errors(), Texts { "No EOS on string " + std::to_string(chars->handle()) });
}

TEST_F(StringNatives, ReplaceCharCountsAndNeverTouchesTheTerminator)
{
    CVeskoValue text = textBytesArg(std::string("a\0b\0", 4));
    EXPECT_EQ(callForInt(140016, { text, intArg(0), intArg('-') }), 2);
    EXPECT_EQ(elementsOf(text), std::string("a-b-\0", 5));
    EXPECT_EQ(callForInt(140016, { text, intArg('-'), intArg('z') }), 2);
    EXPECT_EQ(callForInt(140016, { textArg(nullptr), intArg('a'), intArg('b') }), 0);
}

TEST_F(StringNatives, TheDocumentedSearchesOnAbcabc)
{
    struct Case {
        int number;
        std::vector<CVeskoValue> args; // after the text
        int32_t expected;
    } cases[] = {
        { 140009, { intArg(2), textArg("bc") }, 2 },
        { 140009, { intArg(3), textArg("bc") }, 5 },
        { 140009, { intArg(9), textArg("bc") }, 0 },
        { 140009, { intArg(0), textArg("a") }, 0 },
        { 140009, { intArg(7), textArg("") }, 7 }, // an empty pattern is found where the search starts
        { 140011, { textArg("bc") }, 5 },
        { 140011, { textArg("c") }, 6 }, // an occurrence at the last character counts
        { 140011, { textArg("") }, 0 },
        { 140011, { textArg(nullptr) }, 0 },
        { 140008, intArgs({ 1, 'c' }), 3 },
        { 140008, intArgs({ 1, 0 }), 7 }, // the terminator at hi
        { 140008, intArgs({ 0, 'a' }), 0 },
        { 140008, intArgs({ 5, 'a' }), 0 },
        { 140010, intArgs({ 6, 'a' }), 4 },
        { 140010, intArgs({ 0, 'a' }), -1 },
        { 140010, intArgs({ 8, 'a' }), -1 },
        { 140010, intArgs({ 3, 'x' }), 0 },
        { 140010, intArgs({ 7, 'c' }), 6 }, // the terminator's index is inside
        { 140010, intArgs({ 7, 0 }), 7 },
        { 140010, intArgs({ 6, 0 }), 0 },
        { 140012, { intArg(1), textArg("cb") }, 2 },
        { 140012, { intArg(1), textArg("xy") }, 0 },
        { 140012, { intArg(0), textArg("a") }, -1 },
        { 140012, { intArg(7), textArg("a") }, 0 }, // the terminator's index is inside
        { 140012, { intArg(8), textArg("a") }, -1 },
        { 140012, { intArg(4), textArg(nullptr) }, 0 },
    };
    for (const Case& c : cases) {
        std::vector<CVeskoValue> args { textArg("abcabc") };
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(callForInt(c.number, args), c.expected) << c.number << " with " << c.args[0].payload;
    }
    // On the null string: the empty string 1..1.
    EXPECT_EQ(callForInt(140009, { textArg(nullptr), intArg(1), textArg("a") }), 0);
    EXPECT_EQ(callForInt(140010, { textArg(nullptr), intArg(2), intArg('a') }), -1);
    EXPECT_EQ(callForInt(140012, { textArg(nullptr), intArg(1), textArg("a") }), 0);
    EXPECT_EQ(callForInt(140012, { textArg(""), intArg(2), textArg("a") }), -1);
    EXPECT_EQ(reports.errors(), Texts {});
}

TEST_F(StringNatives, CompareIsUnsignedAndCompareNoCaseFoldsOnlyAscii)
{
    struct Case {
        const char* a;
        const char* b;
        int compare;  // exact
        int noCase;   // sign
    } cases[] = {
        { "apple", "Apple", 1, 0 },
        { "a", "ab", -1, -1 },
        { "\xe9", "z", 1, 1 },      // unsigned bytes
        { "\xc9", "\xe9", -1, -1 }, // no case folding beyond ASCII
        { "", nullptr, 0, 0 },
        { "[", "a", -1, -1 }, // folded to lower case: '[' (0x5b) sorts before 'a'
        { "1a", "1A", 1, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(callForInt(140015, { textArg(c.a), textArg(c.b) }), c.compare) << c.a;
        const int noCase = callForInt(140007, { textArg(c.a), textArg(c.b) });
        EXPECT_EQ((noCase > 0) - (noCase < 0), c.noCase) << c.a;
    }
}

TEST_F(StringNatives, SplitMergesRunsOfDelimitersAndLeavesTheTextAlone)
{
    CVeskoValue text = textArg("  one two\tthree ");
    std::vector<CVeskoValue> left = callNative(140004, { text, textArg(nullptr) });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].type, uint32_t(VESKO_STRING_LIST));
    EXPECT_EQ(vmArrayPtr(left[0].payload)->lo(), 1);
    EXPECT_EQ(stringsOf(left[0]), (Texts { "one", "two", "three" }));
    EXPECT_EQ(textOf(text), "  one two\tthree ");
    EXPECT_EQ(stringsOf(callNative(140004, { textArg("a,,b,"), textArg(",") })[0]), (Texts { "a", "b" }));
    CVeskoValue none = callNative(140004, { textArg(" \t "), textArg(nullptr) })[0];
    EXPECT_EQ(vmArrayPtr(none.payload)->hi(), 0); // bounds 1 to 0
    EXPECT_EQ(stringsOf(callNative(140004, { textArg("a b"), textArg("") })[0]), (Texts { "a b" }));
}

TEST_F(StringNatives, InsertPutsTheOtherStringBeforeTheIndexEvenIntoItself)
{
    CVeskoValue text = textArg("abc");
    EXPECT_EQ(callNative(140014, { text, intArg(2), text }).size(), 0u);
    EXPECT_EQ(textOf(text), "aabcbc");
    EXPECT_EQ(edited(140014, "xy", { intArg(1), textArg("12") }), std::string("12xy\0", 5));
    EXPECT_EQ(edited(140014, "xy", { intArg(3), textArg("12") }), std::string("xy12\0", 5)); // before the terminator
    EXPECT_EQ(edited(140014, "xy", { intArg(2), textArg(nullptr) }), std::string("xy\0", 3));
    EXPECT_EQ(reports.errors(), Texts {});
}

TEST_F(StringNatives, ScrambleTwiceWithTheSameKeyRestoresTheText)
{
    CVeskoValue text = textArg("Secret text, 42!");
    callNative(140017, { text, textArg("key") });
    EXPECT_NE(textOf(text), "Secret text, 42!");
    callNative(140017, { text, textArg("key") });
    EXPECT_EQ(textOf(text), "Secret text, 42!");
    callNative(140017, { text, textArg(nullptr) });
    EXPECT_EQ(textOf(text), "Secret text, 42!");
    EXPECT_EQ(callNative(140017, { textArg(nullptr), textArg("key") }).size(), 0u);
}

TEST_F(StringNatives, Base64RoundTripsEveryTypeWithTheEngineAlphabet)
{
    std::vector<CVeskoValue> encoded = callNative(140018, { textArg("abc") });
    ASSERT_EQ(encoded.size(), 1u);
    EXPECT_EQ(textOf(encoded[0]), "YWJjAA$$"); // the four bytes a, b, c and the zero
    std::vector<CVeskoValue> decoded = callNative(140019, { intArg(4), encoded[0] });
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(elementsOf(decoded[0]), std::string("abc\0\0", 5));

    CVeskoArray* ints = makeIntArray(1, { 0x01020304u, 0xFFFFFFFFu });
    CVeskoValue intsEncoded = callNative(140018, { arrayArg(VESKO_INT32, ints->handle()) })[0];
    struct Case {
        int32_t type;
        uint32_t pushedType;
        int32_t hi;
    } cases[] = { { 1, VESKO_ARRAY_BIT | VESKO_BYTE, 8 }, { 2, VESKO_ARRAY_BIT | VESKO_INT32, 2 },
        { 3, VESKO_ARRAY_BIT | VESKO_FLOAT, 2 }, { 4, VESKO_STRING, 9 }, { 0x102, VESKO_ARRAY_BIT | VESKO_INT32, 2 } };
    for (const Case& c : cases) {
        std::vector<CVeskoValue> left = callNative(140019, { intArg(c.type), intsEncoded });
        ASSERT_EQ(left.size(), 1u) << c.type;
        EXPECT_EQ(left[0].type, c.pushedType) << c.type;
        EXPECT_EQ(vmArrayPtr(left[0].payload)->hi(), c.hi) << c.type;
    }
    CVeskoArray* back = vmArrayPtr(callNative(140019, { intArg(2), intsEncoded })[0].payload);
    EXPECT_EQ(elementsOf(back), (std::vector<uint32_t> { 0x01020304u, 0xFFFFFFFFu }));
    // An unknown type leaves its one result all the same: the null array.
    EXPECT_EQ(callNative(140019, { intArg(5), intsEncoded }), (std::vector<CVeskoValue> { { VESKO_ARRAY_BIT | VESKO_BYTE, 0 } }));
    EXPECT_EQ(textOf(callNative(140018, { arrayArg(VESKO_BYTE, 0) })[0]), "");
    EXPECT_EQ(reports.errors(), Texts {});
}

// Decoding skips what is outside the engine alphabet, ends at its pad and drops an unpadded last
// group cut short.
TEST_F(StringNatives, Base64DecodeSkipsOtherCharactersAndDropsAnUnpaddedShortGroup)
{
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        { "YW Jj\r\nZA$$", "abcd" },     // blanks and line ends inside groups
        { "YW/Jj=ZA$$", "abcd" },          // the standard alphabet's 63 and pad are other characters
        { "YWJjZA", "abc" },               // the last group, two characters without a pad, is dropped
        { "YWJjZGU", "abc" },              // and so is one of three
        { "YWJj$ZGVm", "abc" },            // the pad ends the text
        { "YWJjZA$ZGVm", "abcd" },         // after the bytes of the group before it
        { "!*", "" },
    };
    for (const auto& c : cases) {
        const std::vector<CVeskoValue> left = callNative(140019, { intArg(1), textArg(c.text) });
        ASSERT_EQ(left.size(), 1u) << c.text;
        CVeskoArray* bytes = vmArrayPtr(left[0].payload);
        EXPECT_EQ(bytes ? std::string(reinterpret_cast<const char*>(bytes->elements()), size_t(bytes->elementCount())) : "",
            c.bytes)
            << c.text;
    }
    EXPECT_EQ(reports.errors(), Texts {});
}

// Random byte arrays encoded by the native against base64.b64encode with "/" and "=" replaced by
// the engine's "-" and "$"; each decodes back to its bytes.
TEST_F(StringNatives, Base64MatchesPythonsEncoderWithTheEngineAlphabet)
{
    std::mt19937 random(14);
    std::string input;
    std::vector<std::string> samples;
    for (int n = 0; n < 60; ++n) {
        std::string bytes(size_t(random() % 50), '\0');
        for (char& c : bytes)
            c = char(random());
        samples.push_back(bytes);
        input += hex(bytes) + "\n";
    }
    const std::string script = "import base64, sys\n"
                               "for line in sys.stdin:\n"
                               "    h = line.strip()\n"
                               "    data = b'' if h == '-' else bytes.fromhex(h)\n"
                               "    print(base64.b64encode(data).translate(bytes.maketrans(b'/=', b'-$')).decode())\n";
    std::istringstream expected(programOutput({ "/usr/bin/python3", "-c", script }, input));
    for (const std::string& bytes : samples) {
        const VeskoArrayInfo array = vmNewArray(VESKO_BYTE, 1, int32_t(bytes.size()));
        if (!bytes.empty())
            std::memcpy(array.data, bytes.data(), bytes.size());
        CVeskoValue encoded = callNative(140018, { arrayArg(VESKO_BYTE, array.handle) })[0];
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        EXPECT_EQ(textOf(encoded), line);
        CVeskoValue decoded = callNative(140019, { intArg(1), encoded })[0];
        CVeskoArray* back = vmArrayPtr(decoded.payload);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->elements()), size_t(back->elementCount())), bytes);
    }
}

// The searches and split on random texts against a Python model of the family's rules.
TEST_F(StringNatives, SearchesAndSplitMatchAPythonModelOnRandomTexts)
{
    const std::string model = R"(import sys
def ints(v): return ' '.join(str(x) for x in v)
for line in sys.stdin:
    th, ph, start, ch, sh = line.split()
    t = b'' if th == '-' else bytes.fromhex(th)
    p = b'' if ph == '-' else bytes.fromhex(ph)
    s = b'' if sh == '-' else bytes.fromhex(sh)
    start, ch = int(start), int(ch)
    n = len(t)
    inside = 1 <= start <= n + 1
    elements = t + b'\0'
    i = t.find(p, start - 1) if inside else -1
    find = i + 1 if i >= 0 else 0
    last = t.rfind(p) + 1 if p and t else 0
    index = 0
    if start >= 1:
        for k in range(start, n + 2):
            if elements[k - 1] == ch:
                index = k
                break
    lastIndex = 0 if inside else -1
    if inside:
        for k in range(start, 0, -1):
            if elements[k - 1] == ch:
                lastIndex = k
                break
    anyOf = 0 if inside else -1
    if inside:
        for k in range(start, n + 1):
            if t[k - 1] in s:
                anyOf = k
                break
    tokens, token = [], b''
    for c in t:
        if c in s:
            if token: tokens.append(token)
            token = b''
        else:
            token += bytes([c])
    if token: tokens.append(token)
    print(ints([find, last, index, lastIndex, anyOf]), ','.join(x.hex() for x in tokens) or '-')
)";
    std::mt19937 random(27);
    const std::string alphabet = "aab c,\t\xe9";
    auto randomText = [&](size_t longest, const std::string& from) {
        std::string text(size_t(random() % (longest + 1)), '\0');
        for (char& c : text)
            c = from[random() % from.size()];
        return text;
    };
    struct Case {
        std::string text, pattern, set;
        int32_t start, character;
    };
    std::vector<Case> cases;
    std::string input;
    for (int n = 0; n < 400; ++n) {
        Case c { randomText(30, alphabet), randomText(3, "abc"), randomText(3, " ,\ta"), 0, 0 };
        c.start = int32_t(random() % (c.text.size() + 5)) - 1;
        c.character = int32_t("abc\0"[random() % 4]);
        input += hex(c.text) + " " + hex(c.pattern) + " " + std::to_string(c.start) + " " + std::to_string(c.character)
            + " " + hex(c.set) + "\n";
        cases.push_back(c);
    }
    std::istringstream expected(programOutput({ "/usr/bin/python3", "-c", model }, input));
    for (const Case& c : cases) {
        std::ostringstream got;
        got << callForInt(140009, { textBytesArg(c.text), intArg(c.start), textBytesArg(c.pattern) }) << " "
            << callForInt(140011, { textBytesArg(c.text), textBytesArg(c.pattern) }) << " "
            << callForInt(140008, { textBytesArg(c.text), intArg(c.start), intArg(c.character) }) << " "
            << callForInt(140010, { textBytesArg(c.text), intArg(c.start), intArg(c.character) }) << " "
            << callForInt(140012, { textBytesArg(c.text), intArg(c.start), textBytesArg(c.set) }) << " ";
        std::string tokens;
        for (const std::string& token : stringsOf(callNative(140004, { textBytesArg(c.text), textBytesArg(c.set) })[0]))
            tokens += (tokens.empty() ? "" : ",") + hex(token);
        got << (tokens.empty() ? "-" : tokens);
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        EXPECT_EQ(got.str(), line) << "text " << hex(c.text) << " pattern " << hex(c.pattern) << " start " << c.start
                                   << " character " << c.character << " set " << hex(c.set);
        freeAllArrays();
    }
}

// A 0 inside a string ends its text for the natives that read text (compare, compareNoCase, the
// pattern and set searches, split, scramble, base64Decode); indexOfChar, lastIndexOfChar,
// base64Encode and the edits in place go over every element.
TEST_F(StringNatives, AZeroInsideEndsTheTextForTheReadersOnly)
{
    const std::string inner("ab\0cd", 5);
    struct Case {
        int number;
        std::vector<CVeskoValue> after; // the arguments after the text
        int32_t expected;
    };
    const Case cases[] = {
        { 140015, { textArg("ab") }, 0 },
        { 140007, { textArg("AB") }, 0 },
        { 140009, { intArg(1), textArg("cd") }, 0 },
        { 140011, { textArg("d") }, 0 },
        { 140012, { intArg(1), textArg("d") }, 0 },
        { 140008, intArgs({ 1, 'd' }), 5 },
        { 140008, intArgs({ 1, 0 }), 3 },
        { 140010, intArgs({ 6, 'c' }), 4 },
    };
    for (const Case& c : cases) {
        std::vector<CVeskoValue> args { textBytesArg(inner) };
        args.insert(args.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(callForInt(c.number, args), c.expected) << c.number;
    }
    EXPECT_EQ(stringsOf(callNative(140004, { textBytesArg(inner), textArg(nullptr) })[0]), Texts { "ab" });
    EXPECT_EQ(edited(140005, inner), std::string("AB\0CD\0", 6));
    EXPECT_EQ(edited(140017, inner, { textArg("k") }).substr(2), std::string("\0cd\0", 4)); // "ab" only
    EXPECT_EQ(callForInt(140016, { textBytesArg(inner), intArg(0), intArg('x') }), 1);
    const std::string encoded = textOf(callNative(140018, { textBytesArg(inner) })[0]);
    EXPECT_EQ(elementsOf(callNative(140019, { intArg(4), textBytesArg(encoded) })[0]), std::string("ab\0cd\0\0", 7));
    const std::string withZero = encoded.substr(0, 4) + std::string(1, '\0') + encoded.substr(4);
    EXPECT_EQ(elementsOf(callNative(140019, { intArg(4), textBytesArg(withZero) })[0]), std::string("ab\0\0", 4));
    EXPECT_EQ(reports.errors(), Texts {});
}

TEST_F(StringNatives, ArraysThatAreNoStringsAreReportedAndGiveTheNeutralResult)
{
    CVeskoArray* ints = makeIntArray(1, { 1, 2 });
    const std::string notString = "Array " + std::to_string(ints->handle()) + " is not a string";
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::vector<CVeskoValue> left;
    } cases[] = {
        { 140009, { arrayArg(VESKO_INT32, ints->handle()), intArg(1), textArg("a") }, intArgs({ 0 }) },
        { 140005, { arrayArg(VESKO_INT32, ints->handle()) }, {} },
        { 140016, { arrayArg(VESKO_INT32, ints->handle()), intArg(1), intArg(2) }, intArgs({ 0 }) },
        { 140012, { arrayArg(VESKO_INT32, ints->handle()), intArg(1), textArg("a") }, intArgs({ 0 }) }, // as ""
        { 140010, { arrayArg(VESKO_INT32, ints->handle()), intArg(3), intArg('a') }, intArgs({ -1 }) },
    };
    for (const Case& c : cases) {
        reports.clear();
        EXPECT_EQ(callNative(c.number, c.args), c.left) << c.number;
        EXPECT_EQ(reports.errors(), Texts { notString }) << c.number;
    }
    EXPECT_EQ(elementsOf(ints), (std::vector<uint32_t> { 1, 2 }));

    reports.clear();
    CVeskoValue text = textArg("ab");
    callNative(140014, { text, intArg(1), arrayArg(VESKO_INT32, ints->handle()) });
    EXPECT_EQ(reports.errors(), Texts { "Inserting non-string array into a string" });

    // A 2-D CHAR array keeps the type of a string but is none: its lo..hi are column bounds. It
    // is reported as the machine's string operations report it and read as the null string.
    CVeskoArray* grid = CVeskoArray::create(VESKO_CHAR, 1, 2, 1, 3);
    grid->set2(1, 1, 'a');
    grid->set2(2, 1, 'b');
    const CVeskoValue gridArg = arrayArg(VESKO_CHAR, grid->handle());
    const struct {
        int number;
        std::vector<CVeskoValue> args;
        std::vector<CVeskoValue> left;
    } twoD[] = {
        { 140008, { gridArg, intArg(1), intArg('b') }, intArgs({ 0 }) },
        { 140016, { gridArg, intArg('a'), intArg('z') }, intArgs({ 0 }) },
        { 140005, { gridArg }, {} },
        { 140009, { textArg("xab"), intArg(1), gridArg }, intArgs({ 1 }) }, // the empty pattern
    };
    for (const auto& c : twoD) {
        reports.clear();
        EXPECT_EQ(callNative(c.number, c.args), c.left) << c.number;
        EXPECT_EQ(reports.errors(), Texts { "Accessing [n,n] as [n]" }) << c.number;
    }
    EXPECT_EQ(grid->get2(1, 1), uint32_t('a')) << "nothing changed";
}

// A title splits, searches, edits and encodes through the VM: argument order and results as a
// script sees them.
TEST(StringNativesTitle, ATitleCallsTheNativesThroughTheVm)
{
    registerStringNatives();
    MethodRunner runner;
    MethodOutcome outcome = runner.run("", "CHAR[] CHAR[][]",
        "push_string \"  Hello, wide world \"|pop_local 1|"
        "push_local 1|push_int32 0|syscall 140003|"
        "push_local 1|push_string \", \"|syscall 140004|pop_local 2|"
        "push_local 1|push_int32 1|push_string \"wor\"|syscall 140009|syscall 990001|"
        "push_local 1|push_string \"o\"|syscall 140011|syscall 990001|"
        "push_local 1|syscall 140005|push_local 1|syscall 990001|"
        "push_local 1|push_int32 3|push_int32 33|syscall 140001|push_local 1|syscall 990001|"
        "push_local 1|syscall 140018|syscall 990001");
    EXPECT_EQ(outcome.errors, Texts {});
    ASSERT_EQ(outcome.values.size(), 5u);
    EXPECT_EQ(outcome.values[0], intArg(13));
    EXPECT_EQ(outcome.values[1], intArg(14));
    EXPECT_EQ(textOf(outcome.values[2]), "HELLO, WIDE WORLD!!!");
    EXPECT_EQ(textOf(outcome.values[3]), "HELLO, WIDE WORLD!!!");
    EXPECT_EQ(textOf(outcome.values[4]), "SEVMTE8sIFdJREUgV09STEQhISEA");
    freeAllArrays();
}

}
