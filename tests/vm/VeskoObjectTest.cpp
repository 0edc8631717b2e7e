// Objects: member defaults (inline below 50), deletion with script and native destructors,
// handle checks, locks and the member lookups natives use.
#include "support/ClassFiles.h"

#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"

#include <gtest/gtest.h>

namespace {

// Builds one declaration per member, m1 to m<count>, each INT32 with its own number as the
// default, so member i starts with payload i; for example, count 3 gives "m1 INT32 1", "m2 INT32
// 2" and "m3 INT32 3".
std::string membersText(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += ".member m" + std::to_string(i) + " INT32 " + std::to_string(i) + "\n";
    return text;
}

TEST(VeskoObject, MembersStartFromTheClassDefaults)
{
    ClassFiles files;
    // Small is one member below the inline limit and Large is exactly at it, so the two objects go
    // down the two different storage paths.
    int small = files.loadText(".class Small\n" + membersText(49), "Small");
    int large = files.loadText(".class Large\n" + membersText(50), "Large");
    uint32_t a = newObject(small), b = newObject(large);
    CVeskoObject* objectA = objectOfHandle(a);
    CVeskoObject* objectB = objectOfHandle(b);
    ASSERT_NE(objectA, nullptr);
    ASSERT_NE(objectB, nullptr);
    // Object handles start at 3000000, as the range message in BadClassAndBadHandles shows.
    EXPECT_GT(a, 3000000u);
    EXPECT_EQ(objectA->members, objectA->inlineMembers);
    EXPECT_NE(objectB->members, objectB->inlineMembers);
    EXPECT_EQ(objectB->memberCount, 50);
    // Members are indexed from 1 up to memberCount, so members[50] is Large's last member and
    // holds the default 50 from membersText.
    EXPECT_EQ(objectB->members[50].payload, 50u);
    EXPECT_EQ(objectA->members[49].type, VESKO_INT32);
    EXPECT_STREQ(objectA->className, "Small");
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
    // After deletion the handle no longer resolves to an object; this is checked for a.
    deleteObject(a, 1);
    deleteObject(b, 1);
    EXPECT_EQ(objectOfHandle(a), nullptr);
}

TEST(VeskoObject, IllegalDefaultTypeIsReportedAndCopied)
{
    ClassFiles files;
    // The first default has type 11, which is not a legal variable type. By the time newObject
    // returns the error has been reported, yet the raw type is still copied into member 1.
    int k = files.loadText(".class K\n.member_value 11 5\n.member_value INT32[] 0\n", "K");
    uint32_t h = newObject(k);
    EXPECT_EQ(files.errors(), std::vector<std::string> { "Illegal variable type" });
    EXPECT_EQ(objectOfHandle(h)->members[1].type, 11u);
    deleteObject(h, 0);
}

TEST(VeskoObject, BadClassAndBadHandles)
{
    ClassFiles files;
    // The message reports a class range whose upper bound is below its lower bound.
    newObject(2000005);
    EXPECT_EQ(files.firstError(), "Class handle 2000005 out of range (2000001..1999999)");
    files.clearReports();
    // One below 3000000, the first object handle in the reported range.
    checkObjectHandle(2999999);
    EXPECT_EQ(files.firstError(), "Object handle 2999999 out of range (3000000..3000255)");
}

std::vector<std::string> g_events;

// Records whether the handle still counts as an object while native destructors run; the expected
// "first live" shows they run before the handle is invalidated.
void firstDestructor(uint32_t h)
{
    g_events.push_back("first " + std::string(vmIsObject(h) ? "live" : "gone"));
}
void secondDestructor(uint32_t h)
{
    // The expected events hold a single "second" and no errors, so this nested delete neither runs
    // the destructors again nor reports anything.
    g_events.push_back("second");
    deleteObject(h, 1); // deleting itself again must not recurse
}

TEST(VeskoObject, DeletionRunsScriptThenStopsThreadsThenNativeDestructors)
{
    ClassFiles files;
    int k = files.loadText(".class K\n.method _delete_()V script\n  end\n", "K");
    uint32_t h = newObject(k);
    // Native destructors run in the order they were attached, as g_events shows.
    vmAttachDestructor(h, firstDestructor);
    vmAttachDestructor(h, secondDestructor);
    g_events.clear();
    // Outside a running method the script destructor is started as a thread.
    deleteObject(h, 1);
    // The scheduler records its actions in order: first the start of _delete_ for this object,
    // then the stop of the object's threads.
    const auto& records = CVeskoScheduler::records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, ScriptStartRecord::START);
    EXPECT_EQ(records[0].objectHandle, static_cast<int>(h));
    EXPECT_EQ(records[1].kind, ScriptStartRecord::STOP_OBJECT_THREADS);
    EXPECT_EQ(g_events, (std::vector<std::string> { "first live", "second" }));
    EXPECT_EQ(files.errors(), std::vector<std::string> {});

    // Deleting a handle a second time is reported as deleted. With vmGcRunning set, the same call
    // is silent.
    deleteObject(h, 1);
    EXPECT_EQ(files.firstError(), "Object handle " + std::to_string(h) + " was deleted");
    files.clearReports();
    vmGcRunning = true;
    deleteObject(h, 1);
    vmGcRunning = false;
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
}

TEST(VeskoObject, ScriptDestructorRunsSynchronouslyInsideAMethod)
{
    ClassFiles files;
    int k = files.loadText(".class K\n.method boot()V\n  return\n.method _delete_()V\n  return\n", "K");
    // With a method in vmCurrentMethod, deleteObject runs _delete_ at once instead of scheduling
    // it, so no START record is added.
    CVeskoMethod boot(k, 0, 1);
    vmCurrentMethod = &boot;
    deleteObject(newObject(k), 1);
    vmCurrentMethod = nullptr;
    ASSERT_EQ(CVeskoScheduler::records().size(), 1u); // only the thread stop
    EXPECT_EQ(CVeskoScheduler::records()[0].kind, ScriptStartRecord::STOP_OBJECT_THREADS);
    EXPECT_EQ(files.errors(), std::vector<std::string> {});

    // Without a destructor, or without the flag, nothing is started or reported.
    int plain = files.loadText(".class Plain\n", "Plain");
    // Plain has no _delete_, so only one more thread-stop record is added; the records from this
    // test add up to 2.
    deleteObject(newObject(plain), 1);
    EXPECT_EQ(CVeskoScheduler::records().size(), 2u);
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
}

TEST(VeskoObject, LocksAndMemberLookups)
{
    ClassFiles files;
    int k = files.loadText(".class K\n.member first INT32 1\n.member second CHAR[] 0\n"
                           ".ref member stat data=1 static\n",
        "K");
    uint32_t h = newObject(k);
    // Locking returns 1 and raises lockCount. Two unlocks from 1 reach -1: the second one is
    // reported but still decrements the count.
    EXPECT_EQ(vmLockObject(h, 1), 1);
    EXPECT_EQ(objectOfHandle(h)->lockCount, 1);
    vmLockObject(h, 0);
    vmLockObject(h, 0);
    EXPECT_EQ(files.firstError(), "Object " + std::to_string(h) + " unlocked too many times");
    EXPECT_EQ(objectOfHandle(h)->lockCount, -1);
    files.clearReports();

    // vmMemberSlot returns a pointer to the member's payload, so a write through it changes
    // members[2] directly.
    uint32_t* slot = vmMemberSlot(h, "second");
    ASSERT_NE(slot, nullptr);
    *slot = 4000001;
    EXPECT_EQ(objectOfHandle(h)->members[2].payload, 4000001u);
    EXPECT_EQ(vmMemberIndex(h, "first"), 1);
    // vmMemberIndex also accepts a class handle and gives the same 1-based positions.
    EXPECT_EQ(vmMemberIndex(static_cast<uint32_t>(k), "second"), 2);
    EXPECT_EQ(vmMemberSlot(h, "third"), nullptr);
    EXPECT_EQ(files.firstError(), "Member variable third not found in class K");
    files.clearReports();
    // The static member is refused with a report, and no slot is returned.
    EXPECT_EQ(vmMemberSlot(h, "stat"), nullptr);
    EXPECT_EQ(files.firstError(), "Member access to static variable @4");
    VeskoObjectInfo info = vmGetObjectInfo(h);
    EXPECT_EQ(info.classHandle, static_cast<uint32_t>(k));
    EXPECT_EQ(info.memberCount, 2);
    // Once the object is deleted, vmGetObjectInfo gives null members for its handle.
    deleteObject(h, 0);
    EXPECT_EQ(vmGetObjectInfo(h).members, nullptr);
}

} // namespace
