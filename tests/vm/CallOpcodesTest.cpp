// The synchronous call opcodes end to end: calls of a class's own methods, of inherited bodies and
// of other classes, and every case that leaves the direct route for the general one (wrong call
// mode, scripts, missing arguments, large frames, dead receivers, collection before each call).
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/GarbageCollector.h"
#include "vm/Interpreter.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fifty declared locals: a frame that keeps its locals on the heap.
std::string fiftyLocals()
{
    std::string text = ".locals";
    for (int i = 0; i < 50; ++i)
        text += " INT32";
    return text + "\n";
}

const std::string kClasses = R"(
.class P
.method inherited(I)I
.locals INT32
.args 1
  push_local 1
  push_int8 100
  add_int
  return
.class Other
.method helper(I)I static
.locals INT32
.args 1
  push_local 1
  push_int8 3
  mul_int
  return
.class T
.parent P
.inherit inherited(I)I
.member total INT32 0
.method sum(II)I static
.locals INT32 INT32
.args 2
  push_local 1
  push_local 2
  sub_int
  return
.method add(I)V
.locals INT32
.args 1
  push_me total
  push_local 1
  add_int
  pop_me total
  return
.method twice(I)I
.locals INT32
.args 1
  push_local 1
  call_me add(I)V
  push_local 1
  call_me add(I)V
  push_me total
  return
.method started(I)V script static
.locals INT32
.args 1
  end
.method wide(I)I static
)" + fiftyLocals() + R"(.args 1
  push_local 1
  push_local 50
  add_int
  return
.method fact(I)I static
.locals INT32
.args 1
  push_local 1
  push_int8 2
  lt_int
  if_eq base
  push_local 1
  push_local 1
  push_int8 1
  sub_int
  call_static fact(I)I
  mul_int
  return
base:
  push_int8 1
  return
)";

// Native 990010 sets the collection interval to the int it pops.
constexpr int NATIVE_SET_GC_INTERVAL = 990010;

void setGcIntervalNative()
{
    vmGcInterval = vmPopInt();
}

struct CallCase {
    const char* name;
    const char* body; // the lines of T's run()V
    int gcInterval;
    std::vector<int32_t> recorded;
    std::vector<std::string> errors; // "*" in an error stands for an object handle
};

TEST(CallOpcodes, CallsGiveTheSameResultsOnEveryRoute)
{
    const CallCase cases[] = {
        { "static call of an own method", "push_int8 9|push_int8 4|call_static sum(II)I|syscall 990001", 0, { 5 }, {} },
        { "recursion", "push_int8 6|call_static fact(I)I|syscall 990001", 0, { 720 }, {} },
        { "object calls and call_me", "new T|dup|push_int8 5|swap|call_method twice(I)I|syscall 990001|push_member total|syscall 990001",
            0, { 10, 10 }, {} },
        { "inherited body", "push_int8 1|new T|call_method inherited(I)I|syscall 990001", 0, { 101 }, {} },
        { "static call of another class", "push_int8 7|call_static Other.helper(I)I|syscall 990001", 0, { 21 }, {} },
        { "heap locals", "push_int8 8|call_static wide(I)I|syscall 990001", 0, { 8 }, {} },
        // A call of the other kind than the method's runs nothing of it: its arguments stay.
        { "object call of a static method", "push_int8 3|push_int8 1|new T|call_method sum(II)I|syscall 990001", 0, { 1 },
            { "Object call of static method @5" } },
        { "static call of an object method", "push_int8 3|call_static add(I)V|syscall 990001", 0, { 3 },
            { "Static call of object script @6" } },
        { "script called as a method", "push_int8 3|call_static started(I)V|syscall 990001", 0, { 3 },
            { "Method @8 called as a script\n" } },
        { "missing argument", "push_int8 9|call_static sum(II)I|syscall 990001", 0, { -9 },
            { "Stack underflow", "Illegal variable type" } },
        { "missing arguments of a large frame", "call_static wide(I)I|syscall 990001", 0, { 0 },
            { "Stack underflow", "Illegal variable type" } },
        { "receiver collected before the call", "push_int8 1|new T|call_method add(I)V|push_int8 2|syscall 990001", -2, { 2 },
            { "Object handle * was deleted" } },
        { "collection before each call keeps results", "push_int8 5|call_static fact(I)I|syscall 990001", -2, { 120 }, {} },
        { "collection before each call turned on by a native",
            "push_int8 1|new T|call_method add(I)V|push_int32 -2|syscall 990010|push_int8 1|new T|call_method add(I)V|"
            "push_int8 2|syscall 990001", 0, { 2 }, { "Object handle * was deleted" } },
        // A ref that took the direct route once still has its receiver checked on every call.
        { "receiver of another class after a direct call",
            "push_int8 1|new T|call_method add(I)V|push_int8 2|new P|call_method add(I)V|push_int8 3|syscall 990001", 0, { 3 },
            { "Can't find method add(I)V in class P (*)" } },
        { "receiver deleted after a direct call",
            "new T|dup|dup|push_int8 1|swap|call_method add(I)V|delete|push_int8 2|swap|call_method add(I)V|"
            "push_int8 3|syscall 990001", 0, { 3 }, { "Object handle * was deleted" } },
    };
    for (const CallCase& c : cases) {
        ScriptWorld caseWorld;
        std::string text = kClasses + ".method run()V script static\n  ";
        for (const char* p = c.body; *p; ++p)
            text += *p == '|' ? std::string("\n  ") : std::string(1, *p);
        text += "\n  end\n";
        caseWorld.load(text, "T");
        registerTestNatives();
        registerSyscall(NATIVE_SET_GC_INTERVAL, setGcIntervalNative);
        vmGcInterval = c.gcInterval;
        caseWorld.start("T", "run()V");
        vmGcInterval = 0;
        EXPECT_EQ(recordedInts(), c.recorded) << c.name;
        std::vector<std::string> errors = caseWorld.errors();
        // An object's handle depends on the handles used before: "*" stands for any number.
        for (size_t i = 0; i < errors.size() && i < c.errors.size(); ++i) {
            const std::string& pattern = c.errors[i];
            const size_t star = pattern.find('*');
            if (star == std::string::npos || errors[i].size() < pattern.size())
                continue;
            const std::string tail = pattern.substr(star + 1);
            if (errors[i].compare(0, star, pattern, 0, star) == 0
                && errors[i].compare(errors[i].size() - tail.size(), tail.size(), tail) == 0)
                errors[i] = pattern;
        }
        EXPECT_EQ(errors, c.errors) << c.name;
        EXPECT_EQ(vmCallDepth, 0) << c.name;
        EXPECT_EQ(vmNestingDepth, 0) << c.name;
    }
}

} // namespace
