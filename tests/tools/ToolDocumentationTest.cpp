// What the tools tell their users: every tool answers --help with its usage on standard output and
// status 0 (and a wrong call with the usage on standard error), and the assembler's README lists
// every instruction with its operand exactly as the assembler's opcode table has them.
#include "assembler/AsmOpcodeTable.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kTools = std::string(GORVAX_BINARY_DIR) + "/tools/";

TEST(ToolDocumentation, EveryToolAnswersHelpOnStandardOutput)
{
    const char* const tools[]
        = { "assembler/vasm", "pantool/pantool", "cangen/cangen", "flcgen/flcgen", "vesko_runner/vesko_runner" };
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
