// A debugger page (the HTML its page writer builds) as terminal text: tags dropped, rows and
// headings on lines of their own, cells apart, entities decoded, and every link shown as its text
// followed by "[n]", n counting from 1, so that the reader can follow it by number.
#pragma once

#include <string>
#include <vector>

struct TerminalPage {
    std::string text;
    std::vector<std::string> links; // links[n - 1] is the address of "[n]"
};

TerminalPage pageAsTerminalText(const std::string& html);
