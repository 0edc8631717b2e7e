// The terminal front-end's text of what it prints from pages: control characters shown as
// "\xNN", everything else as it came.
#include "TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalText, ControlCharactersAreShownNeverSent)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        { "plain text, tab\tand line\n", "plain text, tab\tand line\n" },
        { "red \x1b[31mtext\x1b[0m", "red \\x1b[31mtext\\x1b[0m" },
        { std::string("nul\0bell\a cr\r bs\b del\x7f", 22), "nul\\x00bell\\x07 cr\\x0d bs\\x08 del\\x7f" },
        // C1 controls, as UTF-8 and as single bytes a Latin-1 terminal obeys.
        { "csi \xc2\x9b" "2J nel \xc2\x85", "csi \\x9b2J nel \\x85" },
        { "csi \x9b" "2J", "csi \\x9b2J" },
        // UTF-8 letters (continuation bytes 0x80-0x9F among them) and Windows-1252 letters pass.
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80" },
        { "caf\xe9 \xa0", "caf\xe9 \xa0" },
        // A sequence cut short: its lead byte alone, the byte after it read on its own.
        { "\xc2", "\xc2" },
        { "\xe2\x82", "\xe2\\x82" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(withVisibleControls(c.text), c.shown) << c.text;
}

TEST(TerminalText, APageShowsTheControlsOfItsTextButKeepsItsLayout)
{
    const TerminalPage page = pageAsTerminalText(
        "<h2>Title \x1b]0;owned\x07</h2>\n<table><tr><td>a\tb</td><td>&lt;\x1b[2J&gt;</td></tr></table>");
    EXPECT_EQ(page.text, "Title \\x1b]0;owned\\x07\n\na\tb  <\\x1b[2J>\n");
}

// The threads page marks the current thread with the debugger's arrow picture, the others with a
// blank; a picture of the title's own stands for nothing.
TEST(TerminalText, TheCurrentThreadsArrowIsAMarkAndOtherPicturesAreLeftOut)
{
    const TerminalPage page
        = pageAsTerminalText("<table><tr><td>&nbsp;</td><td>a:first()V</td></tr>"
                             "<tr><td><img width=10 src='c:\\veskobin\\images\\current_arrow.gif'></td>"
                             "<td>b:second()V</td></tr></table><img src='file:///tmp/_drave1.jpg'>");
    EXPECT_EQ(page.text, "   a:first()V\n>  b:second()V\n");
}

}
