// The README's "Making a title of your own", followed literally: every shell block of that section
// runs, in order, in a fresh folder (with this build as the engine's build folder), and the title it
// makes runs to its own quit; the developer-mode start the section mentions works on the same folder.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/CommandOutput.h"
#include "support/FileTestKit.h"

namespace {

// The shell blocks of the README section under heading, joined in order.
std::string shellStepsOf(const std::string& heading)
{
    std::ifstream in(std::string(GORVAX_SOURCE_DIR) + "/README.md");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return {};
    const size_t end = text.find("\n## ", start + heading.size() + 1);
    const std::string section = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    static const std::regex block("```sh\n([^`]*)```");
    std::string steps;
    for (std::sregex_iterator at(section.begin(), section.end(), block), none; at != none; ++at)
        steps += (*at)[1].str();
    return steps;
}

TEST(OwnTitleSteps, TheReadmeStepsMakeATitleThatRuns)
{
    const std::string steps = shellStepsOf("## Making a title of your own");
    ASSERT_NE(steps.find("./mytitle 100"), std::string::npos) << steps;
    const std::string folder = makeTestFolder();
    writeHostFile(folder + "/steps.sh", steps);
    const std::string environment
        = "GORVAX_BUILD='" + std::string(GORVAX_BINARY_DIR) + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
    const std::string output = commandOutput(
        "cd '" + folder + "' && env " + environment + " bash -euo pipefail steps.sh 2>&1; echo \"status $?\"");
    EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
    const size_t hello = output.find("mytitle: hello, world\n");
    const size_t goodbye = output.find("mytitle: goodbye after 100 frames\n");
    const size_t unboot = output.find("mytitle: unboot\n");
    ASSERT_NE(hello, std::string::npos) << output;
    ASSERT_NE(goodbye, std::string::npos) << output;
    ASSERT_NE(unboot, std::string::npos) << output;
    EXPECT_LT(hello, goodbye);
    EXPECT_LT(goodbye, unboot);

    const std::string developer = commandOutput(
        "cd '" + folder + "/mytitle' && env " + environment + " ./mytitle -a mytitle 5 2>&1; echo \"status $?\"");
    EXPECT_NE(developer.find("Using assets in seperate file mode\n"), std::string::npos) << developer;
    EXPECT_NE(developer.find("mytitle: goodbye after 5 frames\n"), std::string::npos) << developer;
    EXPECT_TRUE(developer.ends_with("\nstatus 0\n")) << developer;
}

}
