// The format_string formatter against glibc's snprintf over every combination of flags, width,
// precision and conversion it accepts; refused conversions, missing and mistyped arguments, and
// the caps on widths, precisions and the result.
#include "support/ScriptReports.h"

#include "vm/opcodes/FormatString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The value is truncated to 32 bits, so `word(-1)` carries 0xFFFFFFFF and `word(INT_MIN)` carries
// 0x80000000.
FormatArgument word(int64_t value)
{
    FormatArgument argument;
    argument.word = static_cast<uint32_t>(value);
    return argument;
}

// A string argument carries both a word and its text. The word 4000001 is what an integer
// conversion prints, so `%x` of `text("s")` gives 3d0901.
FormatArgument text(const char* characters)
{
    FormatArgument argument;
    argument.word = 4000001;
    argument.text = characters;
    return argument;
}

// The returned length is used instead of a terminator, so the comparison sees exactly the
// characters that `formatString` produced.
std::string formatted(const char* format, const std::vector<FormatArgument>& arguments)
{
    char result[FORMAT_RESULT_SIZE];
    int length = formatString(format, arguments.data(), static_cast<int>(arguments.size()), result);
    return std::string(result, size_t(length));
}

// The printf attribute lets the compiler check each reference call's arguments against its literal
// format.
std::string glibc(const char* format, ...) __attribute__((format(printf, 1, 2)));
// This builds the expected text with glibc's own `vsnprintf` into a buffer large enough for every
// reference format used here.
std::string glibc(const char* format, ...)
{
    char result[8192];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(result, sizeof result, format, args);
    va_end(args);
    return std::string(result, size_t(length));
}

// The same as glibc but for formats built at run time.
std::string glibcBuilt(const std::string& format, int star1, int star2, int value)
{
    char result[8192];
    int stars = 0;
    for (char c : format)
        stars += c == '*';
    // The star values are passed before the converted value in the order the format consumes them,
    // as width first and then precision. With no stars, only the value is passed.
    int length = stars == 2 ? std::snprintf(result, sizeof result, format.c_str(), star1, star2, value)
        : stars == 1        ? std::snprintf(result, sizeof result, format.c_str(), star1, value)
                            : std::snprintf(result, sizeof result, format.c_str(), value);
    return std::string(result, size_t(length));
}

class FormatStringTest : public testing::Test {
protected:
    ScriptReports reports;
};

TEST_F(FormatStringTest, IntegerConversionsMatchGlibcForEveryFlagWidthAndPrecision)
{
    const char flagChars[] = "-+ #0";
    const char* widths[] = { "", "0", "1", "7", "*" };
    const char* precisions[] = { "", ".", ".0", ".3", ".12", ".*" };
    const char* lengths[] = { "", "h", "hh" };
    const char conversions[] = "diuoxXc";
    const int values[] = { INT_MIN, -255, -1, 0, 1, 65, 255, 4660, 65537, INT_MAX };
    // Each star pair is tried as width and precision. The pairs are positive (5, 2), negative (-6,
    // -1), where a negative width left-justifies and a negative precision counts as none, and zero
    // (0, 0).
    const int stars[][2] = { { 5, 2 }, { -6, -1 }, { 0, 0 } };
    int cases = 0;
    // The five bits of `flagSet` pick a subset of `-+ #0`, so the 32 values cover every
    // combination of flags.
    for (int flagSet = 0; flagSet < 32; ++flagSet)
        for (const char* width : widths)
            for (const char* precision : precisions)
                for (const char* length : lengths)
                    for (const char* conversion = conversions; *conversion; ++conversion) {
                        // glibc leaves precision and h with %c undefined.
                        if (*conversion == 'c' && (*precision || *length))
                            continue;
                        // The angle brackets around the conversion make padding and any stray
                        // characters visible in a failed comparison.
                        std::string format = "<%";
                        for (int flag = 0; flag < 5; ++flag)
                            if (flagSet & (1 << flag))
                                format += flagChars[flag];
                        format += std::string(width) + precision + length + *conversion + ">";
                        for (const auto& star : stars)
                            for (int value : values) {
                                std::vector<FormatArgument> arguments;
                                // A star width consumes one argument and a star precision another,
                                // so the converted value is pushed after 0, 1 or 2 star arguments.
                                int starCount = (*width == '*') + (std::string(precision) == ".*");
                                for (int i = 0; i < starCount; ++i)
                                    arguments.push_back(word(star[i]));
                                arguments.push_back(word(value));
                                int first = starCount > 0 ? star[0] : value;
                                int second = starCount > 1 ? star[1] : value;
                                ASSERT_EQ(formatted(format.c_str(), arguments), glibcBuilt(format, first, second, value))
                                    << format << " " << value << " stars " << star[0] << " " << star[1];
                                ++cases;
                            }
                    }
    // The loops give 32·5·6·3·6 formats for the six integer conversions plus 32·5 for `%c`, which
    // is 17,440 formats. Each is tried with 30 star and value pairs, so this bound shows the loops
    // really ran.
    EXPECT_GT(cases, 100000);
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

TEST_F(FormatStringTest, TextsAndMixedArgumentsMatchGlibc)
{
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        std::string expected;
    };
    const Case cases[] = {
        { "%s=%d", { text("x"), word(7) }, "x=7" },
        { "no conversions", {}, "no conversions" },
        { "", {}, "" },
        { "100%%", {}, "100%" },
        { "[%10s|%-10s|%.2s|%*.*s]", { text("abc"), text("abc"), text("abc"), word(6), word(1), text("xyz") },
            glibc("[%10s|%-10s|%.2s|%*.*s]", "abc", "abc", "abc", 6, 1, "xyz") },
        { "%s and %s", { text("(null)"), word(0) }, "(null) and (null)" },
        { "%5s|%-7s|%.3s", { word(0), word(0), word(0) }, glibc("%5s|%-7s|%.3s", "(null)", "(null)", "(null)") },
        { "%c%c%c", { word(0x141), word('b'), word(-200) }, glibc("%c%c%c", 'A', 'b', 56) },
        // No argument is converted to suit its conversion: a float prints its bits, a string its handle.
        { "%d %x", { word(0x3F800000), text("s") }, "1065353216 3d0901" },
        { "%ld %lu %lx %lc %ls", { word(-1), word(-1), word(255), word('q'), text("t") }, "-1 4294967295 ff q t" },
        { "%hd %hhu %hx", { word(70000), word(300), word(-1) }, glibc("%hd %hhu %hx", static_cast<short>(70000), static_cast<unsigned char>(300),
                                                                 static_cast<unsigned short>(-1)) },
        { "%-*d|", { word(INT_MIN), word(5) }, "5" + std::string(FORMAT_RESULT_SIZE - 2, ' ') },
        { "%.*d", { word(-3), word(42) }, "42" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatted(c.format, c.arguments), c.expected) << c.format;
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

TEST_F(FormatStringTest, UnlistedConversionsAreReportedAndCopied)
{
    struct Case {
        const char* format;
        std::string expected;
        std::string error;
    };
    // A refused conversion is copied into the result unchanged and formatting goes on after it.
    // The `%d` that follows still takes argument 1, so each refused conversion consumes no
    // argument. The error quotes the conversion as far as the point where it was refused.
    const Case cases[] = {
        { "a%nb%d", "a%nb7", "Format %n is not supported" },
        { "%f|%d", "%f|7", "Format %f is not supported" },
        { "%5.2e|%d", "%5.2e|7", "Format %5.2e is not supported" },
        { "%g%d", "%g7", "Format %g is not supported" },
        { "%p%d", "%p7", "Format %p is not supported" },
        { "%lld%d", "%lld7", "Format %ll is not supported" }, // the second l is no conversion
        { "%zd%d", "%zd7", "Format %z is not supported" },
        { "%hs%d", "%hs7", "Format %hs is not supported" },
        { "%'d%d", "%'d7", "Format %' is not supported" },
        { "%d%", "7%", "Format % is not supported" },
        { "%d%-05", "7%-05", "Format %-05 is not supported" },
    };
    for (const Case& c : cases) {
        reports.clear();
        EXPECT_EQ(formatted(c.format, { word(7) }), c.expected) << c.format;
        EXPECT_EQ(reports.errors(), std::vector<std::string> { c.error }) << c.format;
    }
    // A long refused conversion is quoted in part.
    std::string conversion = "%0" + std::string(60, '9') + "q";
    reports.clear();
    // Only the first 40 characters of the refused conversion appear in the error, while the result
    // still holds the whole conversion.
    EXPECT_EQ(formatted(("%d " + conversion).c_str(), { word(7) }), "7 " + conversion);
    EXPECT_EQ(reports.errors(), std::vector<std::string> { "Format " + conversion.substr(0, 40) + " is not supported" });
}

TEST_F(FormatStringTest, MissingAndMistypedArguments)
{
    // A missing argument reports its 1-based number and converts as 0, or as `(null)` for `%s`.
    EXPECT_EQ(formatted("%d %d %s|", { word(5) }), "5 0 (null)|");
    EXPECT_EQ(reports.errors(), (std::vector<std::string> { "Format argument 2 is missing", "Format argument 3 is missing" }));
    reports.clear();
    // The star width and the value each count as an argument, so both are reported and the
    // conversion prints 0.
    EXPECT_EQ(formatted("%*d", {}), "0");
    EXPECT_EQ(reports.errors(), (std::vector<std::string> { "Format argument 1 is missing", "Format argument 2 is missing" }));
    reports.clear();
    // A nonzero word without text is reported as not a string and printed as `(null)`. The zero
    // word in the second slot is printed as `(null)` without a report.
    EXPECT_EQ(formatted("%s|%s", { word(5), word(0) }), "(null)|(null)");
    EXPECT_EQ(reports.errors(), std::vector<std::string> { "Format argument 1 is not a string" });
    reports.clear();
    // More than the slots: only the first 20 are used.
    std::vector<FormatArgument> many(25, word(1));
    // The return value is the length of the result, so 25 arguments given to a single `%d` still
    // yield one character.
    EXPECT_EQ(formatString("%d", many.data(), 25, std::vector<char>(FORMAT_RESULT_SIZE).data()), 1);
    std::string format;
    for (int i = 0; i < 21; ++i)
        format += "%d";
    // Twenty-one conversions over 25 arguments print twenty 1s and then a 0, because slot 21 is
    // never read and counts as missing.
    EXPECT_EQ(formatted(format.c_str(), many), std::string(20, '1') + "0");
    EXPECT_EQ(reports.errors(), std::vector<std::string> { "Format argument 21 is missing" });
}

TEST_F(FormatStringTest, WidthsPrecisionsAndTheResultAreCapped)
{
    // The result holds at most FORMAT_RESULT_SIZE - 1 characters, which leaves one byte of the
    // buffer for a terminator.
    const std::string capped(FORMAT_RESULT_SIZE - 1, ' ');
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        std::string expected;
    };
    const std::string longText(10000, 'x');
    const Case cases[] = {
        { "%99999999d", { word(7) }, capped.substr(1) + "7" },
        { "%*d", { word(INT_MAX), word(7) }, capped.substr(1) + "7" },
        { "%.99999d", { word(7) }, std::string(FORMAT_RESULT_SIZE - 2, '0') + "7" },
        { "%.*d", { word(INT_MAX), word(7) }, std::string(FORMAT_RESULT_SIZE - 2, '0') + "7" },
        { "%4095d%4095d", { word(1), word(2) }, capped.substr(1) + "1" },
        // Nothing after a full result is looked at: no report of a missing argument or a %n.
        { "%4095d%d%n", { word(1) }, capped.substr(1) + "1" },
        { "%s", { text(longText.c_str()) }, longText.substr(0, FORMAT_RESULT_SIZE - 1) },
        { longText.c_str(), {}, longText.substr(0, FORMAT_RESULT_SIZE - 1) },
        { "%4094d%%%%", { word(1) }, capped.substr(2) + "1%" },
    };
    for (const Case& c : cases) {
        std::string result = formatted(c.format, c.arguments);
        EXPECT_EQ(result.size(), c.expected.size()) << c.format;
        EXPECT_EQ(result, c.expected) << c.format;
    }
    EXPECT_EQ(reports.errors(), std::vector<std::string> {});
}

}
