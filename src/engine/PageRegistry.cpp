// The page registry and vesko:// links.
#include "engine/PageRegistry.h"

#include <array>
#include <charconv>

namespace {

constexpr std::string_view kScheme = "vesko://";

}

bool parsePageLink(std::string_view link, DebugPageLink& out)
{
    // Clears out first, so a failed parse never leaves the page name or arguments of an earlier
    // call behind.
    out = {};
    if (link.substr(0, kScheme.size()) != kScheme)
        return false;
    std::string_view rest = link.substr(kScheme.size());
    size_t open = rest.find('(');
    std::string_view name = rest.substr(0, open);
    if (name.empty() || name.find_first_of(") ,") != std::string_view::npos)
        return false;
    out.page = std::string(name);
    if (open == std::string_view::npos)
        return true;
    std::string_view list = rest.substr(open + 1);
    if (list.empty() || list.back() != ')')
        return false;
    list.remove_suffix(1);
    if (list.empty())
        return true;
    while (true) {
        size_t comma = list.find(',');
        std::string_view number = list.substr(0, comma);
        int value = 0;
        auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // Catches an empty number from "1,,2" or a trailing comma, a value outside int, and
        // trailing text such as "1)(2".
        if (number.empty() || error != std::errc() || end != number.data() + number.size())
            return false;
        // Numbers beyond DEBUG_PAGE_ARGS are still checked, so a bad one fails the link, but are
        // not kept.
        if (out.args.size() < size_t(DEBUG_PAGE_ARGS))
            out.args.push_back(value);
        if (comma == std::string_view::npos)
            return true;
        list.remove_prefix(comma + 1);
    }
}

void CDebugPageRegistry::add(const char* name, const char* title, int flags, DebugPageHandler handler)
{
    if (!name || !handler || find(name))
        return;
    // hasTitle keeps the difference between a null title and "" that the stored title string
    // loses.
    m_pages.push_back(Page { name, title ? title : "", title != nullptr, flags, handler });
}

const CDebugPageRegistry::Page* CDebugPageRegistry::find(std::string_view name) const
{
    for (const Page& page : m_pages)
        if (page.name == name)
            return &page;
    return nullptr;
}

bool CDebugPageRegistry::open(std::string_view link, CDebugPageWriter& writer) const
{
    DebugPageLink parsed;
    // The page is written only when the link parses.
    return parsePageLink(link, parsed) && write(parsed.page, parsed.args, writer);
}

bool CDebugPageRegistry::write(std::string_view name, const std::vector<int>& args, CDebugPageWriter& writer) const
{
    const Page* page = find(name);
    if (!page)
        return false;
    // Zero-initialised, so with args {7} entry 0 is 7 and every later entry is 0.
    std::array<int, DEBUG_PAGE_ARGS> values {};
    for (size_t i = 0; i < args.size() && i < values.size(); ++i)
        values[i] = args[i];
    page->handler(&writer, values.data());
    return true;
}
