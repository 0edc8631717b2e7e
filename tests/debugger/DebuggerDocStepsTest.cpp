// docs/debugger.md, followed literally: its shell blocks run in order from a fresh folder standing in
// for the checkout (with this build as the engine's build folder and private user folders), end
// with status 0 and print the lines of the text blocks that are no session; then each session runs
// in the title's folder, in the page's order: typed at the prompt, awaited line by line, to the
// title's end with status 0. A text block that begins at the prompt goes on with the session before
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/DocumentBlocks.h"
#include "support/DocumentSessions.h"
#include "support/FileTestKit.h"
#include "support/TitleSession.h"

namespace {

TEST(DebuggerDocSteps, TheTitleIsMadeAndEverySessionAnswersAsThePageShows)
{
    const std::string page = "docs/debugger.md";
    std::string steps;
    std::vector<std::string> shown;
    std::vector<DocumentSession> sessions;
    for (const FencedBlock& block : documentBlocks(page)) {
        if (block.language == "sh") {
            steps += block.text;
        } else if (const std::optional<DocumentSession> session = documentSession(block.text)) {
            sessions.push_back(*session);
        } else if (sessions.empty() || !continueSession(sessions.back(), block.text)) {
            const std::vector<std::string> lines = linesOf(block.text);
            shown.insert(shown.end(), lines.begin(), lines.end());
        }
    }
    ASSERT_FALSE(steps.empty());
    ASSERT_FALSE(shown.empty());
    ASSERT_GE(sessions.size(), 4u);

    const std::string folder = makeTestFolder();
    for (const char* sub : { "checkout", "data", "config", "run" })
        std::filesystem::create_directory(folder + "/" + sub);
    writeHostFile(folder + "/steps.sh", steps);
    const std::string output = commandOutput("cd '" + folder + "/checkout' && env PATH=/usr/bin:/bin GORVAX_BUILD='"
        + std::string(GORVAX_BINARY_DIR) + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME='" + folder
        + "/data' XDG_CONFIG_HOME='" + folder + "/config' XDG_RUNTIME_DIR='" + folder
        + "/run' timeout 60 bash -euo pipefail ../steps.sh </dev/null 2>&1; echo \"status $?\"");
    ASSERT_TRUE(output.ends_with("\nstatus 0\n")) << output;
    EXPECT_NE(findInOrder(output, shown), std::string::npos) << output;

    for (const DocumentSession& session : sessions) {
        SCOPED_TRACE(session.title + " session " + std::to_string(&session - sessions.data() + 1));
        TitleSession title(folder + "/checkout/titles/" + session.title, session.title, session.arguments);
        ASSERT_TRUE(playSession(title, session));
        EXPECT_EQ(title.finish(), 0) << title.output();
    }
}

}
