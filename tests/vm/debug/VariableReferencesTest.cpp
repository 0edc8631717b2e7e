// Variable references: the tokenizer, its number rule, and evaluate over a table of references
// (statics of the class itself and through another class, members by decimal and hexadecimal
// handles, method names, deleted objects, negative numbers, damaged references). Damaged
// references are warnings: inspection never sets the script error flag. (The class loader refuses
// own references whose indexes lie outside the class's tables, so those never reach evaluate.)
#include "support/DebugFrontEnd.h"

#include "debugger/EngineDebugger.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"
#include "vm/debug/VarTokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Tokens are collected until nextToken returns "", which is kept as the last element, so empty or
// blank text gives {""}.
std::vector<std::string> tokensOf(const std::string& text)
{
    CVarTokenizer tokens(text);
    std::vector<std::string> out;
    for (;;) {
        out.push_back(tokens.nextToken());
        if (out.back().empty())
            return out;
    }
}

// A '-' joins a following decimal number ("-5", "a" then "-5"), but before 0x it stands alone.
// Tab, newline and CR separate tokens. A quoted run stays one token with its quotes, and an
// unclosed quote gets a closing one.
TEST(VarTokenizer, SplitsReferences)
{
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        { " Main:score", { "Main", ":", "score", "" } },
        { "-5.count", { "-5", ".", "count", "" } },
        { "-0x5", { "-", "0x5", "" } },
        { "a-5 b", { "a", "-5", "b", "" } },
        { "x\t\n\ry", { "x", "y", "" } },
        { "\"two words\" x", { "\"two words\"", "x", "" } },
        { "\"open", { "\"open\"", "" } },
        { "a+b", { "a", "+", "b", "" } },
        { "0x1F.m", { "0x1F", ".", "m", "" } },
        { "", { "" } },
        { "   ", { "" } },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(tokensOf(text), expected) << text;
}

// The second ungetChar does not move before the start, so 'a' is read again. Past the end,
// nextChar and peekChar keep giving '\0'.
TEST(VarTokenizer, CharactersAndTheLastToken)
{
    CVarTokenizer tokens("ab");
    EXPECT_EQ(tokens.peekChar(), 'a');
    EXPECT_EQ(tokens.nextChar(), 'a');
    tokens.ungetChar();
    tokens.ungetChar();
    EXPECT_EQ(tokens.nextChar(), 'a');
    EXPECT_EQ(tokens.nextChar(), 'b');
    EXPECT_EQ(tokens.nextChar(), '\0');
    EXPECT_EQ(tokens.peekChar(), '\0');
    CVarTokenizer words("one two");
    words.nextToken();
    EXPECT_EQ(words.lastToken(), "one");
}

// Any mix of digits and '-' counts as a number, even "-" and "1-2". Hex needs a lowercase "0x" and
// at least one hex digit, and "0X1F", "5a" and "" are not numbers.
TEST(VarTokenizer, NumberRule)
{
    const std::pair<const char*, bool> cases[] = { { "5", true }, { "-5", true }, { "1-2", true }, { "-", true },
        { "--", true }, { "0x1F", true }, { "0xff", true }, { "0x1G", false }, { "0x", false }, { "", false },
        { "x1", false }, { "5a", false }, { "0X1F", false }, { "0", true } };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CVarTokenizer::isNumber(text), expected) << text;
}

// Main's refs cover the failure cases. The method ref tick hides the static tick, and
// Helper.missing names no static. Bounce.far leads to Helper.far, which does not exist. The member
// ref zero has data 0, and the member ref sneaky is marked static with data 1.
const char* const CLASSES = R"(
.class Main
.static score INT32 70 static
.static tick INT32 1 static
.member count INT32 5
.member name CHAR[] 0
.method update()V script static
  end
.ref method tick
.ref static Helper.shared
.ref static Helper.missing
.ref static Bounce.far
.ref member zero data=0
.ref member sneaky static data=1
.class Helper
.static shared INT32 33 static
.static hidden INT32 44 static
.class Bounce
.static own INT32 1 static
.ref static Helper.far
)";

class EvaluateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = d.world.load(CLASSES, "Main");
        object = int(vmNewObject(uint32_t(main), ""));
        ASSERT_NE(object, 0);
    }

    // Static indexes start at 1 (score and shared are 1, hidden is 2), and a handle minus
    // CLASS_HANDLE_BASE gives the class table slot.
    CVeskoValue* staticOf(const char* className, int index)
    {
        const int handle = vmFindClass(className);
        return &vmClassTable[size_t(handle - CLASS_HANDLE_BASE)].cls->StaticVars[size_t(index)];
    }
    // The index of Main's member ref "sneaky".
    int sneakyRef()
    {
        CVeskoClass* cls = vmClassTable[size_t(main - CLASS_HANDLE_BASE)].cls;
        // Refs are numbered from 1 to RefCount.
        for (int i = 1; i <= cls->RefCount; ++i)
            if (cls->refs[size_t(i)].type == REF_MEMBER && std::string(cls->stringAt(cls->refs[size_t(i)].nameI)) == "sneaky")
                return i;
        // Returns 0 when Main has no member ref named sneaky.
        return 0;
    }
    // Member indexes also start at 1: count is 1 and name is 2.
    CVeskoValue* memberOf(int handle, int index) { return &objectOfHandle(uint32_t(handle))->members[index]; }

    DebuggedWorld d;
    int main = 0;
    int object = 0;
};

// A handle can be written in full, in hex, or as its distance from 3000000. The reference stops at
// its first token pair, so trailing text is ignored. Main:shared resolves through Main's static
// ref to Helper. An overlong number, a missing name or '+' as the separator gives null.
TEST_F(EvaluateTest, ReferencesTable)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%x", object);
    const std::string shortHandle = std::to_string(object - 3000000);
    struct Case {
        std::string text;
        CVeskoValue* expected;
    };
    const Case cases[] = {
        { "Main:score", staticOf("Main", 1) },
        { " \tMain : score", staticOf("Main", 1) },
        { "Main:score extra", staticOf("Main", 1) },
        { "Main:shared", staticOf("Helper", 1) },      // a static of another class that Main uses
        { "Helper:hidden", staticOf("Helper", 2) },
        { "Main:hidden", nullptr },                     // Main holds no reference to it
        { "Main:update", nullptr },                     // a method
        { "Main:tick", nullptr },                       // a method ref of that name hides the static
        { "Main:nothing", nullptr },
        { "Nowhere:score", nullptr },
        { ":score", nullptr },
        { shortHandle + ".count", memberOf(object, 1) },
        { std::to_string(object) + ".count", memberOf(object, 1) },
        { std::string(hex) + ".name", memberOf(object, 2) },
        { shortHandle + ".missing", nullptr },
        { "Main.count", nullptr },
        { "-5.count", nullptr },                        // 3000000 - 5: outside the table
        { "99999999999.count", nullptr },
        { "0x7fffffff.count", nullptr },
        { shortHandle + "+count", nullptr },
        { "", nullptr },
        { "Main", nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.debugger.evaluate(c.text.c_str()), c.expected) << c.text;
    // Null text answers null.
    EXPECT_EQ(d.debugger.evaluate(nullptr), nullptr);
    EXPECT_EQ(d.frontEnd.console, "") << "names that lead nowhere are not reported";
    EXPECT_EQ(vmErrorFlag, 0);
    EXPECT_TRUE(d.world.errors().empty());
}

// Deleting the object makes the same text answer null without any console output.
TEST_F(EvaluateTest, ADeletedObjectAnswersNullSilently)
{
    const std::string text = std::to_string(object) + ".count";
    ASSERT_NE(d.debugger.evaluate(text.c_str()), nullptr);
    vmDeleteObject(uint32_t(object), false);
    EXPECT_EQ(d.debugger.evaluate(text.c_str()), nullptr);
    EXPECT_EQ(d.frontEnd.console, "");
}

// Each damaged ref prints a warning. The range "1..2" is Main's two members, and the sneaky
// warning names the ref's index. Sneaky still answers member 1, taken from its data.
TEST_F(EvaluateTest, DamagedReferencesAreWarningsAndAnswerNull)
{
    const std::string handle = std::to_string(object);
    struct Case {
        std::string text;
        bool found;
        std::string warning;
    };
    const Case cases[] = {
        { "Main:missing", false, "Warning: Static variable \"missing\" not found\n" },
        { "Main:far", false, "Warning: Indirect static reference \"far\" failed\n" },
        { handle + ".zero", false, "Warning: Member index 0 out of range (1..2)\n\n" },
        { handle + ".sneaky", true, "Warning: Member access to static variable @" + std::to_string(sneakyRef()) + "\n" },
    };
    for (const Case& c : cases) {
        d.frontEnd.console.clear();
        CVeskoValue* value = d.debugger.evaluate(c.text.c_str());
        EXPECT_EQ(value != nullptr, c.found) << c.text;
        EXPECT_EQ(d.frontEnd.console, c.warning) << c.text;
    }
    EXPECT_EQ(d.debugger.evaluate((handle + ".sneaky").c_str()), memberOf(object, 1));
    EXPECT_EQ(vmErrorFlag, 0);
}

// A class that is not yet loaded is read from "<name>.sob" in the world's files, and it stays
// loaded after the lookup.
TEST_F(EvaluateTest, AClassNotYetLoadedIsLoadedFromItsFile)
{
    d.world.files.write("Lazy.sob", ".class Lazy\n.static value INT32 12 static\n");
    CVeskoValue* value = d.debugger.evaluate("Lazy:value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->payload, 12u);
    EXPECT_NE(vmFindClass("Lazy"), 0u);
}

// "vars" prints the name and payload. evaluate returns the address of the static itself, so
// writing 71 through it changes Main's score.
TEST_F(EvaluateTest, TheConsolePrintsAndTheFrontEndChangesWhatItNames)
{
    d.debugger.command("vars Main:score");
    EXPECT_EQ(d.frontEnd.console, " Main:score = 70\n");
    d.debugger.evaluate("Main:score")->payload = 71;
    EXPECT_EQ(staticOf("Main", 1)->payload, 71u);
}

}
