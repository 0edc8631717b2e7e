// What the tools tell their users: every tool answers --help with its usage on standard output and
// status 0 (and a wrong call with the usage on standard error). The assembler's instruction list
// has a test of its own (instruction_list, run by CTest).
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kTools = std::string(GORVAX_BINARY_DIR) + "/tools/";

TEST(ToolDocumentation, EveryToolAnswersHelpOnStandardOutput)
{
    const char* const tools[]
        = { "assembler/vasm", "assembler/instruction_list", "pantool/pantool", "cangen/cangen", "flcgen/flcgen",
              "vesko_runner/vesko_runner" };
    for (const char* tool : tools) {
        SCOPED_TRACE(tool);
        const std::string program = kTools + tool;
        const std::string name = program.substr(program.rfind('/') + 1);
        const std::string help = commandOutput("'" + program + "' --help 2>/dev/null; echo \"status $?\"");
        EXPECT_EQ(help.rfind("usage: " + name + " ", 0), 0u) << help;
        EXPECT_TRUE(help.ends_with("\nstatus 0\n")) << help;
        EXPECT_EQ(commandOutput("'" + program + "' --help 2>&1 >/dev/null"), "") << "nothing on standard error";

        const std::string wrong = commandOutput("'" + program + "' 2>&1 >/dev/null; echo \"status $?\"");
        EXPECT_EQ(wrong.rfind("usage: " + name + " ", 0), 0u) << wrong;
        EXPECT_TRUE(wrong.ends_with("\nstatus 2\n")) << wrong;
    }
}

}
