// The HTML page writer.
#include "engine/HtmlPageWriter.h"

#include "foundation/FormattedText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A list of up to this many pages links every page; a longer one the first, the last and
// kPagesAround on each side of the current one.
constexpr int64_t kAllPagesUpTo = 25;
// With 100 pages and the current one at 50, the list shows page 0, then " ...", pages 40 to 60, "
// ..." again, and page 99.
constexpr int64_t kPagesAround = 10;

// urlFormat with its first "%d" replaced by value; the rest taken literally.
std::string pageUrl(const char* urlFormat, int64_t value)
{
    // A null format gives an empty URL, which then has nothing to replace.
    std::string url = urlFormat ? urlFormat : "";
    // Only the first "%d" is replaced: "list?from=%d&n=%d" with 40 becomes "list?from=40&n=%d".
    size_t at = url.find("%d");
    if (at != std::string::npos)
        url.replace(at, 2, std::to_string(value));
    return url;
}

}

// Declares args and text in the calling function's scope, so it can be used only once per function
// and only in a variadic function whose last named parameter is fmt; the va_list is ended before
// text is used.
#define GORVAX_FORMATTED(text, fmt)                                                                                    \
    va_list args;                                                                                                      \
    va_start(args, fmt);                                                                                               \
    std::string text = formatTextV(fmt, args);                                                                         \
    va_end(args)

void CHtmlPageWriter::put(const std::string& s)
{
    // A row tag left open by beginRow is closed by the first write after it (a cell, text or
    // endRow), so attributes added by rowAttributes before that land inside the tag.
    if (m_rowOpen) {
        m_html += ">";
        m_rowOpen = false;
    }
    m_html += s;
}

void CHtmlPageWriter::printf(const char* fmt, ...)
{
    GORVAX_FORMATTED(text, fmt);
    put(text);
}

void CHtmlPageWriter::writeLine(const char* fmt, ...)
{
    GORVAX_FORMATTED(text, fmt);
    put(text + "<br>\n");
}

void CHtmlPageWriter::printText(const char* fmt, ...)
{
    GORVAX_FORMATTED(text, fmt);
    put(text);
}

// m_title keeps the text without markup, while the page gets it wrapped in h2.
void CHtmlPageWriter::title(const char* fmt, ...)
{
    GORVAX_FORMATTED(text, fmt);
    m_title = text;
    put("<h2>" + text + "</h2>\n");
}

void CHtmlPageWriter::heading(const char* fmt, ...)
{
    GORVAX_FORMATTED(text, fmt);
    put("<h3>" + text + "</h3>\n");
}

void CHtmlPageWriter::beginTitle()
{
    put("<h2>");
    // The offset is taken after "<h2>" is written, so the title copied by endTitle starts with the
    // text, not the tag.
    m_titleStart = m_html.size();
}

void CHtmlPageWriter::endTitle()
{
    // The copy is taken before "</h2>" is written, so it holds everything written since
    // beginTitle, including any markup, but not the closing tag; without a beginTitle (npos)
    // m_title stays as it was.
    if (m_titleStart != std::string::npos && m_titleStart <= m_html.size())
        m_title = m_html.substr(m_titleStart);
    m_titleStart = std::string::npos;
    put("</h2>\n");
}

void CHtmlPageWriter::beginVariables()
{
    put("<table class='variables'>\n");
}

void CHtmlPageWriter::endVariables()
{
    put("</table>\n");
}

void CHtmlPageWriter::beginTable()
{
    put("<table border=1>\n");
}

void CHtmlPageWriter::endTable()
{
    put("</table>\n");
}

void CHtmlPageWriter::beginRow()
{
    // The tag is left without its ">" so that rowAttributes can still add to it; the next put
    // closes it, and an empty row comes out as "<tr></tr>".
    put("<tr");
    m_rowOpen = true;
}

void CHtmlPageWriter::endRow()
{
    put("</tr>\n");
}

void CHtmlPageWriter::beginCell()
{
    put("<td>");
}

void CHtmlPageWriter::endCell()
{
    put("</td>");
}

void CHtmlPageWriter::cell(const char* fmt, ...)
{
    GORVAX_FORMATTED(text, fmt);
    put("<td>" + text + "</td>");
}

void CHtmlPageWriter::rowAttributes(const char* attributes)
{
    // Writes straight into m_html rather than through put, so the tag stays open for further
    // calls, each adding a space and its text; after any write has closed the tag, and for null
    // attributes, nothing is added.
    if (m_rowOpen && attributes)
        m_html += std::string(" ") + attributes;
}

void CHtmlPageWriter::cellWithAttributes(const char* attributes, const char* fmt, ...)
{
    GORVAX_FORMATTED(text, fmt);
    // Null attributes give "<td >".
    put(std::string("<td ") + (attributes ? attributes : "") + ">" + text + "</td>");
}

std::string& CHtmlPageWriter::nextResult()
{
    // Rotates through three buffers, so a pointer returned by format or link stays valid across
    // the next two such calls; the fourth overwrites it.
    std::string& result = m_results[m_nextResult];
    m_nextResult = (m_nextResult + 1) % 3;
    return result;
}

const char* CHtmlPageWriter::format(const char* fmt, ...)
{
    GORVAX_FORMATTED(text, fmt);
    std::string& result = nextResult();
    result = std::move(text);
    return result.c_str();
}

const char* CHtmlPageWriter::link(const char* url, const char* text)
{
    std::string& result = nextResult();
    result = std::string("<a href='") + (url ? url : "") + "'>" + (text ? text : "") + "</a>";
    return result.c_str();
}

void CHtmlPageWriter::pageLinks(int base, int count, int first, int perPage, const char* urlFormat)
{
    // Nothing is written when the list fits on one page or when count or perPage is not positive;
    // the 64-bit arithmetic keeps base + count and the products from overflowing int.
    if (count <= 0 || perPage <= 0 || int64_t(count) <= perPage)
        return;
    // Every page of a short list; of a long one the first, the last and those near the current.
    const int64_t pages = (int64_t(count) + perPage - 1) / perPage;
    // Example: base 1, first 501, perPage 10 gives page 50; a first before base or past the end
    // marks the first or last page.
    const int64_t current = std::clamp((int64_t(first) - base) / perPage, int64_t(0), pages - 1);
    put("Pages:");
    bool gap = false;
    for (int64_t page = 0; page < pages; ++page) {
        if (pages > kAllPagesUpTo && page != 0 && page != pages - 1 && std::abs(page - current) > kPagesAround) {
            if (!gap)
                put(" ...");
            gap = true;
            // Jumps to just before the window or just before the last page, and the loop's ++
            // lands on it: with current 50, page 1 jumps to 39 and the next page is 40; page 61
            // jumps to 98, so 99 follows; a single " ..." marks each skipped run.
            page = page < current ? current - kPagesAround - 1 : pages - 2;
            continue;
        }
        gap = false;
        const int64_t start = base + page * perPage;
        // The last page stops at the last item: base 1, count 95, page 9 gives 91-95.
        const int64_t end = std::min(start + perPage - 1, int64_t(base) + count - 1);
        std::string range = std::to_string(start) + "-" + std::to_string(end);
        if (page == current)
            put(" <b>" + range + "</b>");
        else
            put(" <a href='" + pageUrl(urlFormat, start) + "'>" + range + "</a>");
    }
    put("<br>\n");
}

void CHtmlPageWriter::clear()
{
    m_html.clear();
    m_title.clear();
    m_rowOpen = false;
    // Forgetting the title start keeps a later endTitle from copying out of the new page; the
    // format and link buffers are left untouched, so pointers from them stay valid.
    m_titleStart = std::string::npos;
}
