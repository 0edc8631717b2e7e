// What the tools tell their users: every tool answers --help with its usage on standard output and
// status 0, writing nothing (and a wrong call with the usage on standard error and status 2), and
// the assembler's README lists every instruction with its operand exactly as the assembler's
// opcode table has them.
#include "assembler/AsmOpcodeTable.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// How the assembler's text writes each kind of operand.
const char* operandText(AsmOperand operand)
{
    switch (operand) {
    case AsmOperand::None:
        return "";
    case AsmOperand::U8:
        return "number -128..255";
    case AsmOperand::I32:
        return "32-bit number";
    case AsmOperand::F32:
        return "float (`1.5`, `-0.0`, `inf`, `nan`, raw bits `0x7FC00001`)";
    case AsmOperand::Jump:
        return "label, or offset from the opcode byte";
    case AsmOperand::Goto:
        return "label, or offset from the opcode byte (0 clears)";
    case AsmOperand::MethodRef:
        return "method: `sig`, `Class.sig` or ref number";
    case AsmOperand::ClassRef:
        return "class name or ref number";
    case AsmOperand::MemberRef:
        return "member: `name`, `Class.name` or number";
    case AsmOperand::StaticRef:
        return "static: `name`, `Class.name` or number";
    case AsmOperand::StringIndex:
        return "quoted text or string index";
    case AsmOperand::TypeWord:
        return "type word (`INT32`, `CHAR[]`) or number";
    case AsmOperand::Start:
        return "start mode, then method as for `call_method`";
    }
    return "?";
}

// The table the README must hold, one row per assigned opcode byte.
std::vector<std::string> expectedInstructionRows()
{
    std::vector<std::string> rows { "| Byte | Instruction | Operand |", "|---|---|---|" };
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (const AsmOpcode* row = asmOpcodeByByte(opcode))
            rows.push_back("| " + std::to_string(opcode) + " | `" + std::string(row->mnemonic) + "` | "
                + (row->operand == AsmOperand::None ? std::string() : operandText(row->operand) + std::string(" "))
                + "|");
    }
    return rows;
}

// The table rows of the README section that starts with heading.
std::vector<std::string> tableOfSection(const std::string& file, const std::string& heading)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line) && line != heading) { }
    std::vector<std::string> rows;
    while (std::getline(in, line) && (rows.empty() || line.rfind("|", 0) == 0)) {
        if (line.rfind("|", 0) == 0)
            rows.push_back(line);
    }
    return rows;
}

TEST(ToolDocumentation, TheAssemblerReadmeListsEveryInstruction)
{
    const std::vector<std::string> expected = expectedInstructionRows();
    ASSERT_EQ(expected.size(), size_t(asmAssignedOpcodeCount()) + 2);
    const std::vector<std::string> listed
        = tableOfSection(std::string(GORVAX_SOURCE_DIR) + "/tools/assembler/README.md", "## Instruction list");
    std::ostringstream table;
    for (const std::string& row : expected)
        table << row << "\n";
    EXPECT_EQ(listed, expected) << "the README's table should read:\n" << table.str();
}

}
