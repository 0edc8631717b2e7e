// Calls and references between classes: argument binding, frames, the call-mode rules of the
// Script and Static flags, target resolution with its fixupR cache, and the reference checks.
#include "support/ClassFiles.h"

#include "vm/ScriptError.h"
#include "vm/debug/VeskoDebugger.h"

#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VeskoStack.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>

namespace {

// Makes frame the running method for its lifetime.
struct Running {
    explicit Running(CVeskoMethod& frame)
        : saved(vmCurrentMethod)
    {
        vmCurrentMethod = &frame;
    }
    ~Running() { vmCurrentMethod = saved; }
    CVeskoMethod* saved;
};

// Each case gives the parameter's declared type, the pushed value's type and payload, the payload
// bound and the first report. Matching types keep the payload. INT32 into FLOAT binds 0 and
// reports unless the payload is already 0. ANY on either side keeps the bits. A struct type
// accepts an INT32. Type 11 ends in "Illegal variable type" with 0 bound.
TEST(ArgumentBinding, FollowsTheBindingRule)
{
    struct Case {
        uint32_t declared, type, payload, bound;
        const char* report;
    };
    const Case cases[] = {
        { VESKO_INT32, VESKO_INT32, 5, 5, nullptr },
        { VESKO_FLOAT, VESKO_INT32, 5, 0, "Can't convert from INT32 to FLOAT" },
        { VESKO_FLOAT, VESKO_INT32, 0, 0, nullptr },
        { VESKO_STRING, VESKO_OBJECT, 0, 0, nullptr },
        { VESKO_INT32, VESKO_OBJECT, 3000001, 3000001, nullptr },
        { VESKO_OBJECT, VESKO_INT16, 7, 7, nullptr },
        { VESKO_BYTE, VESKO_INT1, 1, 1, nullptr },
        { VESKO_OBJECT, VESKO_FLOAT, 9, 0, "Can't convert from FLOAT to OBJECT" },
        { VESKO_STRING, VESKO_INT32, 4, 0, "Can't convert from INT32 to CHAR[]" },
        { VESKO_ANY, VESKO_FLOAT, 0x3F800000, 0x3F800000, nullptr },
        { VESKO_FLOAT, VESKO_ANY, 0x3F800000, 0x3F800000, nullptr },
        { veskoStructType(2), VESKO_INT32, 8, 8, nullptr },
        { VESKO_INT32, 11, 8, 0, "Illegal variable type" },
    };
    for (const Case& c : cases) {
        // A new ClassFiles per case, so firstError is read against the reports of this case's
        // bindArgument alone.
        ClassFiles files;
        EXPECT_EQ(bindArgument(c.declared, c.type, c.payload), c.bound) << c.declared << " " << c.type;
        // An empty string stands for no report at all.
        EXPECT_EQ(files.firstError(), c.report ? c.report : "") << c.declared << " " << c.type;
    }
}

// Pushes 11 as INT32, then the float bits; building the frame pops both, so the stack ends empty
// and the last pushed value lands in the highest argument slot.
TEST(MethodFrame, BindsArgumentsFromTheStackLastFirst)
{
    ClassFiles files;
    int k = files.loadText(".class K\n"
                           ".method two(IF)V\n.locals INT32 FLOAT CHAR[]\n.args 2\n  return\n"
                           ".method other()V\n  return\n",
        "K");
    // The first class loaded takes handle 2000001, the low end of the handle range shown in
    // ReferenceChecks.
    ASSERT_EQ(k, 2000001);
    vmDefaultStack.push(VESKO_INT32, 11);
    vmDefaultStack.push(VESKO_FLOAT, 0x40000000);
    // The third constructor argument is the code index; 1 is two(IF)V, the first method of K.
    CVeskoMethod frame(k, 0, 1);
    ASSERT_TRUE(frame.valid());
    EXPECT_EQ(vmDefaultStack.depth(), 0);
    // Four slots: slot 0 holds me (type OBJECT), 1 and 2 the bound arguments, 3 the CHAR[] local,
    // whose type reads as VESKO_STRING.
    EXPECT_EQ(frame.localCount, 4);
    EXPECT_EQ(frame.locals, frame.inlineLocals);
    EXPECT_EQ(frame.locals[0].type, VESKO_OBJECT);
    EXPECT_EQ(frame.locals[1].payload, 11u);
    EXPECT_EQ(frame.locals[2].payload, 0x40000000u);
    EXPECT_EQ(frame.locals[3].type, VESKO_STRING);
    EXPECT_STREQ(frame.methodName(), "two(IF)V");

    // K has methods at indexes 1 and 2, so 9 lies outside the reported 0..2 and the frame is left
    // invalid.
    CVeskoMethod bad(k, 0, 9);
    EXPECT_FALSE(bad.valid());
    EXPECT_EQ(files.firstError(), "Code index 9 out of range (0..2)");
}

// The slot count includes me: a has 48 + 1 = 49 slots and stays inline, b has 49 + 1 = 50 and goes
// to the heap, c has 61.
TEST(MethodFrame, LocalsMoveToTheHeapFromFiftyOn)
{
    ClassFiles files;
    auto locals = [](int n) {
        std::string s = ".locals";
        for (int i = 0; i < n; ++i)
            s += " INT32";
        return s + "\n";
    };
    int k = files.loadText(".class K\n.method a()V\n" + locals(48) + "  return\n.method b()V\n" + locals(49)
            + "  return\n.method c()V\n" + locals(60) + "  return\n",
        "K");
    CVeskoMethod a(k, 0, 1), b(k, 0, 2), c(k, 0, 3);
    EXPECT_EQ(a.locals, a.inlineLocals);
    EXPECT_NE(b.locals, b.inlineLocals); // 50 locals with me
    EXPECT_NE(c.locals, c.inlineLocals);
    // Slot 60 is the last of c's sixty declared INT32 locals, which shows the heap array is typed
    // like the inline one.
    EXPECT_EQ(c.localCount, 61);
    EXPECT_EQ(c.locals[60].type, VESKO_INT32);
}

// The started methods yield once, so that their threads outlive their first slice.
const char* const MODES = R"(
.class K
.method boot()V
  return
.method plain(I)V
.locals INT32
.args 1
  return
.method scripted(I)V script
.locals INT32
.args 1
  breakhere
  end
.method fixed(I)V static
.locals INT32
.args 1
  return
.method both(I)V script static
.locals INT32
.args 1
  breakhere
  end
)";

// invoke takes a ref, an object handle (0 throughout), a mode, a static-call flag and a fifth
// argument left at 0. Mode 0 is a synchronous call, and any nonzero mode starts a thread. A
// mismatch between the call's kind and the method's script or static flags only reports, and
// leaves the pushed argument on the stack.
TEST(CallModes, ScriptAndStaticFlags)
{
    struct Case {
        const char* method;
        int mode, staticCall;
        bool runs; // the call or start took its argument off the stack (a reported one runs nothing)
        const char* report;
    };
    const Case cases[] = {
        { "plain(I)V", 0, 0, true, nullptr },
        { "plain(I)V", 0, 1, false, "Static call of object script @%d" },
        { "fixed(I)V", 0, 1, true, nullptr },
        { "fixed(I)V", 0, 0, false, "Object call of static method @%d" },
        { "scripted(I)V", 0, 0, false, "Method @%d called as a script\n" },
        { "plain(I)V", 1, 0, false, "Script @%d called as a method\n" },
        { "scripted(I)V", 1, 0, true, nullptr },
        { "scripted(I)V", 2, 1, false, "Static start of object script @%d" },
        { "both(I)V", 2, 0, false, "Object start of static script @%d" },
        { "scripted(I)V", 3, 1, false, "Static start of object script @%d" },
        { "both(I)V", 1, 1, true, nullptr },
    };
    for (const Case& c : cases) {
        ClassFiles files;
        int k = files.loadText(MODES, "K");
        CVeskoClass* cls = classOfHandle(k);
        // A synchronous invoke needs a running method (see SynchronousCallNeedsARunningMethod), so
        // boot at index 1 stands in as the caller.
        CVeskoMethod boot(k, 0, 1);
        Running running(boot);
        // findMethodRef gives the ref index that both invoke and the formatted report use.
        int ref = cls->findMethodRef(c.method);
        vmDefaultStack.push(VESKO_INT32, 1);
        int thread = cls->invoke(ref, 0, c.mode, c.staticCall, 0);
        std::string label
            = std::string(c.method) + " mode " + std::to_string(c.mode) + " static " + std::to_string(c.staticCall);
        EXPECT_EQ(vmDefaultStack.depth(), c.runs ? 0 : 1) << label;
        // Stays empty when no report is expected, matching firstError with nothing reported.
        char expected[128] = "";
        if (c.report)
            std::snprintf(expected, sizeof expected, c.report, ref);
        EXPECT_EQ(files.firstError(), expected) << label;
        // Only an accepted start makes one scheduler record and returns a nonzero thread handle;
        // synchronous calls and rejected starts return 0.
        bool started = c.runs && c.mode != 0;
        EXPECT_EQ(CVeskoScheduler::records().size(), started ? 1u : 0u) << label;
        EXPECT_EQ(thread != 0, started) << label;
    }
}

// Mode 3 is a start followed by a wait: two records are kept, the second a WAIT on the new
// thread's handle, and the calling frame's result becomes FRAME_YIELDED.
TEST(CallModes, StartAndWaitYieldsTheCaller)
{
    ClassFiles files;
    int k = files.loadText(MODES, "K");
    CVeskoClass* cls = classOfHandle(k);
    CVeskoMethod boot(k, 0, 1);
    Running running(boot);
    vmDefaultStack.push(VESKO_INT32, 1);
    int thread = cls->invoke(cls->findMethodRef("scripted(I)V"), 0, 3, 0, 0);
    EXPECT_NE(thread, 0);
    EXPECT_EQ(boot.result, FRAME_YIELDED);
    ASSERT_EQ(CVeskoScheduler::records().size(), 2u);
    EXPECT_EQ(CVeskoScheduler::records()[1].kind, ScriptStartRecord::WAIT);
    EXPECT_EQ(CVeskoScheduler::records()[1].threadHandle, thread);
}

// A debugger without a front-end that keeps what reaches the VM console.
class ConsoleDebugger : public CVeskoDebugger {
public:
    // Every output channel is discarded except printHighlight, which formats into a 1024-byte
    // buffer (longer text is cut) and appends to console.
    const char* objectClassName(uint32_t) override { return "Object"; }
    const char* stringText(uint32_t) override { return nullptr; }
    void error(const char*, ...) override { }
    void warning(const char*, ...) override { }
    void print(const char*, ...) override { }
    void printHighlight(const char* fmt, ...) override
    {
        char text[1024];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof text, fmt, args);
        va_end(args);
        console += text;
    }
    std::string console;
};

TEST(CallModes, OpcodeTraceShowsSynchronousCalls)
{
    ClassFiles files;
    int k = files.loadText(MODES, "K");
    CVeskoClass* cls = classOfHandle(k);
    CVeskoMethod boot(k, 0, 1);
    Running running(boot);
    ConsoleDebugger debugger;
    // In DEBUG_OPCODE_TRACE state a synchronous call announces itself as "Calling <method name>"
    // through printHighlight.
    debugger.state = DEBUG_OPCODE_TRACE;
    vmDebugger = &debugger;
    vmDefaultStack.push(VESKO_INT32, 1);
    cls->invoke(cls->findMethodRef("plain(I)V"), 0, 0, 0, 0);
    // Cleared before the checks, so a failing expectation cannot leave the global pointing at this
    // stack object.
    vmDebugger = nullptr;
    EXPECT_EQ(debugger.console, "Calling plain(I)V\n");
}

// No Running guard here, so the call meets no current method; it only reports, naming the ref.
TEST(CallModes, SynchronousCallNeedsARunningMethod)
{
    ClassFiles files;
    int k = files.loadText(MODES, "K");
    CVeskoClass* cls = classOfHandle(k);
    int ref = cls->findMethodRef("plain(I)V");
    cls->invoke(ref, 0, 0, 0, 0);
    EXPECT_EQ(files.firstError(), "Trying to call method @" + std::to_string(ref) + " with no current method running");
}

// C overrides go()V through a raw ref that declares one argument and an INT32 local. K's refs name
// P's go and _new_, plus _delete_ and gone, which P does not define.
const char* const HIERARCHY = R"(
.class P
.method go()V
  return
.method _new_()V
  return
.class C
.parent P
; go()V with an argument that its signature does not declare, written raw (the assembler refuses it)
.ref method go()V data=1
.codeentry 0 0
.localdata 1 1 INT32
  return
.class K
.method boot()V
  return
.method own()V
  return
.ref method P.go()V
.ref method P._new_()V
.ref method P._delete_()V
.ref method P.gone()V
)";

// K's ref names P.go, but the object is a C, so the call reaches C's one-argument go: it pops the
// pushed 1, and the ref's fixupR then holds C's ref index for go()V.
TEST(CallTargets, ObjectClassDecidesAndTheFoundIndexIsCached)
{
    ClassFiles files;
    ASSERT_EQ(files.loadText(HIERARCHY, "K"), 2000003);
    CVeskoClass* k = classOfHandle(2000003);
    CVeskoClass* c = classOfHandle(2000002);
    CVeskoMethod boot(2000003, 0, 1);
    Running running(boot);
    uint32_t child = newObject(2000002);
    int goRef = 0;
    // Refs run from 1 to RefCount; the ref is found by name because its index depends on the
    // assembler's layout.
    for (int i = 1; i <= k->RefCount; ++i)
        if (k->refs[i].type == REF_METHOD && std::string(k->refName(i)) == "go()V")
            goRef = i;
    ASSERT_NE(goRef, 0);
    EXPECT_EQ(k->refs[goRef].fixupR, 0);
    // The override in C takes one argument: the call through K's ref to P.go reaches C.go.
    vmDefaultStack.push(VESKO_INT32, 1);
    k->invoke(goRef, static_cast<int>(child), 0, 0, 0);
    EXPECT_EQ(vmDefaultStack.depth(), 0);
    EXPECT_EQ(k->refs[goRef].fixupR, c->findMethodRef("go()V"));
    EXPECT_EQ(files.errors(), std::vector<std::string> {});

    // A call to an own method on an object of exactly this class leaves the cache alone.
    uint32_t own = newObject(2000003);
    // The target's class is K itself, so no other class's index is cached and fixupR stays 0.
    int ownRef = k->findMethodRef("own()V");
    k->invoke(ownRef, static_cast<int>(own), 0, 0, 0);
    EXPECT_EQ(k->refs[ownRef].fixupR, 0);
    deleteObject(child, 0);
    deleteObject(own, 0);
}

TEST(CallTargets, MissingMethodsAndParents)
{
    ClassFiles files;
    files.loadText(HIERARCHY, "K");
    CVeskoClass* k = classOfHandle(2000003);
    auto refNamed = [&](const char* name) {
        for (int i = 1; i <= k->RefCount; ++i)
            if (k->refs[i].type == REF_METHOD && std::string(k->refName(i)) == name)
                return i;
        return 0;
    };
    CVeskoMethod boot(2000003, 0, 1);
    Running running(boot);
    // A class need not define a constructor or destructor; any other missing method is reported.
    EXPECT_EQ(k->invoke(refNamed("_delete_()V"), 0, 0, 1, 0), 0);
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
    k->invoke(refNamed("gone()V"), 0, 0, 1, 0);
    EXPECT_EQ(files.firstError(), "Can't find method gone()V in class P (2000001)");
    files.clearReports();

    uint32_t object = newObject(2000003);
    // A fifth argument of 1 goes through the parent; K has none, so the call only reports.
    k->invoke(k->findMethodRef("own()V"), static_cast<int>(object), 0, 0, 1);
    EXPECT_EQ(files.firstError(), "Class K does not have a parent");
    files.clearReports();
    // Set by hand, not through a Running guard, so it is put back to &boot before the later calls
    // that need a caller.
    vmCurrentMethod = nullptr;
    k->invoke(k->findMethodRef("own()V"), static_cast<int>(object), 0, 0, 1);
    EXPECT_EQ(files.firstError(), "Accessing parent with no current method");
    vmCurrentMethod = &boot;
    files.clearReports();
    deleteObject(object, 0);
    // The handle was deleted just before, and invoke checks it before running anything.
    k->invoke(k->findMethodRef("own()V"), static_cast<int>(object), 0, 0, 0);
    EXPECT_EQ(files.firstError(), "Object handle " + std::to_string(object) + " was deleted");
    files.clearReports();
    // K has refs 0..8, so 99 is out of range; ref 1 exists but is not a method, and each gets its
    // own report.
    k->invoke(99, 0, 0, 0, 0);
    k->invoke(1, 0, 0, 0, 0);
    EXPECT_EQ(files.errors(),
        (std::vector<std::string> {
            "Method ref 99 out of range (0..8)\n", "Method ref 1 does not contains a valid Method\n" }));
}

// Each check returns the index it was given, valid or not, and reports only a bad one. K has
// strings 1..3, refs 0..3, of which 3 is a static and not a member, and a single static at index
// 0.
TEST(ReferenceChecks, ReportOutOfRangeAndWrongKinds)
{
    ClassFiles files;
    int k = files.loadText(".class K\n.member m INT32 0\n.static s INT32 0\n", "K");
    CVeskoClass* cls = classOfHandle(k);
    struct Case {
        std::function<int()> check;
        int result;
        const char* report;
    };
    const Case cases[] = {
        { [&] { return cls->checkStringIndex(0); }, 0, "String index 0 out of range (1..3)\n" },
        { [&] { return cls->checkStringIndex(3); }, 3, "" },
        { [&] { return cls->checkMemberRef(2); }, 2, "" },
        { [&] { return cls->checkMemberRef(9); }, 9, "Member ref 9 out of range (0..3)\n" },
        { [&] { return cls->checkMemberRef(3); }, 3, "Member ref 3 does not contains a valid Member\n" },
        { [&] { return cls->checkStaticRef(3); }, 3, "" },
        { [&] { return cls->checkStaticRef(-1); }, -1, "Variable ref -1 out of range (0..3)\n" },
        { [&] { return cls->checkStaticRef(1); }, 1, "Variable ref @1 does not contains a valid Variable\n" },
        { [&] { return cls->checkStaticIndex(1); }, 1, "" },
        { [&] { return cls->checkStaticIndex(2); }, 2, "Static index 2 out of range (0..1)\n" },
        { [&] { return cls->checkClassRef(2); }, 2, "Class ref 2 does not contains a valid Class\n" },
        { [&] { return classIndexOfHandle(2000002); }, 2, "Class handle 2000002 out of range (2000001..2000001)" },
    };
    for (const Case& c : cases) {
        // files is shared across the cases, so reports are cleared each time and firstError
        // reflects only the current check.
        files.clearReports();
        EXPECT_EQ(c.check(), c.result) << c.report;
        EXPECT_EQ(files.firstError(), c.report);
    }
}

// With 1 as the second argument, ref 2 loads Far from Far.sob and stores its handle in resolved.
// The second call returns that handle without loading again: the table stays at 3 entries.
TEST(ReferenceChecks, ClassRefsResolveOnceAndAreCached)
{
    ClassFiles files;
    files.write("Far.sob", ".class Far\n");
    int k = files.loadText(".class K\n.ref class Far\n.ref class Missing\n", "K");
    CVeskoClass* cls = classOfHandle(k);
    EXPECT_EQ(cls->resolveClassRef(2, 1), 2000002);
    EXPECT_EQ(cls->refs[2].resolved, 2000002);
    EXPECT_EQ(cls->resolveClassRef(2, 1), 2000002);
    EXPECT_EQ(vmClassTable.size(), 3u);
    // With 0 as the second argument the absent Missing yields 0 and reports nothing.
    EXPECT_EQ(cls->resolveClassRef(3, 0), 0);
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
    EXPECT_EQ(cls->resolveClassRef(1, 1), k);
}

// K2 has no static w, so ref 4 is followed through its fixup to K2's ref 3, which names K3.v.
TEST(ReferenceChecks, StaticReferencesFollowOtherClasses)
{
    ClassFiles files;
    // K1 reads K2.v by name and K2.w through a preset fixupR (ref 3 of K2 names K3.v: indirect).
    files.write("K3.sob", ".class K3\n.static v INT32 33\n");
    files.write("K2.sob", ".class K2\n.ref static K3.v\n.static v INT32 22\n");
    int k1 = files.loadText(".class K1\n.ref static K2.v\n.ref static K2.w fixup=3\n"
                            ".ref static K9.v\n.ref static K3.none\n",
        "K1");
    CVeskoClass* cls = classOfHandle(k1);
    CVeskoValue* v = cls->resolveStatic(3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->payload, 22u);
    // A reference resolved by name returns the variable but writes nothing to the ref's fixupR.
    EXPECT_EQ(cls->refs[3].fixupR, 0); // found by name, not stored
    EXPECT_EQ(files.errors(), std::vector<std::string> {});

    CVeskoValue* w = cls->resolveStatic(4 | (2 << 16));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->payload, 33u);
    // The indirect route still returns K3.v's value of 33, yet records this report.
    EXPECT_EQ(files.firstError(), "Indirect static reference \"w\" failed");
    files.clearReports();

    EXPECT_EQ(cls->resolveStatic(6), nullptr);
    EXPECT_EQ(files.firstError(), "Class file K9 does not exist");
    files.clearReports();
    EXPECT_EQ(cls->resolveStatic(8), nullptr);
    EXPECT_EQ(files.firstError(), "Static variable \"none\" not found");
    files.clearReports();
    EXPECT_EQ(cls->resolveStatic(1), nullptr);
    EXPECT_EQ(files.firstError(), "Variable ref @1 does not contains a valid Variable\n");
    files.clearReports();
    // A cached index from the file is checked against the other class's table before use.
    int k4 = files.loadText(".class K4\n.ref static K2.v fixup=-5\n.ref static K2.v fixup=99\n", "K4");
    EXPECT_EQ(classOfHandle(k4)->resolveStatic(3), nullptr);
    EXPECT_EQ(classOfHandle(k4)->resolveStatic(4), nullptr);
    EXPECT_EQ(files.errors(),
        (std::vector<std::string> {
            "Variable ref -5 out of range (0..4)\n", "Variable ref 99 out of range (0..4)\n" }));
}

// K1's ref points through fixup 3 into K2, whose ref 3 points back at K1.v. Resolution stops with
// nullptr, and the last report is the failed indirect reference.
TEST(ReferenceChecks, AStaticReferenceCycleEnds)
{
    ClassFiles files;
    files.write("K2.sob", ".class K2\n.ref static K1.v fixup=3\n");
    int k1 = files.loadText(".class K1\n.ref static K2.v fixup=3\n", "K1");
    EXPECT_EQ(classOfHandle(k1)->resolveStatic(3), nullptr);
    EXPECT_FALSE(files.errors().empty());
    EXPECT_EQ(files.errors().back(), "Indirect static reference \"v\" failed");
}

} // namespace
