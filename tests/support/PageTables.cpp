// Debugger pages through html5lib.
#include "support/PageTables.h"

#include "support/CommandOutput.h"

#include "TerminalText.h" // the terminal front-end's own text of a page

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Built from GORVAX_SOURCE_DIR, which the build defines, so the script is found whatever the
// working directory is.
const std::string SCRIPT = std::string(GORVAX_SOURCE_DIR) + "/tools/pagetables/page_tables.py";

// A backslash followed by n or t becomes a newline or a tab, and any other escaped character is
// kept as it is, so "a\\b" gives "a\b". A lone backslash at the very end stays.
std::string unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

}

std::vector<std::string> ParsedPage::cells() const
{
    // Cells are flattened table by table, then row by row, keeping document order.
    std::vector<std::string> all;
    for (const auto& table : tables)
        for (const auto& row : table)
            all.insert(all.end(), row.begin(), row.end());
    return all;
}

std::vector<ParsedPage> parsePages(const std::vector<std::string>& htmls)
{
    // Pages are joined with NUL bytes so that one run of the script reads them all. Each output
    // line is a kind, a tab and escaped text.
    std::string input;
    for (size_t i = 0; i < htmls.size(); ++i) {
        if (i)
            input += '\0';
        input += htmls[i];
    }
    const std::string output = programOutput({ "/usr/bin/python3", SCRIPT }, input);
    std::vector<ParsedPage> pages;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab);
        const std::string text = tab == std::string::npos ? "" : unescaped(line.substr(tab + 1));
        // "page" opens a new page, and any other kind seen before the first page ends the reading.
        // A row without an open table, or a cell without an open row, is dropped. "text" replaces
        // any earlier text.
        if (kind == "page")
            pages.emplace_back();
        else if (pages.empty())
            break;
        else if (kind == "title")
            pages.back().title = text;
        else if (kind == "table")
            pages.back().tables.emplace_back();
        else if (kind == "row" && !pages.back().tables.empty())
            pages.back().tables.back().emplace_back();
        else if (kind == "cell" && !pages.back().tables.empty() && !pages.back().tables.back().empty())
            pages.back().tables.back().back().push_back(text);
        else if (kind == "text")
            pages.back().text = text;
    }
    EXPECT_EQ(pages.size(), htmls.size()) << "html5lib did not read the pages (python3-html5lib installed?)";
    // Resizing pads with empty pages, or drops extra ones, so that index i always matches
    // htmls[i], even after a failed count.
    pages.resize(htmls.size());
    return pages;
}

ParsedPage parsePage(const std::string& html)
{
    // front() exists because parsePages always resizes to one page here.
    return parsePages({ html }).front();
}

namespace {

// Length of a link marker "[n]" at text[at], else 0.
size_t linkMarkerAt(const std::string& text, size_t at)
{
    // A marker needs at least one digit and a closing bracket. "[12]x" at 0 gives 4, while "[]"
    // and a trailing "[3" give 0.
    if (at >= text.size() || text[at] != '[')
        return 0;
    size_t end = at + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end > at + 1 && end < text.size() && text[end] == ']' ? end + 1 - at : 0;
}

// Where wanted ends when it matches text at start, link markers in text skipped; npos otherwise.
size_t matchSkippingMarkers(const std::string& text, size_t start, const std::string& wanted)
{
    // A marker is skipped only after the first character has matched and only where the next
    // character differs, so a match never starts on a marker. Text "ab[3]c" with wanted "abc" from
    // 0 matches a and b, skips "[3]" to position 5, matches c and returns 6.
    size_t j = start;
    for (size_t i = 0; i < wanted.size();) {
        if (j < text.size() && text[j] == wanted[i]) {
            ++i;
            ++j;
        } else if (size_t marker = i > 0 ? linkMarkerAt(text, j) : 0) {
            j += marker;
        } else {
            return std::string::npos;
        }
    }
    return j;
}

}

std::string cellMissingFromTerminalText(const ParsedPage& page, const std::string& html)
{
    const std::string text = pageAsTerminalText(html).text;
    // at moves to the end of each match, so cells must appear in page order and cannot share text.
    size_t at = 0;
    for (const std::string& cell : page.cells()) {
        std::string wanted = cell;
        // The terminal shows a non-breaking space as a blank.
        for (size_t p; (p = wanted.find(NBSP)) != std::string::npos;)
            wanted.replace(p, 2, " ");
        // The cell is compared without blanks at either end, and a cell of only blanks is skipped
        // by the check below.
        while (!wanted.empty() && wanted.back() == ' ')
            wanted.pop_back();
        while (!wanted.empty() && wanted.front() == ' ')
            wanted.erase(0, 1);
        if (wanted.empty())
            continue;
        size_t end = std::string::npos;
        // Every start from at is tried, and the first one that matches wins.
        for (size_t start = at; start < text.size() && end == std::string::npos; ++start)
            end = matchSkippingMarkers(text, start, wanted);
        if (end == std::string::npos)
            return cell;
        at = end;
    }
    return "";
}
