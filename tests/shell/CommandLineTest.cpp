// The command line: switches, the first class, the argument string and the company name.
#include <gtest/gtest.h>

#include <string>

#include "host/ImportPath.h"
#include "shell/StartUp.h"

namespace {

struct Parsed {
    std::string firstClass; // "" when none was named
    std::string arguments;  // with 0xFF shown as '|'
};

// parseCommandLine takes a writable char buffer; the static string keeps that buffer alive after
// parse returns, while the caller reads shellState.
Parsed parse(const std::string& line)
{
    resetStartUpState();
    static std::string tail;
    tail = line;
    parseCommandLine(tail.data());
    Parsed parsed { shellState.firstClassName ? shellState.firstClassName : "", shellState.argumentString };
    // The expected strings in the cases are written with '|' for the separator byte, so each one
    // is mapped before comparing.
    for (char& c : parsed.arguments) {
        if (c == '\xFF')
            c = '|';
    }
    return parsed;
}

TEST(CommandLine, ClassesAndArguments)
{
    struct Case {
        const char* line;
        const char* firstClass;
        const char* arguments;
    };
    // The rows pin shapes that are easy to break: a single word gets a trailing separator ("one" →
    // "one|") and two words do not, -a and -p both name the first class, an unknown switch such as
    // -z stays an argument, -n and -m leave none, two spaces give an empty argument, and a switch
    // after the class name is passed on ("-a Menu -n x" → "|-n|x").
    const Case cases[] = {
        { "level2 fast", "", "level2|fast" },
        { "-a Menu level2", "Menu", "|level2" },
        { "-z 3", "", "-z|3" },
        { "one", "", "one|" },
        { "-a Menu x y", "Menu", "|x|y" },
        { "-p Menu", "Menu", "|" },
        { "Menu", "", "Menu|" },
        { "-a -z Menu", "Menu", "|" },
        { "", "", "" },
        { "-n -m", "", "" },
        { "a  b", "", "a||b" },
        { "-a Menu -n x", "Menu", "|-n|x" },
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.line);
        EXPECT_EQ(parsed.firstClass, c.firstClass) << c.line;
        EXPECT_EQ(parsed.arguments, c.arguments) << c.line;
    }
}

TEST(CommandLine, Switches)
{
    // -b sets debugMode as well as breakAtStart, and the next line clears breakAtStart, so the
    // state is reset before every parse.
    parse("-b");
    EXPECT_TRUE(shellState.breakAtStart);
    EXPECT_TRUE(shellState.debugMode);
    parse("-d -m -n -f");
    EXPECT_TRUE(shellState.debugMode);
    EXPECT_FALSE(shellState.breakAtStart);
    EXPECT_TRUE(shellState.multipleInstances);
    EXPECT_FALSE(shellState.soundEnabled);
    EXPECT_TRUE(shellState.forceDirectDraw);
    // The later switch wins: -w sets forceGdi and clears the forceDirectDraw that -f set on the
    // same line.
    parse("-f -w");
    EXPECT_TRUE(shellState.forceGdi);
    EXPECT_FALSE(shellState.forceDirectDraw);
    parse("-a -? -h -H");
    EXPECT_FALSE(shellState.normalMode);
    EXPECT_STREQ(shellState.argumentString, "");
    parse("-i /opt/classes");
    ASSERT_NE(getImportPath(), nullptr);
    // The import path is stored with a backslash appended, and -i with no folder leaves it null.
    EXPECT_STREQ(getImportPath(), "/opt/classes\\");
    parse("-i");
    EXPECT_EQ(getImportPath(), nullptr);
}

TEST(CommandLine, CompanyNameIsOnePlainFolderName)
{
    struct Case {
        const char* line;
        const char* company;
    };
    const Case cases[] = {
        { "-c My_Company", "My Company" },
        { "-c", "Pelorin" },
        { "-c ..", "Pelorin" },
        { "-c ../../etc", "Pelorin" },
        { "-c a\\b", "Pelorin" },
        { "-c c:evil", "Pelorin" },
        { "-c .", "Pelorin" },
        { "-c Acme x", "Acme" },
    };
    for (const Case& c : cases) {
        parse(c.line);
        EXPECT_STREQ(shellState.companyName, c.company) << c.line;
    }
    EXPECT_STREQ(shellState.argumentString, "x\xFF");
    EXPECT_FALSE(isPlainPathComponent("a\tb"));
    EXPECT_FALSE(isPlainPathComponent(std::string(300, 'a').c_str()));
}

TEST(CommandLine, ArgumentsAreCutTo1023Characters)
{
    const Parsed parsed = parse("x " + std::string(2000, 'y'));
    EXPECT_EQ(parsed.arguments.size(), 1023u);
}

}
