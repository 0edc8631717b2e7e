// URL encoding as scripts ask for it: ASCII letters and digits stay, every other byte becomes '%'
// and two lower-case hexadecimal digits ("a b&c" becomes "a%20b%26c").
#pragma once

#include <cstddef>
#include <cstdint>

// The size of the encoded text with its terminating zero; 1 for an empty or null text.
uint32_t urlEncodedLength(const char* text);
// Writes the encoded text and a zero into output, stopping once size characters are written. False
// when the text and its zero do not fit: the last byte of the output is then made zero (a cut
// text may end inside an escape).
bool urlEncode(const char* text, char* output, size_t size);
