// docs/examples.md, followed literally: the shell blocks of each section run in order from a fresh
// folder standing in for the checkout, with this build as the engine's build folder, private user
// folders, Debian's Python first on the path and the test's registration of the ODBC drivers (their
// packages are the tests' own, so the SQLite section's install step finds its package and installs
// nothing); they end with status 0, and what they print holds the lines of the section's text blocks
// in order. The network section's two titles talk on a port of 127.0.0.1 that was free, its HTTP
// section's title with Python's web server.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/DocumentBlocks.h"
#include "support/DocumentSteps.h"
#include "support/NetEvents.h"
#include "support/OdbcDrivers.h"

namespace {

struct Section {
    const char* heading;
    const char* name; // the test's
};

void PrintTo(const Section& section, std::ostream* out)
{
    *out << section.heading;
}

class ExamplesPageSteps : public testing::TestWithParam<Section> { };

TEST_P(ExamplesPageSteps, RunAsWrittenAndPrintWhatThePageShows)
{
    std::string error;
    ASSERT_TRUE(registerOdbcDrivers(error)) << error;
    const std::string page = "docs/examples.md";
    const std::string steps = blocksOf(page, GetParam().heading, "sh");
    const std::vector<std::string> shown = linesOf(blocksOf(page, GetParam().heading, "text"));
    ASSERT_FALSE(steps.empty());
    ASSERT_FALSE(shown.empty());
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);

    const std::string output = runDocumentSteps(steps, "BOARD_PORT=" + std::to_string(port)).output;
    EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
    EXPECT_NE(findInOrder(output, shown), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Sections, ExamplesPageSteps,
    testing::Values(Section { "## Two titles over the object protocol", "ObjectProtocol" },
        Section { "## A SQLite database over ODBC", "Sqlite" }, Section { "## An HTTP GET", "HttpGet" }),
    [](const testing::TestParamInfo<Section>& info) { return std::string(info.param.name); });

}
