// The VM life cycle: the boot argument list and the choice of boot method, a class that boots
// nothing, a class loaded before the boot, unboot after a normal run and after a script error, the
// scripts stopped at an error on the way out, the high-water marks at shutdown, and the live
// counters.
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "foundation/ConfigChain.h"
#include "foundation/PeluPrefs.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const char* const kArgumentsMain = R"(
.class Main
.method boot(C[[)V script static
.locals CHAR[][]
.args 1
  push_local 1
  syscall 990001
  end
.method unboot()V script static
  push_int8 9
  syscall 990001
  end
)";

std::vector<std::string> bootArguments(uint32_t list)
{
    std::vector<std::string> texts;
    VeskoArrayInfo info = vmGetArrayInfo(list);
    for (int32_t i = info.lo; i <= info.hi; ++i)
        texts.push_back(vmStringChars(vmArrayGet(list, i)));
    return texts;
}

class VmLifeCycleTest : public testing::Test {
protected:
    void SetUp() override { registerTestNatives(); }

    ScriptWorld world;
};

TEST_F(VmLifeCycleTest, BootPassesTheArgumentStrings)
{
    world.files.write("Main.sob", kArgumentsMain);
    struct Case {
        const char* parameters;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        { nullptr, {} },
        { "\xFFone\xFFtwo words\xFF\xFFthree\xFF", { "one", "two words", "three" } },
        { "single", { "single" } },
    };
    for (const Case& c : cases) {
        recordedValues.clear();
        EXPECT_EQ(vmBoot(nullptr, c.parameters), 0);
        ASSERT_EQ(recordedValues.size(), 1u);
        EXPECT_EQ(recordedValues[0].type, uint32_t(VESKO_STRING_LIST));
        VeskoArrayInfo info = vmGetArrayInfo(recordedValues[0].payload);
        EXPECT_EQ(info.lo, 1);
        EXPECT_EQ(info.type, uint32_t(VESKO_STRING));
        EXPECT_EQ(bootArguments(recordedValues[0].payload), c.arguments);
        EXPECT_EQ(vmStackDepth(), 0);
    }
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(VmLifeCycleTest, TheBootMethodFallsBackAndMissingClassesAreReported)
{
    world.files.write("Plain.sob", ".class Plain\n.method boot()V script static\n  push_int8 4\n  syscall 990001\n  end\n");
    world.files.write("Bootless.sob", ".class Bootless\n.method other()V script static\n  end\n");
    EXPECT_EQ(vmBoot("Plain", "a\xFF" "b"), 0);
    EXPECT_EQ(recordedValues.size(), 1u);
    EXPECT_EQ(vmStackDepth(), 0);
    EXPECT_EQ(world.errors(), std::vector<std::string> {});

    EXPECT_EQ(vmBoot("Bootless", nullptr), -1);
    EXPECT_EQ(vmStackDepth(), 0);
    EXPECT_EQ(world.errors(),
        std::vector<std::string> { "Class Bootless has no boot method: neither boot(C[[)V nor boot()V" });
    world.clearReports();

    EXPECT_EQ(vmBoot("Nowhere", nullptr), -1);
    EXPECT_EQ(vmStackDepth(), 0);
    // Each of the two starts looks the class up with reporting on.
    EXPECT_EQ(world.errors(),
        (std::vector<std::string> { "Class file Nowhere does not exist", "Can't find class Nowhere",
            "Class file Nowhere does not exist", "Can't find class Nowhere" }));
}

// Only a class that neither has nor inherits a boot method is reported, by the name of the class
// the start found (the first loaded of the names equal ignoring case); a boot method that fails
// or returns at once says no more than before.
TEST_F(VmLifeCycleTest, AClassThatBootsNothingIsReportedByTheNameItWasFoundUnder)
{
    struct Case {
        const char* what;
        const char* fileName;
        const char* text;
        const char* booted;
        int result;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        { "a start method only", "noboot.sob",
            ".class noboot\n.method start(C[[)V script static\n.locals CHAR[][]\n.args 1\n  end\n", "noboot", -1,
            { "Class noboot has no boot method: neither boot(C[[)V nor boot()V" } },
        { "a helper named alike first", "pond.sob",
            ".class Pond\n.method swim()V script static\n  end\n.class pond\n.method boot()V script static\n  end\n",
            "pond", -1, { "Class Pond has no boot method: neither boot(C[[)V nor boot()V" } },
        { "an inherited boot", "heir.sob",
            ".class base\n.method boot()V script static\n  push_int8 5\n  syscall 990001\n  end\n"
            ".class heir\n.parent base\n",
            "heir", 0, {} },
        { "a boot that is no script", "plain.sob", ".class plain\n.method boot()V static\n  return\n", "plain", 0,
            { "Script @2 called as a method\n" } },
        { "a boot that returns at once", "quick.sob", ".class quick\n.method boot()V script static\n  end\n", "quick",
            0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.clearReports();
        world.files.write(c.fileName, c.text);
        EXPECT_EQ(vmBoot(c.booted, nullptr), c.result);
        EXPECT_EQ(vmStackDepth(), 0);
        EXPECT_EQ(world.errors(), c.errors);
    }
}

// The debugger's breakpoints may load the first class's file before the boot: the boot takes the
// class loaded, and the table holds each class of the file once.
TEST_F(VmLifeCycleTest, ABootFindsTheClassLoadedBeforeIt)
{
    world.files.write("Main.sob", std::string(kArgumentsMain) + ".class Helper\n.method help()V\n  return\n");
    const int loaded = findOrLoadClass("main", 0);
    ASSERT_NE(loaded, 0);
    const int classes = vmClassCount();
    recordedValues.clear();
    EXPECT_EQ(vmBoot(nullptr, nullptr), 0);
    EXPECT_EQ(recordedValues.size(), 1u);
    EXPECT_EQ(vmClassCount(), classes);
    EXPECT_EQ(vmBootClass(), loaded);
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

TEST_F(VmLifeCycleTest, UnbootRunsOnlyAfterABootAndWithoutAScriptError)
{
    EXPECT_EQ(vmUnboot(), 0);
    world.files.write("Main.sob", kArgumentsMain);
    vmBoot(nullptr, nullptr);
    RecordingDebugger& debugger = world.attachDebugger();
    debugger.state = DEBUG_OPCODE_TRACE | DEBUG_STEP;
    recordedValues.clear();
    EXPECT_EQ(vmUnboot(), 0);
    EXPECT_EQ(debugger.state, 0u); // no traces or steps during shutdown
    ASSERT_EQ(recordedValues.size(), 1u);
    EXPECT_EQ(recordedValues[0].payload, 9u);

    recordedValues.clear();
    scriptError("a script went wrong");
    EXPECT_EQ(vmUnboot(), 1);
    EXPECT_TRUE(recordedValues.empty());
}

// The application's logger on the way out: an error there ends the program, which is ending
// already, and stops the scripts that run.
class StoppingLogger : public ScriptLogger {
public:
    void onError(int code, const char* text) override
    {
        ScriptLogger::onError(code, text);
        vmStopScripts();
    }
};

// Scripts stopped at an error in unboot()V run no further instruction: neither the rest of the
// method that failed nor that of its callers, nor the method that an instruction calls or starts
// after its report ("Static call of object script", "Static start of object script"). Once the
// unboot is over, a method started afterwards (the shutdown callback) runs.
TEST_F(VmLifeCycleTest, AStopAtAnErrorInUnbootRunsNoLaterInstructionOfIt)
{
    const std::string methods = R"(
.method objectMethod()V
  push_int8 3
  syscall 990001
  end
.method objectScript()V script
  push_int8 4
  syscall 990001
  end
.method fail()V static
.locals CHAR[]
  push_int8 1
  syscall 990001
  push_local 1
  strlen
  push_int8 2
  syscall 990001
  end
.method afterwards()V script static
  push_int8 9
  syscall 990001
  end
.method boot()V script static
  end
.method unboot()V script static
)";
    struct Case {
        const char* failing;
        std::vector<uint32_t> recorded;
        const char* error;
    };
    const Case cases[] = {
        { "  call_static fail()V\n", { 1 }, "Array handle 0 out of range" },
        { "  call_static objectMethod()V\n", {}, "Static call of object script" },
        { "  start_static 1 objectScript()V\n", {}, "Static start of object script" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        world.files.write(
            "Leaving.sob", ".class Leaving\n" + methods + c.failing + "  push_int8 5\n  syscall 990001\n  end\n");
        ASSERT_EQ(vmBoot("Leaving", nullptr), 0);
        StoppingLogger logger;
        recordedValues.clear();
        EXPECT_EQ(vmUnboot(), 0);
        std::vector<uint32_t> recorded;
        for (const CVeskoValue& value : recordedValues)
            recorded.push_back(value.payload);
        EXPECT_EQ(recorded, c.recorded);
        ASSERT_FALSE(logger.reports.empty());
        EXPECT_EQ(logger.reports[0].text.find(c.error), 0u) << logger.reports[0].text;

        recordedValues.clear();
        world.start("Leaving", "afterwards()V");
        ASSERT_EQ(recordedValues.size(), 1u);
        EXPECT_EQ(recordedValues[0].payload, 9u);
        vmReset();
    }
}

TEST_F(VmLifeCycleTest, ShutdownWritesTheHighWaterMarksWhenAsked)
{
    struct Case {
        const char* ini;
        bool written;
    };
    for (const Case& c : { Case { "[VeskoDebug]\nWriteHWMs=1\n", true }, Case { "[Other]\nx=1\n", false } }) {
        std::string path = world.files.dir / "user.ini";
        std::ofstream(path) << c.ini;
        CPeluPrefs user;
        user.open(path.c_str());
        CConfigChain chain;
        chain.addProvider(&user);
        setEngineConfigChain(&chain);
        vmNewArray(VESKO_INT32, 1, 2);
        vmShutdown();
        setEngineConfigChain(nullptr);
        for (const char* key : { "HWM ObjectHandles", "HWM ClassHandles", "HWM ArrayHandles", "HWM CVeskoMethod",
                 "HWM CVeskoArray", "HWM CVeskoObject", "HWM CVeskoThread" })
            EXPECT_EQ(user.getInt("VeskoDebug", key, -7) >= 0, c.written) << key;
        EXPECT_EQ(user.getInt("VeskoDebug", "HWM Total Memory", -7), c.written ? -1 : -7);
        if (c.written) {
            EXPECT_GE(user.getInt("VeskoDebug", "HWM ArrayHandles", 0), 1);
        }
        EXPECT_EQ(vmCountArrays(), 0);
    }
}

TEST_F(VmLifeCycleTest, ShutdownReleasesEverythingWithoutRunningScripts)
{
    int cls = world.load(R"(
.class Doomed
.method _delete_()V
  syscall 990003
  end
)", "Doomed");
    vmNewObject(static_cast<uint32_t>(cls), nullptr);
    vmNewObject(static_cast<uint32_t>(cls), nullptr);
    vmNewStringFrom("left over");
    EXPECT_EQ(vmCountObjects(), 2);
    EXPECT_EQ(vmCountArrays(), 1);
    EXPECT_EQ(vmClassCount(), 2);
    vmShutdown();
    EXPECT_EQ(vmCountObjects(), 0);
    EXPECT_EQ(vmCountArrays(), 0);
    EXPECT_EQ(countedCalls, 0);
}

// A reset leaves the machine as a process starts it, whatever the run before it left behind: a
// thread waiting in the middle of its method, objects, strings, values on the stack, a script
// error, a debugger, the profiler and a collection interval.
TEST_F(VmLifeCycleTest, ResetLeavesTheMachineAsAtStart)
{
    const int emptyTable = vmClassCount();
    const char* const waiting = R"(
.class Waiting
.method run()V script static
  breakhere
  end
)";
    const int cls = world.load(waiting, "Waiting");
    EXPECT_NE(world.start("Waiting", "run()V"), 0);
    vmNewObject(static_cast<uint32_t>(cls), nullptr);
    vmNewStringFrom("left over");
    vmPushInt(7);
    scriptError("a fault");
    world.attachDebugger();
    vmProfilerOn = true;
    vmGcInterval = 3;
    ASSERT_NE(CVeskoScheduler::head(), nullptr);

    vmReset();
    EXPECT_EQ(vmClassCount(), emptyTable);
    EXPECT_EQ(CVeskoScheduler::head(), nullptr);
    EXPECT_EQ(vmCountObjects(), 0);
    EXPECT_EQ(vmCountArrays(), 0);
    EXPECT_EQ(vmStackDepth(), 0);
    EXPECT_EQ(vmErrorFlag, 0);
    EXPECT_EQ(vmDebugger, nullptr);
    EXPECT_FALSE(vmProfilerOn);
    EXPECT_EQ(vmGcInterval, 0);
    EXPECT_EQ(vmCurrentMethod, nullptr);
    EXPECT_EQ(vmCallDepth, 0);
    EXPECT_EQ(vmNestingDepth, 0);
    // The class loads anew.
    EXPECT_NE(world.load(waiting, "Waiting"), 0);
}

}
