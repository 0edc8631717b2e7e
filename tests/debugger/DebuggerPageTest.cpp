// The engine debugger's own pages, read through the page registry and the HTML writer.
#include "support/DebugFrontEnd.h"

#include "debugger/EngineDebugger.h"
#include "engine/HtmlPageWriter.h"

#include <gtest/gtest.h>

namespace {

// registerPages names nine pages in this order, so handler 8 serves "debugger" and handler 7
// serves "home".
TEST(DebuggerPage, ListsItsCommandsRunsThemAndAnswersOthersWithInvalid)
{
    DebuggedWorld d;
    d.debugger.registerPages();
    ASSERT_EQ(d.frontEnd.pages, (std::vector<std::string> { "arrays", "objects", "classes", "activevars", "threads",
                                     "callstack", "profile", "home", "debugger" }));
    ASSERT_EQ(d.frontEnd.handlers.size(), 9u);
    // Pads the arguments with zeros to the 51 ints the handler receives, the first being the
    // command number.
    auto render = [&](std::vector<int> args) {
        CHtmlPageWriter writer;
        args.resize(51);
        d.frontEnd.handlers[8](&writer, args.data());
        return writer.html();
    };
    // Command -1 writes nothing and -2 lists the commands; 1 and 2 set showLoads and report it
    // with a refresh back home; 0 and 6 are answered as invalid.
    EXPECT_EQ(render({ -1 }), "");
    const std::string commands = render({ -2 });
    EXPECT_NE(commands.find("Debugger Commands:"), std::string::npos);
    for (const char* link : { "&nbsp&nbsp<a href='vesko://debugger(1)'>Show Asset loading</a>",
             "&nbsp&nbsp<a href='vesko://debugger(3)'>Toggle Performace Bar</a>",
             "&nbsp&nbsp<a href='vesko://debugger(5)'>Free Unused Assets</a>" })
        EXPECT_NE(commands.find(link), std::string::npos) << link;
    const std::string shown = render({ 1 });
    EXPECT_NE(shown.find("Debugger Command Executed"), std::string::npos);
    EXPECT_NE(shown.find("<b>Showing asset loads</b>"), std::string::npos);
    EXPECT_NE(shown.find("<META HTTP-EQUIV='Refresh' CONTENT='2;URL=vesko://home'>"), std::string::npos);
    EXPECT_EQ(d.debugger.showLoads, 1);
    EXPECT_NE(render({ 2 }).find("<b>Hiding asset loads</b>"), std::string::npos);
    EXPECT_EQ(d.debugger.showLoads, 0);
    EXPECT_NE(render({ 0 }).find("<b>Invalid debugger command</b>"), std::string::npos);
    EXPECT_NE(render({ 6 }).find("<b>Invalid debugger command</b>"), std::string::npos);
    // Only the two toggles wrote to the console.
    EXPECT_EQ(d.frontEnd.console, "Show loads ON\nShow loads OFF\n");
    CHtmlPageWriter home;
    std::vector<int> args(51, 0);
    d.frontEnd.handlers[7](&home, args.data());
    EXPECT_EQ(home.html(), "");
}

}
