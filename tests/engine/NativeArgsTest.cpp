// The natives' common layer: registration with names, the main-window check (report, arguments
// popped, neutral result), pops in script order, the id-table lookups with their reports (a script's
// text stays data) and the array checks.
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "support/EngineStubs.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/ScriptReports.h"
#include "support/TestNatives.h"
#include "support/VmArrays.h"

#include <gtest/gtest.h>

#include "assets/Image.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoStack.h"

namespace {

// Natives of an unused family number (98) built from the layer.
int32_t windowedAdd(int32_t a, int32_t b)
{
    // The result encodes the argument order, so 3 and 4 give 34 while 4 and 3 would give 43; the
    // script-order test depends on this.
    return a * 10 + b;
}

// ArgumentsArriveInScriptOrder expects a null text argument to give 0 here, with no report.
int32_t textLength(Text text)
{
    return static_cast<int32_t>(std::strlen(text.chars));
}

// Every array a test made (arguments, results) is freed after it.
class NativeArgs : public testing::Test {
protected:
    // gtest runs TearDown even after a failed expectation, so the next test starts with no arrays
    // left over.
    void TearDown() override { freeAllArrays(); }
};

// The family is the number divided by 10000, so 980001 / 10000 = 98. The first entry needs the
// main window. The second has no script name and runs in any window.
constexpr NativeDeclaration kTestEntries[] = {
    NATIVE(980001, "Test:windowedAdd", "a:INT32, b:INT32", "INT32", MAIN_WINDOW, windowedAdd, "a * 10 + b."),
    NATIVE(980002, nullptr, "text:STRING", "INT32", ANY_WINDOW, textLength, "The text's length."),
};

TEST_F(NativeArgs, RegistrationKeepsTheScriptNames)
{
    // Registration keeps the declaration's name pointer as given, so a null name stays null.
    registerNatives(kTestEntries);
    EXPECT_STREQ(nativeName(980001), "Test:windowedAdd");
    // The native is registered, but its declaration gave no name.
    EXPECT_EQ(nativeName(980002), nullptr);
    // 980003 was never declared, so there is no name to return.
    EXPECT_EQ(nativeName(980003), nullptr);
    // The family's list holds the nameless native too, in ascending order of number.
    EXPECT_EQ(registeredNumbersOf(98), (std::vector<int> { 980001, 980002 }));
}

// Families register in no particular order of number, and a number declared twice keeps its first
// declaration and handler.
constexpr NativeDeclaration kLaterFamily[] = {
    NATIVE(970020, "Later:second", "a:INT32, b:INT32", "INT32", ANY_WINDOW, windowedAdd, "a * 10 + b."),
    NATIVE(970010, "Later:first", "text:STRING", "INT32", ANY_WINDOW, textLength, "The text's length."),
    NATIVE(970030, "Later:third", "text:STRING", "INT32", ANY_WINDOW, textLength, "The text's length."),
};
// This family is registered second, so its 970020 entry is the duplicate that must lose to
// kLaterFamily's.
constexpr NativeDeclaration kEarlierFamily[] = {
    NATIVE(970005, "Earlier:first", "a:INT32, b:INT32", "INT32", ANY_WINDOW, windowedAdd, "a * 10 + b."),
    NATIVE(970020, "Earlier:again", "text:STRING", "INT32", ANY_WINDOW, textLength, "The text's length."),
    NATIVE(970025, "Earlier:between", "a:INT32, b:INT32", "INT32", ANY_WINDOW, windowedAdd, "a * 10 + b."),
};

TEST_F(NativeArgs, EveryDeclaredNativeIsFoundByNumberWhateverTheOrderOfRegistration)
{
    registerNatives(kLaterFamily);
    registerNatives(kEarlierFamily);
    // These are in ascending number order, mixed from both arrays. 970020 points to
    // kLaterFamily[0] because it was registered first.
    const NativeDeclaration* expected[]
        = { &kEarlierFamily[0], &kLaterFamily[1], &kLaterFamily[0], &kEarlierFamily[2], &kLaterFamily[2] };
    for (const NativeDeclaration* declaration : expected) {
        EXPECT_EQ(nativeDeclaration(declaration->number), declaration) << declaration->name;
        EXPECT_STREQ(nativeName(declaration->number), declaration->name);
        // For 970020 the handler must be windowedAdd from the first registration, not textLength
        // from the later duplicate.
        EXPECT_EQ(lookupSyscall(declaration->number), declaration->handler) << declaration->name;
    }
    // 970015 falls between two declared numbers but was never declared.
    EXPECT_EQ(nativeDeclaration(970015), nullptr);
    EXPECT_EQ(registeredNumbersOf(97), (std::vector<int> { 970005, 970010, 970020, 970025, 970030 }));

    std::vector<const NativeDeclaration*> listed;
    // declaredNatives() may hold other families too, so only family 97 is compared with the
    // expected order.
    for (const NativeDeclaration* declaration : declaredNatives())
        if (declaration->number / 10000 == 97)
            listed.push_back(declaration);
    EXPECT_EQ(listed, std::vector<const NativeDeclaration*>(std::begin(expected), std::end(expected)));
    // Each number must be strictly greater than the one before it over the whole list. This also
    // proves the duplicate 970020 appears only once.
    for (size_t i = 1; i < declaredNatives().size(); ++i)
        EXPECT_LT(declaredNatives()[i - 1]->number, declaredNatives()[i]->number);
}

TEST_F(NativeArgs, WithoutAWindowTheNativeReportsPopsItsArgumentsAndPushesItsNeutralResult)
{
    registerNatives(kTestEntries);
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    // No engine or display is set up here, so the main-window check fails. Both arguments are
    // consumed, and a single neutral INT32 0 is all that comes back.
    EXPECT_EQ(callNative(980001, { intArg(1), intArg(2) }), (std::vector<CVeskoValue> { intArg(0) }));
    EXPECT_EQ(reports.errors(), std::vector<std::string> { MAIN_WINDOW_MISSING });

    // Through the real VM: the stack is balanced, the script goes on.
    MethodRunner runner;
    // The outcome must be 0 then 9: the neutral result of 980001 and the 9 pushed later. Nothing
    // of 1 and 2 may remain on the stack.
    MethodOutcome outcome = runner.run("", "", "push_int8 1|push_int8 2|syscall 980001|syscall 990001|push_int8 9|syscall 990001");
    EXPECT_EQ(outcome.values, (std::vector<CVeskoValue> { intArg(0), intArg(9) }));
    EXPECT_EQ(outcome.errors, std::vector<std::string> { MAIN_WINDOW_MISSING });
}

// What the failing paths leave is read from the declared results: the neutral value of each
// type, or the case after "; failing".
Pushed pushesNothing(int32_t)
{
    // The handler adds nothing, so every value the next test sees was pushed by the layer from the
    // declared results.
    return {};
}

TEST_F(NativeArgs, WithoutAWindowANativeLeavesTheFailingResultsItsDeclarationGives)
{
    // None of these is registered. Each has its own results text, and the failing case after ";
    // failing" overrides the first listed type.
    static constexpr NativeDeclaration kDeclared[] = {
        NATIVE(980101, nullptr, "a:INT32", "INT32, FLOAT, STRING", MAIN_WINDOW, pushesNothing, "Three results."),
        NATIVE(980102, nullptr, "a:INT32", "INT32[] or STRING[]; failing INT32[]", MAIN_WINDOW, pushesNothing,
            "Typed null arrays."),
        NATIVE(980103, nullptr, "a:INT32", "INT32[]; failing INT32", MAIN_WINDOW, pushesNothing, "An INT32 instead."),
        NATIVE(980104, nullptr, "a:INT32", "INT32 or nothing; failing nothing", MAIN_WINDOW, pushesNothing,
            "Nothing."),
        NATIVE(980105, nullptr, "a:INT32", "OBJECT[] or BYTE[] or ARRAY; failing ARRAY", MAIN_WINDOW, pushesNothing,
            "The null array of no element type."),
    };
    // Row by row: 0, 0.0 and a null STRING; a null array typed INT32; a plain INT32 0 because the
    // failing case is INT32; nothing at all; a null array with only the array bit set.
    const std::vector<CVeskoValue> expected[] = {
        { intArg(0), floatArg(0.0f), { VESKO_STRING, 0 } },
        { { VESKO_ARRAY_BIT | VESKO_INT32, 0 } },
        { intArg(0) },
        {},
        { { VESKO_ARRAY_BIT, 0 } },
    };
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    for (size_t i = 0; i < std::size(kDeclared); ++i)
        EXPECT_EQ(callNative(kDeclared[i].handler, { intArg(5) }), expected[i]) << kDeclared[i].results;
    // Exactly one report per refused call, whatever the declared results.
    EXPECT_EQ(reports.errors().size(), std::size(kDeclared));
}

TEST_F(NativeArgs, ArgumentsArriveInScriptOrder)
{
    registerNatives(kTestEntries);
    // With an engine and a display installed, the main-window check passes and the handler really
    // runs.
    EngineForTest engine("nativeargs");
    installDisplay<RecordingDisplay>();
    MethodRunner runner;
    // 3 is pushed first and arrives as a. The handler returns 3 * 10 + 4 = 34.
    MethodOutcome outcome = runner.run("", "", "push_int8 3|push_int8 4|syscall 980001|syscall 990001");
    EXPECT_EQ(outcome.values, (std::vector<CVeskoValue> { intArg(34) }));
    EXPECT_TRUE(outcome.errors.empty());

    ScriptReports reports;
    // The handler sees the script text's chars, so "abc" gives strlen 3.
    EXPECT_EQ(callForInt(980002, { textArg("abc") }), 3);
    EXPECT_EQ(callForInt(980002, { textArg(nullptr) }), 0);
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(NativeArgs, LookupsReportTheNativesOwnMessage)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    // Bitmap id 10000077 is added after the table is resized to 128.
    resizeBitmapTable(128);
    CImage image;
    addBitmap(10000077, &image);
    // A found id returns the image's address and adds no report.
    EXPECT_EQ(findBitmapOr(10000077, NativeReport::FATAL, "Bitmap:copy attempted to access image id %d that doesn't exist\n"),
        &image);
    // A missing id under FATAL lands in errors, with %d replaced by the id, 5.
    EXPECT_EQ(findBitmapOr(5, NativeReport::FATAL, "Bitmap:copy attempted to access image id %d that doesn't exist\n"),
        nullptr);
    // WARNING lands in warnings instead, in call order: the sprite report before the sound report.
    EXPECT_EQ(findSpriteOr(6, NativeReport::WARNING, "Sprite:hide attempted to use sprite id %d, which doesn't appear to be loaded\n"),
        nullptr);
    EXPECT_EQ(findSoundOr(7, NativeReport::WARNING, "Sound:play sound %d isn't loaded\n"), nullptr);
    // The table entry is removed before the local image goes out of scope, so no entry is left
    // pointing at it.
    removeBitmap(10000077);
    EXPECT_EQ(reports.errors(), std::vector<std::string> { "Bitmap:copy attempted to access image id 5 that doesn't exist\n" });
    EXPECT_EQ(reports.warnings(),
        (std::vector<std::string> { "Sprite:hide attempted to use sprite id 6, which doesn't appear to be loaded\n",
            "Sound:play sound 7 isn't loaded\n" }));

    reports.clear();
    // The script's text replaces %s literally. Its own %s, %n and %d are not expanded a second
    // time.
    nativeReport(NativeReport::WARNING, "Bitmap:openBMP was unable to open file %s\n", "%s%n%d.bmp");
    EXPECT_EQ(reports.warnings(), std::vector<std::string> { "Bitmap:openBMP was unable to open file %s%n%d.bmp\n" });
}

// A 2-D array keeps its element type: only its dimension count tells it from a 1-D one, and its
// lo..hi are column bounds that say nothing of its storage (none at all without rows). A list of
// arrays holds handles, never elements of the element type.
TEST_F(NativeArgs, ArrayArgumentsAreCheckedForKindAndShape)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    // Element type INT32 with bounds 1 to 4, as info.hi below shows.
    VeskoArrayInfo ints = vmNewArray(VESKO_INT32, 1, 4);
    VeskoArrayInfo floats = vmNewArray(VESKO_FLOAT, 1, 4);
    // Both of these are refused below as 2-dimensional, whether they have zero rows or one.
    const uint32_t noRows = CVeskoArray::create(VESKO_INT32, 1, 0, 1, 4)->handle();
    const uint32_t oneRow = CVeskoArray::create(VESKO_INT32, 1, 1, 1, 4)->handle();
    // The element type is INT32, yet the array and 2-D bits make it a list of arrays, reported as
    // INT32[][].
    VeskoArrayInfo lists = vmNewArray(VESKO_ARRAY_BIT | VESKO_2D_BIT | VESKO_INT32, 1, 4);
    VeskoArrayInfo info;
    // A matching 1-D INT32 array passes and fills info with its bounds and dimension count.
    EXPECT_TRUE(checkArrayArgument(ints.handle, VESKO_INT32, "Window:getPixels", info));
    EXPECT_EQ(info.hi, 4);
    EXPECT_EQ(info.dimensions, 1);
    struct Case {
        uint32_t handle;
        const char* report;
    };
    for (const Case& c : { Case { 0, "Window:getPixels was passed a null array\n" },
             Case { floats.handle, "Window:getPixels was passed an array of FLOAT[]\n" },
             Case { 4999999, "Window:getPixels was passed 4999999, which is not an array\n" },
             Case { noRows, "Window:getPixels was passed an array of 2 dimensions\n" },
             Case { oneRow, "Window:getPixels was passed an array of 2 dimensions\n" },
             Case { lists.handle, "Window:getPixels was passed an array of INT32[][]\n" } }) {
        reports.clear();
        EXPECT_FALSE(checkArrayArgument(c.handle, VESKO_INT32, "Window:getPixels", info));
        // info is reused from the earlier successful check, so this proves a refusal resets its
        // handle to 0.
        EXPECT_EQ(info.handle, 0u);
        EXPECT_EQ(reports.errors(), std::vector<std::string> { c.report });
    }
}

}
