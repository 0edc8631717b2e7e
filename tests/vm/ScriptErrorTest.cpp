// The script reporters: the error flag, the 1023-character cut, texts passed as data, warnings
// that reach only a debugger.
#include "support/ScriptReports.h"
#include "vm/ScriptError.h"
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

}
