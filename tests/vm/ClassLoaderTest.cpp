// The class loader and linker: loading along the import path with inheritance, autoload and
// foreign references; handles and name matching; and the refusal of malformed class files, each
// fault made by the assembler's raw mode.
#include "support/ClassFiles.h"
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "foundation/Memory.h"
#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

// The parent class. helper is its first method and draw its second, so draw's body sits at
// CodeEntries[2], the entry the inheritance checks below compare against. total starts at 40, and
// it stays 40 because boot is never run.
const char* const BASE = R"(
.class Base
.static total INT32 40
.method helper(I)V static
.locals INT32
.args 1
  return
.method draw()V
  push_int8 1
  return
.method _new_()V
  return
)";

// The autoloaded class. count is its only static, so Main's foreign ref must land on
// StaticVars[1]. _static_ is the initialiser whose single start the test expects.
const char* const HELPER = R"(
.class Helper
.static count INT32 7
.method _static_()V script static
  end
)";

// boot refers to a static method of Base, a static of Helper and a static of Base, which gives
// Main foreign refs to resolve. draw is inherited as Main's second code entry, so CodeEntries[2]
// must take Base's body.
const char* const MAIN = R"(
.class Main
.parent Base
.autoload Helper
.member score INT32 3
.method boot()V
  push_int32 5
  call_static Base.helper(I)V
  push_static Helper.count
  pop_static_me Base.total
  return
.inherit draw()V
)";

TEST(ClassLoader, LoadsParentAndAutoloadFilesAlongTheImportPath)
{
    ClassFiles files;
    files.write("Base.sob", BASE);
    files.write("helper.sob", HELPER); // found ignoring case
    files.write("Main.sob", MAIN);
    // Passing 1 lets the lookup load the file and report. With 0, an absent file yields 0 without
    // any report, as MissingFilesAndMissingClasses shows.
    int main = findOrLoadClass("Main", 1);
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
    // Main is loaded first, so it takes the first handle.
    ASSERT_EQ(main, 2000001);
    // The parent's file is loaded while the child links, so it gets the next handle.
    EXPECT_EQ(findOrLoadClass("base", 1), 2000002);
    // Helper is loaded through the autoload entry after Base, so it gets 2000003. Both lookups
    // find the loaded classes whatever the case of the name.
    EXPECT_EQ(findOrLoadClass("HELPER", 1), 2000003);
    // Four entries for three classes: the table holds one entry more than there are classes. The
    // refused-file tests likewise accept a size of 1 when no class is kept.
    ASSERT_EQ(vmClassTable.size(), 4u);

    CVeskoClass* mainClass = classOfHandle(main);
    CVeskoClass* base = classOfHandle(2000002);
    EXPECT_TRUE(mainClass->linked);
    EXPECT_EQ(mainClass->ParentHandle, 2000002);
    // isFrom holds for the class itself and for its parent. It does not hold for handle 0, or for
    // a child asked from its parent.
    EXPECT_TRUE(mainClass->isFrom(2000002));
    EXPECT_TRUE(mainClass->isFrom(main));
    EXPECT_FALSE(mainClass->isFrom(0));
    EXPECT_FALSE(base->isFrom(main));

    // The inherited entry takes the parent's body: its code, offset, class and entry index.
    const CodeEntry& inherited = mainClass->CodeEntries[2];
    const CodeEntry& parentBody = base->CodeEntries[2];
    // -1 marks that the inherited entry has no type list of its own in Main's local data.
    EXPECT_EQ(inherited.typesOffset, -1);
    EXPECT_EQ(inherited.codeBase, base->code.data());
    EXPECT_EQ(inherited.codeOffset, parentBody.codeOffset);
    EXPECT_EQ(inherited.classHandle, 2000002);
    EXPECT_EQ(inherited.index, 2);

    // The static initialiser of the autoloaded class was started once, as a static thread.
    const auto& starts = CVeskoScheduler::records();
    // There is exactly one start, because Base declares no _static_ method. Its object handle is 0
    // because it runs as a static thread.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].classHandle, 2000003);
    EXPECT_EQ(starts[0].objectHandle, 0);

    // Foreign static refs resolve into the declaring classes.
    int countRef = mainClass->findStaticRef("count"); // no own static of that name
    // findStaticRef searches only Main's own statics, and Main declares none, so the name gives 0.
    // The foreign static is reached through the refs instead.
    EXPECT_EQ(countRef, 0);
    CVeskoValue* count = nullptr;
    CVeskoValue* total = nullptr;
    // Refs are numbered from 1 to RefCount inclusive. Only static-variable refs are checked,
    // matched by name, and resolveStatic returns a pointer into the declaring class's statics.
    for (int i = 1; i <= mainClass->RefCount; ++i) {
        if (mainClass->refs[i].type != REF_STATICVAR)
            continue;
        std::string name = mainClass->refName(i);
        if (name == "count")
            count = mainClass->resolveStatic(i);
        if (name == "total")
            total = mainClass->resolveStatic(i);
    }
    // Statics are numbered from 1, so each class's single static is StaticVars[1]. The resolved
    // pointers must be those very slots.
    EXPECT_EQ(count, &classOfHandle(2000003)->StaticVars[1]);
    EXPECT_EQ(total, &base->StaticVars[1]);
    // 40 is Base's initial value, since boot, which would store Helper's 7 into total, has not
    // run.
    EXPECT_EQ(total->payload, 40u);
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
}

// Lookup folds only A–Z against a–z. Bytes outside ASCII must match exactly, and the whole name
// must match, so prefixes, a trailing space and the empty name all give 0.
TEST(ClassTable, NamesAreFoundIgnoringTheCaseOfAsciiLettersOnly)
{
    ClassFiles files;
    // loadText loads the three classes in order as handles 2000001 to 2000003 and returns the
    // handle of the one named Main.
    ASSERT_EQ(files.loadText(".class Main\n.class \xC3\x84rger\n.class x_Y1\n", "Main"), 2000001);
    struct Case {
        const char* name;
        int handle;
    };
    // The two non-ASCII spellings differ in one byte by 0x20, the same gap as between ASCII cases.
    // A fold not limited to ASCII letters would match them and fail this case.
    const Case cases[] = {
        { "Main", 2000001 },
        { "main", 2000001 },
        { "MAIN", 2000001 },
        { "mAiN", 2000001 },
        { "\xC3\x84rger", 2000002 },
        { "\xC3\x84RGER", 2000002 },
        { "\xC3\xA4rger", 0 }, // a different letter outside ASCII, not another case
        { "X_y1", 2000003 },
        { "x_y", 0 },
        { "x_y1 ", 0 },
        { "Mai", 0 },
        { "", 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findLoadedClass(c.name), c.handle) << c.name;
        // No files are written, so findOrLoadClass with 0 can only find loaded classes. It must
        // give exactly what findLoadedClass gives, and report nothing.
        EXPECT_EQ(findOrLoadClass(c.name, 0), c.handle) << c.name;
    }
    // A null name is answered with 0.
    EXPECT_EQ(findLoadedClass(nullptr), 0);
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
}

// Classes named alike (ignoring case) in two class files, and in one: scripts and the loader find
// the first loaded, also by classname_handle and new, whichever file came first since the last
// reset.
const char* const PROBE = R"(
.class Probe
.method byName()V script static
  push_string "dUP"
  classname_handle
  syscall 990001
  end
.method made()V script static
  new Dup
  class_type
  syscall 990001
  end
)";

TEST(ClassTable, TheFirstLoadedOfClassesNamedAlikeIsFound)
{
    // Both load orders are run, so the result cannot depend on which file happens to be named A.
    // Each pass builds a new world, so the handles restart.
    const std::pair<const char*, const char*> orders[] = { { "A", "B" }, { "B", "A" } };
    for (const auto& [first, second] : orders) {
        SCOPED_TRACE(first);
        ScriptWorld world;
        // Registers syscall 990001, which the probe methods use to record a value; the values are
        // read back through recordedInts.
        registerTestNatives();
        world.files.write("A.sob", ".class A\n.class Dup\n");
        world.files.write("B.sob", ".class B\n.class DUP\n");
        // Handle trace: Probe is 2000001. The first file gives its named class 2000002 and its
        // Dup-alike 2000003, then the second file gives its two classes 2000004 and 2000005.
        ASSERT_EQ(world.load(PROBE, "Probe"), 2000001);
        ASSERT_EQ(findOrLoadClass(first, 1), 2000002);
        ASSERT_EQ(findOrLoadClass(second, 1), 2000004);
        // The class found keeps the spelling used in the file loaded first.
        EXPECT_STREQ(classNameOfHandle(2000003), std::string(first) == "A" ? "Dup" : "DUP");
        EXPECT_EQ(findOrLoadClass("dup", 1), 2000003);
        recordedValues.clear();
        // classname_handle looks up "dUP" and new creates a Dup. Both must land on the first
        // loaded class, 2000003.
        world.start("Probe", "byName()V");
        world.start("Probe", "made()V");
        EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 2000003, 2000003 }));
        EXPECT_EQ(world.errors(), std::vector<std::string> {});
    }
    // Within one file the loader's answer is the last class of the wanted name; a lookup after it
    // finds the first.
    ClassFiles files;
    files.write("Twice.sob", ".class Twice\n.class TWICE\n");
    // Loading the file answers 2000002 (TWICE). The repeated call no longer loads the file and
    // finds Twice, 2000001.
    EXPECT_EQ(findOrLoadClass("twice", 1), 2000002);
    EXPECT_EQ(findOrLoadClass("twice", 1), 2000001);
}

TEST(ClassTable, UnloadingForgetsEveryName)
{
    ClassFiles files;
    files.write("Gone.sob", ".class Other\n.class Gone\n");
    ASSERT_EQ(findOrLoadClass("Gone", 1), 2000002);
    // After unloading, neither class of the file can be found under any name.
    unloadAllClasses();
    EXPECT_EQ(findLoadedClass("Gone"), 0);
    EXPECT_EQ(findLoadedClass("Other"), 0);
    // Handles restart at 2000001 after unloading. Only classes loaded again become known, so Other
    // stays unknown.
    EXPECT_EQ(files.loadText(".class Gone\n", "Gone"), 2000001);
    EXPECT_EQ(findLoadedClass("other"), 0);
    EXPECT_EQ(findLoadedClass("gone"), 2000001);
    // vmReset also forgets every class. The next load reads Gone.sob again, where Other comes
    // first, so Gone is 2000002, and the later call finds it without another load.
    vmReset();
    EXPECT_EQ(findLoadedClass("Gone"), 0);
    EXPECT_EQ(findOrLoadClass("gone", 1), 2000002);
    EXPECT_EQ(findOrLoadClass("GONE", 1), 2000002);
}

TEST(ClassLoader, ThreeClassesOfOneFileGetConsecutiveHandles)
{
    ClassFiles files;
    // The classes of a file take consecutive handles in file order, whichever of them was asked
    // for. So TRIO, matched ignoring case, is the middle one, 2000002.
    files.write("Trio.sob", ".class One\n.class trio\n.class Three\n");
    EXPECT_EQ(findOrLoadClass("TRIO", 1), 2000002);
    EXPECT_STREQ(classNameOfHandle(2000001), "One");
    EXPECT_STREQ(classNameOfHandle(2000003), "Three");
    // Handle 0, handles below 2000001 and handles past the last loaded class all name as
    // (unknown).
    EXPECT_STREQ(classNameOfHandle(2000000), "(unknown)");
    EXPECT_STREQ(classNameOfHandle(0), "(unknown)");
    EXPECT_STREQ(classNameOfHandle(2000004), "(unknown)");
    EXPECT_TRUE(isValidClassHandle(2000003));
    EXPECT_FALSE(isValidClassHandle(2000000));
}

TEST(ClassLoader, MissingFilesAndMissingClasses)
{
    ClassFiles files;
    // With 0, a missing file gives 0 and no report; with 1, the same lookup reports the missing
    // file.
    EXPECT_EQ(findOrLoadClass("Nowhere", 0), 0);
    EXPECT_EQ(files.errors().size(), 0u);
    EXPECT_EQ(findOrLoadClass("Nowhere", 1), 0);
    EXPECT_EQ(files.firstError(), "Class file Nowhere does not exist");
    files.clearReports();

    // This file raises no format error but holds no class named Bound. It is reported as not found
    // in the file rather than as a bad format.
    files.write("Bound.sob", ".u32 0x42494E44\n");
    EXPECT_EQ(findOrLoadClass("Bound", 1), 0);
    EXPECT_EQ(files.firstError(), "Class Bound not found in class file");
    files.clearReports();

    // The classes a file holds stay loaded even when the wanted one is not among them.
    files.write("Other.sob", ".class Else\n");
    // The lookup fails, but Else from the same file keeps handle 2000001.
    EXPECT_EQ(findOrLoadClass("Other", 1), 0);
    EXPECT_EQ(files.firstError(), "Class Other not found in class file");
    EXPECT_STREQ(classNameOfHandle(2000001), "Else");

    // Only Else is loaded, so the valid range is the single handle 2000001 and 2000000 falls just
    // below it. Only the report of this call is checked, not its result.
    classIndexOfHandle(2000000);
    EXPECT_EQ(files.errors().back(), "Class handle 2000000 out of range (2000001..2000001)");
}

TEST(ClassLoader, ParentLaterInTheSameFileLeavesInheritedMethodsUnresolved)
{
    {
        ClassFiles files;
        files.write("Pair.sob",
            ".class Child\n.parent Pair\n.inherit run()V\n"
            ".class Pair\n.method run()V\n  return\n");
        // Child comes first in the file and links before Pair's run can be found, so its inherit
        // entry keeps a null code base. The file still loads, and Pair gets 2000002.
        EXPECT_EQ(findOrLoadClass("Pair", 1), 2000002);
        EXPECT_EQ(files.firstError(), "Virtual function run()V not found in class 2000002");
        EXPECT_EQ(classOfHandle(2000001)->CodeEntries[1].codeBase, nullptr);
    }
    ClassFiles again;
    again.write("Pair.sob",
        ".class Pair\n.method run()V\n  return\n"
        ".class Child\n.parent Pair\n.inherit run()V\n");
    // With Pair first, its methods are known when Child links, so the inherited entry gets code
    // and nothing is reported.
    EXPECT_EQ(findOrLoadClass("Pair", 1), 2000001);
    EXPECT_EQ(again.errors(), std::vector<std::string> {});
    EXPECT_NE(classOfHandle(2000002)->CodeEntries[1].codeBase, nullptr);
}

TEST(ClassLoader, NoClassBecomesItsOwnAncestor)
{
    ClassFiles files;
    files.write("Self.sob", ".class Self\n.parent Self\n");
    // A refused parent is only reported: the class still loads, with ParentHandle 0.
    int self = findOrLoadClass("Self", 1);
    ASSERT_NE(self, 0);
    EXPECT_EQ(classOfHandle(self)->ParentHandle, 0);
    EXPECT_EQ(files.firstError(), "Class Self cannot have Self as parent: it would become its own ancestor");
    files.clearReports();

    // A names B as parent, and B (in its own file) names A.
    files.write("A.sob", ".class A\n.parent B\n");
    files.write("B.sob", ".class B\n.parent A\n");
    // Loading A loads B while A links. B takes the already present A as its parent, and A's link
    // to B would then close a cycle, so A is the one left without a parent. The second lookup
    // finds B already loaded.
    int a = findOrLoadClass("A", 1);
    int b = findOrLoadClass("B", 1);
    ASSERT_NE(a, 0);
    EXPECT_EQ(classOfHandle(b)->ParentHandle, a);
    EXPECT_EQ(classOfHandle(a)->ParentHandle, 0);
    EXPECT_EQ(files.firstError(), "Class A cannot have B as parent: it would become its own ancestor");
    // Because A's parent was refused, the chain no longer leads from A to B.
    EXPECT_FALSE(classOfHandle(a)->isFrom(b));
}

TEST(ClassLoader, AFileNeededWhileItLoadsIsNotLoadedAgain)
{
    ClassFiles files;
    // The file Loop.sob holds class Other whose parent is Loop: loading Loop would recurse.
    files.write("Loop.sob", ".class Other\n.parent Loop\n");
    // Loading Loop.sob links Other, whose parent Loop is the very class the file is being read
    // for. The lookup therefore fails with 0 instead of recursing.
    EXPECT_EQ(findOrLoadClass("Loop", 1), 0);
    EXPECT_EQ(files.firstError(), "Class Loop is needed while its class file is being loaded");
    // Other stays loaded: the size is 2, one more than the single entry of a table holding no
    // class.
    EXPECT_EQ(vmClassTable.size(), 2u);
}

// One refused file: the label printed on failure, the assembler text in raw mode, and the exact
// first report expected.
struct Malformed {
    const char* name;
    const char* text;
    const char* firstError;
};

// Jump targets are the jump instruction's own offset plus its operand. if_eq -2 at offset 1 gives
// -1. jump -3 after the five-byte push_int32 gives 5 - 3 = 2, inside that push's operand, and this
// is reported with the same out-of-range message. Some reports end in a newline and some do not;
// the comparison is exact, so the newline is part of each expectation.
const Malformed MALFORMED[] = {
    { "bad magic", ".class Bad\n.set magic 1\n", "1Bad file format in Bad.sob" },
    { "marker 2", ".class Bad\n.set marker2 0\n", "2Bad file format in Bad.sob" },
    { "marker 3", ".class Bad\n.set marker3 0\n", "3Bad file format in Bad.sob" },
    { "marker 4", ".class Bad\n.set marker4 0\n", "4Bad file format in Bad.sob" },
    { "marker 5", ".class Bad\n.set marker5 0\n", "5Bad file format in Bad.sob" },
    { "marker 6", ".class Bad\n.set marker6 0\n", "6Bad file format in Bad.sob" },
    { "marker 7", ".class Bad\n.set marker7 0\n", "7Bad file format in Bad.sob" },
    { "marker 8", ".class Bad\n.set marker8 0\n", "8Bad file format in Bad.sob" },
    { "marker 9", ".class Bad\n.set marker9 0\n", "9Bad file format in Bad.sob" },
    { "marker 10", ".class Bad\n.set marker10 0\n", "10Bad file format in Bad.sob" },
    { "trace marker", ".class Bad\n.set tracemarker 5\n", "11Bad file format in Bad.sob" },
    { "end marker", ".class Bad\n.set endmarker 5\n", "12Bad file format in Bad.sob" },
    { "oversized ref count", ".class Bad\n.set refcount 0x7FFFFFFF\n", "8Bad file format in Bad.sob" },
    { "oversized code size", ".class Bad\n.set codesize 0xFFFFFFFF\n", "11Bad file format in Bad.sob" },
    { "truncated", ".class Bad\nnop\n.truncate 130\n", "10Bad file format in Bad.sob" },
    { "no self ref", ".record\n.string \"Bad\"\n", "Class ref 1 out of range (0..0)\n" },
    { "self ref not a class", ".record\n.string \"Bad\"\n.ref 3 0 1 1 0 0 0\n",
        "Class ref 1 does not contains a valid Class\n" },
    { "name index", ".record\n.string \"Bad\"\n.ref 2 0 1 9 0 0 0\n", "String index 9 out of range (1..1)\n" },
    { "string offset", ".class Bad\n.string_offset 400\n",
        "String 2 at offset 400 does not end inside the string data (0..3) in Bad.sob" },
    { "unterminated string", ".record\n.string \"Bad\"\n.string_offset 4\n.string_data \"xy\"\n.ref 2 0 1 1 0 0 0\n",
        "String 2 at offset 4 does not end inside the string data (0..5) in Bad.sob" },
    { "ref class index", ".class Bad\n.ref method Bad.x()V class=7\n", "Class ref 7 out of range (0..2)\n" },
    { "ref class index not a class", ".class Bad\n.ref method x()V class=2\n",
        "Class ref 2 does not contains a valid Class\n" },
    { "ref type", ".class Bad\n.ref 9 0 1 1 0 0 0\n", "Ref 2 has an unknown type 9 in Bad.sob" },
    { "method code index", ".class Bad\n.ref method go()V data=3\n", "Code index 3 out of range (0..0)" },
    { "member index", ".class Bad\n.ref member m data=2\n", "Member index 2 out of range (0..0)\n" },
    { "static index", ".class Bad\n.ref static s data=1\n", "Static index 1 out of range (0..0)\n" },
    { "framework index", ".class Bad\n.framework_index 5\n", "Class ref 5 out of range (0..1)\n" },
    { "autoload index", ".class Bad\n.autoload_index 6\n", "String index 6 out of range (1..1)\n" },
    { "types offset", ".class Bad\nnop\n.codeentry 0 64\n",
        "Code entry 1 has its type list outside the local data (0..0) in Bad.sob" },
    { "local count", ".class Bad\nnop\n.codeentry 0 0\n.localdata 10001 0\n",
        "localCount (10001) out of range (0..10000)" },
    { "argument count", ".class Bad\nnop\n.codeentry 0 0\n.localdata 1 2 INT32\n",
        "localCount (1) out of range (0..10000)" },
    { "type list past the data", ".class Bad\nnop\n.codeentry 0 0\n.localdata 3 0 INT32\n",
        "Code entry 1 has its type list outside the local data (0..12) in Bad.sob" },
    { "code offset", ".class Bad\nnop\n.codeentry 1 0\n.localdata 0 0\n",
        "Code entry 1 starts at 1 outside the code (0..0) in Bad.sob" },
    { "entry inside an instruction", ".class Bad\npush_int32 1\n.codeentry 2 0\n.localdata 0 0\n",
        "Code entry 1 starts at 2 inside an instruction in Bad.sob" },
    { "cut operand", ".class Bad\nnop\n.byte 7 1 2\n",
        "Instruction at code offset 1 runs past the end of the code (4 bytes) in Bad.sob" },
    { "cut start form", ".class Bad\n.byte 30 1 1 0 0\n",
        "Instruction at code offset 0 runs past the end of the code (5 bytes) in Bad.sob" },
    { "jump outside", ".class Bad\njump 100\n", "Jump at code offset 0 to 100 out of range (0..4) in Bad.sob" },
    { "jump backwards outside", ".class Bad\nnop\nif_eq -2\n",
        "Jump at code offset 1 to -1 out of range (0..5) in Bad.sob" },
    { "jump into an operand", ".class Bad\npush_int32 1\njump -3\n",
        "Jump at code offset 5 to 2 out of range (0..9) in Bad.sob" },
    { "goto outside", ".class Bad\ngotothread_define 50\n",
        "Jump at code offset 0 to 50 out of range (0..4) in Bad.sob" },
};

TEST(ClassLoader, MalformedFilesAreRefusedWithTheirMessage)
{
    // Each case writes its own Bad.sob and asks for Bad with reporting on, so the first report can
    // be compared whole.
    for (const Malformed& m : MALFORMED) {
        ClassFiles files;
        files.write("Bad.sob", m.text);
        EXPECT_EQ(findOrLoadClass("Bad", 1), 0) << m.name;
        EXPECT_EQ(files.firstError(), m.firstError) << m.name;
        // Nothing of a refused file is kept.
        EXPECT_LE(vmClassTable.size(), 1u) << m.name;
    }
}

TEST(ClassLoader, AcceptedEdgeForms)
{
    ClassFiles files;
    // An illegal opcode byte is reported when reached, not at load; a goto offset of 0 clears.
    files.write("Edge.sob",
        ".class Edge\n.byte 22\ngotothread_define 0\n.set tracemarker 0x12345678\n"
        ".traceline \"%\"\n");
    EXPECT_EQ(findOrLoadClass("Edge", 1), 2000001);
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
    // A second class of a file that is malformed refuses the first as well.
    files.write("Half.sob", ".class Half\n.class Broken\n.set marker4 1\n");
    // Broken is malformed, so Half from the same file is refused too. Edge stays loaded, so the
    // size is 2: Edge plus the table's extra entry, with nothing kept from Half.sob.
    EXPECT_EQ(findOrLoadClass("Half", 1), 0);
    EXPECT_EQ(files.firstError(), "4Bad file format in Half.sob");
    EXPECT_EQ(vmClassTable.size(), 2u);
}

// A heap that hands out a given number of class records and refuses the next; other blocks are
// served as usual.
int classRecordsLeft = 0;
// Only blocks of exactly the size of a class record are counted. The post-decrement lets through
// as many requests as classRecordsLeft held: with 1, the first call sees 1 and is served, and the
// second sees 0 and gets null. Other blocks come from calloc or malloc, as the zeroed flag asks.
void* classRecordHeap(std::size_t size, bool zeroed)
{
    if (size == sizeof(CVeskoClass) && classRecordsLeft-- <= 0)
        return nullptr;
    return zeroed ? std::calloc(size, 1) : std::malloc(size);
}

TEST(ClassLoader, AClassRecordTheHeapRefusesIsReportedAndNothingOfTheFileIsKept)
{
    struct Case {
        const char* text;
        int recordsGiven;
    };
    // With 0 records given, the only class is refused. With 1, First gets its record and Lone is
    // refused, and First must not survive either.
    const Case cases[] = {
        { ".class Lone\n", 0 },
        { ".class First\n.class Lone\n", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClassFiles files;
        files.write("Lone.sob", c.text);
        classRecordsLeft = c.recordsGiven;
        setHeapFunction(classRecordHeap);
        int handle = findOrLoadClass("Lone", 1);
        // The usual heap is restored right after the load, so the reload below can succeed.
        setHeapFunction(nullptr);
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(files.errors(), std::vector<std::string> { "Out of system memory in RawLoadClass(Lone)\n" });
        EXPECT_LE(vmClassTable.size(), 1u);
        // The same file loads once the heap gives again.
        files.clearReports();
        // The expected handle counts the classes before Lone in the file: 2000001 when Lone is
        // alone, 2000002 after First.
        EXPECT_EQ(findOrLoadClass("Lone", 1), 2000000 + c.recordsGiven + 1);
        EXPECT_EQ(files.errors(), std::vector<std::string> {});
    }
}

TEST(ClassLoader, LoadsFromAMemoryStream)
{
    ClassFiles files;
    // The name is matched ignoring case, and Outer is the second class in the stream, so it gets
    // 2000002.
    EXPECT_EQ(files.loadText(".class Inner\n.class Outer\n", "outer"), 2000002);
    // A stream has no file name, so its reports name it (memory).
    EXPECT_EQ(files.loadText(".class Third\n.set marker2 3\n", "Third"), 0);
    EXPECT_EQ(files.firstError(), "2Bad file format in (memory)");
}

} // namespace
