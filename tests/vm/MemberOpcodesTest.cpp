// Member-variable opcodes: objects from the stack and the current object, the member ref resolved
// by name once and then cached, the reports of null, deleted and missing objects and members,
// the current object deleted by its own method, typed and untyped pops, multi-word forms.
#include "support/MethodRunner.h"
#include "support/TestNatives.h"
#include "support/VmArrays.h"

#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Errors = std::vector<std::string>;
using Values = std::vector<CVeskoValue>;

// Wraps a signed number as an INT32 value with the same bits, so integer(-1) has payload
// 0xFFFFFFFF.
CVeskoValue integer(int32_t number)
{
    return { VESKO_INT32, static_cast<uint32_t>(number) };
}

// Refs: 2 x, 3 y, 4 list, 5 k (flagged static), then the methods.
const char* const HOLDER = R"(
.class Holder
.member x INT32 0
.member y FLOAT 0
.member list INT32[] 0
.member k INT32 6 static
.method plain()V
  push_int8 7
  pop_me x
  push_me x
  syscall 990001
  push_me 0x20002
  syscall 990001
  syscall 990001
  end
.method elements()V
  syscall 990004
  pop_me list
  push_int8 2
  push_me1 list
  syscall 990001
  syscall 990004
  push_me1 list
  syscall 990001
  push_int8 9
  syscall 990004
  pop_me[] list
  push_int8 1
  push_int8 2
  push_me[,] list
  syscall 990001
  syscall 990004
  push_me_map list
  syscall 990001
  end
.method vanish()V
  push_local 0
  delete
  push_me x
  syscall 990001
  push_int8 1
  pop_me x
  end
)";

class MemberOpcodesTest : public testing::Test {
protected:
    // The Holder source is written into the runner's files so that findOrLoadClass can load it on
    // demand.
    void SetUp() override { runner.world.files.write("Holder.sob", HOLDER); }

    uint32_t newHolder()
    {
        uint32_t handle = vmNewObject(static_cast<uint32_t>(findOrLoadClass("Holder", 1)), nullptr);
        EXPECT_NE(handle, 0u);
        return handle;
    }

    // The running class's Member ref named name.
    RefEntry& memberRef(const char* name)
    {
        // The scan runs over refs 1..RefCount of the class from the most recent run, and refs[0]
        // is returned only after the failure is recorded, so the caller still gets a reference.
        CVeskoClass* running = classOfHandle(findOrLoadClass(runner.lastClass().c_str(), 0));
        for (int i = 1; i <= running->RefCount; ++i)
            if (running->refs[i].type == REF_MEMBER && std::string(running->refName(i)) == name)
                return running->refs[i];
        ADD_FAILURE() << "no member ref " << name;
        return running->refs[0];
    }

    MethodRunner runner;
};

TEST_F(MemberOpcodesTest, ObjectsFromTheStack)
{
    const uint32_t object = newHolder();
    const uint32_t deleted = newHolder();
    // deleted keeps its handle number after deletion, so the test can pass a handle that no longer
    // refers to an object.
    vmDeleteObject(deleted, 0);
    CVeskoArray* list = makeIntArray(1, { 10, 20 });
    const CVeskoValue obj { VESKO_OBJECT, object };
    const CVeskoValue listValue { VESKO_ARRAY_BIT | VESKO_INT32, list->handle() };
    const std::string goneText = "Object handle " + std::to_string(deleted) + " was deleted";
    struct Case {
        const char* body;
        Values supplied;
        Values recorded;
        Errors errors;
    };
    // syscall 990004 feeds the supplied values in order, so each case picks the object, stored
    // value or index it needs from supplied.
    const Case cases[] = {
        { "push_int8 5|syscall 990004|pop_member Holder.x|syscall 990004|push_member Holder.x|syscall 990001",
            { obj, obj }, { integer(5) }, {} },
        { "syscall 990004|syscall 990004|pop_member Holder.x|syscall 990004|push_member Holder.x|syscall 990001",
            { { VESKO_OBJECT, 3000077 }, obj, obj }, { integer(3000077) }, {} },
        { "syscall 990004|syscall 990004|pop_member Holder.x|syscall 990004|push_member Holder.x|syscall 990001",
            { { VESKO_FLOAT, 0x3FC00000 }, obj, obj }, { integer(0) }, { "Can't convert from FLOAT to INT32" } },
        { "syscall 990004|push_member Holder.x|syscall 990001", { { VESKO_OBJECT, 0 } }, { integer(0) },
            { "Accessing member variable from a NULL object" } },
        { "syscall 990004|push_member Holder.x|syscall 990001", { { VESKO_OBJECT, deleted } }, { integer(0) },
            { goneText } },
        { "syscall 990004|push_member Holder.x|syscall 990001", { { VESKO_INT32, 17 } }, { integer(0) },
            { "Popped wrong type INT32, expected OBJECT", "Object handle 17 out of range (3000000..3000255)" } },
        { "syscall 990004|push_member Holder.x|syscall 990001", { { VESKO_STRING, object } }, { integer(0) },
            { "Popped wrong type CHAR[], expected OBJECT" } },
        { "syscall 990004|push_member Holder.nope|syscall 990001", { obj }, { integer(0) },
            { "Undefined symbol \"nope\"" } },
        { "syscall 990004|push_member Holder.k|syscall 990001", { obj }, { integer(6) },
            { "Member access to static variable @5" } },
        // ref 3 names x: two words are x and y
        { "push_int8 2|syscall 990004|pop_member Holder.x|syscall 990004|push_member 0x20003|syscall 990001|"
          "syscall 990001",
            { obj, obj }, { { VESKO_FLOAT, 0 }, integer(2) }, {} },
        { "push_int8 1|push_int8 0|push_int8 0|syscall 990004|pop_member 0x30003|syscall 990004|"
          "push_member 0x30003|syscall 990001|syscall 990001|syscall 990001",
            { obj, obj }, { { VESKO_ARRAY_BIT | VESKO_INT32, 0 }, { VESKO_FLOAT, 0 }, integer(1) }, {} },
        { "syscall 990004|push_member 0x50003|syscall 990001|syscall 990001|syscall 990001|syscall 990001|"
          "syscall 990001",
            { obj }, { integer(0), integer(6), { VESKO_ARRAY_BIT | VESKO_INT32, 0 }, { VESKO_FLOAT, 0 }, integer(1) },
            { "Member index 5 out of range (1..4)\n" } },
        // element forms: push_member[] types its index, pop_member[] does not
        { "syscall 990004|syscall 990004|pop_member Holder.list|syscall 990004|push_int8 2|"
          "push_member[] Holder.list|syscall 990001",
            { listValue, obj, obj }, { integer(20) }, {} },
        { "syscall 990004|syscall 990004|push_member[] Holder.list|syscall 990001", { obj, { VESKO_FLOAT, 1 } },
            { integer(10) }, { "Popped wrong type FLOAT, expected INT32" } },
        { "push_int8 8|syscall 990004|syscall 990004|pop_member[] Holder.list|syscall 990004|push_int8 1|"
          "push_member[] Holder.list|syscall 990001",
            { obj, { VESKO_FLOAT, 1 }, obj }, { integer(8) }, {} },
        { "syscall 990004|push_int8 1|push_int8 2|push_member[,] Holder.list|syscall 990001", { obj },
            { integer(0) }, { "Accessing [n] as [n,n]" } },
        { "push_int8 4|syscall 990004|syscall 990004|pop_member[\"\"] Holder.list|syscall 990004|syscall 990004|"
          "push_member[\"\"] Holder.list|syscall 990001",
            { obj, { VESKO_STRING, vmNewStringFrom("four").handle }, obj,
                { VESKO_STRING, vmNewStringFrom("FOUR").handle } },
            { integer(4) }, {} },
    };
    for (const Case& c : cases) {
        // The ".ref member Holder.x" line gives the run's class a member ref that raw forms such
        // as 0x20003 can address.
        MethodOutcome outcome = runner.run(".ref member Holder.x", "", c.body, c.supplied);
        EXPECT_EQ(outcome.values, c.recorded) << c.body;
        EXPECT_EQ(outcome.errors, c.errors) << c.body;
    }
    // Element 1 now holds 8, element 2 still holds 20, and the keyed store added 4 as a third
    // element.
    EXPECT_EQ(elementsOf(list), (std::vector<uint32_t> { 8, 20, 4 }));
}

TEST_F(MemberOpcodesTest, TheMemberRefIsResolvedOnce)
{
    const CVeskoValue obj { VESKO_OBJECT, newHolder() };
    MethodOutcome outcome = runner.run("", "", "syscall 990004|push_member Holder.y|syscall 990001", { obj });
    EXPECT_EQ(outcome.values, (Values { { VESKO_FLOAT, 0 } }));
    // After one run the ref holds fixupR 3, which is y's ref in Holder.
    EXPECT_EQ(memberRef("y").fixupR, 3);

    // A second run finds y through the cached ref even when a name search would fail now.
    CVeskoClass* holder = classOfHandle(findOrLoadClass("Holder", 0));
    // Renaming Holder's ref entry to "z" makes any new name search for y fail, so success
    // afterward can only come from the cached ref; the name is restored afterward for later tests.
    char* name = const_cast<char*>(holder->refName(3));
    ASSERT_STREQ(name, "y");
    name[0] = 'z';
    recordedValues.clear();
    valuesToSupply = { obj };
    // The same class is started again without loading it anew, so its resolved ref carries over.
    runner.world.start(runner.lastClass().c_str(), "run()V");
    EXPECT_EQ(recordedValues, (Values { { VESKO_FLOAT, 0 } }));
    name[0] = 'y';

    // a missing member is searched again on every execution
    outcome = runner.run("", "",
        "syscall 990004|push_member Holder.nope|syscall 990004|push_member Holder.nope", { obj, obj });
    EXPECT_EQ(outcome.errors, Errors(2, "Undefined symbol \"nope\""));
    // A failed lookup leaves fixupR at 0, which is why the second push_member reports the missing
    // member again.
    EXPECT_EQ(memberRef("nope").fixupR, 0);
}

TEST_F(MemberOpcodesTest, TheCurrentObject)
{
    CVeskoArray* list = makeIntArray(1, { 10, 20 });
    const CVeskoValue obj { VESKO_OBJECT, newHolder() };
    MethodOutcome outcome = runner.run("", "", "syscall 990004|call_method Holder.plain()V", { obj });
    // plain records x as 7, then the two-word form 0x20002 pushes x and y, which are recorded top
    // first as FLOAT 0 and then 7.
    EXPECT_EQ(outcome.values, (Values { integer(7), { VESKO_FLOAT, 0 }, integer(7) }));
    EXPECT_EQ(outcome.errors, Errors {});

    const uint32_t key = vmNewStringFrom("k").handle;
    outcome = runner.run("", "", "syscall 990004|call_method Holder.elements()V",
        { obj, { VESKO_ARRAY_BIT | VESKO_INT32, list->handle() }, { VESKO_FLOAT, 1 }, { VESKO_FLOAT, 2 },
            { VESKO_STRING, key } });
    // The FLOAT index 1 given to push_me1 is reported but reads 10; the two-index form on a
    // one-index array is reported and gives 0; and the map read with key "k" gives 0 with no
    // report.
    EXPECT_EQ(outcome.values, (Values { integer(20), integer(10), integer(0), integer(0) }));
    EXPECT_EQ(outcome.errors,
        (Errors { "Popped wrong type FLOAT, expected INT32", "Accessing [n] as [n,n]" }));
    // pop_me[] stored 9 at the FLOAT index 2 without a report, replacing 20.
    EXPECT_EQ(elementsOf(list), (std::vector<uint32_t> { 10, 9 }));
}

TEST_F(MemberOpcodesTest, ACurrentObjectDeletedByItsOwnMethodIsReported)
{
    const uint32_t object = newHolder();
    MethodOutcome outcome = runner.run("", "", "syscall 990004|call_method Holder.vanish()V",
        { { VESKO_OBJECT, object } });
    const std::string gone = "Object handle " + std::to_string(object) + " was deleted";
    EXPECT_EQ(outcome.values, (Values { integer(0) }));
    // After the method deletes its own object, both push_me and pop_me report the deleted handle,
    // and the push still yields 0.
    EXPECT_EQ(outcome.errors, (Errors { gone, gone }));
}

TEST_F(MemberOpcodesTest, MeFormsInAStaticMethod)
{
    const char* const pushes[] = { "push_me Holder.x", "push_int8 1|push_me1 Holder.list",
        "push_int8 1|push_int8 1|push_me[,] Holder.list", "syscall 990004|push_me_map Holder.list" };
    const char* const pops[] = { "push_int8 1|pop_me Holder.x", "push_int8 1|push_int8 1|pop_me[] Holder.list",
        "push_int8 1|push_int8 1|push_int8 1|pop_me[,] Holder.list",
        "push_int8 1|syscall 990004|pop_me[\"\"] Holder.list" };
    const Values key { { VESKO_STRING, vmNewStringFrom("k").handle } };
    // The supplied key is used only by the forms that call syscall 990004; every form reports one
    // error because a static method has no current object.
    for (const char* body : pushes)
        EXPECT_EQ(runner.run("", "", body, key).errors, Errors { "push_me called from static method" }) << body;
    for (const char* body : pops)
        EXPECT_EQ(runner.run("", "", body, key).errors, Errors { "pop_me called from static method" }) << body;
}

}
