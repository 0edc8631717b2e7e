// File names between scripts and the host. Scripts hold Windows-1252 bytes; the host's names are
// UTF-8. Out: every byte becomes its Windows-1252 character in UTF-8 (the five bytes the code page
// leaves empty become U+0081, U+008D, U+008F, U+0090, U+009D), except a text that already is
// UTF-8 naming a character outside the code page: that is a host name handed back as it was, and
// goes out unchanged. Back: UTF-8 whose characters all fit the code page becomes those bytes; any
// other name stays as its bytes. A name read back and passed out again thus names the same file.
#pragma once

#include <string>

std::string hostFileName(const char* scriptText);
std::string scriptFileName(const char* hostText);
