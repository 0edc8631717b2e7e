// Escaping text for HTML.
#include "foundation/HtmlText.h"

std::string htmlEscaped(std::string_view text)
{
    std::string escaped;
    // Reserving the input's size covers text with nothing to escape in one allocation; each escape
    // grows the string past that.
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        // Both quote marks are escaped so that the text stays inside an attribute value whichever
        // quote delimits it.
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#x27;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
