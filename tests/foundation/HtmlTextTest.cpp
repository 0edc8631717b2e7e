// Escaped text against Python's html.escape on the same texts.
#include "foundation/HtmlText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CommandOutput.h"

namespace {

TEST(HtmlText, EscapesAsPythonsHtmlModule)
{
    // The texts cover the empty case, all five escaped characters, text already escaped, Latin-1
    // and UTF-8 bytes with a tab, and printf-style directives, which must pass through as plain
    // text.
    const std::vector<std::string> texts = {
        "",
        "plain text",
        "<b>bold</b> & \"quoted\" 'single'",
        "&amp; already escaped",
        "syntax error at or near \"<\"",
        "caf\xe9 \xc3\xa9t\xc3\xa9 <tab>\there",
        "%s %d %n",
    };
    // One text a line, as bytes (latin-1 keeps every byte as it is).
    std::string input;
    for (const std::string& text : texts)
        input += text + "\n";
    const std::string script
        = "import sys, html\n"
          "for line in sys.stdin.buffer.read().decode('latin-1').split('\\n')[:-1]:\n"
          "    sys.stdout.buffer.write(html.escape(line, quote=True).encode('latin-1') + b'\\n')\n";
    // python3 decodes the input as Latin-1, so each byte is one character and comes back as the
    // same byte; html.escape with quote=True turns &, <, >, " and ' into entities.
    const std::string peer = programOutput({ "/usr/bin/python3", "-c", script }, input);
    std::string ours;
    for (const std::string& text : texts)
        ours += htmlEscaped(text) + "\n";
    ASSERT_FALSE(peer.empty());
    EXPECT_EQ(ours, peer);
    // The NUL is kept and does not end the text, because a string_view carrying its length is
    // passed.
    EXPECT_EQ(htmlEscaped(std::string_view("a\0<", 3)), std::string("a\0&lt;", 6));
}

}
