// CHtmlPageWriter: a page writer that builds the page as HTML text, for a user interface that
// shows HTML and for reading pages in tests. Texts are written as given (they are HTML already);
// formatted texts have no length limit.
#pragma once

#include <string>

#include "vm/debug/DebugPageWriter.h"

class CHtmlPageWriter final : public CDebugPageWriter {
public:
    void printf(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void writeLine(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void printText(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void title(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void heading(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void beginTitle() override;
    void endTitle() override;
    void beginVariables() override;
    void endVariables() override;
    void beginTable() override;
    void endTable() override;
    void beginRow() override;
    void endRow() override;
    void beginCell() override;
    void endCell() override;
    void cell(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void rowAttributes(const char* attributes) override;
    void cellWithAttributes(const char* attributes, const char* fmt, ...) override GORVAX_PRINTF(3, 4);
    const char* format(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    const char* link(const char* url, const char* text) override;
    void pageLinks(int base, int count, int first, int perPage, const char* urlFormat) override;

    // The page so far.
    const std::string& html() const { return m_html; }
    // The last title given (by title or between beginTitle and endTitle), without markup.
    const std::string& pageTitle() const { return m_title; }
    void clear();

private:
    // Writes s, closing a row's opening tag first when it is still open.
    void put(const std::string& s);
    std::string& nextResult();

    std::string m_html;
    std::string m_title;
    bool m_rowOpen = false;     // "<tr" written, its ">" not yet
    size_t m_titleStart = std::string::npos;
    std::string m_results[3];   // format and link results, reused in turn
    int m_nextResult = 0;
};
