// HTML of debugger pages to terminal text.
#include "TerminalText.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

struct Entity {
    const char* name;
    const char* text;
};
const Entity ENTITIES[] = { { "nbsp", " " }, { "lt", "<" }, { "gt", ">" }, { "amp", "&" }, { "quot", "\"" }, { "#39", "'" } };

// The value of attribute name in a tag's text ("a href='x'"), or "".
std::string attribute(const std::string& tag, const char* name)
{
    const size_t at = tag.find(name);
    if (at == std::string::npos)
        return {};
    size_t start = at + std::strlen(name);
    while (start < tag.size() && (tag[start] == ' ' || tag[start] == '='))
        ++start;
    if (start >= tag.size())
        return {};
    const char quote = tag[start];
    if (quote == '\'' || quote == '"') {
        const size_t end = tag.find(quote, start + 1);
        return tag.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    const size_t end = tag.find_first_of(" >", start);
    return tag.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The tag's name in lower case, without a leading '/'.
std::string tagName(const std::string& tag, bool& closing)
{
    size_t i = 0;
    closing = !tag.empty() && tag[0] == '/';
    if (closing)
        ++i;
    std::string name;
    while (i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])))
        name += char(std::tolower(static_cast<unsigned char>(tag[i++])));
    return name;
}

void endLine(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty() && text.back() != '\n')
        text += '\n';
}

}

TerminalPage pageAsTerminalText(const std::string& html)
{
    TerminalPage page;
    std::string& text = page.text;
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const size_t end = html.find('>', i);
            if (end == std::string::npos)
                break;
            const std::string tag = html.substr(i + 1, end - i - 1);
            i = end + 1;
            bool closing = false;
            const std::string name = tagName(tag, closing);
            if (name == "a" && !closing) {
                page.links.push_back(attribute(tag, "href"));
            } else if (name == "a") {
                text += "[" + std::to_string(page.links.size()) + "]";
            } else if (name == "br" || name == "tr" || name == "table" || name == "p") {
                endLine(text);
            } else if (name == "h1" || name == "h2" || name == "h3") {
                endLine(text);
                if (closing)
                    text += '\n';
            } else if (name == "td" && closing) {
                text += "  ";
            }
            continue;
        }
        if (c == '&') {
            bool decoded = false;
            for (const Entity& entity : ENTITIES) {
                const size_t length = std::strlen(entity.name);
                if (html.compare(i + 1, length, entity.name) == 0) {
                    text += entity.text;
                    i += 1 + length;
                    if (i < html.size() && html[i] == ';')
                        ++i;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        if (c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        text += c;
        ++i;
    }
    endLine(text);
    return page;
}
