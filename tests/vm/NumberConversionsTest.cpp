// Number conversions: float to integer and integer to float over every 32-bit input against
// references computed from the bits alone, and the text conversions against glibc's snprintf,
// atoi and strtod.
#include "vm/opcodes/NumberConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/SanitizedBuild.h"

namespace {

// Truncation toward zero to 64 bits, the low 32 bits kept; NaN, infinities and magnitudes of
// 2^63 and more give 0. Worked out on the sign, exponent and mantissa fields.
int32_t referenceFloatToInt(uint32_t bits)
{
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint64_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    if (exponent == 0xFF || exponent < 127 || exponent - 127 >= 63)
        return 0;
    int power = static_cast<int>(exponent) - 127;
    uint64_t magnitude = power >= 23 ? mantissa << (power - 23) : mantissa >> (23 - power);
    auto low = static_cast<uint32_t>(magnitude);
    return static_cast<int32_t>((bits >> 31) ? 0u - low : low);
}

// The nearest float, ties to even, built as sign, exponent and a rounded 24-bit mantissa.
uint32_t referenceIntToFloatBits(int32_t value)
{
    if (value == 0)
        return 0;
    uint32_t sign = value < 0 ? 0x80000000u : 0;
    uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
    int top = 63 - __builtin_clzll(magnitude);
    uint64_t kept = magnitude;
    if (top > 23) {
        int dropped = top - 23;
        kept = magnitude >> dropped;
        uint64_t rest = magnitude & ((uint64_t(1) << dropped) - 1);
        uint64_t half = uint64_t(1) << (dropped - 1);
        if (rest > half || (rest == half && (kept & 1)))
            ++kept;
        if (kept == (uint64_t(1) << 24)) {
            kept >>= 1;
            ++top;
        }
    } else {
        kept = magnitude << (23 - top);
    }
    return sign | (uint32_t(top + 127) << 23) | (uint32_t(kept) & 0x7FFFFF);
}

float floatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every input in the release build; every 257th (all bit patterns in the low byte, 2^24 inputs)
// in the sanitizer build, where the full sweep takes minutes.
#ifdef SANITIZED_BUILD
constexpr uint64_t SWEEP_STRIDE = 257;
#else
constexpr uint64_t SWEEP_STRIDE = 1;
#endif

// Runs check over the 2^32 inputs split across a few threads; the first failing input of each
// part, and the number of failures.
template <typename Check>
void sweepAllWords(Check check)
{
    constexpr int PARTS = 4;
    struct Result {
        uint64_t failures = 0;
        uint32_t first = 0;
    };
    Result results[PARTS];
    std::vector<std::thread> workers;
    for (int part = 0; part < PARTS; ++part)
        workers.emplace_back([part, &results, &check]() {
            uint64_t begin = (uint64_t(1) << 32) / PARTS * uint64_t(part);
            uint64_t end = begin + (uint64_t(1) << 32) / PARTS;
            for (uint64_t word = begin; word < end; word += SWEEP_STRIDE)
                if (!check(static_cast<uint32_t>(word)) && results[part].failures++ == 0)
                    results[part].first = static_cast<uint32_t>(word);
        });
    for (std::thread& worker : workers)
        worker.join();
    for (const Result& result : results)
        EXPECT_EQ(result.failures, 0u) << "first failing input 0x" << std::hex << result.first;
}

TEST(NumberConversions, FloatToIntOverEveryFloat)
{
    sweepAllWords([](uint32_t bits) { return veskoFloatToInt(floatFromBits(bits)) == referenceFloatToInt(bits); });
}

TEST(NumberConversions, IntToFloatOverEveryInteger)
{
    sweepAllWords([](uint32_t word) {
        auto value = static_cast<int32_t>(word);
        return bitsOf(veskoIntToFloat(value)) == referenceIntToFloatBits(value);
    });
}

TEST(NumberConversions, FloatToIntAndBackEdgeCases)
{
    struct Case {
        float value;
        int32_t expected;
    };
    const Case cases[] = {
        { 2.9f, 2 }, { -2.9f, -2 }, { 0.999f, 0 }, { -0.5f, 0 }, { NAN, 0 }, { -NAN, 0 }, { INFINITY, 0 }, { -INFINITY, 0 },
        { 2147483520.0f, 2147483520 }, { -2147483648.0f, INT_MIN },
        { 2147483648.0f, INT_MIN }, // from 2^31 up to below 2^32: the value less 2^32
        { 4294967040.0f, -256 }, { 4294967296.0f, 0 }, { 4294967296.0f + 512.0f, 512 },
        { 9223371487098961920.0f, 0 }, // the largest float below 2^63: low 32 bits zero
        { 9223372036854775808.0f, 0 }, { -9223372036854775808.0f, 0 }, { FLT_MAX, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(veskoFloatToInt(c.value), c.expected) << c.value;
    EXPECT_EQ(veskoIntToFloat(16777217), 16777216.0f);
    EXPECT_EQ(veskoIntToFloat(16777219), 16777220.0f); // a tie rounds to the even mantissa
    EXPECT_EQ(veskoIntToFloat(INT_MAX), 2147483648.0f);
    EXPECT_EQ(veskoIntToFloat(INT_MIN), -2147483648.0f);
}

std::string glibcText(const char* format, double value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(NumberConversions, NumbersToTextAsSnprintfWritesThem)
{
    char text[NUMBER_TEXT_SIZE];
    std::mt19937 random(12345);
    std::vector<int32_t> integers = { INT_MIN, INT_MIN + 1, -10, -5, -1, 0, 1, 9, 10, 99, 100, INT_MAX };
    for (int i = 0; i < 10000; ++i)
        integers.push_back(static_cast<int32_t>(random()));
    for (int32_t value : integers) {
        veskoIntToText(value, text);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d", value);
        ASSERT_STREQ(text, expected) << value;
    }
    EXPECT_EQ((veskoIntToText(-5, text), std::string(text)), "-5");

    std::vector<float> floats = { 0.0f, -0.0f, 0.1f, 1.5f, -1.5f, 0.0000005f, 0.0000015f, 1e-45f, FLT_MIN, FLT_MAX,
        -FLT_MAX, 16777217.0f, INFINITY, -INFINITY, NAN, -NAN };
    for (int i = 0; i < 10000; ++i)
        floats.push_back(floatFromBits(static_cast<uint32_t>(random())));
    for (float value : floats) {
        veskoFloatToText(value, text);
        ASSERT_EQ(std::string(text), glibcText("%f", static_cast<double>(value))) << bitsOf(value);
    }
    EXPECT_EQ((veskoFloatToText(0.1f, text), std::string(text)), "0.100000");
    EXPECT_EQ((veskoFloatToText(-FLT_MAX, text), std::string(text)),
        "-340282346638528859811704183484516925440.000000"); // the longest text
}

// Texts made of the characters that matter to number readers.
std::vector<std::string> numberLikeTexts(const char* alphabet, int count)
{
    std::mt19937 random(777);
    std::vector<std::string> texts;
    size_t letters = std::strlen(alphabet);
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (size_t length = random() % 14; length > 0; --length)
            text += alphabet[random() % letters];
        texts.push_back(text);
    }
    return texts;
}

TEST(NumberConversions, TextToIntReadsAsAtoiAndClampsBeyondTheRange)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        { "  42abc", 42 }, { "abc", 0 }, { "", 0 }, { "-17", -17 }, { "+5", 5 }, { "\t\n\v\f\r 9", 9 }, { "007", 7 },
        { " - 5", 0 }, { "0x1A", 0 }, { "1e3", 1 }, { "2147483647", INT_MAX }, { "-2147483648", INT_MIN },
        // Beyond the 32-bit range: the nearest bound.
        { "2147483648", INT_MAX }, { "-2147483649", INT_MIN }, { "99999999999999999999999", INT_MAX },
        { "-99999999999999999999999", INT_MIN },
    };
    for (const Case& c : cases)
        EXPECT_EQ(veskoTextToInt(c.text), c.expected) << '"' << c.text << '"';

    for (const std::string& text : numberLikeTexts(" \t+-0123456789a.", 50000)) {
        errno = 0;
        long long wide = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == 0 && wide >= INT_MIN && wide <= INT_MAX)
            ASSERT_EQ(veskoTextToInt(text.c_str()), std::atoi(text.c_str())) << '"' << text << '"';
        else
            ASSERT_EQ(veskoTextToInt(text.c_str()), wide < 0 ? INT_MIN : INT_MAX) << '"' << text << '"';
    }
}

TEST(NumberConversions, TextToFloatReadsAsStrtodAndRoundsToSingle)
{
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        { "1e3", 1000.0f }, { "  -2.5xyz", -2.5f }, { ".5", 0.5f }, { "5.", 5.0f }, { "1e", 1.0f }, { "1e+", 1.0f },
        { "abc", 0.0f }, { "", 0.0f }, { "-", 0.0f }, { "0x1p4", 16.0f }, { "inf", INFINITY }, { "-Infinity", -INFINITY },
        { "1e39", INFINITY }, { "-1e39", -INFINITY }, { "1e-50", 0.0f }, { "3.4028235e38", FLT_MAX },
        { "3.40282356e38", FLT_MAX }, // still below the point where rounding goes to infinity
        { "3.4028236e38", INFINITY }, { "16777217", 16777216.0f }, { "0.1", 0.1f },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(veskoTextToFloat(c.text)), bitsOf(c.expected)) << '"' << c.text << '"';
    EXPECT_TRUE(std::isnan(veskoTextToFloat(" nan")));

    for (const std::string& text : numberLikeTexts(" +-0123456789.eE", 50000)) {
        float expected = static_cast<float>(std::strtod(text.c_str(), nullptr));
        ASSERT_EQ(bitsOf(veskoTextToFloat(text.c_str())), bitsOf(expected)) << '"' << text << '"';
        ASSERT_EQ(bitsOf(veskoTextToFloat(text.c_str())), bitsOf(static_cast<float>(std::atof(text.c_str()))));
    }
}

}
