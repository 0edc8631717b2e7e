// Type names, value texts and the script random-number generator.
#include "engine/HtmlPageWriter.h"
#include "support/ScriptReports.h"
#include "support/VmArrays.h"
#include "vm/VeskoRandom.h"
#include "vm/VeskoValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

struct TypeNameCase {
    uint32_t type;
    const char* name;
};

TEST(VeskoValue, TypeNames)
{
    const TypeNameCase cases[] = {
        { VESKO_NONE, "NONE" },
        { VESKO_INT1, "INT1" },
        { VESKO_INT2, "INT2" },
        { VESKO_INT4, "INT4" },
        { VESKO_BYTE, "BYTE" },
        { VESKO_CHAR, "CHAR" },
        { VESKO_INT16, "INT16" },
        { VESKO_INT32, "INT32" },
        { VESKO_FLOAT, "FLOAT" },
        { VESKO_OBJECT, "OBJECT" },
        { VESKO_STRUCT, "STRUCT" },
        { 11, "UNKNOWN" },
        { VESKO_ANY, "UNKNOWN" },
        { 0xFF, "UNKNOWN" },
        { 0x10105, "CHAR[][]" },
        { 0x10005, "CHAR[]" },
        { 0x105, "CHAR[]" },
        { 0x1000C, "UNKNOWN[]" },
        { 0x1010C, "UNKNOWN[][]" },
        { veskoStructType(3), "STRUCT" },
        { veskoStructType(3) | VESKO_ARRAY_BIT, "STRUCT[]" },
        { 0x10008, "FLOAT[]" },
    };
    for (const TypeNameCase& c : cases)
        EXPECT_STREQ(veskoTypeName(c.type), c.name) << std::hex << c.type;
    // Constants: the same pointer every time.
    EXPECT_EQ(veskoTypeName(VESKO_STRING), veskoTypeName(0x105));
}

// The generator state is process-wide: each test seeds it first.
TEST(VeskoRandom, SeededSequence)
{
    EXPECT_EQ(randomRange(-1, -1), 1);
    for (int expected : { 41, 18467, 6334, 26500, 19169 })
        EXPECT_EQ(randomRange(0, 32767), expected);

    EXPECT_EQ(randomRange(-7, -7), 7);
    uint32_t state = 7u * 214013u + 2531011u;
    EXPECT_EQ(randomRange(0, 32767), static_cast<int32_t>((state >> 16) & 0x7FFF));
}

TEST(VeskoRandom, RangesAndCommands)
{
    randomRange(-1, -1);
    EXPECT_EQ(randomRange(5, 5), 5);
    // (5, 5) advanced the state: the next draw is the second of the sequence.
    EXPECT_EQ(randomRange(0, 32767), 18467);

    time_t before = std::time(nullptr);
    int32_t seed = randomRange(0, 0);
    EXPECT_GE(seed, static_cast<int32_t>(before));
    EXPECT_LE(seed, static_cast<int32_t>(std::time(nullptr)));

    randomRange(-1, -1);
    EXPECT_EQ(randomRange(10, 19), 10 + 41 % 10);
    // Inverted ranges stay at or above lo; hi = lo - 1 has no span and gives lo.
    EXPECT_EQ(randomRange(10, 5), 10 + 18467 % 4);
    EXPECT_EQ(randomRange(10, 9), 10);
    // The whole 32-bit range has a span of 2^32: no division by zero.
    EXPECT_EQ(randomRange(INT32_MIN, INT32_MAX), INT32_MIN + 26500);
}

TEST(VeskoRandom, FloatsLieInTheRange)
{
    randomRange(-1, -1);
    float first = randomFloat(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(first, static_cast<float>(41 * 65536 + 18467) / 2147483648.0f);
    for (int i = 0; i < 1000; ++i) {
        float value = randomFloat(-2.0f, 3.0f);
        EXPECT_GE(value, -2.0f);
        EXPECT_LT(value, 3.0f);
    }
}

std::string printed(const char* format, const char* name, int32_t payload)
{
    char text[256];
    std::snprintf(text, sizeof text, format, name, payload);
    return text;
}

class ValueText : public testing::Test {
protected:
    void TearDown() override { freeAllArrays(); }
};

TEST_F(ValueText, PlainValuesWithoutDebugger)
{
    ScriptReports reports;
    EXPECT_EQ(valueText({ VESKO_INT32, 5 }, false), printed("(%s) %d", "INT32", 5));
    EXPECT_EQ(valueText({ VESKO_INT32, 0xFFFFFFFF }, true), printed("(%s) %d", "INT32", -1));
    // A handle that names nothing prints as a number, also in HTML form.
    EXPECT_EQ(valueText({ VESKO_STRING, 4000123 }, true), printed("(%s) %d", "CHAR[]", 4000123));
    EXPECT_TRUE(reports.errors().empty());
}

// A float is shown as its number, whatever its bits name; the value of a FLOAT array, of one or
// two levels, is its handle, as any array's is.
TEST_F(ValueText, FloatsAsNumbersAndFloatArraysByTheirHandles)
{
    ScriptReports reports;
    const uint32_t h = CVeskoArray::create(VESKO_FLOAT, 1, 2)->handle();
    const std::string link = "<a href='vesko://arrays(1," + std::to_string(h) + ")'>" + std::to_string(h) + "</a>";
    struct Case {
        CVeskoValue value;
        bool html;
        std::string text;
    };
    const Case cases[] = {
        { { VESKO_FLOAT, payloadOfFloat(1.5f) }, false, "(FLOAT) 1.500000" },
        { { VESKO_FLOAT, payloadOfFloat(-0.25f) }, true, "(FLOAT) -0.250000" },
        { { VESKO_FLOAT, 0 }, false, "(FLOAT) 0.000000" },
        { { VESKO_FLOAT, h }, true, "(FLOAT) 0.000000" },
        { { VESKO_FLOAT | VESKO_ARRAY_BIT, h }, false, "(FLOAT[]) " + std::to_string(h) },
        { { VESKO_FLOAT | VESKO_ARRAY_BIT, h }, true, "(FLOAT[]) " + link },
        { { VESKO_FLOAT | VESKO_2D_BIT, h }, true, "(FLOAT[]) " + link },
        { { VESKO_FLOAT | VESKO_ARRAY_BIT | VESKO_2D_BIT, h }, false, "(FLOAT[][]) " + std::to_string(h) },
        { { VESKO_FLOAT | VESKO_ARRAY_BIT, 4000123 }, true, "(FLOAT[]) 4000123" },
        { { VESKO_FLOAT | VESKO_ARRAY_BIT, 0 }, false, "(FLOAT[]) 0" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueText(c.value, c.html), c.text) << std::hex << c.value.type << " " << c.value.payload;
        // The number alone, as the stack, the array dumps and "vars <variable>" show it.
        const std::string shown = c.text.substr(c.text.find(' ') + 1);
        if (shown.find('<') == std::string::npos) {
            EXPECT_EQ(payloadText(c.value.type, c.value.payload), shown) << std::hex << c.value.type;
        }
    }
    EXPECT_EQ(payloadText(VESKO_INT32, 0xFFFFFFFF), "-1");
    // A word of a STRUCT record moves as ANY: its bits as they are.
    EXPECT_EQ(payloadText(VESKO_ANY, payloadOfFloat(1.5f)), "1069547520");
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(ValueText, LiveArrayHandlesBecomeLinks)
{
    ScriptReports reports;
    CVeskoArray* array = makeIntArray(1, { 1, 2 });
    int32_t h = static_cast<int32_t>(array->handle());
    char link[128];
    std::snprintf(link, sizeof link, "(INT32[]) <a href='vesko://arrays(1,%d)'>%d</a>", h, h);
    EXPECT_STREQ(valueText({ 0x10007, array->handle() }, true), link);
    EXPECT_EQ(valueText({ 0x10007, array->handle() }, false), printed("(%s) %d", "INT32[]", h));
}

TEST_F(ValueText, StringsWithDebugger)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    CVeskoArray* text = CVeskoArray::create("a<b 100%");
    int32_t h = static_cast<int32_t>(text->handle());
    char expected[256];
    std::snprintf(expected, sizeof expected, "(CHAR[]) %d \"a<b 100%%\"", h);
    EXPECT_STREQ(valueText({ VESKO_STRING, text->handle() }, false), expected);
    std::snprintf(expected, sizeof expected, "(CHAR[]) <a href='vesko://arrays(1,%d)'>%d</a> \"a&ltb 100%%\"", h, h);
    EXPECT_STREQ(valueText({ VESKO_STRING, text->handle() }, true), expected);

    // 49 characters at most; an escape at the limit can take the copy to 51.
    std::string longText(60, 'x');
    CVeskoArray* longString = CVeskoArray::create(longText.c_str());
    std::string shown = valueText({ VESKO_STRING, longString->handle() }, false);
    EXPECT_NE(shown.find('"' + std::string(49, 'x') + '"'), std::string::npos) << shown;
    std::string escaped = std::string(48, 'y') + "<<<";
    CVeskoArray* escapedString = CVeskoArray::create(escaped.c_str());
    shown = valueText({ VESKO_STRING, escapedString->handle() }, true);
    EXPECT_NE(shown.find('"' + std::string(48, 'y') + "&lt\""), std::string::npos) << shown;

    // A CHAR array without a terminator shows only what lies inside it.
    CVeskoArray* unterminated = CVeskoArray::create(VESKO_CHAR, 1, 3);
    for (int32_t i = 1; i <= 3; ++i)
        unterminated->set(i, 'z');
    std::snprintf(expected, sizeof expected, "(CHAR[]) %d \"zzz\"", static_cast<int32_t>(unterminated->handle()));
    EXPECT_STREQ(valueText({ VESKO_STRING, unterminated->handle() }, false), expected);

    // A string handle that names nothing, and a plain CHAR.
    EXPECT_STREQ(valueText({ VESKO_STRING, 0 }, true), "(CHAR[]) 0");
    EXPECT_STREQ(valueText({ VESKO_CHAR, 65 }, false), "(CHAR) 65");
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(ValueText, ObjectsWithDebugger)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    reports.setObjectClassName(3000005, "Sprite");
    EXPECT_STREQ(valueText({ VESKO_OBJECT, 3000005 }, true),
        "(Sprite) <a href='vesko://objects(1,3000005)'>3000005</a>");
    EXPECT_STREQ(valueText({ VESKO_OBJECT, 0 }, true), "(Object) 0");
    EXPECT_STREQ(valueText({ VESKO_OBJECT | VESKO_ARRAY_BIT, 4000007 }, false), "(Object[]) 4000007");
    EXPECT_STREQ(valueText({ VESKO_OBJECT | VESKO_ARRAY_BIT | VESKO_2D_BIT, 4000007 }, false), "(Object[][]) 4000007");
    EXPECT_STREQ(valueText({ VESKO_OBJECT | VESKO_2D_BIT, 4000007 }, true),
        "(Object[]) <a href='vesko://arrays(1,4000007)'>4000007</a>");
}

TEST_F(ValueText, PageWriterGetsTheTextAsData)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    CVeskoArray* text = CVeskoArray::create("%s%n%d");
    CHtmlPageWriter page;
    writeValueText({ VESKO_STRING, text->handle() }, &page);
    EXPECT_NE(page.html().find("\"%s%n%d\""), std::string::npos) << page.html();
}

}
