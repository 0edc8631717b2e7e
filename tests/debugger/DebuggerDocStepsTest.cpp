// docs/debugger.md, followed literally: its shell blocks run in order from a fresh folder standing in
// for the checkout (with this build as the engine's build folder and private user folders), end
// with status 0 and print the lines of the text blocks that are no session; then each session runs
// in the title's folder, in the page's order: typed at the prompt, awaited line by line, to the
// title's end with status 0. A text block that begins at the prompt goes on with the session before
// it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/DocumentBlocks.h"
#include "support/DocumentSessions.h"
#include "support/DocumentSteps.h"
#include "support/TitleSession.h"

namespace {

TEST(DebuggerDocSteps, TheTitleIsMadeAndEverySessionAnswersAsThePageShows)
{
    const std::string page = "docs/debugger.md";
    std::string script;
    std::vector<std::string> shown;
    std::vector<DocumentSession> sessions;
    for (const FencedBlock& block : documentBlocks(page)) {
        if (block.language == "sh") {
            script += block.text;
        } else if (const std::optional<DocumentSession> session = documentSession(block.text)) {
            sessions.push_back(*session);
        } else if (sessions.empty() || !continueSession(sessions.back(), block.text)) {
            const std::vector<std::string> lines = linesOf(block.text);
            shown.insert(shown.end(), lines.begin(), lines.end());
        }
    }
    ASSERT_FALSE(script.empty());
    ASSERT_FALSE(shown.empty());
    ASSERT_GE(sessions.size(), 4u);

    const DocumentStepsRun steps = runDocumentSteps(script);
    ASSERT_TRUE(steps.output.ends_with("\nstatus 0\n")) << steps.output;
    EXPECT_NE(findInOrder(steps.output, shown), std::string::npos) << steps.output;

    for (const DocumentSession& session : sessions) {
        SCOPED_TRACE(session.title + " session " + std::to_string(&session - sessions.data() + 1));
        TitleSession title(steps.folder + "/checkout/titles/" + session.title, session.title, session.arguments);
        ASSERT_TRUE(playSession(title, session));
        EXPECT_EQ(title.finish(), 0) << title.output();
    }
}

}
