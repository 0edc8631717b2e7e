// What the tools tell their users: every tool answers --help with its usage on standard output and
// status 0, writing nothing (and a wrong call with the usage on standard error and status 2).
// The assembler's instruction list has a test of its own (instruction_list, run by CTest). The
// picture tools' help and pages explain every switch of their usage line; pantool's page shows its
// commands at work. The assembler's page shows titles written in its text, each with what it
// prints, and they print that, also when run as the page says.
#include "support/CommandOutput.h"
#include "support/DocumentBlocks.h"
#include "support/DocumentSteps.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kTools = std::string(GORVAX_BINARY_DIR) + "/tools/";
const std::string kToolSources = std::string(GORVAX_SOURCE_DIR) + "/tools/";
const std::string kPython = "/usr/bin/python3 ";

TEST(ToolDocumentation, EveryToolAnswersHelpOnStandardOutput)
{
    struct Tool {
        std::string command; // how the tool is started
        std::string name;    // as its usage names it
        std::string wrongCall;
    };
    const Tool tools[] = {
        { "'" + kTools + "assembler/vasm'", "vasm", "" },
        { "'" + kTools + "assembler/instruction_list'", "instruction_list", "" },
        { "'" + kTools + "pantool/pantool'", "pantool", "" },
        { "'" + kTools + "cangen/cangen'", "cangen", "" },
        { "'" + kTools + "flcgen/flcgen'", "flcgen", "" },
        { "'" + kTools + "list_natives/list_natives'", "list_natives", "extra" },
        { "'" + kTools + "vesko_runner/vesko_runner'", "vesko_runner", "" },
        { "'" + kTools + "wavtools/sample_sounds'", "sample_sounds", "" },
        { "'" + kTools + "wavtools/wav_cue_points'", "wav_cue_points", "" },
        { "env -u GORVAX_RECORD_FILE '" + kTools + "record_args/record_args'", "record_args", "" },
        { kPython + "'" + kToolSources + "fontcan/fontcan.py'", "fontcan", "" },
        { kPython + "'" + kToolSources + "pagetables/page_tables.py'", "page_tables.py", "--no-such-switch" },
        { kPython + "'" + kToolSources + "netpeers/datagram_echo.py'", "datagram_echo.py", "--no-such-switch" },
        { kPython + "'" + kToolSources + "netpeers/http_peer.py'", "http_peer.py", "" },
        { kPython + "'" + kToolSources + "netpeers/stream_peer.py'", "stream_peer.py", "" },
        { kPython + "'" + kToolSources + "netpeers/title_beside_peer.py'", "title_beside_peer.py", "--no-such-switch" },
        { kPython + "'" + kToolSources + "netpeers/vesko_protocol_peer.py'", "vesko_protocol_peer.py", "" },
    };
    const std::string work = makeTestFolder();
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const std::string help
            = commandOutput("cd '" + work + "' && " + tool.command + " --help 2>/dev/null; echo \"status $?\"");
        EXPECT_EQ(help.rfind("usage: " + tool.name + " ", 0), 0u) << help;
        EXPECT_TRUE(help.ends_with("\nstatus 0\n")) << help;
        EXPECT_EQ(commandOutput(tool.command + " --help 2>&1 >/dev/null"), "") << "nothing on standard error";

        const std::string wrong
            = commandOutput(tool.command + " " + tool.wrongCall + " </dev/null 2>&1 >/dev/null; echo \"status $?\"");
        EXPECT_EQ(wrong.rfind("usage: " + tool.name + " ", 0), 0u) << wrong;
        EXPECT_TRUE(wrong.ends_with("\nstatus 2\n")) << wrong;
        EXPECT_TRUE(std::filesystem::is_empty(work)) << "--help wrote into the current folder";
    }
}

TEST(ToolDocumentation, CangensHelpAndPageExplainEverySwitchAndKindOfPicture)
{
    const std::string help = commandOutput("'" + kTools + "cangen/cangen' --help");
    const std::string page = readHostFile(std::string(GORVAX_SOURCE_DIR) + "/docs/cangen.md");
    ASSERT_FALSE(page.empty()) << "docs/cangen.md";
    EXPECT_NE(help.find("docs/cangen.md"), std::string::npos) << help;
    const std::string usage = help.substr(0, help.find('\n'));
    const std::regex option(R"(\[(-[a-z]) )");
    int switches = 0;
    for (std::sregex_iterator at(usage.begin(), usage.end(), option), none; at != none; ++at, ++switches) {
        const std::string name = (*at)[1].str();
        EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name << " is not explained:\n" << help;
        EXPECT_NE(page.find("`" + name + " "), std::string::npos) << name << " is not on the page";
    }
    EXPECT_EQ(switches, 5) << usage;
    for (const char* said : { "PGM", "PPM", "5-5-5" }) {
        EXPECT_NE(help.find(said), std::string::npos) << said;
        EXPECT_NE(page.find(said), std::string::npos) << said;
    }
}

// pantool's page shows what its --help prints, every command of its usage, and its steps run each
// of them: followed literally, they end with status 0 and print the lines of the page's text blocks,
// in order. The README links the page where it first names pantool.
TEST(ToolDocumentation, ThePantoolPageShowsEveryCommandAndItsStepsRunAsItSays)
{
    const std::string page = readHostFile(std::string(GORVAX_SOURCE_DIR) + "/docs/pantool.md");
    ASSERT_FALSE(page.empty()) << "docs/pantool.md";
    const std::string help = commandOutput("'" + kTools + "pantool/pantool' --help");
    const std::vector<FencedBlock> blocks = documentBlocks("docs/pantool.md");
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].text, help) << "the page's first block is not what pantool --help prints";
    EXPECT_NE(page.find("`pantool --help` prints its usage:\n\n```\n" + help), std::string::npos);
    std::istringstream usage(help);
    int commands = 0;
    for (std::string line; std::getline(usage, line);)
        commands += line.find("pantool --help") == std::string::npos;
    EXPECT_EQ(commands, 3);
    const std::string readme = readHostFile(std::string(GORVAX_SOURCE_DIR) + "/README.md");
    const size_t named = readme.find("pantool");
    ASSERT_NE(named, std::string::npos);
    const size_t linked = readme.find("(docs/pantool.md)", named);
    EXPECT_LT(linked - named, 200u) << "no link to the page where the README first names pantool";

    std::string steps;
    std::vector<std::string> shown;
    for (const FencedBlock& block : blocks) {
        if (block.language == "sh")
            steps += block.text;
        if (block.language == "text") {
            const std::vector<std::string> lines = linesOf(block.text);
            shown.insert(shown.end(), lines.begin(), lines.end());
        }
    }
    for (const char* command : { "pantool\" build ", "pantool\" fingerprint ", "pantool\" bind " })
        EXPECT_NE(steps.find(command), std::string::npos) << command << " is not run by the steps";
    ASSERT_FALSE(shown.empty());
    const std::string output = runDocumentSteps(steps).output;
    EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
    EXPECT_NE(findInOrder(output, shown), std::string::npos) << output;
}

// Each example title of the page (a vasm block, whose first line names its class) is followed by a
// text block of the lines it prints: run by the engine, it prints them in that order and quits.
TEST(ToolDocumentation, TheAssemblersExampleTitlesPrintWhatItsPageShows)
{
    const std::vector<FencedBlock> blocks = documentBlocks("tools/assembler/README.md");
    int examples = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].language != "vasm")
            continue;
        ++examples;
        const std::string& source = blocks[i].text;
        ASSERT_TRUE(source.starts_with(".class ")) << source;
        const std::string name = source.substr(7, source.find('\n') - 7);
        SCOPED_TRACE(name);
        ASSERT_TRUE(i + 1 < blocks.size() && blocks[i + 1].language == "text") << "no output shown after it";
        const EngineRun run
            = runTitle(makeTitleFolder(name, titleLumps(name, "[Video]\r\nDevice=GDI\r\n", source)), name, {});
        EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
        EXPECT_NE(findInOrder(run.errorOutput, linesOf(blocks[i + 1].text)), std::string::npos) << run.errorOutput;
    }
    EXPECT_GE(examples, 2);
}

// The page's steps for running its example titles, written for modes, run each one with its own
// name from a folder where its text was saved as <name>.vasm, in developer mode: it prints what the
// page shows.
TEST(ToolDocumentation, TheAssemblersExampleTitlesRunAsItsPageSays)
{
    const std::vector<FencedBlock> blocks = documentBlocks("tools/assembler/README.md");
    std::string steps;
    for (const FencedBlock& block : blocks)
        if (block.language == "sh" && block.text.find(" -a modes") != std::string::npos)
            steps = block.text;
    ASSERT_FALSE(steps.empty()) << "no steps to run modes";
    int examples = 0;
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        if (blocks[i].language != "vasm" || blocks[i + 1].language != "text")
            continue;
        ++examples;
        const std::string& source = blocks[i].text;
        const std::string name = source.substr(7, source.find('\n') - 7);
        SCOPED_TRACE(name);
        // The text saved as the page says, then its steps.
        const std::string script = "cat > " + name + ".vasm <<'END'\n" + source + "END\n"
            + std::regex_replace(steps, std::regex("modes"), name);
        const std::string output = runDocumentSteps(script).output;
        EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
        EXPECT_NE(findInOrder(output, linesOf(blocks[i + 1].text)), std::string::npos) << output;
    }
    EXPECT_GE(examples, 2);
}

}
