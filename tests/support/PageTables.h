// Debugger pages read by an independent HTML5 parser: html5lib under Debian's /usr/bin/python3
// (tools/pagetables/page_tables.py) gives each page's title, tables and text as a browser would
// see them. Also the check that the terminal front-end shows a page's cells in order.
#pragma once

#include <string>
#include <vector>

struct ParsedPage {
    std::string title;
    // tables[t][r][c]: the text of cell c of row r of table t, in document order.
    std::vector<std::vector<std::vector<std::string>>> tables;
    // The text of the whole body.
    std::string text;
    // Every cell text of every table, in document order.
    std::vector<std::string> cells() const;
};

// Parses each page with html5lib in one run; fails the test (and gives empty pages) when the
// parser cannot run.
std::vector<ParsedPage> parsePages(const std::vector<std::string>& htmls);
ParsedPage parsePage(const std::string& html);

// The first cell text of page that the terminal front-end's text of html does not show after
// the previous one ("" when it shows them all, in order). Cells without text are skipped; the
// terminal's link numbers ("[n]" after a link's text) may fall inside a cell's text.
std::string cellMissingFromTerminalText(const ParsedPage& page, const std::string& html);

// U+00A0 (what "&nbsp" reads as) in UTF-8.
inline constexpr const char* NBSP = "\xc2\xa0";
