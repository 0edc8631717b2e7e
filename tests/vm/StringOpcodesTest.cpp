// String opcodes run from script code: add_str, add_chr, strcat and streq with the string operand
// rule, null strings, and changes in place that show through every value holding the handle.
#include "support/MethodRunner.h"
#include "support/OpcodeCalls.h"

#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class StringOpcodesTest : public testing::Test {
protected:
    // Turns a recorded value into text for comparison: a non-string shows its type number, payload
    // 0 shows as <null>, and a handle that names no live array, or an array without string text,
    // shows as <no string>, so a bad result fails the expectation as a readable mismatch.
    static std::string textOf(const CVeskoValue& value)
    {
        if (value.type != VESKO_STRING)
            return "<type " + std::to_string(value.type) + ">";
        if (value.payload == 0)
            return "<null>";
        // vmArrayPtr is only called once isLiveArrayHandle has accepted the handle.
        CVeskoArray* array = isLiveArrayHandle(value.payload) ? vmArrayPtr(value.payload) : nullptr;
        const char* text = array ? array->stringText() : nullptr;
        return text ? text : "<no string>";
    }

    // Keeps every recorded value in recording order, so an extra or a missing recording also fails
    // the comparison.
    std::vector<std::string> recordedTexts(const MethodOutcome& outcome)
    {
        std::vector<std::string> texts;
        for (const CVeskoValue& value : outcome.values)
            texts.push_back(textOf(value));
        return texts;
    }

    MethodRunner runner;
};

// A string-typed value with payload 0, fed in through syscall 990004; even push_string "" yields a
// handle that streq tells apart from this one.
const CVeskoValue NULL_STRING { VESKO_STRING, 0 };

TEST_F(StringOpcodesTest, Joining)
{
    struct Case {
        std::string body;
        std::vector<CVeskoValue> supplied;
        std::string expected;
        // Prefixes, not whole texts: each report must begin with its entry, so text that follows,
        // such as a handle range, does not matter.
        std::vector<std::string> errorStarts;
    };
    // For add_chr an integer gives its low byte: 99 and 0x163 both end in 0x63 and give "abc",
    // while a string operand is appended whole.
    const Case cases[] = {
        { "push_string \"ab\"|push_string \"cd\"|add_str", {}, "abcd", {} },
        { "push_string \"\"|push_string \"\"|add_str", {}, "", {} },
        { "push_string \"ab\"|push_int8 99|add_chr", {}, "abc", {} },
        { "push_string \"ab\"|push_string \"cd\"|add_chr", {}, "abcd", {} },
        { "push_string \"ab\"|push_int32 0x163|add_chr", {}, "abc", {} },
        // ANY and STRUCT values pass as strings.
        { "push_string \"ab\"|syscall 990004|add_str", { { VESKO_ANY, vmNewStringFrom("!").handle } }, "ab!", {} },
        // A value of another type is reported and counts as the null string, which the string
        // operation then reports.
        { "push_string \"ab\"|push_int8 5|add_str", {}, "<null>",
            { "Can't convert from INT32 to CHAR[]", "Array handle 0 out of range" } },
        { "push_float 1.0|push_int8 33|add_chr", {}, "<null>",
            { "Can't convert from FLOAT to CHAR[]", "Array handle 0 out of range" } },
        { "syscall 990004|push_string \"x\"|add_str", { NULL_STRING }, "<null>", { "Array handle 0 out of range" } },
    };
    for (const Case& c : cases) {
        // Each body ends with syscall 990001, which pops the joined result and records it, so
        // exactly one recorded value is expected.
        MethodOutcome outcome = runner.run("", "", c.body + "|syscall 990001", c.supplied);
        EXPECT_EQ(recordedTexts(outcome), std::vector<std::string> { c.expected }) << c.body;
        // ASSERT rather than EXPECT, so the loop below never indexes past the reports actually
        // made.
        ASSERT_EQ(outcome.errors.size(), c.errorStarts.size()) << c.body;
        for (size_t i = 0; i < c.errorStarts.size(); ++i)
            EXPECT_EQ(outcome.errors[i].rfind(c.errorStarts[i], 0), 0u) << outcome.errors[i];
    }
    // A record-typed value whose payload is a string handle counts as a string operand, so "s"
    // joined with "t" gives "st" without a report.
    CVeskoValue record { veskoStructType(1), vmNewStringFrom("s").handle };
    MethodOutcome outcome = runner.run("", "", "syscall 990004|push_string \"t\"|add_str|syscall 990001", { record });
    EXPECT_EQ(recordedTexts(outcome), std::vector<std::string> { "st" });
    EXPECT_EQ(outcome.errors, std::vector<std::string> {});
}

TEST_F(StringOpcodesTest, StrcatAppendsInPlaceThroughEveryHolder)
{
    // Stack trace: three copies of the "ab" handle, then "cd"; strcat pops two and pushes nothing,
    // 990001 pops and records one copy, and the last strcat uses the remaining copy with "!". The
    // recorded value still reads "abcd!" because both appends changed the one array that every
    // copy names.
    MethodOutcome outcome = runner.run("", "",
        "push_string \"ab\"|dup|dup|push_string \"cd\"|strcat|syscall 990001|push_string \"!\"|strcat");
    // The size is asserted first so that values[0] exists.
    ASSERT_EQ(outcome.values.size(), 1u);
    EXPECT_EQ(textOf(outcome.values[0]), "abcd!");
    EXPECT_EQ(vmStackDepth(), 0); // strcat leaves nothing
    EXPECT_EQ(outcome.errors, std::vector<std::string> {});

    // A string appended to itself.
    outcome = runner.run("", "", "push_string \"ab\"|dup|dup|strcat|syscall 990001");
    EXPECT_EQ(recordedTexts(outcome), std::vector<std::string> { "abab" });
}

// A string of 4,000,000 characters built by 10,000 appends (a string's +=) of a 400-character
// piece whose first letter changes each time keeps every character in its place.
TEST_F(StringOpcodesTest, StrcatBuildsALongStringPieceByPiece)
{
    constexpr int32_t PIECES = 10000;
    // Position 1 gets 'A' + 1, so the piece reads "-BCD..." up to 400 characters; the leading '-'
    // is replaced on every pass.
    std::string piece = "-";
    while (piece.size() < 400)
        piece += char('A' + piece.size() % 26);
    // Local 1 collects the result, local 2 counts down from PIECES and local 3 holds the piece.
    // Each pass writes 'a' + count mod 26 into element 1 of the piece before appending it, so the
    // first pass, count 10000, writes 'q' because 10000 mod 26 is 16.
    MethodOutcome outcome = runner.run("", "CHAR[] INT32 CHAR[]",
        "push_string \"\"|pop_local 1|push_string \"" + piece + "\"|pop_local 3|push_int32 " +
            std::to_string(PIECES) + "|pop_local 2|"
            // the piece's first letter := the letter of count mod 26, then local 1 += the piece
            "append:|push_local 2|push_int8 26|mod|push_int8 97|add_int|push_int8 1|pop_local[] 3|"
            "push_local 1|push_local 3|strcat|"
            "push_local 2|push_int8 1|sub_int|dup|pop_local 2|if_eq append|"
            "push_local 1|syscall 990001");
    EXPECT_EQ(outcome.errors, std::vector<std::string> {});
    ASSERT_EQ(outcome.values.size(), 1u);
    const std::string text = textOf(outcome.values[0]);
    std::string expected;
    // The expected text repeats the script's steps: counts 10000 down to 1, each piece with its
    // first letter replaced.
    for (int32_t count = PIECES; count > 0; --count)
        expected += char('a' + count % 26) + piece.substr(1);
    ASSERT_EQ(text.size(), size_t(4000000));
    // EXPECT_TRUE keeps two four-million-character strings out of the failure message; only the
    // index of the first difference is printed, and the size assert above keeps std::mismatch
    // within both strings.
    EXPECT_TRUE(text == expected) << "the first difference at "
                                  << std::mismatch(text.begin(), text.end(), expected.begin()).first - text.begin();
}

TEST_F(StringOpcodesTest, StreqTreatsNullStringsApart)
{
    struct Case {
        std::string body;
        std::vector<CVeskoValue> supplied;
        int32_t expected;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        { "syscall 990004|syscall 990004", { NULL_STRING, NULL_STRING }, 1, {} },
        { "syscall 990004|push_string \"\"", { NULL_STRING }, 0, {} },
        { "push_string \"\"|syscall 990004", { NULL_STRING }, 0, {} },
        { "push_string \"abc\"|push_string \"abc\"", {}, 1, {} },
        { "push_string \"abc\"|push_string \"abd\"", {}, 0, {} },
        { "push_string \"abc\"|push_string \"ab\"", {}, 0, {} },
        { "push_string \"\"|push_string \"\"", {}, 1, {} },
        // Null payloads decide before the operand rule: no report.
        { "push_int8 0|syscall 990004", { NULL_STRING }, 1, {} },
        { "push_string \"5\"|push_int8 5", {}, 0, { "Can't convert from INT32 to CHAR[]" } },
        { "push_int8 5|push_float 2.0", {}, 1, { "Can't convert from INT32 to CHAR[]", "Can't convert from FLOAT to CHAR[]" } },
    };
    // streq pushes 1 or 0, which 990001 records. Null strings equal each other but not the empty
    // string; a non-string operand is reported and then compared as null, so INT32 5 against FLOAT
    // 2.0 gives two reports and 1, while "5" against INT32 5 gives one report and 0.
    for (const Case& c : cases) {
        MethodOutcome outcome = runner.run("", "", c.body + "|streq|syscall 990001", c.supplied);
        EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { intValue(c.expected) }) << c.body;
        EXPECT_EQ(outcome.errors, c.errors) << c.body;
    }
}

}
