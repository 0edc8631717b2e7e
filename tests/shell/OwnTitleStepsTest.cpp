// The README's "Making a title of your own" and "Writing a title", followed literally: every shell
// block of a section runs, in order, from a stand-in for the checkout (with this build as the
// engine's build folder), and the title it makes runs to its own quit; then all of it runs again
// from there, as a user who follows the steps a second time would, and must do the same and leave
// the same: its files, its signing key, and nothing that git would commit. The developer-mode
// start the first section mentions works on the same title, and the debugging session the second
// shows is typed into the title it made, answering as shown, and then piped into it in one write,
// answering the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/DocumentBlocks.h"
#include "support/DocumentSessions.h"
#include "support/FileTestKit.h"
#include "support/TitleSession.h"

namespace {

// A stand-in for the checkout that the steps run from: a git repository holding the checkout's
// .gitignore, in a fresh folder, with the steps' script beside it.
struct Checkout {
    std::string folder;
    std::string path;
    std::string steps;
};

Checkout makeCheckout(const std::string& steps)
{
    const std::string folder = makeTestFolder();
    const Checkout checkout { folder, folder + "/checkout", folder + "/steps.sh" };
    std::filesystem::create_directory(checkout.path);
    writeHostFile(checkout.path + "/.gitignore", readHostFile(std::string(GORVAX_SOURCE_DIR) + "/.gitignore"));
    commandOutput("git init -q '" + checkout.path + "'");
    writeHostFile(checkout.steps, steps);
    return checkout;
}

// Every path under folder but git's own, each link with its target.
std::set<std::string> filesUnder(const std::string& folder)
{
    std::set<std::string> files;
    for (auto at = std::filesystem::recursive_directory_iterator(folder);
         at != std::filesystem::recursive_directory_iterator(); ++at) {
        const std::string path = at->path().lexically_relative(folder).string();
        if (path == ".git") {
            at.disable_recursion_pending();
            continue;
        }
        files.insert(at->is_symlink() ? path + " -> " + std::filesystem::read_symlink(at->path()).string() : path);
    }
    return files;
}

// The steps run from the checkout twice, with the environment: the output of each run (standard
// output and error) followed by "status <exit status>". The second run leaves the files of the
// first and its signing key (the file key, relative to the checkout) as they were, and git finds
// nothing to commit but the .gitignore the checkout was given.
std::vector<std::string> runTwice(const Checkout& checkout, const std::string& environment, const std::string& key)
{
    const std::string run = "cd '" + checkout.path + "' && env " + environment + " bash -euo pipefail '"
        + checkout.steps + "' 2>&1; echo \"status $?\"";
    std::vector<std::string> outputs { commandOutput(run) };
    const std::set<std::string> firstFiles = filesUnder(checkout.path);
    const std::string firstKey = readHostFile(checkout.path + "/" + key);
    EXPECT_NE(firstKey.find("PRIVATE KEY"), std::string::npos) << key;
    outputs.push_back(commandOutput(run));
    EXPECT_EQ(filesUnder(checkout.path), firstFiles);
    EXPECT_EQ(readHostFile(checkout.path + "/" + key), firstKey) << key;
    EXPECT_EQ(
        commandOutput("git -C '" + checkout.path + "' status --porcelain --untracked-files=all"), "?? .gitignore\n");
    return outputs;
}

TEST(OwnTitleSteps, TheReadmeStepsMakeATitleThatRunsAndRemakeItWhenRunAgain)
{
    const std::string steps = blocksOf("README.md", "## Making a title of your own", "sh");
    ASSERT_NE(steps.find("./mytitle 100"), std::string::npos) << steps;
    const Checkout checkout = makeCheckout(steps);
    const std::string environment
        = "GORVAX_BUILD='" + std::string(GORVAX_BINARY_DIR) + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
    for (const std::string& output : runTwice(checkout, environment, "titles/mytitle-key.pem")) {
        EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
        const size_t hello = output.find("mytitle: hello, world\n");
        const size_t goodbye = output.find("mytitle: goodbye after 100 frames\n");
        const size_t unboot = output.find("mytitle: unboot\n");
        ASSERT_NE(hello, std::string::npos) << output;
        ASSERT_NE(goodbye, std::string::npos) << output;
        ASSERT_NE(unboot, std::string::npos) << output;
        EXPECT_LT(hello, goodbye);
        EXPECT_LT(goodbye, unboot);
    }

    const std::string developer = commandOutput("cd '" + checkout.path + "/titles/mytitle' && env " + environment
        + " ./mytitle -a mytitle 5 2>&1; echo \"status $?\"");
    EXPECT_NE(developer.find("Using assets in seperate file mode\n"), std::string::npos) << developer;
    EXPECT_NE(developer.find("mytitle: goodbye after 5 frames\n"), std::string::npos) << developer;
    EXPECT_TRUE(developer.ends_with("\nstatus 0\n")) << developer;
}

TEST(OwnTitleSteps, TheReadmeTitleIsWrittenPlayedByItsKeysAndDebuggedAsShown)
{
    const std::string heading = "## Writing a title";
    const std::string steps = blocksOf("README.md", heading, "sh");
    ASSERT_NE(steps.find("./mygame 206 206 206 207 27\n"), std::string::npos) << steps;
    const Checkout checkout = makeCheckout(steps);
    const std::string environment = "GORVAX_BUILD='" + std::string(GORVAX_BINARY_DIR) + "' GORVAX_SOURCE='"
        + std::string(GORVAX_SOURCE_DIR) + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME='"
        + checkout.folder + "/data' XDG_CONFIG_HOME='" + checkout.folder + "/config' XDG_RUNTIME_DIR='"
        + checkout.folder + "/run'";
    std::filesystem::create_directory(checkout.folder + "/run");
    for (const std::string& output : runTwice(checkout, environment, "titles/mygame-key.pem")) {
        EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
        // Right three times, down once, Escape.
        EXPECT_NE(
            findInOrder(output,
                { "mygame: sprite at 300, 220\n", "mygame: sprite at 308, 220\n", "mygame: sprite at 316, 220\n",
                    "mygame: sprite at 324, 220\n", "mygame: sprite at 324, 228\n", "mygame: quitting on Escape\n" }),
            std::string::npos)
            << output;
        EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
    }

    // The session, typed into the title it made.
    const std::optional<DocumentSession> session = documentSession(blocksOf("README.md", heading, "text"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->title, "mygame");
    ASSERT_FALSE(session->arguments.empty());
    EXPECT_EQ(session->arguments.front(), "-b");
    const std::vector<std::string> commands = session->commands();
    EXPECT_GE(commands.size(), 4u);
    {
        TitleSession title(checkout.path + "/titles/mygame", "mygame", session->arguments);
        ASSERT_TRUE(playSession(title, *session));
        EXPECT_EQ(title.finish(), 0) << title.output();
    }

    // The same commands piped in at once: each waits for the pause the one before it leads to, and
    // the answers come in the same order (the commands themselves are not echoed).
    TitleSession piped(checkout.path + "/titles/mygame", "mygame", session->arguments);
    std::string allAtOnce;
    for (const std::string& command : commands)
        allAtOnce += (allAtOnce.empty() ? "" : "\n") + command;
    piped.send(allAtOnce);
    piped.closeInput();
    for (const DocumentSession::Line& line : session->lines) {
        if (!line.typed) {
            ASSERT_TRUE(awaitShownLine(piped, line.text)) << "awaiting " << line.text << "\n" << piped.output();
        }
    }
    EXPECT_EQ(piped.finish(), 0) << piped.output();
}

}
