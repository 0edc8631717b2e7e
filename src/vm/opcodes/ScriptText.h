// The one way opcode handlers read a script text: the characters of a string handle, bounded by
// its array (a string without its 0 is reported and read as ""), or fallback for the null handle.
#pragma once

#include <cstdint>

const char* scriptText(uint32_t stringHandle, const char* fallback);
