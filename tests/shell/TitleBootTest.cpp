// The engine executable booting a title's class: a class without a boot method is reported and the
// run ends with status 1, with the debugger too; and a saved breakpoint, which loads the class
// file before the boot, leaves each class of it loaded once, the one that runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/TitleSession.h"

namespace {

const char* const kSettings = "[Video]\r\nDevice=GDI\r\n";

// A title class with a script method to start, but no boot method.
std::string bootlessSource(const std::string& name)
{
    return ".class " + name + R"(
.method start(C[[)V script static
.locals CHAR[][]
.args 1
  push_string "started"
  debugprint
  push_int8 0
  quit
  end
)";
}

std::string bootlessMessage(const std::string& name)
{
    return "Class " + name + " has no boot method: neither boot(C[[)V nor boot()V";
}

TEST(TitleBoot, AClassWithoutABootMethodIsReportedAndEndsTheRun)
{
    struct Case {
        const char* what;
        const char* className;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        { "named like the executable", "t", {} },
        { "named with -p", "noboot", { "-p", "noboot" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder
            = makeTitleFolder(c.className, titleLumps(c.className, kSettings, bootlessSource(c.className)));
        if (!std::filesystem::exists(folder + "/t"))
            std::filesystem::create_symlink(engineExecutable(), folder + "/t");
        const EngineRun run = runTitle(folder, "t", c.arguments, {}, 30);
        ASSERT_FALSE(run.timedOut) << run.errorOutput;
        EXPECT_EQ(run.exitStatus, 1) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(bootlessMessage(c.className) + "\n"), std::string::npos) << run.errorOutput;
        EXPECT_EQ(run.errorOutput.find("started"), std::string::npos) << run.errorOutput;
    }
}

TEST(TitleBoot, UnderTheDebuggerAClassWithoutABootMethodIsReportedAndEndsTheRun)
{
    const std::string folder = makeTitleFolder("t", titleLumps("t", kSettings, bootlessSource("t")));
    TitleSession title(folder, "t", { "-d" });
    title.closeInput();
    EXPECT_EQ(title.finish(30), 1) << title.output();
    EXPECT_NE(title.output().find("Error: " + bootlessMessage("t") + "\n"), std::string::npos) << title.output();
}

// The file's first class is a helper whose initialiser sets its static; the title's class copies
// that static into its own at offset 0, prints at 10 and quits at 16.
const char* const kTwoClasses = R"(
.class helper
.static ready INT32 0
.method _static_()V script static
  push_int8 7
  pop_static ready
  end
.class t
.static copied INT32 0
.method boot()V script static
  push_static helper.ready
  pop_static copied
  push_string "t: copied"
  debugprint
  push_int8 0
  quit
.trace
$t.vsk
#20#0#copied = helper.ready
#21#10#print "t: copied"
#22#16#quit
#23#100#
%
.endtrace
)";

TEST(TitleBoot, ASavedBreakpointLeavesEachClassLoadedOnce)
{
    const std::string folder = makeTitleFolder("t", titleLumps("t", kSettings, kTwoClasses));
    writeHostFile(folder + "/breakpoints.info", "[BreakPoints]\r\nBreakPoint1=t.vsk,t,1\r\n");
    TitleSession title(folder, "t", { "-d" });
    // The breakpoint stops the class that runs.
    ASSERT_TRUE(title.waitFor("Paused in t line 21: print \"t: copied\"\n")) << title.output();
    title.send("class");
    title.send("r");
    ASSERT_TRUE(title.waitFor("t: copied\n")) << title.output();
    EXPECT_EQ(title.finish(), 0) << title.output();
    EXPECT_NE(title.output().find("Class 2000001 \"helper\" from 0\n helper:ready = (INT32) 7\n"
                                  "Class 2000002 \"t\" from 0\n t:copied = (INT32) 7\n"
                                  "Total Classes = 2\n"),
        std::string::npos)
        << title.output();
}

} // namespace
