// Runs one static script method written as assembler lines, in a class of its own, and gives back
// what the method recorded through the record native and the errors it reported. Values compare
// and print as {type, payload}.
#pragma once

#include "support/ScriptWorld.h"

#include "vm/VeskoValue.h"

#include <ostream>
#include <string>
#include <vector>

bool operator==(const CVeskoValue& a, const CVeskoValue& b);
void PrintTo(const CVeskoValue& value, std::ostream* out);

// The code's address differs from run to run: a "Code ptr" report with its addresses shown
// relative to the code's start ("Code ptr +12 out of range (+0..+12)"); any other text as it is.
std::string withCodeOffsets(const std::string& error);

struct MethodOutcome {
    std::vector<CVeskoValue> values; // recorded by syscall 990001, in order
    std::vector<std::string> errors;
};

class MethodRunner {
public:
    MethodRunner();

    // Runs run()V of a fresh class holding the declarations (".static", ".member" lines, may be
    // empty), the method's ".locals" types and body, whose lines are separated by '|'. supplied
    // feeds syscall 990004. The value stack starts empty.
    MethodOutcome run(const std::string& declarations, const std::string& locals, const std::string& body,
        std::vector<CVeskoValue> supplied = {});
    // The name the last run's class had.
    const std::string& lastClass() const { return m_lastClass; }

    ScriptWorld world;
    // Classes assembled with each run's class, ahead of it (other classes its methods use).
    std::string otherClasses;

private:
    int m_classes = 0;
    std::string m_lastClass;
};
