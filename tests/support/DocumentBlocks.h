// The fenced blocks of the checkout's documents, for the tests that run a document's examples as
// they are written and compare what they print with what the document shows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FencedBlock {
    std::string language; // the word after the opening fence ("sh", "text", "vasm"), "" for none
    std::string text;     // the lines between the fences, each with its line end
};

// The fenced blocks of the document (a path relative to the checkout), in order. With a heading (a
// whole line, such as "## Writing a title"), only those of its section: from that line to the next
// level-2 heading ("## ...") outside a block, its subsections included. None when the document or
// the heading is missing.
std::vector<FencedBlock> documentBlocks(const std::string& document, const std::string& heading = {});

// The texts of the section's blocks of the language, joined in order.
std::string blocksOf(const std::string& document, const std::string& heading, const std::string& language);

// Where the lines appear in output, each after the one before; npos from the first that does not.
size_t findInOrder(const std::string& output, const std::vector<std::string>& lines);

// The lines of a block's text, each with its line end.
std::vector<std::string> linesOf(const std::string& text);
