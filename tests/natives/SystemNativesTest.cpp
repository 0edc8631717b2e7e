// The System natives: the family's numbers and names, the frame clock, garbage collection, the
// system information, message boxes, ask and the dialog (answers mapped, script texts shown as
// text), script errors and warnings, environment values across the code pages, the registry, single
// preference values in files (read back by the store and by Python's configparser) and in the
// configuration chain, the clipboard without a display, the language base and the shutdown
// callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/NativeArgs.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/PathAliases.h"
#include "foundation/PathMapping.h"
#include "foundation/PeluPrefs.h"
#include "foundation/RegistryKey.h"
#include "foundation/SystemServices.h"
#include "natives/EngineHooks.h"
#include "natives/SystemNatives.h"
#include "shell/Engine.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/OwnedChild.h"
#include "support/TestNatives.h"
#include "support/VmArrays.h"
#include "vm/GarbageCollector.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

std::string textResult(int number, const std::vector<CVeskoValue>& args)
{
    const std::vector<CVeskoValue> left = callNative(number, args);
    EXPECT_EQ(left.size(), 1u) << number;
    return left.empty() ? std::string("<none>") : textOf(left[0]);
}

// Answers every box with a chosen code and records what it was asked.
struct BoxAnswers {
    // The state is static because setMessageBoxPresenter takes a plain function with no context,
    // so present can reach only static members. asked holds every request seen since the last
    // clear.
    static inline std::vector<MessageBoxRequest> asked;
    // Holds a std::string copy of each request's text, so the text can still be compared after the
    // native has returned.
    static inline std::vector<std::string> texts;
    // Returned for every box until a test changes it. The constructor does not reset it, so a
    // value set in one test carries into the next; each test that depends on it sets it first.
    static inline int answer = ANSWER_OK;
    static int present(const MessageBoxRequest& box)
    {
        asked.push_back(box);
        texts.push_back(box.text);
        return answer;
    }
    // Clears both records and installs present as the engine's presenter. The destructor puts
    // nullptr back, so later tests run headless again.
    BoxAnswers()
    {
        asked.clear();
        texts.clear();
        setMessageBoxPresenter(present);
    }
    ~BoxAnswers() { setMessageBoxPresenter(nullptr); }
};

// The expected list must be in ascending order, because it is compared with registeredNumbersOf as
// a whole vector. It holds 15 single numbers plus the 22 numbers from 60025 to 60046, which makes
// 37.
TEST(SystemNatives, RegisterExactlyTheFamilysNumbers)
{
    NativesWorld world;
    std::vector<int> expected = { 60001, 60002, 60003, 60004, 60005, 60008, 60009, 60010, 60011, 60012, 60013, 60016,
        60017, 60018, 60020 };
    for (int n = 60025; n <= 60046; ++n)
        expected.push_back(n);
    EXPECT_EQ(registeredNumbersOf(6), expected);
    const std::vector<std::pair<int, const char*>> names = { { 60001, "System:setFrameRate" },
        { 60002, "System:milliseconds" }, { 60003, "System:collectGarbage" }, { 60004, "System:getInfo" },
        { 60008, "System:messageBox" }, { 60009, "System:dialog" }, { 60010, "System:fatalError" },
        { 60011, "System:warning" }, { 60012, "System:run" }, { 60013, "System:getEnv" }, { 60016, "System:ask" },
        { 60017, "System:setPref" }, { 60018, "System:getPref" }, { 60020, "System:clipboard" },
        { 60025, "System:languageBase" }, { 60026, "System:getRegistry" }, { 60027, "System:setRegistry" },
        { 60028, "System:setShutdownCallback" }, { 60029, "System:newPrefs" }, { 60030, "System:prefsOpen" },
        { 60031, "System:prefsClose" }, { 60032, "System:prefsError" }, { 60033, "System:prefsSetKey" },
        { 60034, "System:prefsCreateKey" }, { 60035, "System:prefsDeleteKey" }, { 60036, "System:prefsGet" },
        { 60037, "System:prefsSet" }, { 60038, "System:prefsNext" }, { 60039, "System:prefsAddComment" },
        { 60040, "System:prefsSave" }, { 60041, "System:deletePrefs" }, { 60042, "System:frameElapsed" },
        { 60043, "System:frameSpare" }, { 60044, "System:prefsOpenText" }, { 60045, "System:prefsText" },
        { 60046, "System:prefsClear" } };
    for (const auto& [number, name] : names)
        EXPECT_STREQ(nativeName(number), name);
    // 60005 is registered, as the list above shows, but has no name, so nativeName gives nullptr
    // for it.
    EXPECT_EQ(nativeName(60005), nullptr);
}

// The period is 1000 divided by the rate and truncated: 30 gives 33, 1000 gives 1 and 1 gives
// 1000. A rate of 0 or below gives a period of 0 instead of a division.
TEST(SystemNatives, FrameRateAndClocks)
{
    NativesWorld world;
    struct Case {
        int32_t rate;
        uint32_t period;
    };
    // Each call counts the current frame as started at the clock's 0, the same rate set again too.
    for (const Case& c :
        { Case { 30, 33 }, Case { 30, 33 }, Case { 1000, 1 }, Case { 1, 1000 }, Case { 0, 0 }, Case { -5, 0 } }) {
        // Setting frameStart to 77 before each call makes the reset to 0 observable, including on
        // the repeated rate of 30.
        world.engine().frameStart = 77;
        callNative(60001, intArgs({ c.rate }));
        EXPECT_EQ(world.engine().framePeriod, c.period) << c.rate;
        EXPECT_EQ(world.engine().frameStart, 0u) << c.rate;
    }

    // Reading the same clock before and after the call brackets the value the native returns.
    const uint32_t before = getMilliseconds();
    const int32_t now = callForInt(60002, {});
    EXPECT_GE(uint32_t(now), before);
    EXPECT_LE(uint32_t(now), getMilliseconds());

    // stampFrameStart returns the start it recorded. The elapsed value can then be no more than
    // the time measured since that stamp.
    const unsigned stamp = stampFrameStart();
    const int32_t elapsed = callForInt(60042, {});
    EXPECT_GE(elapsed, 0);
    EXPECT_LE(uint32_t(elapsed), getMilliseconds() - stamp);
    // The spare time the native reports is exactly the value last set, and 0 is kept as 0.
    setFrameSpareTime(12);
    EXPECT_EQ(callForInt(60043, {}), 12);
    setFrameSpareTime(0);
    EXPECT_EQ(callForInt(60043, {}), 0);
}

TEST(SystemNatives, CollectGarbageNowOrEveryNTicks)
{
    NativesWorld world;
    // The interval is zeroed first so that "unchanged" after the -1 call can be checked.
    vmGcInterval = 0;
    // Nothing refers to this array, so an immediate collection must free it.
    const VeskoArrayInfo loose = vmNewArray(VESKO_INT32, 1, 4);
    ASSERT_TRUE(vmIsArray(loose.handle));
    // A negative argument collects at once. A positive argument sets the interval, and 0 sets it
    // back to 0.
    callNative(60003, intArgs({ -1 }));
    EXPECT_FALSE(vmIsArray(loose.handle)); // collected at once
    EXPECT_EQ(vmGcInterval, 0);            // the interval is unchanged
    callNative(60003, intArgs({ 100 }));
    EXPECT_EQ(vmGcInterval, 100);
    callNative(60003, intArgs({ 0 }));
    EXPECT_EQ(vmGcInterval, 0);
}

TEST(SystemNatives, GetInfo)
{
    NativesWorld world;
    // The product is formed in long long and clamped to INT_MAX before narrowing, so a large free
    // memory gives INT_MAX rather than a wrapped int32.
    const int32_t memory = int32_t(std::min<long long>(getFreeMemoryMB() * MEMORY_UNIT_BYTES, INT_MAX));
    struct Case {
        int32_t what;
        int32_t result;
    };
    // Selectors 1 and 2 return themselves; 3, 4 and 5 return memory, CPU class and MHz. Selectors
    // 0, 6, 9 and -1 all return 0.
    for (const Case& c : { Case { 1, 1 }, Case { 2, 2 }, Case { 3, memory }, Case { 4, getCpuClass() },
             Case { 5, getCpuMHz() }, Case { 0, 0 }, Case { 6, 0 }, Case { 9, 0 }, Case { -1, 0 } })
        EXPECT_EQ(callForInt(60004, intArgs({ c.what })), c.result) << c.what;
    EXPECT_GT(callForInt(60004, intArgs({ 3 })), 0); // a whole number of units, never a wrapped product
    // The result is a multiple of the unit size unless the value was clamped to INT_MAX.
    EXPECT_EQ(callForInt(60004, intArgs({ 3 })) % MEMORY_UNIT_BYTES == 0 || memory == INT_MAX, true);
}

// The unnamed 60005 pops two strings and leaves a new empty string.
TEST(SystemNatives, TheStubLeavesAnEmptyString)
{
    NativesWorld world;
    const std::vector<CVeskoValue> left = callNative(60005, { textArg("a"), textArg("b") });
    ASSERT_EQ(left.size(), 1u);
    // A nonzero payload means a real string handle was left, not a null one.
    EXPECT_NE(left[0].payload, 0u);
    EXPECT_EQ(textOf(left[0]), "");
}

TEST(SystemNatives, AskMapsButtonsAndAnswers)
{
    NativesWorld world;
    BoxAnswers boxes;
    struct Case {
        int32_t buttons;
        int request;
        int answer;
        int32_t pushed;
    };
    // Each row gives the buttons code the script passes, the box kind the presenter must receive,
    // the answer it gives and the int pushed back. For example, 4 becomes BOX_YES_NO: ANSWER_YES
    // pushes 7 and ANSWER_NO pushes 4. Codes 0, 1 and 9 all become BOX_OK.
    const Case cases[] = {
        { 4, BOX_YES_NO, ANSWER_YES, 7 },
        { 4, BOX_YES_NO, ANSWER_NO, 4 },
        { 1, BOX_OK, ANSWER_OK, 5 },
        { 0, BOX_OK, ANSWER_OK, 5 },
        { 2, BOX_OK_CANCEL, ANSWER_CANCEL, 2 },
        { 3, BOX_RETRY_CANCEL, ANSWER_RETRY, 6 },
        { 5, BOX_ABORT_RETRY_IGNORE, ANSWER_ABORT, 1 },
        { 5, BOX_ABORT_RETRY_IGNORE, ANSWER_IGNORE, 3 },
        { 6, BOX_YES_NO_CANCEL, ANSWER_CANCEL, 2 },
        { 9, BOX_OK, ANSWER_OK, 5 },
    };
    for (const Case& c : cases) {
        // Only asked is cleared per case, so the size check covers this call alone. texts keeps
        // growing, hence texts.back().
        BoxAnswers::asked.clear();
        BoxAnswers::answer = c.answer;
        // The text carries % sequences to show that it reaches the presenter unformatted.
        EXPECT_EQ(callForInt(60016, { textArg("Caption"), textArg("Sure? 100%n%s"), intArg(c.buttons) }), c.pushed)
            << c.buttons << " " << c.answer;
        ASSERT_EQ(BoxAnswers::asked.size(), 1u);
        EXPECT_EQ(BoxAnswers::asked[0].request, c.request);
        EXPECT_TRUE(BoxAnswers::asked[0].questionIcon);
        EXPECT_EQ(BoxAnswers::texts.back(), "Sure? 100%n%s");
    }
}

// Headless (no presenter of the engine's): every box takes its default button without blocking.
TEST(SystemNatives, BoxesHeadlessTakeTheirDefaultButton)
{
    NativesWorld world;
    // With no presenter, ask with code 4 gives 7 and code 3 gives 6. The dialog gives 1, and
    // messageBox leaves nothing on the stack.
    EXPECT_EQ(callForInt(60016, { textArg("Caption"), textArg("Really?"), intArg(4) }), 7); // Yes
    EXPECT_EQ(callForInt(60016, { textArg("Caption"), textArg("Really?"), intArg(3) }), 6); // Retry
    EXPECT_EQ(callForInt(60009, { textArg("Title"), textArg("Which?"), textArg("One"), textArg("Two") }), 1);
    EXPECT_TRUE(callNative(60008, { textArg("Caption"), textArg("Shown") }).empty());
}

TEST(SystemNatives, MessageBoxAndDialogShowScriptTextsAsText)
{
    NativesWorld world;
    BoxAnswers boxes;
    BoxAnswers::answer = ANSWER_OK;
    // A message box takes no question icon, always uses BOX_OK and leaves no value.
    EXPECT_TRUE(callNative(60008, { textArg("Cap %s"), textArg("Text %n%s %d") }).empty());
    ASSERT_EQ(BoxAnswers::asked.size(), 1u);
    EXPECT_EQ(BoxAnswers::texts[0], "Text %n%s %d");
    EXPECT_FALSE(BoxAnswers::asked[0].questionIcon);
    EXPECT_EQ(BoxAnswers::asked[0].request, BOX_OK);

    // The dialog maps DIALOG_SECOND to 2 and DIALOG_FIRST to 1. Null texts are accepted and still
    // produce an answer.
    BoxAnswers::answer = DIALOG_SECOND;
    EXPECT_EQ(callForInt(60009, { textArg("Title"), textArg("Pick %n%s"), textArg("Left"), textArg("Right") }), 2);
    ASSERT_EQ(BoxAnswers::asked.size(), 2u);
    EXPECT_EQ(BoxAnswers::asked[1].request, BOX_DIALOG);
    EXPECT_EQ(BoxAnswers::texts[1], "Pick %n%s");
    BoxAnswers::answer = DIALOG_FIRST;
    EXPECT_EQ(callForInt(60009, { textArg(nullptr), textArg(nullptr), textArg(nullptr), textArg(nullptr) }), 1);

    // The box texts are cut at 1023 characters.
    BoxAnswers::answer = ANSWER_OK;
    // A 3000-character text reaches the presenter as its first 1023 characters.
    callNative(60008, { textArg("Long"), textArg(std::string(3000, 'y').c_str()) });
    EXPECT_EQ(BoxAnswers::texts.back(), std::string(1023, 'y'));
}

TEST(SystemNatives, FatalErrorAndWarningReportTheTextUnchanged)
{
    NativesWorld world;
    // Both natives leave nothing on the stack and pass their text to the reports with % sequences
    // intact.
    EXPECT_TRUE(callNative(60010, { textArg("Broken %n%s here") }).empty());
    EXPECT_EQ(world.reports.errors(), Texts { "Broken %n%s here" });
    EXPECT_TRUE(callNative(60011, { textArg("Careful %d%%") }).empty());
    EXPECT_EQ(world.reports.warnings(), Texts { "Careful %d%%" });
}

TEST(SystemNatives, GetEnvAcrossTheCodePages)
{
    NativesWorld world;
    // Each setenv overwrites any earlier value. The variables cover an encoded value, an encoded
    // name, a character the code page cannot hold, and a value far longer than a short buffer.
    setenv("GORVAX_SYSTEM_TEST", "Caf\xC3\xA9 \xE2\x82\xAC", 1);              // UTF-8 "Café €"
    setenv("GORVAX_NAME_\xC3\x89", "named in UTF-8", 1);                     // the name itself is UTF-8
    setenv("GORVAX_WIDE", "\xE6\xBC\xA2", 1);                                  // a character outside the code page
    setenv("GORVAX_LONG", std::string(5000, 'v').c_str(), 1);
    unsetenv("GORVAX_UNSET");
    struct Case {
        const char* name;
        std::string value;
    };
    // The expected values show the conversion in both directions. The encoded value comes back as
    // single code-page bytes, the name is looked up after converting it back, the unmappable value
    // keeps its original bytes, and 5000 characters come back whole.
    const Case cases[] = {
        { "GORVAX_SYSTEM_TEST", "Caf\xE9 \x80" },
        { "GORVAX_NAME_\xC9", "named in UTF-8" },
        { "GORVAX_WIDE", "\xE6\xBC\xA2" }, // kept as its bytes
        { "GORVAX_LONG", std::string(5000, 'v') },
        { "GORVAX_UNSET", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(textResult(60013, { textArg(c.name) }), c.value) << c.name;
    // An unset variable, an empty name and a null name all give the empty string.
    EXPECT_EQ(textResult(60013, { textArg(nullptr) }), "");
}

TEST(SystemNatives, RegistryValuesByRoot)
{
    NativesWorld world;
    // Roots 1 and 2 hold separate values under the same key and name.
    callNative(60027, { intArg(1), textArg("Gorvax\\Tests"), textArg("Player"), textArg("Ann %s") });
    callNative(60027, { intArg(2), textArg("Gorvax\\Tests"), textArg("Player"), textArg("Machine") });
    callNative(60027, { intArg(3), textArg("Gorvax\\Tests"), textArg("Other"), textArg("Nowhere") });
    EXPECT_EQ(textResult(60026, { intArg(1), textArg("Gorvax\\Tests"), textArg("Player"), textArg("none") }), "Ann %s");
    EXPECT_EQ(textResult(60026, { intArg(2), textArg("Gorvax\\Tests"), textArg("Player"), textArg("none") }), "Machine");
    // Root 3 keeps nothing readable. Its own read gives the default, and the value written there
    // under "Other" is absent from root 1.
    EXPECT_EQ(textResult(60026, { intArg(3), textArg("Gorvax\\Tests"), textArg("Player"), textArg("dflt") }), "dflt");
    EXPECT_EQ(textResult(60026, { intArg(1), textArg("Gorvax\\Tests"), textArg("Other"), textArg("dflt") }), "dflt");
    // A missing key with a null default gives the empty string.
    EXPECT_EQ(textResult(60026, { intArg(1), textArg("Gorvax\\Missing"), textArg("X"), textArg(nullptr) }), "");

    // The store's own reader sees the values below "Software\".
    PRegistryKey key;
    // openCurrentUser sees what root 1 wrote and openLocalMachine sees what root 2 wrote.
    ASSERT_TRUE(key.openCurrentUser("Gorvax\\Tests"));
    EXPECT_STREQ(key.getString(nullptr, "Player", "none"), "Ann %s");
    EXPECT_STREQ(key.getString(nullptr, "Other", "none"), "none");
    ASSERT_TRUE(key.openLocalMachine("Gorvax\\Tests"));
    EXPECT_STREQ(key.getString(nullptr, "Player", "none"), "Machine");
}

class SystemPrefs : public testing::Test {
protected:
    // Each test gets a fresh host folder, aliased as "game" with a trailing backslash, so
    // "$game\\name" names a file inside it.
    void SetUp() override
    {
        folder = makeTestFolder();
        addPathAlias("game", (toEnginePath(folder) + "\\").c_str());
    }

    std::string folder;
    NativesWorld world;
};

// A plain file name lies under the game root, written atomically by the store; Python's
// configparser and the store read back what the natives wrote.
TEST_F(SystemPrefs, PlainNamesLieUnderTheGameRoot)
{
    // setPref takes file, section, name, value and an encoded flag. getPref takes file, section,
    // name, default and the same flag.
    callNative(60017, { textArg("Options.ini"), textArg("Sound"), textArg("Volume"), textArg("80"), intArg(0) });
    callNative(60017, { textArg("Options.ini"), textArg("Sound"), textArg("Device"), textArg("card 1"), intArg(0) });
    callNative(60017, { textArg("Options.ini"), textArg("Player"), textArg("Name"), textArg("Ann"), intArg(0) });
    EXPECT_EQ(textResult(60018, { textArg("Options.ini"), textArg("Sound"), textArg("Volume"), textArg("50"), intArg(0) }),
        "80");
    EXPECT_EQ(textResult(60018, { textArg("Options.ini"), textArg("Sound"), textArg("Missing"), textArg("50"), intArg(0) }),
        "50");
    // optionxform=str keeps the key case as written. 2>&1 puts any parse error into the compared
    // output, so it shows in the failure.
    const std::string python = commandOutput("/usr/bin/python3 -c 'import configparser,sys; c=configparser.ConfigParser(); "
                                             "c.optionxform=str; c.read(sys.argv[1]); "
                                             "print(c[\"Sound\"][\"Volume\"], c[\"Sound\"][\"Device\"], c[\"Player\"][\"Name\"])' '"
        + folder + "/Options.ini' 2>&1");
    EXPECT_EQ(python, "80 card 1 Ann\n");

    CPeluPrefs store;
    // The same file is reached through the alias, so a plain name and "$game\\" name one file.
    store.open("$game\\Options.ini");
    EXPECT_STREQ(store.getStringValue("Player", "Name", "none"), "Ann");

    // Encoded values read back only encoded.
    callNative(60017, { textArg("Options.ini"), textArg("Secret"), textArg("Code"), textArg("1234"), intArg(1) });
    EXPECT_EQ(textResult(60018, { textArg("Options.ini"), textArg("Secret"), textArg("Code"), textArg("d"), intArg(1) }),
        "1234");
    // With flag 0 the plain lookup does not find the encoded entry, so the default comes back.
    EXPECT_EQ(textResult(60018, { textArg("Options.ini"), textArg("Secret"), textArg("Code"), textArg("d"), intArg(0) }),
        "d");
}

TEST_F(SystemPrefs, NamesWithARootOrADriveAreUsedAsTheyAre)
{
    const std::string absolute = folder + "/abs.ini";
    // A host absolute path and an aliased path both land in the folder as given.
    callNative(60017, { textArg(absolute.c_str()), textArg("S"), textArg("K"), textArg("abs"), intArg(0) });
    EXPECT_NE(readHostFile(absolute).find("K=abs"), std::string::npos);
    callNative(60017, { textArg("$game\\alias.ini"), textArg("S"), textArg("K"), textArg("alias"), intArg(0) });
    EXPECT_NE(readHostFile(folder + "/alias.ini").find("K=alias"), std::string::npos);
    // The drive name reads back its value, and no file literally named after it appears under the
    // game root.
    callNative(60017, { textArg("c:\\drive.ini"), textArg("S"), textArg("K"), textArg("drive"), intArg(0) });
    EXPECT_EQ(textResult(60018, { textArg("c:\\drive.ini"), textArg("S"), textArg("K"), textArg("d"), intArg(0) }),
        "drive");
    EXPECT_FALSE(std::filesystem::exists(folder + "/c:\\drive.ini"));

    // Names that do not fit a path are refused: the default, and nothing written.
    const std::string longName(300, 'n');
    callNative(60017, { textArg(longName.c_str()), textArg("S"), textArg("K"), textArg("v"), intArg(0) });
    EXPECT_EQ(textResult(60018, { textArg(longName.c_str()), textArg("S"), textArg("K"), textArg("dflt"), intArg(0) }),
        "dflt");
    // 255 characters plus the 6 of "$game\\" make 261, so this name is refused only once the root
    // is added.
    const std::string almost(255, 'a'); // fits alone, not with "$game\"
    callNative(60017, { textArg(almost.c_str()), textArg("S"), textArg("K"), textArg("v"), intArg(0) });
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + almost));
}

// A file name is read up to the 0 inside its array: an array without one is reported and read as
// the empty name, never past its end.
TEST_F(SystemPrefs, AFileNameWithoutItsZeroIsReported)
{
    // The 4 bytes fill the whole array, leaving no terminating 0.
    const VeskoArrayInfo name = vmNewArray(VESKO_CHAR, 1, 4);
    std::memcpy(name.data, "a.in", 4);
    const std::string report = "No EOS on string " + std::to_string(name.handle);
    world.reports.clear();
    callNative(60017, { arrayArg(VESKO_CHAR, name.handle), textArg("S"), textArg("K"), textArg("v"), intArg(0) });
    EXPECT_EQ(
        textResult(60018, { arrayArg(VESKO_CHAR, name.handle), textArg("S"), textArg("K"), textArg("d"), intArg(0) }),
        "d");
    // setPref and getPref each report the same text once. getPref then falls back to its default,
    // and no file named from the unterminated bytes is created.
    EXPECT_EQ(world.reports.errors(), (std::vector<std::string> { report, report }));
    EXPECT_FALSE(std::filesystem::exists(folder + "/a.in"));

    world.reports.clear();
    // 60029 makes a new prefs handle, and opening it with the same array reports once more.
    callNative(60030, { intArg(callForInt(60029, {})), arrayArg(VESKO_CHAR, name.handle) });
    EXPECT_EQ(world.reports.errors(), std::vector<std::string> { report }) << "System:prefsOpen";
}

// What System:setPref refuses, and a file it cannot read whole, write nothing and say nothing;
// System:getPref then gives what the file held before its fault, and the default past it.
TEST_F(SystemPrefs, RefusedNamesAndValuesAndFilesItCannotReadWriteNothingWithoutAWord)
{
    // The third line is a stray "]". The store keeps [A] B=1, read before that line, and nothing
    // after it.
    const std::string unreadable = "[A]\r\nB=1\r\n]\r\n[C]\r\nD=2\r\n";
    writeHostFile(folder + "/bad.ini", unreadable);
    struct Case {
        const char* file;
        std::string section, name, value;
    };
    // The rows cover, in order: a write into the unreadable file; names that are empty, contain
    // '=', start with a space, ';' or '[', or are "]"; a value with a line break; sections with
    // ']' or '='; a 1039-character section; a missing folder; and an empty file name.
    const Case cases[] = {
        { "bad.ini", "A", "E", "3" },
        { "new.ini", "A", "", "3" },
        { "new.ini", "A", "x=y", "3" },
        { "new.ini", "A", " x", "3" },
        { "new.ini", "A", ";x", "3" },
        { "new.ini", "A", "[x", "3" },
        { "new.ini", "A", "]", "3" },
        { "new.ini", "A", "x", "3\r\n[B]" },
        { "new.ini", "A]", "x", "3" },
        { "new.ini", "A=B", "x", "3" },
        { "new.ini", std::string(1039, 'a'), "x", "3" },
        { "missing\\new.ini", "A", "x", "3" },
        { "", "A", "x", "3" }, // the title's folder itself
    };
    for (const Case& c : cases) {
        // Only the first 8 characters of the section go into the trace, so the 1039-character row
        // stays readable.
        SCOPED_TRACE(std::string(c.file) + " [" + c.section.substr(0, 8) + "] " + c.name + "=" + c.value);
        callNative(60017,
            { textArg(c.file), textArg(c.section.c_str()), textArg(c.name.c_str()), textArg(c.value.c_str()),
                intArg(0) });
        EXPECT_EQ(textResult(60018,
                      { textArg(c.file), textArg(c.section.c_str()), textArg(c.name.c_str()), textArg("default"),
                          intArg(0) }),
            "default");
    }
    // The unreadable file is byte-for-byte unchanged. No new file or folder appears, and nothing
    // was reported.
    EXPECT_EQ(readHostFile(folder + "/bad.ini"), unreadable);
    EXPECT_FALSE(std::filesystem::exists(folder + "/new.ini"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
    EXPECT_EQ(textResult(60018, { textArg("bad.ini"), textArg("A"), textArg("B"), textArg("d"), intArg(0) }), "1");
    EXPECT_EQ(textResult(60018, { textArg("bad.ini"), textArg("C"), textArg("D"), textArg("d"), intArg(0) }), "d");
    EXPECT_TRUE(world.reports.errors().empty());
    EXPECT_TRUE(world.reports.warnings().empty());
}

// A title's value in the engine's own settings is in the user's settings file as soon as
// System:setPref returns, while the title runs on: a kill then loses nothing.
TEST_F(SystemPrefs, TheEngineSettingsReachTheUsersFileWhileTheTitleRuns)
{
    // The script pushes its CHAR[] local, which it never assigns, as the file argument. It prints
    // "t: set" only after syscall 60017 has returned.
    const std::string title = makeTitleFolder("t", titleLumps("t", "[Video]\r\nDevice=GDI\r\n", R"(
.class t
.method boot()V script static
.locals CHAR[]
  push_local 1
  push_string "Game"
  push_string "Level"
  push_string "3"
  push_int8 0
  syscall 60017
  push_string "t: set"
  debugprint
  end
)"));
    // This is the user's settings file for title "t". The lump's own [Video] section must not be
    // copied into it.
    const std::string settings = title + "/data/Pelorin/t/t.ini";
    std::string whileRunning;
    // The watcher polls the engine's error output every 10 ms until the marker appears, the engine
    // ends, or 30 seconds pass. It then reads the file and kills the engine before it can save
    // anything on exit.
    const EngineRun run = runTitle(title, "t", {}, [&](pid_t engine, const std::string& folder) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (errorOutputSoFar(folder).find("t: set\n") == std::string::npos && !processHasEnded(engine)
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        whileRunning = readHostFile(settings);
        kill(engine, SIGKILL);
    });
    EXPECT_EQ(run.signal, SIGKILL) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("t: set\n"), std::string::npos) << run.errorOutput;
    // The file reads the same before and after the kill, so the value was written by setPref
    // itself.
    EXPECT_EQ(whileRunning, "[Game]\r\nLevel=3\r\n");
    EXPECT_EQ(readHostFile(settings), "[Game]\r\nLevel=3\r\n");
}

// The null file handle reads and writes the engine's configuration chain, whose file store is
// written at once; the encoded mode asked for holds for that call only.
TEST_F(SystemPrefs, TheNullFileIsTheConfigurationChain)
{
    CPeluPrefs settings;
    settings.open((folder + "/settings.ini").c_str());
    // The config chain holds a pointer to this local store.
    world.engine().config.addProvider(&settings);
    callNative(60017, { textArg(nullptr), textArg("Video"), textArg("Mode"), textArg("full"), intArg(0) });
    // The file holds exactly the one section as soon as setPref returns, with no later save.
    EXPECT_EQ(readHostFile(folder + "/settings.ini"), "[Video]\r\nMode=full\r\n"); // written at once
    EXPECT_EQ(textResult(60018, { textArg(nullptr), textArg("Video"), textArg("Mode"), textArg("d"), intArg(0) }), "full");
    callNative(60017, { textArg(nullptr), textArg("Video"), textArg("Key"), textArg("hidden"), intArg(1) });
    EXPECT_EQ(textResult(60018, { textArg(nullptr), textArg("Video"), textArg("Key"), textArg("d"), intArg(1) }), "hidden");
    // The plain getString calls show that the encoded flag of the earlier call did not stay on:
    // Mode reads plainly, while the encoded Key is not found plainly.
    EXPECT_STREQ(world.engine().config.getString("Video", "Mode", "d"), "full"); // plain again afterwards
    EXPECT_STREQ(world.engine().config.getString("Video", "Key", "d"), "d");
    EXPECT_STREQ(settings.getStringValue("Video", "Mode", "d"), "full");
    // A name the store refuses changes nothing, in the store or in its file.
    const std::string written = readHostFile(folder + "/settings.ini");
    callNative(60017, { textArg(nullptr), textArg("Video"), textArg("a=b"), textArg("x"), intArg(0) });
    EXPECT_EQ(textResult(60018, { textArg(nullptr), textArg("Video"), textArg("a=b"), textArg("d"), intArg(0) }), "d");
    EXPECT_EQ(readHostFile(folder + "/settings.ini"), written);
    // The chain is reset before settings goes out of scope, so it never holds a pointer to a
    // destroyed store.
    world.engine().config = CConfigChain();
}

// The clipboard needs no window: on the dummy display a text set before the window opens is read
// back, while it is open and after it closed. Where no display can be opened at all, nothing is
// kept.
TEST(SystemNatives, ClipboardWithoutAWindowKeepsItsTextUnlessThereIsNoDisplay)
{
    {
        NativesWorld world;
        // Mode 1 sets the text and mode 0 reads it back, before a window exists, while one is open
        // and after the display device closes.
        callNative(60020, { intArg(1), textArg("kept") });
        EXPECT_EQ(textResult(60020, { intArg(0), textArg("") }), "kept");
        ASSERT_TRUE(world.openWindow(32, 32));
        EXPECT_EQ(textResult(60020, { intArg(0), textArg("") }), "kept");
        world.engine().closeDisplayDevice();
        EXPECT_EQ(textResult(60020, { intArg(0), textArg("") }), "kept");
    }
    // These variables are saved first, because the block below changes them and the process's
    // later tests need the originals back.
    const char* const names[] = { "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY" };
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names)
        saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    // Forcing the x11 driver with neither DISPLAY nor WAYLAND_DISPLAY set leaves no display that
    // can be opened, so a set text is not kept.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    {
        NativesWorld world;
        callNative(60020, { intArg(1), textArg("lost") });
        EXPECT_EQ(textResult(60020, { intArg(0), textArg("") }), "");
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(SystemNatives, ClipboardRoundTripOnTheDummyDisplay)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(32, 32));
    // The bytes above 0x7F, the line break, the tab and the %s all survive the round trip.
    EXPECT_TRUE(callNative(60020, { intArg(1), textArg("Caf\xE9 \x80 line\nnext\t%s") }).empty());
    EXPECT_EQ(textResult(60020, { intArg(0), textArg("") }), "Caf\xE9 \x80 line\nnext\t%s");
    // Mode 2 with a null text also returns the stored text.
    EXPECT_EQ(textResult(60020, { intArg(2), textArg(nullptr) }), "Caf\xE9 \x80 line\nnext\t%s");
}

TEST(SystemNatives, LanguageBaseFollowsTheLocale)
{
    NativesWorld world;
    const char* saved = std::getenv("LC_ALL");
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // With a German locale the base is 300000 whatever the argument. An unrecognised locale
    // returns the argument unchanged, here 4200000.
    EXPECT_EQ(callForInt(60025, intArgs({ 0 })), 300000);
    setenv("LC_ALL", "xx_YY", 1);
    EXPECT_EQ(callForInt(60025, intArgs({ 4200000 })), 4200000);
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// The callback replaces the one before; it starts once, on a class as a static method or on an
// object, which stays locked (safe from the collector) while it is stored.
TEST(SystemNatives, ShutdownCallbackStartsTheLastMethodOnce)
{
    NativesWorld world;
    MethodRunner runner;
    // 990001 records the int it pops, which recordedInts reads back.
    registerTestNatives();
    const std::string text = ".class Quitter\n"
                             ".method first()V\n  push_int32 1\n  syscall 990001\n  end\n"
                             ".method second()V\n  push_int32 2\n  syscall 990001\n  end\n"
                             ".method bye()V\n  push_int32 3\n  syscall 990001\n  end\n";
    const int cls = runner.world.load(text, "Quitter");
    // The second call replaces the first. Two shutdown calls then record only 2, and record it
    // once.
    callNative(60028, { intArg(cls), textArg("first()V") });
    callNative(60028, { intArg(cls), textArg("second()V") });
    recordedValues.clear();
    callShutdownCallback();
    callShutdownCallback();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 2 }));

    const uint32_t object = vmNewObject(uint32_t(cls), nullptr);
    ASSERT_TRUE(vmIsObject(object));
    // A stored object target must survive a collection even though nothing else refers to it.
    // After the callback has run, the next collection frees it.
    callNative(60028, { objectArg(object), textArg("bye()V") });
    vmCollectGarbage();
    ASSERT_TRUE(vmIsObject(object)); // locked while stored
    recordedValues.clear();
    callShutdownCallback();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 3 }));
    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(object)); // unlocked once started

    // Replacing an object target unlocks it.
    const uint32_t replaced = vmNewObject(uint32_t(cls), nullptr);
    callNative(60028, { objectArg(replaced), textArg("bye()V") });
    // Replacing the object target with a class target releases the object, so the next collection
    // frees it.
    callNative(60028, { intArg(cls), textArg("first()V") });
    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(replaced));
    EXPECT_TRUE(runner.world.errors().empty());
    // Registering the natives again clears the stored callback, so a shutdown call then records
    // nothing.
    registerSystemNatives(); // clears it
    recordedValues.clear();
    callShutdownCallback();
    EXPECT_TRUE(recordedValues.empty());
}

// A title's syscalls reach the natives with their arguments in script order.
TEST(SystemNatives, ReachedFromATitle)
{
    NativesWorld world;
    setenv("GORVAX_TITLE_VALUE", "from the title", 1);
    MethodRunner runner;
    BoxAnswers boxes;
    BoxAnswers::answer = ANSWER_NO;
    // Instructions are separated by '|', and each 990001 records the value on top. The expected
    // values are: getInfo 2 gives 2; ask with code 4 and ANSWER_NO gives 4; getEnv gives the text;
    // run with mode 7 gives 1; and getInfo 9 gives 0.
    MethodOutcome outcome = runner.run("", "",
        "push_int32 2|syscall 60004|syscall 990001|"
        "push_string \"Caption\"|push_string \"Question\"|push_int32 4|syscall 60016|syscall 990001|"
        "push_string \"GORVAX_TITLE_VALUE\"|syscall 60013|syscall 990001|"
        "push_int32 7|push_string \"echo never\"|syscall 60012|syscall 990001|"
        "push_int32 25|syscall 60001|push_int32 9|syscall 60004|syscall 990001");
    ASSERT_EQ(outcome.errors, Texts {});
    ASSERT_EQ(outcome.values.size(), 5u);
    EXPECT_EQ(outcome.values[0], intArg(2));
    EXPECT_EQ(outcome.values[1], intArg(4));
    EXPECT_EQ(textOf(outcome.values[2]), "from the title");
    EXPECT_EQ(outcome.values[3], intArg(1)); // an unknown mode runs nothing
    EXPECT_EQ(outcome.values[4], intArg(0));
    // A rate of 25 gives 1000 / 25 = 40.
    EXPECT_EQ(world.engine().framePeriod, 40u);
    // The BoxAnswers constructor cleared texts, so only the question of this run is recorded.
    EXPECT_EQ(BoxAnswers::texts, Texts { "Question" });
}

}
