// Static-variable opcodes: the running class's statics, statics of other classes found by name
// (loading the class on first use), the chain through indirect entries and its stop on a cycle,
// typed and untyped index pops, multi-word forms, and the _static_me twins.
#include "support/MethodRunner.h"
#include "support/VmArrays.h"

#include "vm/ClassTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoClass.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Errors = std::vector<std::string>;
using Values = std::vector<CVeskoValue>;

CVeskoValue integer(int32_t number)
{
    return { VESKO_INT32, static_cast<uint32_t>(number) };
}

bool isLoaded(const char* name)
{
    for (const ClassTableEntry& entry : vmClassTable)
        if (entry.cls && entry.cls->name == name)
            return true;
    return false;
}

// Other classes, loaded from class files on first use. Middle's ref 5 reaches Third's x; CycA's
// and CycB's ref 3 reach each other.
const char* const OTHER = ".class Other\n.static count INT32 41\n.static ratio FLOAT 0\n";
const char* const MIDDLE = ".class Middle\n.static own INT32 0\n.method m()V\n  push_static Third.x\n  end\n";
const char* const THIRD = ".class Third\n.static x INT32 33\n";
const char* const CYCLE_A = ".class CycA\n.ref static CycB.v fixup=3\n";
const char* const CYCLE_B = ".class CycB\n.ref static CycA.v fixup=3\n";

class StaticOpcodesTest : public testing::Test {
protected:
    void SetUp() override
    {
        runner.world.files.write("Other.sob", OTHER);
        runner.world.files.write("Middle.sob", MIDDLE);
        runner.world.files.write("Third.sob", THIRD);
        runner.world.files.write("CycA.sob", CYCLE_A);
        runner.world.files.write("CycB.sob", CYCLE_B);
    }

    MethodRunner runner;
};

// The running class: ref 2 = a (INT32 5), ref 3 = b (FLOAT), ref 4 = c (CHAR 7), ref 5 = list.
const char* const OWN = ".static a INT32 5\n.static b FLOAT 0\n.static c CHAR 7\n.static list INT32[] 0\n";

TEST_F(StaticOpcodesTest, OwnStatics)
{
    struct Case {
        const char* body;
        Values supplied;
        Values recorded;
        Errors errors;
    };
    CVeskoArray* list = makeIntArray(1, { 10, 20 });
    const CVeskoValue listValue { VESKO_ARRAY_BIT | VESKO_INT32, list->handle() };
    const Case cases[] = {
        { "push_static a|syscall 990001", {}, { integer(5) }, {} },
        { "push_int8 9|pop_static a|push_static a|syscall 990001", {}, { integer(9) }, {} },
        { "push_int8 9|pop_static b|push_static b|syscall 990001", {}, { { VESKO_FLOAT, 0 } },
            { "Can't convert from INT32 to FLOAT" } },
        // three words from a: the first value popped goes into c
        { "push_int8 1|push_int8 0|push_int8 3|pop_static 0x30002|push_static 0x30002|syscall 990001|"
          "syscall 990001|syscall 990001",
            {}, { { VESKO_CHAR, 3 }, { VESKO_FLOAT, 0 }, integer(1) }, {} },
        { "push_static 0x30004|syscall 990001|syscall 990001|syscall 990001", {},
            { integer(0), { VESKO_ARRAY_BIT | VESKO_INT32, 0 }, { VESKO_CHAR, 7 } },
            { "Static index 5 out of range (0..4)\n" } },
        { "push_static 1|syscall 990001", {}, { integer(0) },
            { "Variable ref @1 does not contains a valid Variable\n" } },
        { "push_static 99|syscall 990001", {}, { integer(0) }, { "Variable ref 99 out of range (0..6)\n" } },
        // element forms; push_static[] types its index, push_static[,] does not
        { "syscall 990004|pop_static list|push_int8 2|push_static[] list|syscall 990001", { listValue },
            { integer(20) }, {} },
        { "syscall 990004|pop_static list|syscall 990004|push_static[] list|syscall 990001",
            { listValue, { VESKO_FLOAT, 2 } }, { integer(20) }, { "Popped wrong type FLOAT, expected INT32" } },
        { "syscall 990004|pop_static list|push_int8 6|push_int8 1|pop_static[] list|push_int8 1|"
          "push_static[] list|syscall 990001",
            { listValue }, { integer(6) }, {} },
        { "syscall 990004|pop_static list|syscall 990004|push_int8 1|push_static[,] list|syscall 990001",
            { listValue, { VESKO_FLOAT, 1 } }, { integer(0) }, { "Accessing [n] as [n,n]" } },
    };
    for (const char* suffix : { "", "_me" }) {
        for (const Case& c : cases) {
            std::string body = c.body;
            // every _static_me opcode runs its _static twin
            for (size_t at = body.find("_static"); *suffix && at != std::string::npos;
                 at = body.find("_static", at + 1))
                body.insert(at + 7, suffix);
            MethodOutcome outcome = runner.run(OWN, "", body, c.supplied);
            EXPECT_EQ(outcome.values, c.recorded) << body;
            EXPECT_EQ(outcome.errors, c.errors) << body;
        }
    }
}

TEST_F(StaticOpcodesTest, OtherClassesAreLoadedAndSearchedByName)
{
    EXPECT_FALSE(isLoaded("Other"));
    MethodOutcome outcome = runner.run("", "",
        "push_static Other.count|syscall 990001|push_int8 4|pop_static Other.count|push_static Other.count|"
        "syscall 990001|push_static Other.missing|syscall 990001");
    EXPECT_TRUE(isLoaded("Other"));
    EXPECT_EQ(outcome.values, (Values { integer(41), integer(4), integer(0) }));
    EXPECT_EQ(outcome.errors, (Errors { "Static variable \"missing\" not found" }));

    // the name is searched on every execution: no fixup is written back
    CVeskoClass* running = classOfHandle(findOrLoadClass(runner.lastClass().c_str(), 0));
    for (int i = 1; i <= running->RefCount; ++i) {
        if (running->refs[i].type == REF_STATICVAR) {
            EXPECT_EQ(running->refs[i].fixupR, 0) << running->refName(i);
        }
    }

    outcome = runner.run("", "", "push_static Ghost.x|syscall 990001");
    EXPECT_EQ(outcome.values, (Values { integer(0) }));
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors[0], "Class file Ghost does not exist");
}

// A multi-word form reaches the statics that follow in the class that holds the first, and no
// further: ref 3 is Other.count (ref 2 is the class ref of Other), whose statics are count and ratio.
TEST_F(StaticOpcodesTest, AMultiWordFormOfAnotherClassStaysInThatClass)
{
    MethodOutcome outcome
        = runner.run(".ref static Other.count", "", "push_static 0x20003|syscall 990001|syscall 990001");
    EXPECT_EQ(outcome.values, (Values { { VESKO_FLOAT, 0 }, integer(41) }));
    EXPECT_EQ(outcome.errors, Errors {});
    outcome = runner.run(".ref static Other.count", "", "push_static 0x30003");
    EXPECT_EQ(outcome.errors, (Errors { "Static index 3 out of range (0..2)\n" }));
}

TEST_F(StaticOpcodesTest, IndirectEntriesAreFollowedClassByClass)
{
    MethodOutcome outcome = runner.run(".ref static Middle.x fixup=5", "", "push_static Middle.x|syscall 990001");
    EXPECT_EQ(outcome.values, (Values { integer(33) }));
    EXPECT_EQ(outcome.errors, (Errors { "Indirect static reference \"x\" failed" }));
    EXPECT_TRUE(isLoaded("Third"));
}

TEST_F(StaticOpcodesTest, ACycleOfIndirectEntriesEnds)
{
    MethodOutcome outcome = runner.run(".ref static CycA.v fixup=3", "", "push_static CycA.v|syscall 990001");
    EXPECT_EQ(outcome.values, (Values { integer(0) }));
    ASSERT_FALSE(outcome.errors.empty());
    for (const std::string& error : outcome.errors)
        EXPECT_EQ(error, "Indirect static reference \"v\" failed");
    EXPECT_LT(outcome.errors.size(), vmClassTable.size() + 3);
}

}
