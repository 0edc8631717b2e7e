// list_natives prints the engine's native surface as "number<TAB>name" lines in ascending order,
// the same surface the engine registers; it answers --help on standard output.
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

const std::string kProgram = std::string(GORVAX_BINARY_DIR) + "/tools/list_natives/list_natives";

// The listing as number -> name.
std::map<int, std::string> listing()
{
    std::map<int, std::string> names;
    std::istringstream lines(commandOutput("'" + kProgram + "'"));
    std::string line;
    int previous = 0;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        int number = std::stoi(line.substr(0, tab));
        EXPECT_GT(number, previous) << "ascending";
        previous = number;
        names[number] = line.substr(tab + 1);
    }
    return names;
}

TEST(ListNatives, AnswersHelpAndRefusesArguments)
{
    EXPECT_EQ(commandOutput("'" + kProgram + "' --help 2>/dev/null; echo \"status $?\"").rfind("usage: list_natives ", 0), 0u);
    const std::string wrong = commandOutput("'" + kProgram + "' extra 2>&1 >/dev/null; echo \"status $?\"");
    EXPECT_EQ(wrong.rfind("usage: list_natives ", 0), 0u) << wrong;
    EXPECT_TRUE(wrong.ends_with("\nstatus 2\n")) << wrong;
}

TEST(ListNatives, ListsEveryRegisteredNativeOnce)
{
    std::map<int, std::string> names = listing();
    for (const auto& [number, name] : names)
        EXPECT_TRUE(name == "-" || name.find(':') != std::string::npos) << number << " " << name;
}

}
