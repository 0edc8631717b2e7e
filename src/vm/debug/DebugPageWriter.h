// The writer a debugger page handler is given, and the handler that a page registers.
//
// A page is written as calls on the writer: plain text (printf, writeLine, printText), a title
// and headings, name/value lists, and tables of rows and cells. Calls marked "format" take a
// printf format that is the caller's own constant text: a text from a script, a class file or a
// peer is passed as a "%s" argument, never as the format. The writer decides how the page looks
// (HtmlPageWriter writes HTML); the texts handed to it are already HTML.
#pragma once

#include "foundation/Logger.h"

class CDebugPageWriter {
public:
    virtual ~CDebugPageWriter() = default;

    // Text into the page (format).
    virtual void printf(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // Text, then a line break (format).
    virtual void writeLine(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // Text without a line break (format).
    virtual void printText(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // The page's title (format).
    virtual void title(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // A heading inside the page (format).
    virtual void heading(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // A title written with printf between the two calls.
    virtual void beginTitle() = 0;
    virtual void endTitle() = 0;
    // A list of name/value rows (rows and cells as in a table).
    virtual void beginVariables() = 0;
    virtual void endVariables() = 0;
    // A table; rows; cells. A header row calls rowAttributes("align=center") right after beginRow.
    virtual void beginTable() = 0;
    virtual void endTable() = 0;
    virtual void beginRow() = 0;
    virtual void endRow() = 0;
    // A cell whose content is written with printf between the two calls.
    virtual void beginCell() = 0;
    virtual void endCell() = 0;
    // A whole cell (format).
    virtual void cell(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    // Attributes of the row just begun.
    virtual void rowAttributes(const char* attributes) = 0;
    // A whole cell with attributes (format).
    virtual void cellWithAttributes(const char* attributes, const char* fmt, ...) GORVAX_PRINTF(3, 4) = 0;
    // A formatted text, and a link to url showing text. A result stays valid through one more
    // format call and one link call (so "format, link, cell(both)" works); the writer owns it.
    virtual const char* format(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
    virtual const char* link(const char* url, const char* text) = 0;
    // Links to the pages of a long list of count entries numbered from base, perPage to a page;
    // first is the first entry of the page shown. urlFormat holds one %d that receives the first
    // entry of each page ("vesko://objects(0,%d)").
    virtual void pageLinks(int base, int count, int first, int perPage, const char* urlFormat) = 0;
};

// Writes a page: args[0] -1 asks for its view link, -2 for its command links, other values for its
// content with the link's arguments in order (at least DEBUG_PAGE_ARGS entries, the unused ones 0).
using DebugPageHandler = void (*)(CDebugPageWriter* writer, int* args);

// Entries of the argument array a page handler is given; a link's arguments beyond it are dropped.
inline constexpr int DEBUG_PAGE_ARGS = 51;
