// Script texts are Windows-1252 bytes; the operating system speaks UTF-8. Texts crossing to the
// system (window titles, file names, the clipboard) are converted on the way out.
#pragma once

#include <string>

// The UTF-8 form of a Windows-1252 text (null: ""). Bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control characters of the same value.
std::string windows1252ToUtf8(const char* text);
