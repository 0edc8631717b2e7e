// HTML of debugger pages to terminal text.
#include "TerminalText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

struct Entity {
    const char* name;
    const char* text;
};
const Entity ENTITIES[] = { { "nbsp", " " }, { "lt", "<" }, { "gt", ">" }, { "amp", "&" }, { "quot", "\"" }, { "#39", "'" } };

// The debugger's own pictures, by the text that stands for each in a terminal.
struct Picture {
    const char* fileName;
    const char* text;
};
const Picture PICTURES[] = { { "current_arrow.gif", ">" } };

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

// The length of the UTF-8 sequence whose lead byte (0xC2 or above) is at text[at], 0 when no
// whole sequence is there.
size_t utf8SequenceAt(std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || length > text.size() - at)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    return length;
}

void appendControl(std::string& out, unsigned code)
{
    char shown[5];
    std::snprintf(shown, sizeof shown, "\\x%02x", code & 0xFF);
    out += shown;
}

// Appends the character at text[at], shown when it is a control (see withVisibleControls); the
// bytes it took.
size_t appendCharacter(std::string& out, std::string_view text, size_t at)
{
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
        out += char(c);
        return 1;
    }
    if (c < 0x80) {
        appendControl(out, c);
        return 1;
    }
    if (const size_t length = utf8SequenceAt(text, at)) {
        const unsigned char second = static_cast<unsigned char>(text[at + 1]);
        if (c == 0xC2 && second <= 0x9F)
            appendControl(out, second);
        else
            out.append(text.substr(at, length));
        return length;
    }
    if (c <= 0x9F)
        appendControl(out, c);
    else
        out += char(c);
    return 1;
}

// The text standing for the picture at address source (a path, '\\' or '/' between its parts);
// "" for a picture that is not the debugger's own.
const char* pictureText(const std::string& source)
{
    const size_t slash = source.find_last_of("\\/");
    const std::string fileName = slash == std::string::npos ? source : source.substr(slash + 1);
    for (const Picture& picture : PICTURES)
        if (strcasecmp(fileName.c_str(), picture.fileName) == 0)
            return picture.text;
    return "";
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
            } else if (name == "img") {
                text += pictureText(attribute(tag, "src"));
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
        // Line feeds are the HTML's own layout; the tags say where lines end.
        if (c == '\n') {
            ++i;
            continue;
        }
        i += appendCharacter(text, html, i);
    }
    endLine(text);
    return page;
}

std::string withVisibleControls(std::string_view text)
{
    std::string shown;
    for (size_t i = 0; i < text.size();)
        i += appendCharacter(shown, text, i);
    return shown;
}
