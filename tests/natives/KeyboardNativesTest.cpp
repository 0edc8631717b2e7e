// The Keyboard natives: the family's numbers and names, the key queue read, tested and refilled in
// its order (also through a title's syscalls), the stubs' fixed results, and printing to the
// debugger's console as plain text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/NativeArgs.h"
#include "natives/KeyboardNatives.h"
#include "shell/Engine.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "vm/ScriptError.h"

namespace {

TEST(KeyboardNatives, RegisterExactlyTheFamilysNumbers)
{
    NativesWorld world;
    const std::vector<int> expected = { 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009, 10010 };
    EXPECT_EQ(registeredNumbersOf(1), expected);
    const std::vector<std::pair<int, const char*>> names = { { 10001, "Keyboard:getKey" },
        { 10004, "Keyboard:keyAvailable" }, { 10009, "Keyboard:ungetKey" }, { 10010, "Keyboard:print" } };
    for (const auto& [number, name] : names)
        EXPECT_STREQ(nativeName(number), name);
    for (int unnamed : { 10002, 10003, 10005, 10006, 10007, 10008 })
        EXPECT_EQ(nativeName(unnamed), nullptr) << unnamed;
}

// None needs the main window: the queue works without one.
TEST(KeyboardNatives, TheKeyQueueInItsOrder)
{
    NativesWorld world;
    EXPECT_EQ(callForInt(10001, {}), 0); // empty queue
    EXPECT_EQ(callForInt(10004, {}), 0);

    callNative(10009, intArgs({ 65 }));
    EXPECT_EQ(callForInt(10004, {}), 1);
    EXPECT_EQ(callForInt(10001, {}), 65);

    // A key put back goes behind the keys already waiting; 0 is not queued.
    world.engine().pushKey(200);
    callNative(10009, intArgs({ 66 }));
    callNative(10009, intArgs({ 0 }));
    EXPECT_EQ(callForInt(10001, {}), 200);
    EXPECT_EQ(callForInt(10001, {}), 66);
    EXPECT_EQ(callForInt(10004, {}), 0);
    EXPECT_TRUE(world.reports.errors().empty());

    // The same through a title's syscalls: ungetKey(90), keyAvailable, getKey, getKey.
    MethodRunner runner;
    MethodOutcome outcome = runner.run("", "", "push_int32 90|syscall 10009|syscall 10004|syscall 990001|"
                                               "syscall 10001|syscall 990001|syscall 10001|syscall 990001");
    EXPECT_EQ(outcome.values, intArgs({ 1, 90, 0 }));
    EXPECT_TRUE(outcome.errors.empty());
}

// A script machine run without an engine (as the tools run one) has no key queue: it reads as
// empty and takes nothing.
TEST(KeyboardNatives, WithoutAnEngineTheQueueIsEmpty)
{
    registerKeyboardNatives();
    ASSERT_EQ(getEngine(), nullptr);
    EXPECT_TRUE(callNative(10009, intArgs({ 65 })).empty());
    EXPECT_EQ(callForInt(10004, {}), 0);
    EXPECT_EQ(callForInt(10001, {}), 0);
}

TEST(KeyboardNatives, TheStubsLeaveTheirFixedResults)
{
    NativesWorld world;
    const std::vector<CVeskoValue> nullString = callNative(10002, {});
    ASSERT_EQ(nullString.size(), 1u);
    EXPECT_EQ(nullString[0].payload, 0u);
    EXPECT_TRUE(callNative(10003, { textArg("ignored") }).empty());
    EXPECT_EQ(callNative(10006, {}), intArgs({ 0 }));
    for (int empty : { 10005, 10007, 10008 })
        EXPECT_TRUE(callNative(empty, { intArg(7) }).size() == 1) << empty; // pops nothing
}

// The text reaches the console with the flags 200 as it is ("%s" printed, not interpreted), cut at
// 1023 characters; the newline follows with the flags 0. Without a debugger nothing happens.
TEST(KeyboardNatives, PrintWritesPlainTextToTheDebuggersConsole)
{
    NativesWorld world;
    MethodRunner runner;
    RecordingDebugger& debugger = runner.world.attachDebugger();
    callNative(10010, { textArg("100%s done %n"), intArg(1) });
    callNative(10010, { textArg(nullptr), intArg(0) });
    callNative(10010, { textArg(std::string(1500, 'x').c_str()), intArg(0) });
    EXPECT_EQ(debugger.console, "100%s done %n\n" + std::string(1023, 'x'));
    EXPECT_EQ(debugger.flagsUsed, (std::vector<uint32_t> { 200, 0, 200, 200 }));

    const std::string before = debugger.console;
    vmDebugger = nullptr;
    EXPECT_TRUE(callNative(10010, { textArg("unseen"), intArg(1) }).empty());
    EXPECT_EQ(debugger.console, before);
}

}
