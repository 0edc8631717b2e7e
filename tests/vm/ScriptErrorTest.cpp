// The script reporters: the error flag, the 1023-character cut, texts passed as data, warnings
// that reach only a debugger, and the place of an error handed to the place hook.
#include "support/ScriptReports.h"
#include "support/ScriptWorld.h"
#include "vm/ScriptError.h"
#include "vm/ScriptErrorPlace.h"
#include "vm/VeskoStack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST(ScriptError, SetsTheFlagAndReachesTheLogger)
{
    ScriptReports reports;
    EXPECT_EQ(vmErrorFlag, 0);
    scriptError("Array handle %d was deleted", 4000012);
    EXPECT_EQ(vmErrorFlag, 1);
    EXPECT_THAT(reports.errors(), ElementsAre("Array handle 4000012 was deleted"));
    EXPECT_EQ(getLogger()->lastCode(), -1);
    EXPECT_STREQ(getLogger()->lastMessage(), "Array handle 4000012 was deleted");
}

TEST(ScriptError, LongTextsAreCutTo1023Characters)
{
    ScriptReports reports;
    std::string longText(1500, 'e');
    scriptError("%s", longText.c_str());
    scriptTrace("%s", longText.c_str());
    vmDefaultStack.error("%s", longText.c_str());
    ASSERT_EQ(reports.errors().size(), 2u);
    EXPECT_EQ(reports.errors()[0], longText.substr(0, 1023));
    EXPECT_EQ(reports.errors()[1], longText.substr(0, 1023));
    EXPECT_THAT(reports.traces(), ElementsAre(longText.substr(0, 1023)));
}

TEST(ScriptError, ScriptTextsAreShownUnchanged)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    const char* scriptText = "100% of %s and %n";
    scriptError("Member variable %s not found in class %s", scriptText, "Main");
    scriptWarning("Object %s already deleted", scriptText);
    scriptTrace("%s", scriptText);
    vmDefaultStack.error("%s", scriptText);
    EXPECT_THAT(reports.errors(),
        ElementsAre("Member variable 100% of %s and %n not found in class Main", "100% of %s and %n"));
    EXPECT_THAT(reports.warnings(), ElementsAre("Object 100% of %s and %n already deleted"));
    EXPECT_THAT(reports.traces(), ElementsAre("100% of %s and %n"));
}

TEST(ScriptError, WarningsNeedADebugger)
{
    {
        ScriptReports reports;
        scriptWarning("Garbage collecting from lump controller\n");
        EXPECT_THAT(reports.warnings(), IsEmpty());
        EXPECT_THAT(reports.errors(), IsEmpty());
        EXPECT_EQ(vmErrorFlag, 0);
        EXPECT_EQ(getLogger()->lastCode(), 0);
    }
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    scriptWarning("Object %d already deleted", 3000001);
    EXPECT_THAT(reports.warnings(), ElementsAre("Object 3000001 already deleted"));
    EXPECT_EQ(vmErrorFlag, 0);
}

// Traced: push_int8 at 0, pop_local 2, push_local 7 (the error: local 5 of 1), pop_local 12, end
// 17, with a trace record for each line. Bare: push_int32 at 0, push_local 5 (the error), with a
// trace that names no line; its erring method runs as a call from another method.
const char* const PLACES = R"(
.class Traced
.method run()V script static
.locals INT32
  push_int8 1
  pop_local 1
  push_local 5
  pop_local 1
  end
.trace
$traced.vsk
#30#0#x = 1
#31#7#y = z
#32#17#
%
.endtrace
.class Bare
.method inner()V static
.locals INT32
  push_int32 70000
  push_local 5
  add_int
  pop_local 1
  end
.method outer()V script static
  call_static inner()V
  end
.trace
$bare.vsk
%
.endtrace
)";

std::vector<std::string> places;

void recordPlace(const std::string& place)
{
    places.push_back(place);
}

TEST(ScriptErrorPlace, NamesTheMethodAndTheSourceLineOrTheInstructionsOffset)
{
    struct Case {
        const char* className;
        const char* method;
        bool debugger; // the debug loop runs the method, else the plain loop
        const char* place;
    };
    const Case cases[] = {
        { "Traced", "run()V", false, "Script error in Traced:run()V at line 31" },
        { "Traced", "run()V", true, "Script error in Traced:run()V at line 31" },
        { "Bare", "outer()V", false, "Script error in Bare:inner()V at code offset 5" },
        { "Bare", "outer()V", true, "Script error in Bare:inner()V at code offset 5" },
    };
    setScriptErrorPlaceHook(recordPlace);
    for (const Case& c : cases) {
        ScriptWorld world;
        world.load(PLACES, "Traced");
        if (c.debugger)
            world.attachDebugger();
        places.clear();
        world.start(c.className, c.method);
        EXPECT_EQ(places, std::vector<std::string> { c.place }) << c.className << (c.debugger ? " debugged" : "");
        // The report itself is the one it always was.
        EXPECT_EQ(world.errors(), std::vector<std::string> { "Local variable 5 out of range (0..1)" });
    }
    // No script method runs: there is no place to give.
    places.clear();
    {
        ScriptWorld world;
        scriptError("Class file %s does not exist", "Nowhere");
        EXPECT_EQ(world.errors(), std::vector<std::string> { "Class file Nowhere does not exist" });
    }
    EXPECT_EQ(places, std::vector<std::string> {});
    setScriptErrorPlaceHook(nullptr);
}

}
