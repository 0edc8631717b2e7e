// CDebugPageRegistry: the debugger's pages by name, as the native families and the debugger
// register them, and the way a vesko:// link reaches one: "vesko://<page>(a,b,...)" calls the
// page's handler with the writer and a, b, ... in order in an array of DEBUG_PAGE_ARGS integers
// (the unused entries 0; arguments beyond the array are dropped).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vm/debug/DebugPageWriter.h"

// A link taken apart: the page's name and its integer arguments (at most DEBUG_PAGE_ARGS).
struct DebugPageLink {
    std::string page;
    std::vector<int> args;
};

// Parses "vesko://name" or "vesko://name(a,b,...)" with decimal integers (optionally signed, no
// blanks). False for any other text, an empty name, a number outside the int range or text
// after the closing parenthesis.
bool parsePageLink(std::string_view link, DebugPageLink& out);

class CDebugPageRegistry {
public:
    struct Page {
        std::string name;
        std::string title; // "" when registered without one
        bool hasTitle;
        int flags;         // 0 or 1
        DebugPageHandler handler;
    };

    // Adds a page; a name registered before keeps its first registration. Null names and
    // handlers are ignored.
    void add(const char* name, const char* title, int flags, DebugPageHandler handler);
    // The page of that name, null when none.
    const Page* find(std::string_view name) const;
    // Every page in the order of registration.
    const std::vector<Page>& pages() const { return m_pages; }

    // Writes the page a link names with writer; false (nothing written) for a link that does not
    // parse or names no registered page.
    bool open(std::string_view link, CDebugPageWriter& writer) const;
    // Calls page's handler with args (padded with zeros to DEBUG_PAGE_ARGS); false for an unknown page.
    bool write(std::string_view page, const std::vector<int>& args, CDebugPageWriter& writer) const;

private:
    std::vector<Page> m_pages;
};
