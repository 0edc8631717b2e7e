/*
 * Reads a document from the source checkout line by line and collects its fenced blocks,
 * optionally only those of one section, with the language word of each opening fence. blocksOf
 * keeps the blocks of one language, and linesOf and findInOrder let a test look for a block's
 * lines, in order, in a program's output.
 */
#include "support/DocumentBlocks.h"

#include <fstream>
#include <sstream>

std::vector<FencedBlock> documentBlocks(const std::string& document, const std::string& heading)
{
    std::ifstream in(std::string(GORVAX_SOURCE_DIR) + "/" + document);
    std::vector<FencedBlock> blocks;
    bool inSection = heading.empty();
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (inBlock) {
            // Only a bare "```" closes a block, so a fence line with a language word inside a
            // block counts as text. The section can only start outside a block, so blocks.back()
            // always exists here.
            if (line == "```")
                inBlock = false;
            else if (inSection)
                blocks.back().text += line + "\n";
        } else if (line.starts_with("```")) {
            inBlock = true;
            if (inSection)
                blocks.push_back({ line.substr(3), "" });
        } else if (!heading.empty() && line == heading) {
            inSection = true;
        } else if (!heading.empty() && inSection && line.starts_with("## ")) {
            break;
        }
    }
    return blocks;
}

std::string blocksOf(const std::string& document, const std::string& heading, const std::string& language)
{
    std::string joined;
    for (const FencedBlock& block : documentBlocks(document, heading))
        if (block.language == language)
            joined += block.text;
    return joined;
}

size_t findInOrder(const std::string& output, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        at = output.find(line, at);
        if (at == std::string::npos)
            return at;
        // Searching again from just past the match means a line shown twice must appear twice:
        // lines "a\n", "a\n" need two occurrences in output.
        at += line.size();
    }
    return at;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line end, so it is added back, also on a last line that had none.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}
