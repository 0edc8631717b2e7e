// The README's "Making a title of your own" and "Writing a title", followed literally: every shell
// block of a section runs, in order, in a fresh folder (with this build as the engine's build
// folder), and the title it makes runs to its own quit; the developer-mode start the first section
// mentions works on the same folder, and the debugging session the second shows is typed into the
// title it made, answering as shown, and then piped into it in one write, answering the same.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/TitleSession.h"

namespace {

// The blocks of the given language (sh, text) of the README section under heading, joined in order.
std::string blocksOf(const std::string& heading, const std::string& language)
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
    const std::regex block("```" + language + "\n([^`]*)```");
    std::string steps;
    for (std::sregex_iterator at(section.begin(), section.end(), block), none; at != none; ++at)
        steps += (*at)[1].str();
    return steps;
}

TEST(OwnTitleSteps, TheReadmeStepsMakeATitleThatRuns)
{
    const std::string steps = blocksOf("## Making a title of your own", "sh");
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

// Where each of the lines appears in output, in order; npos from the first that does not.
size_t findInOrder(const std::string& output, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        at = output.find(line, at);
        if (at == std::string::npos)
            return at;
        at += line.size();
    }
    return at;
}

TEST(OwnTitleSteps, TheReadmeTitleIsWrittenPlayedByItsKeysAndDebuggedAsShown)
{
    const std::string heading = "## Writing a title";
    const std::string steps = blocksOf(heading, "sh");
    ASSERT_NE(steps.find("./mygame 206 206 206 207 27\n"), std::string::npos) << steps;
    const std::string folder = makeTestFolder();
    writeHostFile(folder + "/steps.sh", steps);
    const std::string environment = "GORVAX_BUILD='" + std::string(GORVAX_BINARY_DIR) + "' GORVAX_SOURCE='"
        + std::string(GORVAX_SOURCE_DIR) + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME='" + folder
        + "/data' XDG_CONFIG_HOME='" + folder + "/config' XDG_RUNTIME_DIR='" + folder + "/run'";
    const std::string output = commandOutput("cd '" + folder + "' && mkdir -p run && env " + environment
        + " bash -euo pipefail steps.sh 2>&1; echo \"status $?\"");
    EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
    // Right three times, down once, Escape.
    EXPECT_NE(findInOrder(output,
                  { "mygame: sprite at 300, 220\n", "mygame: sprite at 308, 220\n", "mygame: sprite at 316, 220\n",
                      "mygame: sprite at 324, 220\n", "mygame: sprite at 324, 228\n", "mygame: quitting on Escape\n" }),
        std::string::npos)
        << output;
    EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;

    // The session: "$ ./mygame <arguments>", then lines "drave> <command>" typed at the prompt and
    // the lines the title answers, each awaited in turn.
    std::istringstream session(blocksOf(heading, "text"));
    std::string line;
    ASSERT_TRUE(std::getline(session, line));
    const std::string start = "$ ./mygame ";
    ASSERT_TRUE(line.starts_with(start)) << line;
    std::istringstream words(line.substr(start.size()));
    std::vector<std::string> arguments;
    for (std::string word; words >> word;)
        arguments.push_back(word);
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments.front(), "-b");
    const std::string prompt = "drave> ";
    std::vector<std::string> commands, answers;
    {
        TitleSession title(folder + "/mygame", "mygame", arguments);
        while (std::getline(session, line)) {
            if (line.starts_with(prompt)) {
                ASSERT_TRUE(title.waitFor(prompt)) << title.output();
                commands.push_back(line.substr(prompt.size()));
                title.send(commands.back());
            } else {
                answers.push_back(line + "\n");
                ASSERT_TRUE(title.waitFor(answers.back())) << "awaiting " << line << "\n" << title.output();
            }
        }
        EXPECT_GE(commands.size(), 4u);
        EXPECT_EQ(title.finish(), 0) << title.output();
    }

    // The same commands piped in at once: each waits for the pause the one before it leads to, and
    // the answers come in the same order (the commands themselves are not echoed).
    TitleSession piped(folder + "/mygame", "mygame", arguments);
    std::string allAtOnce;
    for (const std::string& command : commands)
        allAtOnce += (allAtOnce.empty() ? "" : "\n") + command;
    piped.send(allAtOnce);
    piped.closeInput();
    for (const std::string& answer : answers)
        ASSERT_TRUE(piped.waitFor(answer)) << "awaiting " << answer << piped.output();
    EXPECT_EQ(piped.finish(), 0) << piped.output();
}

}
