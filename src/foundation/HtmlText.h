// Text placed into HTML (the debugger's pages): texts from scripts, class files, drivers and peers
// are escaped so that they show as written and never add markup of their own.
#pragma once

#include <string>
#include <string_view>

// text with &, <, >, " and ' written as &amp;, &lt;, &gt;, &quot; and &#x27;; every other byte
// as it is.
std::string htmlEscaped(std::string_view text);
