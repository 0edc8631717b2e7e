// Runs one static script method written as assembler lines.
#include "support/MethodRunner.h"

#include "support/TestNatives.h"

#include "vm/VeskoStack.h"

#include <algorithm>
#include <regex>

// Two values are equal only when both the type tag and the raw payload match, so a FLOAT compares
// by its payload bits and not as a number.
bool operator==(const CVeskoValue& a, const CVeskoValue& b)
{
    return a.type == b.type && a.payload == b.payload;
}

// Shows the type in hexadecimal and the payload as a signed 32-bit number, e.g. an INT32 of -1
// prints its payload as -1 and not as 4294967295.
void PrintTo(const CVeskoValue& value, std::ostream* out)
{
    *out << "{0x" << std::hex << value.type << ", " << std::dec << static_cast<int32_t>(value.payload) << "}";
}

std::string withCodeOffsets(const std::string& error)
{
    static const std::regex report("Code ptr 0x([0-9a-f]+) out of range \\(0x([0-9a-f]+)\\.\\.0x([0-9a-f]+)\\)");
    std::smatch match;
    if (!std::regex_match(error, match, report))
        return error;
    // Both addresses are shifted by the range's start: "Code ptr 0x100c out of range
    // (0x1000..0x100c)" gives 0x100c - 0x1000 = 12 and 0x100c - 0x1000 = 12, so "Code ptr +12 out
    // of range (+0..+12)".
    const unsigned long long start = std::stoull(match[2].str(), nullptr, 16);
    return "Code ptr +" + std::to_string(std::stoull(match[1].str(), nullptr, 16) - start) + " out of range (+0..+"
        + std::to_string(std::stoull(match[3].str(), nullptr, 16) - start) + ")";
}

MethodRunner::MethodRunner()
{
    registerTestNatives();
}

MethodOutcome MethodRunner::run(const std::string& declarations, const std::string& locals, const std::string& body,
    std::vector<CVeskoValue> supplied)
{
    // The counter makes each run's class name new (Case1, Case2, ...), so no run reuses an earlier
    // run's class.
    m_lastClass = "Case" + std::to_string(++m_classes);
    std::string lines = body;
    std::replace(lines.begin(), lines.end(), '|', '\n');
    // otherClasses comes first in the same text, so the run's class can use the classes it
    // declares.
    std::string text = otherClasses + "\n.class " + m_lastClass + "\n" + declarations + "\n.method run()V script static\n";
    if (!locals.empty())
        text += ".locals " + locals + "\n";
    text += lines + "\n  end\n";
    world.load(text, m_lastClass.c_str());
    // The last run's records and reports are dropped and the supply is set before start, since the
    // record and supply natives work on these during the run.
    recordedValues.clear();
    valuesToSupply = std::move(supplied);
    world.clearReports();
    vmDefaultStack.clear();
    world.start(m_lastClass.c_str(), "run()V");
    return { recordedValues, world.errors() };
}
