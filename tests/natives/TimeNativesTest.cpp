// The time natives: the family's numbers, local-time fields against Python's zoneinfo around the
// daylight-saving changes of several zones (TZ set per test), the presets and free formats against
// `LC_ALL=C date`, the negative-time and empty-format results, and a title calling them.
#include "natives/TimeNatives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "engine/NativeArgs.h"
#include "support/CommandOutput.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/ScriptReports.h"
#include "support/VmArrays.h"

namespace {

using Texts = std::vector<std::string>;


// Sets TZ for one test and puts the old value back.
class TimeZone {
public:
    // Saves whether TZ was set and its value before replacing it, so that the destructor can put
    // back exactly the earlier state.
    explicit TimeZone(const std::string& zone)
    {
        // The text getenv returns may be overwritten by the setenv below, so it is copied into
        // m_old first.
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("TZ", zone.c_str(), 1);
        // tzset makes the C library reread TZ; without it the local-time conversions could keep
        // using the previous zone.
        tzset();
    }
    // An unset TZ is restored as unset rather than as an empty value, since the two are not the
    // same to the C library.
    ~TimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        // Rereads TZ so that later tests convert in the restored zone.
        tzset();
    }
    // Copying is deleted: each copy would restore TZ again when destroyed, possibly out of order.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    bool m_had;
    std::string m_old;
};

// Both tests run once per zone, and the field test treats Asia/Kolkata as the one without offset
// changes.
const char* const kZones[] = { "Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata" };

// Registers the time natives before each test; TearDown frees the arrays the natives' results may
// have allocated.
class TimeNatives : public testing::Test {
protected:
    void SetUp() override { registerTimeNatives(); }
    void TearDown() override { freeAllArrays(); }

    // Expects exactly one string result and returns its text; on an empty result it returns "" so
    // the test carries on past the failed expectation.
    std::string text(int number, const std::vector<CVeskoValue>& args)
    {
        std::vector<CVeskoValue> left = callNative(number, args);
        EXPECT_EQ(left.size(), 1u);
        EXPECT_EQ(left.empty() ? 0u : left[0].type, uint32_t(VESKO_STRING));
        return left.empty() ? "" : textOf(left[0]);
    }

    ScriptReports reports { ScriptReports::Debugger::WITHOUT_FRONT_END };
};

TEST_F(TimeNatives, RegistersItsFourNumbersWithTheirNames)
{
    EXPECT_EQ(registeredNumbersOf(15), (std::vector<int> { 150001, 150002, 150003, 150004 }));
    EXPECT_STREQ(nativeName(150001), "time:now");
    EXPECT_STREQ(nativeName(150002), "time:field");
    EXPECT_STREQ(nativeName(150003), "time:format");
    EXPECT_STREQ(nativeName(150004), "time:formatPreset");
}

// Instants around every offset change of 2023 and 2024 in each zone (found by Python), and every
// field of each against zoneinfo's local time.
TEST_F(TimeNatives, FieldsMatchZoneinfoAcrossDaylightSavingChanges)
{
    // Python steps through 2023 and 2024 six hours at a time, bisects each offset change down to
    // the second, and prints instants around it. Weekday becomes Sunday-based, e.g. Sunday's
    // weekday() 6 gives (6 + 1) % 7 = 0, and tm_yday - 1 makes the day of the year start at 0, as
    // in C's struct tm.
    const std::string script = R"(import sys, datetime, zoneinfo
zone = zoneinfo.ZoneInfo(sys.argv[1])
start = int(datetime.datetime(2023, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
offset = lambda t: datetime.datetime.fromtimestamp(t, zone).utcoffset()
instants = [start, start + 86400 * 59 + 3599]
step = 6 * 3600
for t in range(start, start + 2 * 366 * 86400, step):
    if offset(t) != offset(t + step):
        low, high = t, t + step  # the change lies after low, at or before high
        while high - low > 1:
            middle = (low + high) // 2
            if offset(middle) == offset(low):
                low = middle
            else:
                high = middle
        instants += [high - 1801, high - 1, high, high + 1, high + 1799]
for t in instants:
    d = datetime.datetime.fromtimestamp(t, zone)
    print(t, d.second, d.minute, d.hour, d.day, d.month, d.year, (d.weekday() + 1) % 7, d.timetuple().tm_yday - 1)
)";
    for (const char* zone : kZones) {
        TimeZone inZone(zone);
        // The zone reaches the script as sys.argv[1]; TZ is also set here so the natives convert
        // in the same zone.
        std::istringstream expected(programOutput({ "/usr/bin/python3", "-c", script, zone }));
        std::string line;
        int instants = 0;
        while (std::getline(expected, line)) {
            std::istringstream fields(line);
            int64_t t;
            fields >> t;
            // Eight columns after the instant: second, minute, hour, day, month, year, weekday,
            // day of the year.
            std::vector<int32_t> want(8);
            for (int32_t& value : want)
                fields >> value;
            std::vector<int32_t> got;
            // Selectors 1 to 8 are read in the same order as the script's columns, so got and want
            // compare position by position.
            for (int which = 1; which <= 8; ++which)
                got.push_back(callForInt(150002, { intArg(which), intArg(int32_t(t)) }));
            EXPECT_EQ(got, want) << zone << " at " << t;
            // Selector 9 leaves hour, minute and second, and selector 10 leaves year, month and
            // day.
            EXPECT_EQ(callNative(150002, { intArg(9), intArg(int32_t(t)) }), intArgs({ want[2], want[1], want[0] })) << zone;
            EXPECT_EQ(callNative(150002, { intArg(10), intArg(int32_t(t)) }), intArgs({ want[5], want[4], want[3] })) << zone;
            ++instants;
        }
        // Kolkata keeps one offset; the others change it twice a year.
        EXPECT_GT(instants, std::string(zone) == "Asia/Kolkata" ? 1 : 2) << zone;
    }
}

TEST_F(TimeNatives, PresetsAndFreeFormatsMatchDateInTheCLocale)
{
    // Preset 4 is the engine's "%b %#d, %Y": the day without its leading zero, "%-d" for date.
    const char* const dateFormats[] = { "%I:%M:%S", "%m-%d-%y", "%H:%M:%S", "%b %-d, %Y", "%a", "%A", "%b", "%B" };
    const std::string freeFormat = "%Y-%m-%d %H:%M:%S %j %U %w %p %Z %z %%";
    const int32_t instants[] = { 0, 1015300800, 1015345000, 1700000000, 1711846799, 1711846800, 2147483647 };
    // The leading "+" marks a format for date; the "|" separators line each field up with the
    // concatenation built below.
    std::string dateLine = "+";
    for (const char* format : dateFormats)
        dateLine += std::string(format) + "|";
    // "%-H.%-m.%-d" is date's spelling of the natives' "%#H.%#m.%#d" further down: numbers without
    // leading zeros.
    dateLine += freeFormat + "|%-H.%-m.%-d";
    std::string dates; // date reads the instants from its input, one a line
    for (int32_t t : instants)
        dates += "@" + std::to_string(t) + "\n";
    for (const char* zone : kZones) {
        TimeZone inZone(zone);
        // "date -f -" reads one date a line from its input, and "@N" means N seconds since the
        // epoch; LC_ALL=C fixes the month and day names.
        const Texts expected = outputLines(programOutput({ "env", "LC_ALL=C", "TZ=" + std::string(zone), "date", "-f", "-", dateLine }, dates));
        ASSERT_EQ(expected.size(), std::size(instants)) << zone;
        for (size_t i = 0; i < std::size(instants); ++i) {
            const int32_t t = instants[i];
            std::string got;
            for (int preset = 1; preset <= 8; ++preset)
                got += text(150004, { intArg(preset), intArg(t) }) + "|";
            got += text(150003, { intArg(t), textArg(freeFormat.c_str()) }) + "|";
            got += text(150003, { intArg(t), textArg("%#H.%#m.%#d") });
            EXPECT_EQ(got, expected[i]) << zone << " at " << t;
        }
    }
}

TEST_F(TimeNatives, DocumentedValuesAndNeutralResults)
{
    // UTC makes the fields of march5 fixed, whatever zone the machine uses.
    TimeZone utc("UTC");
    const int32_t march5 = 1015329600; // 2002-03-05 12:00:00 UTC
    EXPECT_EQ(text(150004, { intArg(4), intArg(march5) }), "Mar 5, 2002");
    // A % before no conversion letter as it is, at the end as %; # changes only numbers.
    for (const auto& [format, written] : { std::pair { "100%", "100%" }, std::pair { "x%#", "x%" },
             std::pair { "%Q", "%Q" }, std::pair { "%#Q", "%Q" }, std::pair { "%#a %#d", "Tue 5" } })
        EXPECT_EQ(text(150003, { intArg(march5), textArg(format) }), written) << format;
    // 1000000 s is about 11.6 days, which is January 12, 1970, so the month is 1.
    EXPECT_EQ(callForInt(150002, { intArg(5), intArg(1000000) }), 1); // January 1970
    EXPECT_EQ(callForInt(150002, { intArg(6), intArg(march5) }), 2002);
    // The native's now should lie within a few seconds of the C library's clock.
    const int32_t now = callForInt(150001, {});
    const time_t before = time(nullptr);
    EXPECT_LE(std::abs(int64_t(before) - now), 5);
    struct tm local;
    const time_t nowTime = now;
    localtime_r(&nowTime, &local);
    EXPECT_EQ(callForInt(150002, { intArg(6), intArg(now) }), local.tm_year + 1900);

    // A negative time, or a selector outside 1 to 10, gives zeros in place of fields: one for the
    // single fields, three for selectors 9 and 10.
    struct Neutral {
        int number;
        std::vector<CVeskoValue> args;
        std::vector<CVeskoValue> left;
    } cases[] = {
        { 150002, intArgs({ 1, -1 }), intArgs({ 0 }) },
        { 150002, intArgs({ 11, march5 }), intArgs({ 0 }) },
        { 150002, intArgs({ 0, march5 }), intArgs({ 0 }) },
        { 150002, intArgs({ 9, -5 }), intArgs({ 0, 0, 0 }) },
        { 150002, intArgs({ 10, -5 }), intArgs({ 0, 0, 0 }) },
    };
    for (const Neutral& c : cases)
        EXPECT_EQ(callNative(c.number, c.args), c.left) << c.args[0].payload;
    EXPECT_EQ(text(150003, { intArg(march5), textArg("") }), "");
    EXPECT_EQ(text(150003, { intArg(march5), textArg(nullptr) }), "");
    // A negative time or a preset outside 1 to 8 gives the empty string instead of text.
    EXPECT_EQ(text(150003, { intArg(-1), textArg("%Y") }), "");
    EXPECT_EQ(text(150004, { intArg(3), intArg(-1) }), "");
    EXPECT_EQ(text(150004, { intArg(0), intArg(march5) }), "");
    EXPECT_EQ(text(150004, { intArg(9), intArg(march5) }), "");
    // A text that does not fit the 1024-byte buffer gives the empty string.
    EXPECT_EQ(text(150003, { intArg(march5), textArg(std::string(1100, 'x').c_str()) }), "");
    // 1023 characters plus the terminator fill the 1024-byte buffer exactly, so this text still
    // fits.
    EXPECT_EQ(text(150003, { intArg(march5), textArg(std::string(1023, 'x').c_str()) }), std::string(1023, 'x'));
    // None of the refused inputs above is reported as a script error.
    EXPECT_EQ(reports.errors(), Texts {});
}

TEST(TimeNativesTitle, ATitleReadsTheFieldsAndFormatsThroughTheVm)
{
    // In UTC, 1015342245 is 2002-03-05 15:30:45, which the values below check.
    TimeZone utc("UTC");
    registerTimeNatives();
    MethodRunner runner;
    MethodOutcome outcome = runner.run("", "",
        "push_int32 9|push_int32 1015342245|syscall 150002|syscall 990001|syscall 990001|syscall 990001|"
        "push_int32 1015342245|push_string \"%d/%m/%Y\"|syscall 150003|syscall 990001|"
        "push_int32 8|push_int32 1015342245|syscall 150004|syscall 990001");
    EXPECT_EQ(outcome.errors, Texts {});
    // Five values: three from selector 9, one from the free format and one from preset 8.
    ASSERT_EQ(outcome.values.size(), 5u);
    // 15:30:45: the second on top.
    EXPECT_EQ(outcome.values[0], intArg(45));
    EXPECT_EQ(outcome.values[1], intArg(30));
    EXPECT_EQ(outcome.values[2], intArg(15));
    EXPECT_EQ(textOf(outcome.values[3]), "05/03/2002");
    // Preset 8 is the full month name, like "%B" in dateFormats.
    EXPECT_EQ(textOf(outcome.values[4]), "March");
    // There is no fixture TearDown here, so the arrays holding the strings are freed by hand.
    freeAllArrays();
}

}
