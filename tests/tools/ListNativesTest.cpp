// list_natives prints the engine's native surface as "number<TAB>name<TAB>arguments<TAB>results" lines in ascending order,
// the same surface the engine registers; it answers --help on standard output.
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

// The built program sits under the build tree's tools/list_natives folder.
const std::string kProgram = std::string(GORVAX_BINARY_DIR) + "/tools/list_natives/list_natives";

// The listing as number -> name.
std::map<int, std::string> listing()
{
    std::map<int, std::string> names;
    // The program runs with no arguments, and each output line is split at its first two tabs.
    std::istringstream lines(commandOutput("'" + kProgram + "'"));
    std::string line;
    // previous starts at 0, so the first number must be positive. Each later number must exceed
    // the one before, which also rules out duplicates.
    int previous = 0;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        // This is an EXPECT rather than an ASSERT, so with no tab the whole line reaches
        // std::stoi, which throws on text that does not start with a number.
        EXPECT_NE(tab, std::string::npos) << line;
        int number = std::stoi(line.substr(0, tab));
        EXPECT_GT(number, previous) << "ascending";
        previous = number;
        const size_t end = line.find('\t', tab + 1); // the arguments and results follow
        // The name is the text between the first and second tab, or the rest of the line when
        // there is no second tab: "90001\tWindow:open\t…" gives "Window:open".
        names[number] = line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
    }
    return names;
}

TEST(ListNatives, AnswersHelpAndRefusesArguments)
{
    // With standard error discarded, the usage text must arrive on standard output; rfind(text, 0)
    // == 0 is a starts-with test.
    EXPECT_EQ(commandOutput("'" + kProgram + "' --help 2>/dev/null; echo \"status $?\"").rfind("usage: list_natives ", 0), 0u);
    // The redirections send standard error into the pipe and standard output to /dev/null. The
    // usage line must therefore come on standard error, and the status must be 2.
    const std::string wrong = commandOutput("'" + kProgram + "' extra 2>&1 >/dev/null; echo \"status $?\"");
    EXPECT_EQ(wrong.rfind("usage: list_natives ", 0), 0u) << wrong;
    EXPECT_TRUE(wrong.ends_with("\nstatus 2\n")) << wrong;
}

TEST(ListNatives, ListsTheWindowFamilyAndTheBitmapNumbers)
{
    std::map<int, std::string> names = listing();
    for (const auto& [number, name] : names)
        // "Family:method", a plain name such as "BoundsFindPt", or "-".
        EXPECT_TRUE(!name.empty() && name.find_first_of(" \t") == std::string::npos) << number << " " << name;

    std::map<int, std::string> window;
    for (const auto& [number, name] : names)
        if (number / 10000 == 9)
            window[number] = name;
    // The map comparison also proves that 90010 and 90017 are absent and that nothing lies outside
    // these numbers.
    const std::map<int, std::string> expected = { { 90001, "Window:open" }, { 90002, "Window:background" },
        { 90003, "Window:move" }, { 90004, "Window:resizeVideo" }, { 90005, "Window:setBounds" }, { 90006, "Window:getX" },
        { 90007, "Window:getY" }, { 90008, "Window:getWidth" }, { 90009, "Window:getHeight" }, { 90011, "Window:clear" },
        { 90012, "Window:getPixel" }, { 90013, "Window:getBackgroundPixel" }, { 90014, "Window:getPixels" },
        { 90015, "Window:getBackgroundPixels" }, { 90016, "Window:nativeColor" }, { 90018, "Window:backgroundFlip" },
        { 90019, "Window:draw" }, { 90020, "Window:screenShot" }, { 90021, "Window:setScreenOffset" },
        { 90022, "Window:renderOnVBlank" }, { 90023, "Window:setDirtyRendering" }, { 90024, "Window:showBackground" },
        { 90025, "Window:doModal" }, { 90026, "Window:setTitle" }, { 90027, "Window:setDither" } };
    EXPECT_EQ(window, expected);

    int bitmapNumbers = 0;
    // Every number from 100001 to 100053 must be present with a "Bitmap:" prefix, and 100054 must
    // be absent, which closes the range.
    for (int number = 100001; number <= 100053; ++number) {
        ASSERT_TRUE(names.count(number)) << number;
        EXPECT_EQ(names[number].rfind("Bitmap:", 0), 0u) << number;
        ++bitmapNumbers;
    }
    EXPECT_EQ(names[100035], "Bitmap:openBMP");
    EXPECT_EQ(bitmapNumbers, 53);
    EXPECT_FALSE(names.count(100054));
}

TEST(ListNatives, ListsTheSoundFamily)
{
    std::map<int, std::string> names = listing();
    std::map<int, std::string> sound;
    for (const auto& [number, name] : names)
        if (number / 10000 == 8)
            sound[number] = name;
    ASSERT_EQ(sound.size(), 33u);
    EXPECT_EQ(sound.begin()->first, 80001);
    EXPECT_EQ(sound.rbegin()->first, 80033);
    EXPECT_EQ(sound[80001], "Sound:create");
    EXPECT_EQ(sound[80019], "Sound:playResource");
    EXPECT_EQ(sound[80033], "Sound:setResourceRate");
}

}
