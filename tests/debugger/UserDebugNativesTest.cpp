// The userdebug natives and page: registration, every native reached from a script through its
// syscall, the page's script callback (found, missing, yielding) and the family without a
// debugger.
#include "support/DebugFrontEnd.h"
#include "support/NativeCalls.h"
#include "support/TestNatives.h"

#include "debugger/EngineDebugger.h"
#include "debugger/UserDebugNatives.h"
#include "engine/HtmlPageWriter.h"
#include "engine/NativeArgs.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Both registry views of family 12 must map each of 120001 to 120006 to the name "-", and to
// nothing else.
TEST(UserDebugNativeFamily, RegistersItsSixUnnamedNatives)
{
    const std::map<int, std::string> expected
        = { { 120001, "-" }, { 120002, "-" }, { 120003, "-" }, { 120004, "-" }, { 120005, "-" }, { 120006, "-" } };
    registerUserDebugNatives();
    EXPECT_EQ(registeredNamesOf(12), expected);
    EXPECT_EQ(listedNamesOf(12), expected);
}

// The class is the first loaded: its handle is 2000001.
const char* const TALK = R"(
.class Talk
.method run()V script static
  push_int32 255
  push_string "50%d done %s"
  syscall 120001
  push_int32 0x8000
  push_string "line"
  syscall 120002
  push_int8 3
  push_int8 0
  syscall 120001
  push_int8 7
  syscall 120003
  syscall 120004
  push_string "show loads on"
  syscall 120005
  push_string ""
  syscall 120005
  push_int8 0
  syscall 120005
  push_int32 2000001
  push_string "page(II[)C["
  syscall 120006
  end
.method page(II[)C[ script static
.locals INT32 INT32[]
.args 2
  push_local 1
  syscall 990001
  push_int8 1
  push_local[] 2
  syscall 990001
  push_int8 50
  push_local[] 2
  syscall 990001
  push_string "<b>50% & more</b>"
  return
.method slow(II[)C[ script static
.locals INT32 INT32[]
.args 2
  breakhere
  push_string "late"
  return
.method number(II[)I static
.locals INT32 INT32[]
.args 2
  push_int8 42
  return
)";

class UserDebugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerTestNatives();
        registerUserDebugNatives();
        d.world.load(TALK, "Talk");
    }

    // Pads the numbers with zeros to DEBUG_PAGE_ARGS so that userDebugPage always reads a full
    // array; page({ 1000 }) passes 1000 followed by zeros. It returns the HTML that the page
    // wrote.
    std::string page(std::vector<int> args)
    {
        CHtmlPageWriter writer;
        args.resize(DEBUG_PAGE_ARGS, 0);
        userDebugPage(&writer, args.data());
        return writer.html();
    }

    // Each test gets a fresh DebuggedWorld, and SetUp loads Talk into it.
    DebuggedWorld d;
};

// Traced through run(): 120001 prints its text in the given colour as it is, so "%d" is not
// expanded. 120002 adds a separate "\n" write in colour 0. A pushed 0 in place of text prints "".
// 120003 and 120004 write nothing. Only "show loads on" gives a reply, while "" and 0 give none.
// 120006 stores the callback.
TEST_F(UserDebugTest, ScriptsPrintInTheirColoursRunCommandsAndSetTheCallback)
{
    ASSERT_GE(d.world.start("Talk", "run()V"), 0);
    EXPECT_TRUE(d.world.errors().empty());
    EXPECT_EQ(vmStackDepth(), 0);
    std::vector<std::pair<uint32_t, std::string>> writes;
    for (const auto& write : d.frontEnd.writes)
        writes.emplace_back(write.colour, write.text);
    EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, std::string>> { { 255, "50%d done %s" }, { 0x8000, "line" },
                          { 0, "\n" }, { 3, "" }, { 0, "Show loads ON\n" } }));
    // Setting showLoads to 1 is the effect of the "show loads on" command on the debugger.
    EXPECT_EQ(d.debugger.showLoads, 1);
    EXPECT_EQ(userDebugCallback().handle, 2000001);
    EXPECT_EQ(userDebugCallback().methodName, "page(II[)C[");
}

// The script is called only when the first number is at least 1000 in size. Here 999 and -999 stay
// silent, so nothing is recorded.
TEST_F(UserDebugTest, ThePageCallsTheScriptForNumbersFromAThousandInSize)
{
    d.world.start("Talk", "run()V");
    for (int n : { -1, -2, 0, 5, 999, -999 })
        EXPECT_EQ(page({ n, 7 }), "") << n;
    EXPECT_TRUE(recordedValues.empty());

    std::vector<int> args(DEBUG_PAGE_ARGS, 0);
    args[0] = 1000;
    args[1] = 7;
    args[50] = 50;
    EXPECT_EQ(page(args), "<b>50% & more</b>");
    EXPECT_EQ(page({ -1000 }), "<b>50% & more</b>");
    // page() records its INT32 local, then elements 1 and 50 of its array. That gives 1000, 7, 50
    // for the first call. For page({ -1000 }) it gives -1000, 0, 0, from the zero padding.
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 1000, 7, 50, -1000, 0, 0 }));
    EXPECT_EQ(vmStackDepth(), 0);
    EXPECT_TRUE(d.world.errors().empty());
}

// Three values are pushed before the page runs, so the depth check shows that a failed lookup pops
// nothing of the caller's.
TEST_F(UserDebugTest, AMissingMethodIsReportedInRedAndTheStackIsLeftAsItWas)
{
    callNative(120006, { intArg(2000001), textArg("nothing(II[)C[") });
    vmPushInt(77);
    vmPushInt(78);
    vmPushInt(79);
    EXPECT_EQ(page({ 1000 }), "");
    ASSERT_EQ(d.frontEnd.writes.size(), 1u);
    // The "can not be found" report uses colour 200, unlike the script's own colours.
    EXPECT_EQ(d.frontEnd.writes[0].colour, 200u);
    EXPECT_EQ(d.frontEnd.writes[0].text, "Html callback function 2000001:nothing(II[)C[ can not be found\n");
    EXPECT_EQ(vmStackDepth(), 3);
}

TEST_F(UserDebugTest, ACallbackOnAHandleThatNamesNothingIsReportedAndTheStackIsLeftAsItWas)
{
    callNative(120006, { intArg(5), textArg("page(II[)C[") });
    // Reports are cleared after the callback is set, so the error checked below comes from the
    // page alone.
    d.world.clearReports();
    EXPECT_EQ(page({ 1000 }), "");
    EXPECT_EQ(d.world.errors(), std::vector<std::string> { "callback scope not a object or class" });
    ASSERT_EQ(d.frontEnd.writes.size(), 1u);
    EXPECT_EQ(d.frontEnd.writes[0].text, "Html callback function 5:page(II[)C[ can not be found\n");
    EXPECT_EQ(vmStackDepth(), 0);
}

// 120004 is left out because run() calls it with nothing pushed. Each other native gets a
// mismatched argument, and the machine's first error names the type that was popped.
TEST_F(UserDebugTest, ArgumentsOfTheWrongTypeAreReportedByTheMachineAndTheNativesCarryOn)
{
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        const char* error;
    };
    const Case cases[] = {
        { 120001, { intArg(1), intArg(5) }, "Popped wrong type INT32, expected CHAR[]" },
        { 120002, { textArg("x"), textArg("y") }, "Popped wrong type CHAR[], expected INT32" },
        { 120003, { textArg("x") }, "Popped wrong type CHAR[], expected INT32" },
        { 120005, { intArg(9) }, "Popped wrong type INT32, expected CHAR[]" },
        { 120006, { textArg("x"), textArg("y") }, "Popped wrong type CHAR[], expected INT32" },
    };
    for (const Case& c : cases) {
        d.world.clearReports();
        // The native returns no value even when its arguments are rejected.
        EXPECT_TRUE(callNative(c.number, c.args).empty()) << c.number;
        ASSERT_FALSE(d.world.errors().empty()) << c.number;
        EXPECT_EQ(d.world.errors()[0], c.error) << c.number;
    }
}

// number() returns an INT32, so reading its result as CHAR[] fails in the machine. The failure
// still leaves the stack empty.
TEST_F(UserDebugTest, AMethodThatReturnsNoStringIsAScriptErrorAndThePageStaysEmpty)
{
    callNative(120006, { intArg(2000001), textArg("number(II[)I") });
    d.world.clearReports();
    EXPECT_EQ(page({ 1000 }), "");
    ASSERT_FALSE(d.world.errors().empty());
    EXPECT_EQ(d.world.errors()[0], "Popped wrong type INT32, expected CHAR[]");
    EXPECT_EQ(vmStackDepth(), 0);
}

// slow() stops at breakhere before it returns any text, and the page gives up on it without
// leaving values behind.
TEST_F(UserDebugTest, AMethodThatYieldsLeavesThePageEmptyAndTheStackAlone)
{
    callNative(120006, { intArg(2000001), textArg("slow(II[)C[") });
    EXPECT_EQ(page({ 1000 }), "");
    EXPECT_EQ(vmStackDepth(), 0);
}

// A 2000-character name keeps its first 1023 characters. A null name with handle 0 clears the
// callback, and the page then writes nothing.
TEST_F(UserDebugTest, LongMethodNamesAreCutTo1023Characters)
{
    const std::string longName(2000, 'm');
    callNative(120006, { intArg(5), textArg(longName.c_str()) });
    EXPECT_EQ(userDebugCallback().methodName, longName.substr(0, 1023));
    callNative(120006, { intArg(0), textArg(nullptr) });
    EXPECT_EQ(userDebugCallback().handle, 0);
    EXPECT_EQ(userDebugCallback().methodName, "");
    EXPECT_EQ(page({ 1000 }), "") << "no callback";
}

// The console keeps 1023 bytes of a printed text; a page's HTML goes in whole.
TEST_F(UserDebugTest, TheConsoleKeeps1023BytesOfATextAndAPageAllOfIt)
{
    // The text is 2000 bytes, and both printing natives keep only its first 1023.
    const std::string longText = std::string(1000, 'a') + std::string(1000, 'b');
    for (int number : { 120001, 120002 }) {
        d.frontEnd.writes.clear();
        EXPECT_TRUE(callNative(number, { intArg(4), textArg(longText.c_str()) }).empty());
        ASSERT_FALSE(d.frontEnd.writes.empty()) << number;
        EXPECT_EQ(d.frontEnd.writes[0].text, longText.substr(0, 1023)) << number;
    }
    // The second class loaded: its handle is 2000002.
    const std::string html(3000, 'h');
    // The HTML of 3000 bytes is longer than the console's limit, and the page must return all of
    // it.
    d.world.load((".class Big\n.method page(II[)C[ script static\n.locals INT32 INT32[]\n.args 2\n  push_string \""
                     + html + "\"\n  return\n")
                     .c_str(),
        "Big");
    callNative(120006, { intArg(2000002), textArg("page(II[)C[") });
    EXPECT_EQ(page({ 1000 }), html);
}

// A plain ScriptWorld has no debugger front end. run() must still finish without errors, pop every
// argument and record the callback.
TEST(UserDebugWithoutDebugger, NativesOnlyPopAndTheCallbackIsStoredAnyway)
{
    ScriptWorld world;
    registerTestNatives();
    registerUserDebugNatives();
    world.load(TALK, "Talk");
    ASSERT_GE(world.start("Talk", "run()V"), 0);
    EXPECT_TRUE(world.errors().empty());
    EXPECT_EQ(vmStackDepth(), 0);
    EXPECT_EQ(userDebugCallback().handle, 2000001);
    EXPECT_EQ(userDebugCallback().methodName, "page(II[)C[");
}

}
