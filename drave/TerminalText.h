// A debugger page (the HTML its page writer builds) as terminal text: tags dropped, rows and
// headings on lines of their own, cells apart, entities decoded, and every link shown as its text
// followed by "[n]", n counting from 1, so that the reader can follow it by number. The debugger's
// own pictures stand as a mark (the threads page's arrow at the current thread as ">"); other
// pictures are left out. Pages carry texts from class files, scripts and peers: control characters
// in them are shown, never sent to the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TerminalPage {
    std::string text;
    std::vector<std::string> links; // links[n - 1] is the address of "[n]"
};

TerminalPage pageAsTerminalText(const std::string& html);

// text with every control character but tab and line feed written as "\xNN" (its code in hex):
// the bytes 0x00-0x1F and 0x7F, the C1 controls U+0080-U+009F in UTF-8, and the bytes 0x80-0x9F
// that are no part of a UTF-8 sequence (C1 controls to a terminal that reads single bytes). Other
// bytes pass unchanged.
std::string withVisibleControls(std::string_view text);
