// Object, class and debugger opcodes: new and its class ref, new_expr with and without a
// constructor, delete, the class queries on good and bad handles, debug's category mask, assert
// and quit.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/ScriptError.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

namespace {

// Target's _new_ constructor records 1, so a run shows by that extra value whether the constructor
// ran. SetUp only writes it as Target.sob, so it is loaded from that file on demand.
const char* const kTarget = R"(
.class Target
.method _new_()V
  push_int8 1
  syscall 990001
  end
)";

// Each method takes its inputs from syscall 990004, once per value handed to run and in that
// order, and records its results with syscall 990001. asserts ends with syscall 990002, whose
// probe the tests read for the stack depth left after assert.
const char* const kQueries = R"(
.class Queries
.method newTwice()V script static
  new Target
  syscall 990001
  new Target
  syscall 990001
  end
.method missing()V script static
  class_handle Ghost
  syscall 990001
  new Ghost
  syscall 990001
  end
.method unary()V script static
  syscall 990004
  syscall 990004
  syscall 990001
  end
.method className()V script static
  syscall 990004
  class_name
  syscall 990001
  end
.method classType()V script static
  syscall 990004
  class_type
  syscall 990001
  end
.method isFrom()V script static
  syscall 990004
  syscall 990004
  is_from
  syscall 990001
  end
.method newExpr()V script static
  syscall 990004
  new_expr
  syscall 990001
  end
.method remove()V script static
  syscall 990004
  delete
  end
.method byName()V script static
  syscall 990004
  classname_handle
  syscall 990001
  end
.method debugs()V script static
  syscall 990004
  debug
  end
.method asserts()V script static
  syscall 990004
  syscall 990004
  assert
  syscall 990002
  end
.method quits()V script static
  push_int8 5
  quit
  push_int8 6
  syscall 990001
  end
)";

class ObjectOpcodesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The test natives are registered before any load or run, so the syscalls in Queries have
        // handlers.
        registerTestNatives();
        world.files.write("Target.sob", kTarget);
        world.load(kQueries, "Queries");
        // target is Target's class handle. Every case compares class handles and "is from" results
        // against it.
        target = findOrLoadClass("Target", 1);
    }

    // Runs a method of Queries with the supplied values; what it recorded.
    std::vector<CVeskoValue> run(const char* method, std::vector<CVeskoValue> supplied = {})
    {
        // Records, supplied values and reports are reset on each run, so recordedValues and
        // world.errors() describe this run alone.
        recordedValues.clear();
        valuesToSupply = std::move(supplied);
        world.clearReports();
        world.start("Queries", method);
        return recordedValues;
    }

    ScriptWorld world;
    int target = 0;
};

TEST_F(ObjectOpcodesTest, NewResolvesItsClassRefOnceAndRunsNoConstructor)
{
    std::vector<CVeskoValue> made = run("newTwice()V");
    // Exactly two values come back. If new had run _new_, its record of 1 would make three.
    ASSERT_EQ(made.size(), 2u);
    for (const CVeskoValue& value : made) {
        EXPECT_EQ(value.type, uint32_t(VESKO_OBJECT));
        EXPECT_EQ(vmGetObjectInfo(value.payload).classHandle, uint32_t(target));
    }
    EXPECT_NE(made[0].payload, made[1].payload);
    CVeskoClass* queries = classOfHandle(findOrLoadClass("Queries", 0));
    // Looks for Queries' REF_CLASS ref named Target; refs are indexed from 1. If there is no such
    // ref, ref stays 0 and the next assertion fails.
    int ref = 0;
    for (int i = 1; i <= queries->RefCount; ++i)
        if (queries->refs[i].type == REF_CLASS && std::string(queries->refName(i)) == "Target")
            ref = i;
    ASSERT_NE(ref, 0);
    EXPECT_EQ(queries->refs[ref].resolved, target);
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(ObjectOpcodesTest, AMissingClassGivesZeroQuietlyOrANullObjectWithAReport)
{
    // class_handle Ghost pushes INT32 0 and reports nothing. new Ghost pushes a null object and
    // makes the single report.
    std::vector<CVeskoValue> values = run("missing()V");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].type, uint32_t(VESKO_INT32));
    EXPECT_EQ(values[0].payload, 0u);
    EXPECT_EQ(values[1].type, uint32_t(VESKO_OBJECT));
    EXPECT_EQ(values[1].payload, 0u);
    EXPECT_EQ(world.errors(), std::vector<std::string> { "Class file Ghost does not exist" });
}

TEST_F(ObjectOpcodesTest, ClassQueries)
{
    // Both objects are made outside the interpreter. The second is deleted at once, so its handle
    // gives the "was deleted" report.
    uint32_t object = vmNewObject(static_cast<uint32_t>(target), nullptr);
    uint32_t deleted = vmNewObject(static_cast<uint32_t>(target), nullptr);
    vmDeleteObject(deleted, 0);
    struct Case {
        const char* method;
        std::vector<CVeskoValue> supplied;
        std::string text;  // class_name: the pushed text
        int32_t number;    // otherwise: the pushed INT32
        const char* error; // null: none
    };
    const CVeskoValue obj { VESKO_OBJECT, object };
    const CVeskoValue gone { VESKO_OBJECT, deleted };
    const CVeskoValue targetClass { VESKO_INT32, uint32_t(target) };
    const std::string goneText = "Object handle " + std::to_string(deleted) + " was deleted";
    // className accepts an object or a class handle. An unknown class handle gives "(unknown)"
    // with no report, but a deleted object gives "(unknown)" and a report. byName finds Target
    // from the lowercase "target", and gives 0 quietly for an unknown name or string handle 0.
    const Case cases[] = {
        { "className()V", { obj }, "Target", 0, nullptr },
        { "className()V", { targetClass }, "Target", 0, nullptr },
        { "className()V", { { VESKO_INT32, 2000099 } }, "(unknown)", 0, nullptr },
        { "className()V", { gone }, "(unknown)", 0, goneText.c_str() },
        { "classType()V", { obj }, "", target, nullptr },
        { "classType()V", { gone }, "", 0, goneText.c_str() },
        { "classType()V", { { VESKO_INT32, 17 } }, "", 0, "Object handle 17 out of range (3000000..3000255)" },
        { "isFrom()V", { obj, targetClass }, "", 1, nullptr },
        { "isFrom()V", { obj, { VESKO_INT32, 2000001 } }, "", 0, nullptr },
        { "isFrom()V", { gone, targetClass }, "", 0, goneText.c_str() },
        { "byName()V", { { VESKO_STRING, vmNewStringFrom("target").handle } }, "", target, nullptr },
        { "byName()V", { { VESKO_STRING, vmNewStringFrom("Ghost").handle } }, "", 0, nullptr },
        { "byName()V", { { VESKO_STRING, 0 } }, "", 0, nullptr },
    };
    for (const Case& c : cases) {
        std::vector<CVeskoValue> values = run(c.method, c.supplied);
        ASSERT_EQ(values.size(), 1u) << c.method;
        if (std::string(c.method) == "className()V") {
            EXPECT_EQ(values[0].type, uint32_t(VESKO_STRING));
            EXPECT_STREQ(vmStringChars(values[0].payload), c.text.c_str()) << c.method;
        } else {
            EXPECT_EQ(static_cast<int32_t>(values[0].payload), c.number) << c.method;
        }
        std::vector<std::string> expected;
        // A case with no error expects an empty report list, because run clears the reports first.
        if (c.error)
            expected.push_back(c.error);
        EXPECT_EQ(world.errors(), expected) << c.method;
    }
}

TEST_F(ObjectOpcodesTest, NewExprCallsTheConstructorOnlyWhereThereIsOne)
{
    // Plain has no _new_ method. new_expr on its handle therefore makes the object and records
    // only that object.
    int plain = world.load(".class Plain\n.method other()V\n  end\n", "Plain");
    std::vector<CVeskoValue> values = run("newExpr()V", { { VESKO_INT32, uint32_t(target) } });
    ASSERT_EQ(values.size(), 2u); // the constructor's record, then the object
    EXPECT_EQ(values[0].payload, 1u);
    EXPECT_EQ(vmGetObjectInfo(values[1].payload).classHandle, uint32_t(target));

    values = run("newExpr()V", { { VESKO_INT32, uint32_t(plain) } });
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].type, uint32_t(VESKO_OBJECT));
    EXPECT_TRUE(vmIsObject(values[0].payload));

    // An out-of-range class handle makes no object: the object count stays the same and new_expr
    // pushes 0.
    int objectsBefore = vmCountObjects();
    values = run("newExpr()V", { { VESKO_INT32, 2000077 } });
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].payload, 0u);
    EXPECT_EQ(vmCountObjects(), objectsBefore);
    EXPECT_EQ(world.errors(), std::vector<std::string> { "Class handle 2000077 out of range (2000001..2000003)" });
}

TEST_F(ObjectOpcodesTest, DeleteOfNullAndOfADeletedObject)
{
    // Deleting a null object is silent. The second delete of the same handle is what makes the one
    // report.
    run("remove()V", { { VESKO_OBJECT, 0 } });
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
    uint32_t object = vmNewObject(static_cast<uint32_t>(target), nullptr);
    run("remove()V", { { VESKO_OBJECT, object } });
    EXPECT_FALSE(vmIsObject(object));
    run("remove()V", { { VESKO_OBJECT, object } });
    EXPECT_EQ(world.errors(), std::vector<std::string> { "Object handle " + std::to_string(object) + " was deleted" });
}

TEST_F(ObjectOpcodesTest, DebugBreaksByTheCategoryMask)
{
    struct Case {
        uint32_t mask;
        uint32_t category;
        int breaks;
    };
    // The cases fit category n testing bit (n - 1) mod 32 of the mask. For example, category 35
    // gives (35 - 1) mod 32 = 2, which is mask 0x4, and category 0 gives bit 31. A mask of 0
    // breaks for any category.
    const Case cases[] = {
        { 0, 7, 1 },
        { 0x1, 1, 1 },
        { 0x1, 2, 0 },
        { 0x80000000, 0, 1 }, // category 0 tests bit 31
        { 0x80000000, 32, 1 },
        { 0x4, 35, 1 },
        { 0x4, 3, 1 },
        { 0x4, 4, 0 },
    };
    RecordingDebugger& debugger = world.attachDebugger();
    for (const Case& c : cases) {
        debugger.breaks = 0;
        debugger.debugCategoryMask = c.mask;
        run("debugs()V", { { VESKO_INT32, c.category } });
        EXPECT_EQ(debugger.breaks, c.breaks) << c.mask << " " << c.category;
    }
    // With no debugger attached, debug still pops its category and leaves the stack empty.
    vmDebugger = nullptr;
    run("debugs()V", { { VESKO_INT32, 1 } });
    EXPECT_EQ(vmStackDepth(), 0);
}

TEST_F(ObjectOpcodesTest, AssertSpeaksOnlyToADebuggerAndOnlyWhenFalse)
{
    // The '%' in the message shows the text reaches the console as it is written.
    uint32_t message = vmNewStringFrom("size 100%").handle;
    const CVeskoValue falseCondition { VESKO_INT32, 0 };
    const CVeskoValue trueCondition { VESKO_INT32, 1 };

    run("asserts()V", { { VESKO_STRING, message }, falseCondition });
    EXPECT_EQ(probes.back().stackDepth, 0); // no debugger: both values popped, nothing written

    RecordingDebugger& debugger = world.attachDebugger();
    // A true condition neither writes to the console nor breaks.
    run("asserts()V", { { VESKO_STRING, message }, trueCondition });
    EXPECT_EQ(debugger.breaks, 0);
    EXPECT_EQ(debugger.console, "");

    run("asserts()V", { { VESKO_STRING, message }, falseCondition });
    EXPECT_EQ(debugger.console, "Assert: size 100%\n");
    EXPECT_EQ(debugger.flagsUsed, std::vector<uint32_t> { 0x8000 });
    EXPECT_EQ(debugger.breaks, 1);

    // A null message gives the warning "Assert break" instead of a console line, and it still
    // breaks.
    run("asserts()V", { { VESKO_STRING, 0 }, falseCondition });
    EXPECT_EQ(debugger.warnings, std::vector<std::string> { "Assert break" });
    EXPECT_EQ(debugger.breaks, 2);
    EXPECT_EQ(probes.back().stackDepth, 0);
}

TEST_F(ObjectOpcodesTest, QuitAsksForExitCodeZero)
{
    // Although 5 is pushed before quit, the logged exit code is 0. The instructions after quit
    // still run and record one value.
    std::vector<CVeskoValue> values = run("quits()V");
    EXPECT_EQ(world.logger.quitCodes, std::vector<int> { 0 });
    EXPECT_EQ(values.size(), 1u); // the run goes on until the application acts on the request
}

}
